#pragma once

// The framework's Linux loop, once asked to quit, refuses every message
// posted after (timers', calls', the quit's own follow-ups) and looks at its
// quit mark only when a pass of its dispatch says it dispatched something.
// A pass whose callback ran a nested loop (a question asked synchronously,
// a start held on its disk) reports what that nested loop's last pass found,
// usually nothing: the framework keeps one list of callbacks for every pass.
// A quit asked from there then sleeps in the loop's poll until the display
// sends something (a pointer move), which on an idle desktop may be never.
//
// The application's quit here also writes to a pipe of its own on the
// loop's poll: the next pass dispatches its read, says so, and the loop then
// sees the quit and ends, with no further event.
namespace MessageLoopWake
{
// Message thread, once the loop exists; again does nothing.
void install();
// The framework's quit, then the wake (message thread).
void quitApplication();
// The loop's next pass returns to its caller (any thread; does nothing
// before install).
void wake();
} // namespace MessageLoopWake
