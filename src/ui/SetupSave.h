#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A page's save of the setup, beside the message thread (a network mount can
// stall every call): MainController::saveBeside for the setup in place now,
// after the controller work posted before it; `then (written)` on the message
// thread (false at once for an empty path). The setup's current path is its
// file as it is in the save's turn (SetupFileOwner::saveItsFile). Once the
// quit follows up a copy (DataCopyWindow::quitting) the task thread may have
// ended: the file is written then on a thread of its own, within a bound. A write the disk refused is told by the controller.
namespace SetupSave
{
void beside (const juce::String& path, std::function<void (bool written)> then = {});
} // namespace SetupSave
