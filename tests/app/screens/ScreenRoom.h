#pragma once

#include "SimNetwork.h"

#include <memory>

// The simulated room the screenshots show: the adapter and every family's
// decoders, with a few units of each family when it is full.
namespace screens
{
class ScreenRoom
{
public:
    ScreenRoom();
    ~ScreenRoom();

    sim::SimNetwork& network() { return net; }
    void populate();   // a few units of each family

private:
    sim::SimNetwork net;
    struct Nodes;
    std::unique_ptr<Nodes> nodes;
};
} // namespace screens
