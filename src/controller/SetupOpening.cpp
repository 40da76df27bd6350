#include "SetupOpening.h"

#include "jobs/ControllerTasks.h"

#include <memory>

namespace SetupOpening
{
namespace
{
// Runs `beside` on the task thread and `finish` on the message thread, while
// the controller is still the program's.
template <typename Result>
void post (MainController& c, std::function<Result()> beside, std::function<void (const Result&)> finish)
{
    auto* controller = &c;
    auto result = std::make_shared<Result>();
    ++c.setupRequestsPending;
    ControllerTasks::shared().post ([result, beside] { *result = beside(); },
                                    [controller, result, finish] {
                                        if (myController != controller)
                                            return;
                                        --controller->setupRequestsPending;
                                        finish (*result);
                                    });
}
} // namespace

void open (MainController& c, const juce::String& path, Opened done)
{
    auto* controller = &c;
    post<MainController::SetupOpen> (
        c, [controller, path] { return controller->readSetupBeside (path); },
        [controller, done] (const MainController::SetupOpen& open) {
            const bool loaded = controller->finishSetupOpen (open);
            if (done)
                done (open, loaded);
        });
}

void loadPrevious (MainController& c, Opened done)
{
    auto* controller = &c;
    const auto path = c.lastUsedSetupPath();
    post<MainController::SetupOpen> (
        c, [controller, path] { return controller->loadPreviousBeside (path, false); },
        [controller, done] (const MainController::SetupOpen& open) {
            const bool loaded = controller->finishLoadPrevious (open);
            if (done)
                done (open, loaded);
        });
}

void createNew (MainController& c, std::function<void()> first, std::function<void (bool made, bool current)> done)
{
    struct Made
    {
        bool made = false;
        unsigned generation = 0;
    };
    auto* controller = &c;
    post<Made> (
        c,
        [controller, first] {
            if (first)
                first();
            Made m;
            m.made = controller->createNewSetupBeside();
            m.generation = controller->setupGeneration;
            return m;
        },
        [controller, done] (const Made& m) {
            // A setup opened after it (its swap already done on the task
            // thread) is the user's later choice: its follow-up comes next.
            const bool current = controller->setupGeneration == m.generation;
            if (current || ! m.made)
                controller->finishNewSetup (m.made);
            if (done)
                done (m.made, current);
        });
}

bool running (const MainController& c) { return c.setupRequestsPending > 0; }
} // namespace SetupOpening
