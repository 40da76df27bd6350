#pragma once

#include <atomic>

// One decision between a Cancel and the start of work queued beside the
// message thread: whichever comes first wins, from any thread. Work that
// has begun changing the disk or the setup is not stopped halfway; work
// that has not begun is dropped whole.
class CancelBeforeStart
{
public:
    // The work's first step: true when it goes on (no Cancel came before),
    // false when it was cancelled and must do nothing.
    bool start() { return decide (State::started); }
    // What a Cancel asks: true when it was taken (the work never starts),
    // false once the work has begun.
    bool cancel() { return decide (State::cancelled); }

    bool started() const { return state.load() == State::started; }
    bool cancelled() const { return state.load() == State::cancelled; }

private:
    enum class State
    {
        waiting,
        started,
        cancelled
    };

    bool decide (State wanted)
    {
        auto expected = State::waiting;
        return state.compare_exchange_strong (expected, wanted) || expected == wanted;
    }

    std::atomic<State> state { State::waiting };
};
