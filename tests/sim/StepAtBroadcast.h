#pragma once

#include "HangLimit.h"
#include "SimNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace sim
{
// Another thread's step delivered at a chosen broadcast: when the first
// broadcast of `command` equal to `frame` goes out, `atFrame` runs on the
// sending thread (what the test reads at that moment), then `meanwhile`
// starts on a thread of its own and the sender waits inside its send until
// `reached` holds (the other step has read and set what it acts on, or
// waits for a turn the sender holds). Only a hang keeps it from coming, and
// one that does not come within the hang limit fails the test, naming
// `step`; the sender then goes on.
class StepAtBroadcast
{
public:
    StepAtBroadcast (SimNetwork& n, std::string step, uint8_t c, Bytes frame, std::function<void()> atFrame,
                     std::function<void()> meanwhile, std::function<bool()> reached)
        : network (n), command (c)
    {
        network.onBroadcast (command, [this, step, frame, atFrame, meanwhile, reached] (SimNetwork&, const Bytes& f) {
            if (delivered || f != frame)
                return;
            delivered = true;
            if (atFrame)
                atFrame();
            if (! meanwhile)
                return;
            other = std::thread (meanwhile);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! reached())
            {
                if (std::chrono::steady_clock::now() >= limit)
                {
                    ADD_FAILURE() << "the step \"" << step << "\" did not reach its point within " << kHangLimitMs
                                  << " ms of its broadcast";
                    return;
                }
                std::this_thread::yield();
            }
        });
    }

    ~StepAtBroadcast() { finish(); }

    // Stops watching and waits for the other step to end.
    void finish()
    {
        network.onBroadcast (command, [] (SimNetwork&, const Bytes&) {});
        if (other.joinable())
            other.join();
    }

    bool wasDelivered() const { return delivered.load(); }

private:
    SimNetwork& network;
    const uint8_t command;
    std::atomic<bool> delivered { false };
    std::thread other;
};
} // namespace sim
