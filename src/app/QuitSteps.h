#pragma once

#include <functional>

class Alerts;

// The start of a quit, in the order the units need it.
namespace QuitSteps
{
// Asked before a quit the user starts (File > Exit, the main window's close
// button): true to go on. While a firmware update runs the user is asked
// first, since quitting stops it between two of its steps.
bool mayQuit (Alerts& alerts);

// The shutdown's first steps: every job still running (a firmware update, a
// measurement, a cloud run) ends between two of its steps, its worker waited
// for, never killed, so its own end steps reach the units before anything of
// the quit; then `closeWindows` (windows forced to close put back what was
// not confirmed), the page on display (likewise), the task thread's queued
// work, and the controller's quit: the poll ended, the setup written and, when the
// setup says so, the units put to standby. After the first standby frame
// nothing else goes out.
void prepare (const std::function<void()>& closeWindows);
} // namespace QuitSteps
