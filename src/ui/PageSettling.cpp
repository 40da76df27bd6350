#include "PageSettling.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
int onItsWay = 0;
bool waiting = false;
std::vector<std::function<void()>>& waiters()
{
    static std::vector<std::function<void()>> w;
    return w;
}

void settled()
{
    if (onItsWay > 0)
        --onItsWay;
    if (onItsWay > 0 || waiters().empty())
        return;
    // In a turn of their own: never inside the follow-up whose end settled
    // the edit (a close's question would come up under it).
    auto then = std::move (waiters());
    waiters().clear();
    juce::MessageManager::callAsync ([then = std::move (then)] {
        if (onItsWay > 0)
        {
            // Another edit began meanwhile: wait for it as well.
            for (auto& each : then)
                waiters().push_back (each);
            return;
        }
        waiting = false;
        for (auto& each : then)
            each();
    });
}
} // namespace

void PageSettling::Hold::release()
{
    if (released.exchange (true))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        settled();
    else
        juce::MessageManager::callAsync ([] { settled(); });
}

std::shared_ptr<PageSettling::Hold> PageSettling::begin()
{
    ++onItsWay;
    return std::make_shared<Hold>();
}

bool PageSettling::any() { return onItsWay > 0; }

void PageSettling::leaveWhenSettled (std::function<void()> then)
{
    if (onItsWay == 0)
        return then();
    waiting = true;
    waiters().push_back (std::move (then));
}

bool PageSettling::leaving() { return waiting; }
