#pragma once

// The program's own connection to the X server (the framework's).
namespace ProgramsDisplay
{
// Sends what the program has asked of the server and waits until the server
// has done it: what another connection reads afterwards shows it.
void sync();
} // namespace ProgramsDisplay
