#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A call made once on the message thread after a delay, owned by the object
// that asks for it: it is dropped when its owner goes, and nothing is left
// behind when the program ends before it came (as the framework's own
// self-deleting delayed call would be).
class DelayedCall : private juce::Timer
{
public:
    DelayedCall() = default;
    ~DelayedCall() override { stopTimer(); }

    void start (int delayMs, std::function<void()> f)
    {
        call = std::move (f);
        startTimer (delayMs);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        auto f = std::move (call);
        call = nullptr;
        if (f)
            f();
    }

    std::function<void()> call;
};
