#pragma once

#include <optional>

// The setup (its generation) a bass-management bypass request was made on.
// The group it acts on is the one active at its turn, after every change
// asked before it; it is refused (and told) only once another setup came in.
struct BypassOrigin
{
    unsigned generation = 0;
};

// What the level's owner (LevelOwner) needs of the controller beside it: the
// units it broadcasts the master level to, the active group's calibration
// state (for the calibration bypass's offset), the setup it keeps the
// user's level, mute, dim and bass-management bypass in, and the units'
// bass-management bypass. MainController implements it; the network
// and the setup stay the controller's.
class LevelTarget
{
public:
    virtual ~LevelTarget() = default;

    // False until the network is made: nothing can go out yet.
    virtual bool canSendLevel() const = 0;
    // One master-level broadcast to every unit (-130 dB goes out as -120).
    virtual void sendLevelFrame (float dB) = 0;
    // What the last master-level broadcast carried, whoever sent it.
    virtual float lastLevelSent() const = 0;
    // Whether the active group is calibrated; never waits for the
    // controller's lock (the answer the poll last kept, then).
    virtual bool activeGroupCalibrated() = 0;

    // The setup's upper limit of the level (0 dB without a setup).
    virtual float levelLimit() const = 0;
    // The user's level, mute and dim into the setup (what a save writes).
    // The level's store runs under the level lock, in the turn of its send,
    // and takes no lock; mute and dim are stored under the controller's lock,
    // the caller holding no lock, and may be stored again at once with a
    // newer value (LevelOwner: "One order for every source").
    virtual void storeLevel (float dB) = 0;
    virtual void storeMute (bool mute) = 0;
    virtual void storeDim (bool dim) = 0;

    // The bass-management bypass, in its turn (LevelOwner::setBypass; the
    // caller holds no lock): the units' settling pauses around its frames;
    // both frames to every unit, carrying the bypass in effect (BM_BYPASSED)
    // as it is when they go out; and the bypass into the active group under
    // the controller's lock while the setup is still the request's `origin`
    // (false, nothing stored, once another setup came in; `groupsBypass` is
    // then what the group active now stores, the bypass to put back in
    // effect, and stays as it was without a group).
    virtual void bypassPause (int ms) = 0;
    virtual void sendBypassFrames() = 0;
    virtual bool storeBypass (bool bypass, const std::optional<BypassOrigin>& origin, bool& groupsBypass) = 0;
};
