#pragma once

#include "MainController.h"

#include <functional>
#include <memory>
#include <mutex>

// A change the user asked for on the setup in view, made beside the message
// thread (on the task thread, after what was posted before it): it belongs to
// the setup whose generation was read where the user acted. The task runs
// `change (setup)` under the controller's lock only while that setup is still
// the controller's; once another came in (an open queued before it) the change
// is dropped with `dropped` as a log line. `applied` (when given) tells the
// follow-up which it was. A change may touch the active group's presets or
// which group is active (a group added): the presets' copy is taken again
// before the lock goes (MainController::PresetsWrite).
namespace SetupChange
{
template <typename Change>
std::function<void()> task (MainController& c, unsigned generation, juce::String dropped, Change change,
                            std::shared_ptr<bool> applied = {})
{
    return [&c, generation, dropped, change, applied] {
        MainController::PresetsWrite w (c);
        if (c.setupGeneration.load() != generation)
            juce::Logger::writeToLog (dropped);
        else if (c.setup != nullptr)
        {
            change (*c.setup);
            if (applied != nullptr)
                *applied = true;
        }
    };
}
} // namespace SetupChange
