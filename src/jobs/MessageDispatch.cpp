#include "MessageDispatch.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's step of its own loop (one message, or none when nothing waits).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessageDispatch
{
bool runFor (int ms)
{
    auto* mm = juce::MessageManager::getInstance();
    jassert (mm->isThisTheMessageThread());
    const auto end = juce::Time::currentTimeMillis() + ms;
    while (! mm->hasStopMessageBeenSent())
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        if (juce::Time::currentTimeMillis() >= end)
            break;
    }
    return ! mm->hasStopMessageBeenSent();
}
} // namespace MessageDispatch
