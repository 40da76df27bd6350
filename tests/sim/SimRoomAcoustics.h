#pragma once

#include "SimAdapterNode.h"
#include "SimNetwork.h"

#include <cstdint>
#include <map>
#include <vector>

namespace sim
{
// What the adapter's microphone hears in the simulated room: a background
// level, plus every unit whose own generator plays noise or a sweep, each at
// the sound pressure level it gives at 0 dB master level, lowered by the
// master level the network last received. Sources add as powers. A unit the
// network has told to be silent (muted, or in a layout state: an odd group
// mode) is not heard.
//
// A phase pair is a subwoofer and its monitor playing the alignment tone:
// while the subwoofer's generator plays a sine, both are heard as one tone,
// the subwoofer's part turned by the phase the product set on it (read back
// from the delay frames of either subwoofer generation). The sum is deepest
// where that phase is the pair's `quietestPhase`, a known minimum.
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
    struct PhasePair
    {
        uint32_t subwoofer = 0, monitor = 0;
        double subwooferSpl = 80.0, monitorSpl = 80.0;   // each alone, at 0 dB master level
        double quietestPhase = 0.0;                      // degrees the product sets for the deepest sum
        double crossoverHz = 85.0;                       // what the subwoofer's model turns phase into delay by
        double ownDelayMs = 0.0;                         // the subwoofer's delay without the phase
    };
    void setPhasePair (const PhasePair& pair);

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
    // ... a measurement sweep.
    static bool playsSweep (const SimUnit& unit);
    // ... a sine (first- and second-generation subwoofers).
    static bool playsSine (const SimUnit& unit);
    // False once the unit was told to be silent (an odd group mode).
    static bool audible (const SimUnit& unit);
    // The phase decoder: the phase in degrees (-180..180] that the unit's last
    // delay frame carries beyond ownDelayMs, at the given crossover. Both
    // subwoofer generations send their delay as 48 samples a millisecond.
    static double decodedPhase (const SimUnit& unit, double crossoverHz, double ownDelayMs);
    // The RMS (full scale 2^31) the product reads back as `spl` rounded.
    static int32_t rmsFor (double spl);

private:
    int32_t pollRms();
    double pairPower (double master) const;

    SimNetwork& network;
    SimAdapterNode& adapter;
    std::map<uint32_t, double> noiseSpl;
    std::vector<PhasePair> pairs;
    double background = 35.0;
    double resolution = 0.0;
    std::vector<int> heard;
};
} // namespace sim
