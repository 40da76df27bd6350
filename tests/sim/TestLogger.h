#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

// Captures the application's log lines for assertions while it is installed.
class TestLogger : public juce::Logger
{
public:
    TestLogger();
    ~TestLogger() override;

    std::vector<juce::String> lines() const;
    int count (const juce::String& line) const;
    int countContaining (const juce::String& fragment) const;
    void clear();
    // Runs `action` once, on the thread that logs it and outside the
    // logger's lock, when a line containing `fragment` is logged: another
    // step delivered at a chosen point of the code under test.
    void onceWhenLogged (const juce::String& fragment, std::function<void()> action);

protected:
    void logMessage (const juce::String& message) override;

private:
    mutable std::mutex lock;
    std::vector<juce::String> captured;
    juce::String trigger;
    std::function<void()> triggered;
    juce::Logger* previous = nullptr;
};
