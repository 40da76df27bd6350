/*
 * Turns digital-interface frames into named numbers in the unit's state. The decoders check a
 * frame's length and fixed bytes, store its fields only if these fit, and finish in answer(),
 * which builds the reply. Three of them first look at the sub-command and return false for one
 * that is not theirs, which leaves the frame to another decoder of the same command.
 */
#include "SimDigitalInterface.h"

#include "SimBytes.h"

namespace sim
{
namespace
{
// Returns true for a rejected frame as well: it was addressed to this decoder, so the sender gets
// a status and no other handler is tried.
bool answer (SimUnit& u, const Bytes& f, Bytes& reply, bool applied)
{
    if (! applied)
        u.state["malformed"] += 1;
    reply = { f[0], (uint8_t) (applied ? 0x09 : 0x02) };
    return true;
}

// Path 1 and "mode" give "input.1.mode". The callers test f[2] first, so only paths 0 and 1 reach
// the state.
std::string pathKey (const Bytes& f, const char* what) { return "input." + std::to_string (f[2]) + "." + what; }

bool inputGen2 (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    const bool ok = f.size() == 6 && f[2] <= 1;
    if (ok)
    {
        u.state[pathKey (f, "mode")] = f[3];
        u.state[pathKey (f, "c")] = f[4];
        u.state[pathKey (f, "channels")] = f[5];
    }
    return answer (u, f, reply, ok);
}

bool inputPacked (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    // The length test must come first, so that bigEndian() reads bytes 4 to 7 only when they
    // exist.
    const bool ok = f.size() == 12 && f[2] <= 1 && bigEndian (f, 4, 4) == 0;
    if (ok)
    {
        u.state[pathKey (f, "mode")] = f[3];
        u.state[pathKey (f, "channels")] = bigEndian (f, 8, 4);
    }
    return answer (u, f, reply, ok);
}

bool lfe (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    const bool ok = f.size() == 4;
    if (ok)
    {
        u.state["lfe.x"] = f[2];
        u.state["lfe.y"] = f[3];
    }
    return answer (u, f, reply, ok);
}

bool parameterWrite (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    if (f.size() < 4 || f[2] != 0x03 || f[3] != 0x04)
        return false;   // not the LFE crossover: some other decoder's business
    // From here the frame counts as a crossover write, so a wrong length is malformed and not
    // passed on. The payload 03 04 00 00 50 stores 80.
    const bool ok = f.size() == 7;
    if (ok)
        u.state["lfe.crossoverHz"] = bigEndian (f, 4, 3);
    return answer (u, f, reply, ok);
}

bool storeOrReset (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    if (f.size() < 3 || (f[2] != 0x33 && f[2] != 0x34))
        return false;
    const bool store = f[2] == 0x33;
    const bool ok = f.size() == 4 && f[3] == (store ? 0x00 : 0xFF);
    if (ok)
        u.state[store ? "stores" : "factoryResets"] += 1;
    return answer (u, f, reply, ok);
}

bool settings (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    if (f.size() < 3 || (f[2] != 0x01 && f[2] != 0x02))
        return false;   // another 0x3A setting (the power broadcast): some other decoder's business
    const bool ok = f.size() == 7 && (f[2] == 0x01 || f[2] == 0x02);
    // The cast restores the sign: FF FF FF FF is stored as -1 and not as 4294967295.
    if (ok)
        u.state[f[2] == 0x01 ? "rsm.delay" : "rsm.sensitivity"] = (int32_t) bigEndian (f, 3, 4);
    return answer (u, f, reply, ok);
}

bool testSignal (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
{
    const bool ok = f.size() == 15 && f[4] == 0 && f[12] == 0x00 && f[13] == 0x02 && f[14] == 0xDA;
    if (ok)
    {
        u.state["test.mode"] = f[2];
        u.state["test.flags"] = f[3];
        u.state["test.g"] = f[5];
        u.state["test.level"] = signed24 (f, 6);
        u.state["test.frequency"] = bigEndian (f, 9, 3);
    }
    return answer (u, f, reply, ok);
}
} // namespace

void installDigitalInterface (SimNetwork& network)
{
    network.onCommand (0x40, inputGen2);
    network.onCommand (0x44, inputPacked);
    network.onCommand (0x11, lfe);
    network.onCommand (0x10, parameterWrite);
    network.onCommand (0x15, storeOrReset);
    network.onCommand (0x3A, settings);
    network.onCommand (0x05, testSignal);
}
} // namespace sim
