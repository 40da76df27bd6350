#include "ScreenRoom.h"

#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimDigitalInterface.h"
#include "SimGen1MonitorDecoders.h"
#include "SimGen1SubDecoders.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"

namespace screens
{
struct ScreenRoom::Nodes
{
    explicit Nodes (sim::SimNetwork& n) : adapter (n) {}
    sim::SimAdapterNode adapter;
};

ScreenRoom::ScreenRoom() : nodes (std::make_unique<Nodes> (net))
{
    sim::installDeviceIdentity (net);
    sim::installDigitalInterface (net);
    sim::installGen1MonitorDecoders (net);
    sim::installGen1SubDecoders (net);
    sim::installGen2Decoders (net);
    sim::installWooferExtension (net);
}

ScreenRoom::~ScreenRoom() = default;

void ScreenRoom::populate()
{
    // A stereo pair of second-generation two-way monitors, a three-way
    // centre, a subwoofer, a first-generation pair and a digital interface;
    // a first-generation and a KX subwoofer, and a woofer system.
    net.addUnit (0x100001, "6240A");
    net.addUnit (0x100002, "6240A");
    net.addUnit (0x100003, "6251B");
    net.addUnit (0x100004, "3270A");
    net.addUnit (0x100005, "6150A");
    net.addUnit (0x100006, "6150A");
    net.addUnit (0x100007, "5540A");
    net.addUnit (0x100008, "3160A");
    net.addUnit (0x100009, "KX3161A");
    net.addUnit (0x10000A, "R550A");
}
} // namespace screens
