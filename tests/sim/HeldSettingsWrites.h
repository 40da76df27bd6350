#pragma once

#include "HangLimit.h"
#include "controller/SettingsFile.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

// Holds the settings' writes made from now on (as a folder that does not
// answer holds them) until released; released at the latest when it goes.
struct HeldSettingsWrites
{
    explicit HeldSettingsWrites (SettingsFile& s) : settings (s)
    {
        auto held = release.get_future().share();
        auto reached = std::make_shared<std::atomic<bool>> (false);
        heldAt = reached;
        settings.beforeEachWrite = [held, reached] {
            reached->store (true);
            held.wait();
        };
    }
    ~HeldSettingsWrites() { letGo(); }
    bool reached() const
    {
        for (int waited = 0; ! heldAt->load(); waited += 5)
        {
            if (waited > kHangLimitMs)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }
    void letGo()
    {
        if (! released)
            release.set_value();
        released = true;
    }
    SettingsFile& settings;
    std::promise<void> release;
    std::shared_ptr<std::atomic<bool>> heldAt;
    bool released = false;
};
