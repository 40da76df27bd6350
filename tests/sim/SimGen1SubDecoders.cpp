/*
 * Answers control frames as a first-generation subwoofer would and records their fields in the
 * unit's state. A wrapper checks the model before every decoder and returns false for other units.
 * Decoders also return false for frames that are too short or, where they check it, for unknown
 * sub-commands, so such frames go on to earlier handlers instead of being refused. A test steers
 * the answers through state keys such as "notchRate", "refuseFactory" and "refuseStore".
 */
#include "SimGen1SubDecoders.h"

#include "SimBytes.h"

namespace sim
{
namespace
{
Bytes ack (const Bytes& m) { return { m[0], 0x09 }; }
Bytes nak (const Bytes& m) { return { m[0], 0x01 }; }

double stateOr (const SimUnit& u, const std::string& key, double fallback)
{
    const auto it = u.state.find (key);
    return it == u.state.end() ? fallback : it->second;
}

void count (SimUnit& u, const std::string& key) { u.state[key] = stateOr (u, key, 0) + 1; }

void put24 (Bytes& reply, uint32_t v)
{
    reply.push_back ((uint8_t) (v >> 16));
    reply.push_back ((uint8_t) (v >> 8));
    reply.push_back ((uint8_t) v);
}

// Frames of the parameter command: [A][0x10][group][index][value...].
bool parameter (SimUnit& u, const Bytes& m, Bytes& reply)
{
    if (m.size() < 4)
        return false;
    const uint8_t group = m[2];
    const uint8_t index = m[3];
    const auto has = [&m] (size_t n) { return m.size() >= n; };
    // A negative "notchRate" makes the unit refuse both rate queries below; writes are not
    // affected.
    const int rate = (int) stateOr (u, "notchRate", 48000);

    // Branches that only store a value drop out of the chain to the common acknowledgement at the
    // end; those that build their own reply return at once. A known group with too few bytes
    // matches no branch and ends in return false.
    if (group == 0x01 && index == 0x00 && has (7))
        u.state["level.gain"] = bigEndian (m, 4, 3);
    else if (group == 0x01 && index == 0x05 && has (7))
    {
        // Counted before the refusal is decided, so "factory" holds the attempts and not the
        // successes.
        count (u, "factory");
        reply = stateOr (u, "refuseFactory", 0) != 0 ? nak (m) : ack (m);
        return true;
    }
    else if (group == 0x02 && index == 0x00 && has (7))
        u.state["delay.samples"] = bigEndian (m, 4, 3);
    else if (group == 0x03 && index == 0x00 && has (7))
        u.state["crossover.hz"] = bigEndian (m, 4, 3);
    else if (group == 0x03 && index == 0x04 && has (7))
        u.state["lfeCrossover.hz"] = bigEndian (m, 4, 3);
    else if (group == 0x05 && has (16))
    {
        const std::string p = "notch" + std::to_string (index) + ".";
        // The k values can be negative and are read as signed; rate and gain are read as unsigned.
        u.state[p + "k1"] = signed24 (m, 4);
        u.state[p + "fs"] = bigEndian (m, 7, 3);
        u.state[p + "gain"] = bigEndian (m, 10, 3);
        u.state[p + "k2"] = signed24 (m, 13);
    }
    else if (group == 0x08 && has (7))
        u.state["rollOff.byte"] = m[6];
    else if (group == 0x09)
        count (u, "kx.init");
    else if ((group == 0x0A || group == 0x0B) && has (7))
        u.state["kx" + std::to_string (index + 1) + (group == 0x0A ? ".gain" : ".delay")] = bigEndian (m, 4, 3);
    else if (group == 0x0D && has (22))
    {
        // Slot byte: notch index x 16 + 15 + output.
        const int notch = index / 16;
        // Slot byte 17 gives notch 1 and output 2, and so the prefix "kx2.notch1.". The notch
        // number in the key therefore starts at 1 for slots from 16 up.
        const int output = index - 16 * notch + 1;
        const std::string p = "kx" + std::to_string (output) + ".notch" + std::to_string (notch) + ".";
        u.state[p + "k1"] = signed24 (m, 4);
        u.state[p + "fs"] = bigEndian (m, 7, 3);
        u.state[p + "gain"] = bigEndian (m, 10, 3);
        u.state[p + "k2"] = signed24 (m, 13);
        u.state[p + "s1"] = signed24 (m, 16);
        u.state[p + "s2"] = signed24 (m, 19);
    }
    else if (group == 0x85)
    {
        // Notch read: [A][9][k1][fs][gain], the section as the unit holds it.
        if (rate < 0)
        {
            reply = nak (m);
            return true;
        }
        const std::string p = "notch" + std::to_string (index) + ".";
        reply = ack (m);
        // Goes through int32_t because converting a negative double straight to an unsigned type
        // is undefined. The mask then leaves the 24-bit two's complement: -1 is sent as FF FF FF.
        put24 (reply, (uint32_t) (int32_t) stateOr (u, p + "k1", 0) & 0xFFFFFF);
        put24 (reply, (uint32_t) rate);
        // A notch that was never written reads back with k1 = 0 and this default gain.
        put24 (reply, (uint32_t) stateOr (u, p + "gain", 0x3FFFFF));
        return true;
    }
    else if (group == 0x8D)
    {
        // KX slot query: the rate in reply bytes 5..7.
        reply = rate < 0 ? nak (m) : ack (m);
        if (rate >= 0)
        {
            // The zero field fills reply bytes 2 to 4, so that the rate lands where the query's
            // sender looks for it.
            put24 (reply, 0);
            put24 (reply, (uint32_t) rate);
        }
        return true;
    }
    else
        return false;

    reply = ack (m);
    return true;
}
} // namespace

bool isGen1Subwoofer (const SimUnit& unit)
{
    return unit.model == "3160A" || unit.model == "3170A" || unit.model == "3171A" || unit.model == "KX3161A";
}

void installGen1SubDecoders (SimNetwork& network)
{
    // Each handler leaves frames of other models to the ones installed before it.
    const auto on = [&network] (uint8_t command, auto decode) {
        // decode is copied into the handler because the handler is called after this function has
        // returned. The network reference in the outer lambda is used only during installation.
        network.onCommand (command, [decode] (SimNetwork&, SimUnit& u, const Bytes& m, Bytes& reply) {
            if (! isGen1Subwoofer (u))
                return false;
            return decode (u, m, reply);
        });
    };

    on (0x10, parameter);

    // Test generator: [A][05][mode][40][00][outputs][level][step (mode 0)].
    on (0x05, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 9)
            return false;
        u.state["gen.mode"] = m[2];
        u.state["gen.outputs"] = m[5];
        u.state["gen.level"] = bigEndian (m, 6, 3);
        // In other modes, or with a shorter frame, "gen.step" keeps the value of an earlier frame.
        if (m[2] == 0 && m.size() >= 12)
            u.state["gen.step"] = bigEndian (m, 9, 3);
        reply = ack (m);
        return true;
    });

    // Audio routing of one input: [A][0D][n x 16 + s][c].
    on (0x0D, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 4)
            return false;
        // The high half of the byte is the input and the low half its setting: 0x23 writes 3 to
        // "route2.s".
        const std::string p = "route" + std::to_string (m[2] >> 4) + ".";
        u.state[p + "s"] = m[2] & 0x0F;
        u.state[p + "c"] = m[3];
        reply = ack (m);
        return true;
    });

    on (0x11, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 4)
            return false;
        u.state["lfe.mode"] = m[2];
        u.state["lfe.channel"] = m[3];
        reply = ack (m);
        return true;
    });

    // Unit memory: store, factory level, start-up level, second DSP step.
    on (0x15, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 4)
            return false;
        // The acknowledgement is only the starting value: a refused store or factory command
        // replaces it, and an unknown sub-command returns false, which leaves the frame to other
        // handlers, such as one that takes 0x2F.
        reply = ack (m);
        if (m[2] == 0x17 && m[3] == 0x02)
        {
            count (u, "stores");
            // The store has already been counted, so "stores" includes refused ones.
            if (stateOr (u, "refuseStore", 0) != 0)
                reply = nak (m);
        }
        else if (m[2] == 0x23 && m.size() >= 7)
        {
            // Shares sub-command 0x23 with the start-up level, so this exact pattern has to be
            // tested first; otherwise it would be stored as a gain of 0x7F0000.
            if (m[3] == 0x7F && m[4] == 0 && m[5] == 0 && m[6] == 1)
            {
                count (u, "factory");
                if (stateOr (u, "refuseFactory", 0) != 0)
                    reply = nak (m);
            }
            else
                u.state["startup.gain"] = bigEndian (m, 3, 3);
        }
        else if (m[2] == 0x31 && m[3] == 0x01)
            count (u, "dspBoot");
        else
            return false;
        return true;
    });

    on (0x16, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 3)
            return false;
        u.state["passThrough"] = m[2];
        reply = ack (m);
        return true;
    });

    // DSP start, and the DIP read answered with the four switch bytes.
    on (0x17, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 3)
            return false;
        reply = ack (m);
        if (m[2] == 0x01)
            count (u, "dspStart");
        else if (m[2] == 0x04)
            for (int i = 0; i < 4; ++i)
                reply.push_back ((uint8_t) stateOr (u, "dip" + std::to_string (i), 0));
        else
            return false;
        return true;
    });

    on (0x18, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        // Byte 3 is not examined; the value comes from byte 4, hence the minimum of five bytes.
        if (m.size() < 5 || m[2] != 0x40)
            return false;
        u.state["bassManagement"] = m[4];
        reply = ack (m);
        return true;
    });

    // The KX subwoofer's start-up level: [A][23][gain].
    on (0x23, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 5)
            return false;
        // Writes the same key as sub-command 0x23 of command 0x15, so a test reads the start-up
        // level in one place whichever form was sent.
        u.state["startup.gain"] = bigEndian (m, 2, 3);
        reply = ack (m);
        return true;
    });

    on (0x2D, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 3)
            return false;
        u.state["bmBypass"] = m[2];
        reply = ack (m);
        return true;
    });

    on (0x3D, [] (SimUnit& u, const Bytes& m, Bytes& reply) {
        if (m.size() < 4)
            return false;
        // The value is in byte 3 here, whereas command 0x2D has it in byte 2; the separate keys
        // show which of the two commands arrived.
        u.state["bmBypass2"] = m[3];
        reply = ack (m);
        return true;
    });
}
} // namespace sim
