#include "SimDeviceIdentity.h"

#include <algorithm>

namespace sim
{
namespace
{
Bytes acknowledge (const Bytes& frame, const std::string& text)
{
    // Sized once and filled: GCC 12 at -O3 takes an insert at the end of a
    // two-byte vector for a write past it (a false -Warray-bounds).
    Bytes reply (2 + text.size());
    reply[0] = frame[0];
    reply[1] = 0x09;
    std::copy (text.begin(), text.end(), reply.begin() + 2);
    return reply;
}
} // namespace

void installDeviceIdentity (SimNetwork& network)
{
    network.onCommand (0x22, [] (SimNetwork&, SimUnit& u, const Bytes& frame, Bytes& reply) {
        reply = acknowledge (frame, u.identity22.empty() ? u.model + " " + u.typeCode + " 0008 0300 0300" : u.identity22);
        return true;
    });

    network.onCommand (0x19, [] (SimNetwork&, SimUnit& u, const Bytes& frame, Bytes& reply) {
        if (frame.size() < 3 || frame[2] != 0x01)
            return false;
        reply = acknowledge (frame, u.barcode);
        if (! u.barcode.empty())
            reply.push_back (0x00);
        return true;
    });

    network.onCommand (0x2B, [] (SimNetwork&, SimUnit& u, const Bytes& frame, Bytes&) {
        if (frame.size() >= 3)
        {
            u.state["groupMode"] = frame[2];
            u.state["silent"] = frame[2] & 1;
            u.state["indicator"] = (frame[2] >> 1) & 7;
        }
        return false;
    });

    // The power setting every family takes, mostly as the broadcast
    // FF 3A 03 xx: 02 and 00 put the unit to standby, 7F and 01 wake it.
    network.onCommand (0x3A, [] (SimNetwork&, SimUnit& u, const Bytes& frame, Bytes&) {
        if (frame.size() == 4 && frame[2] == 0x03)
        {
            u.state["power"] = frame[3];
            u.state["standby"] = frame[3] == 0x02 || frame[3] == 0x00 ? 1 : 0;
        }
        return false;
    });

    network.onCommand (0x08, [] (SimNetwork&, SimUnit& u, const Bytes& frame, Bytes& reply) {
        reply = { frame[0], 0x09 };
        reply.insert (reply.end(), u.pollRecords.begin(), u.pollRecords.end());
        return true;
    });
}
} // namespace sim
