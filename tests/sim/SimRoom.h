#pragma once

#include "SimNetwork.h"
#include "SimRoomAcoustics.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A small populated room on the simulated network: the adapter node and every
// family's decoders, and (after populate) a few units of each family placed on
// the room grid. Its setup file names every unit with its place, so a
// controller that reads it shows the units on the grid as they come online.
namespace sim
{
struct RoomUnit
{
    uint32_t id;
    const char* model;
    int ring, index;
};

class SimRoom
{
public:
    SimRoom();
    ~SimRoom();

    SimNetwork& network() { return net; }

    // The units of the small room, added to the network.
    void populate();
    // `count` units of one model filling the grid's cells ring by ring from
    // ring 1 (a large room for the benchmarks), ids from 0x200001.
    void populateGrid (int count, const char* model);
    // One more unit placed on the grid and added to the network.
    void place (const RoomUnit& unit);
    const std::vector<RoomUnit>& units() const { return placed; }

    // The adapter's microphone, plugged in and hearing the room (after
    // populate): a quiet background, each populated unit's noise, the
    // second-generation subwoofer's alignment tone summed with a monitor's,
    // deepest at a phase of its own (phasePairs), and a sweep of a good level for every capture, so
    // every calibration of the wizard can run in the room.
    void listen();
    // The subwoofers' phase pairs listen() gives the room (after populate).
    std::vector<SimRoomAcoustics::PhasePair> phasePairs() const;

    // A setup file holding every populated unit at its place, active in
    // every group preset named, on a grid of `gridSize` rings.
    juce::String setupText (int gridSize = 3) const;
    bool writeSetup (const juce::File& file, int gridSize = 3,
                     const juce::StringArray& groupNames = juce::StringArray ("Mix")) const;

private:
    SimNetwork net;
    struct Nodes;
    std::unique_ptr<Nodes> nodes;
    std::vector<RoomUnit> placed;
};
} // namespace sim
