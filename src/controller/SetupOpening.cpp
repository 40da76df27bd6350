#include "SetupOpening.h"

#include "jobs/ControllerTasks.h"

#include <algorithm>
#include <memory>

namespace SetupOpening
{
namespace
{
using Request = std::function<void (std::function<void()> ended)>;

void startNext (MainController& c);

// One request at a time, in the order chosen: a request's parts alternate
// between the task thread and the message thread, and a later request's
// parts must not run between them.
void enqueue (MainController& c, Request request)
{
    auto* controller = &c;
    c.setupRequestsWaiting.push_back ([controller, request] {
        request ([controller] {
            --controller->setupRequestsPending;
            startNext (*controller);
        });
    });
    if (++c.setupRequestsPending == 1)
        startNext (c);
}

void startNext (MainController& c)
{
    if (c.setupRequestsWaiting.empty())
        return;
    auto next = std::move (c.setupRequestsWaiting.front());
    c.setupRequestsWaiting.pop_front();
    next();
}

// Runs `beside` on the task thread and then `then` on the message thread,
// while the controller is still the program's: the same object, not only the
// same address (a controller made after this one went may take it).
void besideThen (MainController& c, std::function<void()> beside, std::function<void()> then)
{
    auto* controller = &c;
    const unsigned instance = c.instance;
    ControllerTasks::shared().post (std::move (beside), [controller, instance, then] {
        if (myController == controller && controller->instance == instance)
            then();
    });
}

// A file read beside (readSetupBeside) in its turn; `swapIn` swaps it in and
// follows up on the message thread.
void readThenSwap (MainController& c, const juce::String& path,
                   std::function<void (MainController::SetupOpen& open)> swapIn)
{
    auto* controller = &c;
    enqueue (c, [controller, path, swapIn] (std::function<void()> ended) {
        auto open = std::make_shared<MainController::SetupOpen>();
        besideThen (
            *controller, [controller, open, path] { *open = controller->readSetupBeside (path); },
            [open, swapIn, ended] {
                swapIn (*open);
                ended();
            });
    });
}
} // namespace

void open (MainController& c, const juce::String& path, Opened done)
{
    auto* controller = &c;
    readThenSwap (c, path, [controller, done] (MainController::SetupOpen& open) {
        controller->swapInSetup (open);
        const bool loaded = controller->finishSetupOpen (open);
        if (done)
            done (open, loaded);
    });
}

void import (MainController& c, const juce::String& path, std::function<void (MainController::ImportResult)> done)
{
    if (! c.confirmImport (path))
    {
        if (done)
            done (MainController::ImportResult::declined);
        return;
    }
    // Its file may not exist before its turn: a later import of the name
    // asks all the same.
    const auto target = c.importTargetOf (path).getFullPathName();
    c.importTargetsOnTheirWay.push_back (target);
    auto* controller = &c;
    enqueue (c, [controller, path, done, target] (std::function<void()> ended) {
        auto open = std::make_shared<MainController::SetupOpen>();
        auto import = std::make_shared<MainController::SetupImport>();
        const auto finish = [controller, done, target, ended] (MainController::ImportResult result) {
            auto& onTheirWay = controller->importTargetsOnTheirWay;
            onTheirWay.erase (std::find (onTheirWay.begin(), onTheirWay.end(), target));
            if (done)
                done (result);
            ended();
        };
        besideThen (
            *controller, [controller, open, path] { *open = controller->readSetupBeside (path); },
            [controller, open, import, finish] {
                if (! controller->swapInImport (*open, *import))
                    return finish (import->result);
                // The data folder's copy and the write, beside again.
                besideThen (
                    *controller, [controller, import] { controller->storeImportBeside (*import); },
                    [controller, import, finish] { finish (controller->finishImport (*import)); });
            });
    });
}

void loadPrevious (MainController& c, Opened done)
{
    auto* controller = &c;
    enqueue (c, [controller, done] (std::function<void()> ended) {
        auto open = std::make_shared<MainController::SetupOpen>();
        const auto path = controller->lastUsedSetupPath();
        besideThen (
            *controller, [controller, open, path] { *open = controller->loadPreviousBeside (path, false); },
            [controller, open, done, ended] {
                controller->swapInSetup (*open);
                // The level the re-read keeps goes to the units beside again.
                besideThen (
                    *controller, [controller, open] { controller->afterLoadPrevious (*open); },
                    [controller, open, done, ended] {
                        const bool loaded = controller->finishLoadPrevious (*open);
                        if (done)
                            done (*open, loaded);
                        ended();
                    });
            });
    });
}

void createNew (MainController& c, std::function<void()> first, std::function<void (bool made, bool current)> done)
{
    auto* controller = &c;
    enqueue (c, [controller, first, done] (std::function<void()> ended) {
        auto made = std::make_shared<bool> (false);
        const auto finish = [controller, made, done, ended] {
            controller->finishNewSetup (*made);
            // A setup chosen after New is the user's later choice: its
            // follow-up comes next and shows its own page.
            const bool current = controller->setupRequestsWaiting.empty();
            if (done)
                done (*made, current);
            ended();
        };
        besideThen (
            *controller,
            [controller, first, made] {
                if (first)
                    first();
                *made = controller->prepareNewSetupBeside();
            },
            [controller, made, finish] {
                if (! *made)
                    return finish();
                controller->swapInNewSetup();
                besideThen (*controller, [controller] { controller->afterNewSetup(); }, finish);
            });
    });
}

bool running (const MainController& c) { return c.setupRequestsPending > 0; }
} // namespace SetupOpening
