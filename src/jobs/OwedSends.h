#pragma once

#include <functional>
#include <memory>

// What windows that have closed still owe the units: the give-back of an edit
// nobody confirmed, queued beside the message thread when the window went (a
// close never waits for the controller's lock there). Each such job holds a
// token while it is queued or running. A change of the units asked for off
// the message thread (a group change) closes the windows first and then waits
// here, so the give-back reaches the units before the change does.
namespace OwedSends
{
// A token to keep with one owed job until it has run (or been dropped).
std::shared_ptr<void> owe();

// How many owed jobs are queued or running.
int owed();

// Waits until nothing is owed; false, at once, when `stop` says so while it
// waits. Never call it on the message thread, nor holding the controller's
// lock (the owed jobs take it).
bool waitUntilPaid (const std::function<bool()>& stop);
} // namespace OwedSends
