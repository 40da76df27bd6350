#pragma once

#include "controller/LevelState.h"
#include "controller/LevelTarget.h"

#include <functional>
#include <mutex>
#include <vector>

// The controller as the level's owner sees it: the level frames the units
// got, in order, and the setup's level, mute and dim (mute and dim stored
// under a lock of their own, as the controller's lock serialises them).
// A hook runs once, on the calling thread, at the next call of its kind
// (a store, before it lands; a look whether the network is made, which
// comes before a send; a read of the setup's limit, which a change makes
// before it publishes): the other source of a race test is delivered there.
// Two groups store a bypass each; a group change makes the other active.
class FakeLevelTarget : public LevelTarget
{
public:
    enum class At
    {
        store,
        networkCheck,
        limit
    };

    bool canSendLevel() const override
    {
        runHook (At::networkCheck);
        return true;
    }
    void sendLevelFrame (float dB) override
    {
        std::lock_guard<std::mutex> g (lock);
        frames.push_back (dB);
    }
    float lastLevelSent() const override
    {
        std::lock_guard<std::mutex> g (lock);
        return frames.empty() ? -130.0f : frames.back();
    }
    bool activeGroupCalibrated() override { return false; }
    float levelLimit() const override
    {
        runHook (At::limit);
        return 0.0f;
    }

    void storeLevel (float dB) override
    {
        runHook (At::store);
        std::lock_guard<std::mutex> g (lock);
        volume = dB;
    }
    void storeMute (bool mute) override
    {
        runHook (At::store);
        std::lock_guard<std::mutex> g (lock);
        volumeMute = mute;
    }
    void storeDim (bool dim) override
    {
        runHook (At::store);
        std::lock_guard<std::mutex> g (lock);
        volumeDim = dim;
    }

    // The bypass: its frames carry the bypass in effect, as the controller's do.
    void bypassPause (int) override {}
    void sendBypassFrames() override
    {
        std::lock_guard<std::mutex> g (lock);
        bypassFrames.push_back (BM_BYPASSED.load());
    }
    bool storeBypass (bool bypass, const std::optional<BypassOrigin>& origin, bool& groupsBypass) override
    {
        runHook (At::store);
        std::lock_guard<std::mutex> g (lock);
        if (origin.has_value() && origin->generation != generation)
        {
            groupsBypass = bypassOf[activeGroup];
            return false;
        }
        bypassOf[activeGroup] = bypass;
        return true;
    }
    // The group in place (1 or 2), as a group change puts it under the controller's lock.
    void changeGroup (int group)
    {
        std::lock_guard<std::mutex> g (lock);
        activeGroup = group;
    }
    // Another setup in place (its generation), as a swap puts it under the controller's lock.
    void swapSetup()
    {
        std::lock_guard<std::mutex> g (lock);
        ++generation;
    }
    int group() const
    {
        std::lock_guard<std::mutex> g (lock);
        return activeGroup;
    }
    bool storedBypassOf (int group) const
    {
        std::lock_guard<std::mutex> g (lock);
        return bypassOf[group];
    }

    void setHook (At at, std::function<void()> h)
    {
        std::lock_guard<std::mutex> g (lock);
        hookAt = at;
        hook = std::move (h);
    }

    struct Setup
    {
        float volume;
        bool mute, dim, bypass;
    };
    Setup setup() const
    {
        std::lock_guard<std::mutex> g (lock);
        return { volume, volumeMute, volumeDim, bypassOf[activeGroup] };
    }
    std::vector<bool> sentBypasses() const
    {
        std::lock_guard<std::mutex> g (lock);
        return bypassFrames;
    }
    std::vector<float> sent() const
    {
        std::lock_guard<std::mutex> g (lock);
        return frames;
    }

private:
    void runHook (At at) const
    {
        std::function<void()> h;
        {
            std::lock_guard<std::mutex> g (lock);
            if (at == hookAt)
                h.swap (hook);
        }
        if (h)
            h();
    }

    mutable std::mutex lock;
    std::vector<float> frames;
    float volume = -90.0f;
    bool volumeMute = false, volumeDim = false;
    bool bypassOf[3] = { false, false, false };   // by group number
    int activeGroup = 1;
    unsigned generation = 0;
    std::vector<bool> bypassFrames;
    At hookAt = At::store;
    mutable std::function<void()> hook;
};
