#pragma once

#include <juce_core/juce_core.h>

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

protected:
    void logMessage (const juce::String& message) override;

private:
    mutable std::mutex lock;
    std::vector<juce::String> captured;
    juce::Logger* previous = nullptr;
};
