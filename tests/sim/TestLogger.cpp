/*
 * Takes over as JUCE's current logger while it lives, keeps the messages for tests to count, and
 * runs an armed action once when a message contains the chosen text. A mutex guards the list and
 * the trigger.
 */
#include "TestLogger.h"

TestLogger::TestLogger() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

TestLogger::~TestLogger()
{
    // Nested loggers must end in reverse order for this to restore the right one.
    juce::Logger::setCurrentLogger (previous);
}

void TestLogger::logMessage (const juce::String& message)
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> g (lock);
        captured.push_back (message);
        if (triggered && message.contains (trigger))
            std::swap (action, triggered);
    }
    // Runs after the lock is released, so the action may itself log or arm another; the swap above
    // has already disarmed it.
    if (action)
        action();
}

void TestLogger::onceWhenLogged (const juce::String& fragment, std::function<void()> action)
{
    std::lock_guard<std::mutex> g (lock);
    trigger = fragment;
    triggered = std::move (action);
}

std::vector<juce::String> TestLogger::lines() const
{
    std::lock_guard<std::mutex> g (lock);
    return captured;
}

int TestLogger::count (const juce::String& line) const
{
    std::lock_guard<std::mutex> g (lock);
    return (int) std::count (captured.begin(), captured.end(), line);
}

int TestLogger::countContaining (const juce::String& fragment) const
{
    std::lock_guard<std::mutex> g (lock);
    return (int) std::count_if (captured.begin(), captured.end(),
                                [&] (const juce::String& l) { return l.contains (fragment); });
}

void TestLogger::clear()
{
    std::lock_guard<std::mutex> g (lock);
    captured.clear();
}
