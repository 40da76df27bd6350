#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The start's look at the user's folders ("Setup Files", the last setup's
// data folder, the read of that setup) and at the program's own (the log,
// the settings, "System") runs beside the message thread, which
// meanwhile runs its loop: the splash paints, a later start is answered, and
// a quit is heard. Such a folder may be on a network mount that stops
// answering, and the call that met it may never return.
namespace HeldStart
{
// After this long without an answer a window says what the start waits for.
constexpr int kShowAfterMs = 1500;
// A quit asked while the read is held waits this long for it, then ends at once.
constexpr int kQuitWaitsMs = 1000;

// Runs `read` on a thread of its own and returns once it has returned. A quit
// asked meanwhile (SIGTERM, Ctrl+C: after kQuitWaitsMs; the window's Quit)
// ends the program at once, without its shutdown: nothing of the user's has been read yet and no
// unit has been sent anything, and the read it would wait for may never end.
// `folder` holds the folders it waits for, one a line: the window and the
// log name those whose look has not answered (all when every one has),
// after `waitingFor` (the setups' folder's words when empty).
void run (std::function<void()> read, const juce::String& folder, const juce::String& waitingFor = {});
} // namespace HeldStart
