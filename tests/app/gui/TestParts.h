#pragma once

#include <string>

// The window tests run as several test entries of one binary, each on an X
// server of its own, so one failure or race report stops only its own part
// and each part is timed on its own. A part is chosen by the source files of
// its tests, relative to tests/app/gui and matched as shell patterns ("*"
// stays inside a folder): `--rnx_parts=calibration/*,tiles/*:groups/*`
// lists the parts (',' between parts, ':' between one part's patterns) and
// `--rnx_part=N` runs the Nth of them, from 0; N equal to the number listed
// runs every test no part lists, so a new test file always runs somewhere.
namespace TestParts
{
// Reads and removes both options from argv and narrows the framework's test
// filter to the part asked (kept with any filter given). False, with `error`
// set, when the options are malformed, a test's file matches more than one
// part, or a pattern of the part run matches no test's file (a part that
// would run nothing, or less than it says). Without the options nothing
// changes.
bool select (int& argc, char** argv, std::string& error);

// A test's source file relative to tests/app/gui ("calibration/X.cpp").
std::string relativeSource (const std::string& file);
} // namespace TestParts
