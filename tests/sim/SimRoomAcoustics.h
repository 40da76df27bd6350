#pragma once

#include "SimAdapterNode.h"
#include "SimNetwork.h"

#include <cstdint>
#include <map>

namespace sim
{
// What the adapter's microphone hears in the simulated room: a background
// level, plus every unit whose own generator plays noise, each at the sound
// pressure level it gives at 0 dB master level, lowered by the master level
// the network last received. Sources add as powers.
//
// It becomes the adapter node's microphone while it lives (present, and its
// RMS worked out at every adapter poll), so a reading changes only when the
// product polls the adapter, as on the real network. A reading of n dB SPL
// is what the product's formula gives back as n (without a correction file).
//
// Its settings are read under the network's lock: change them through the
// setters while the product runs.
class SimRoomAcoustics
{
public:
    SimRoomAcoustics (SimNetwork& network, SimAdapterNode& adapter);
    ~SimRoomAcoustics();

    SimRoomAcoustics (const SimRoomAcoustics&) = delete;
    SimRoomAcoustics& operator= (const SimRoomAcoustics&) = delete;

    // dB SPL at the microphone from this unit's noise at 0 dB master level
    // (a unit without one plays unheard).
    void setNoiseSpl (uint32_t unitId, double splAtFullLevel);
    // dB SPL with nothing playing.
    void setBackground (double spl);
    // A microphone that reads only whole multiples of `db` (0: every whole
    // dB): a room whose reading can step over the target.
    void setResolution (double db);

    // The level the microphone hears now, and the whole-dB readings the
    // polls reported so far.
    double splNow() const;
    std::vector<int> readings() const;

    // The master level of a gain frame value, in dB (-inf for none or 0).
    static double masterDb (uint32_t gain);
    // Whether the unit's decoded generator state is a noise signal.
    static bool playsNoise (const SimUnit& unit);
    // The RMS (full scale 2^31) the product reads back as `spl` rounded.
    static int32_t rmsFor (double spl);

private:
    int32_t pollRms();

    SimNetwork& network;
    SimAdapterNode& adapter;
    std::map<uint32_t, double> noiseSpl;
    double background = 35.0;
    double resolution = 0.0;
    std::vector<int> heard;
};
} // namespace sim
