/*
 * Turns the command frames of simulated units into named numbers in their state map, so a test can
 * compare settings instead of bytes. The installer registers one handler per command byte, each
 * wrapped so that a unit can first be told to refuse some frames. Writes return false after
 * storing their values, which passes the frame on to handlers registered before and, failing
 * those, to the network's plain acknowledgement. Just refusals and the two queries, sample rate
 * and DIP, return true with a reply of their own.
 */
#include "SimGen2Decoders.h"

#include "SimBytes.h"
#include "SimGen1MonitorDecoders.h"
#include "SimGen1SubDecoders.h"

#include <cmath>

namespace sim
{
namespace
{
void bump (SimUnit& u, const std::string& key) { u.state[key] += 1; }

// Wraps a decoder: a unit told to refuse the command answers with status 1.
SimNetwork::Handler decoder (uint8_t command, std::function<bool (SimUnit&, const Bytes&, Bytes&)> decode)
{
    // The counter is looked up per frame, so a test can arm it at any time after installation. The
    // command appears in decimal: for 0x10 the key is "refuse.16". With the value 2 the next two
    // frames get status 1 and the third is decoded.
    return [command, decode] (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply) {
        const std::string refuseKey = "refuse." + std::to_string (command);
        auto it = u.state.find (refuseKey);
        if (it != u.state.end() && it->second > 0)
        {
            // Returning true here also keeps the frame from handlers registered earlier, so a
            // refused setting changes nothing but this counter.
            it->second -= 1;
            reply = { f[0], 0x01 };
            return true;
        }
        return decode (u, f, reply);
    };
}

// Handles command 0x10, where byte 2 selects the group and byte 3 the slot or index. Group 0x0E
// carries a biquad, 0x8E asks for the sample rate, and the others hold a three-byte big-endian
// value at bytes 4 to 6.
bool parameterWrite (SimUnit& u, const Bytes& f, Bytes& reply)
{
    if (f.size() < 4)
        return false;
    const uint8_t group = f[2];
    if (group == 0x0E)
    {
        // Four header bytes, five 4-byte floats and one zero pad byte make 25. Coefficient k
        // starts at 4 + 4k, so the last one fills bytes 20 to 23. A malformed frame is counted but
        // stores no coefficient.
        if (f.size() != 25 || f[24] != 0)
        {
            bump (u, "bq.malformed");
            return false;
        }
        const int slot = f[3];
        for (int k = 0; k < 5; ++k)
            u.state[biquadKey (slot, k)] = littleEndianFloat (f, 4 + (size_t) k * 4);
        bump (u, "bq." + std::to_string (slot) + ".count");
        return false;
    }
    if (group == 0x8E)
    {
        const int slot = f[3];
        bump (u, "rateQuery." + std::to_string (slot));
        const auto rate = (uint32_t) stateOr (u, "rate", 48000);
        // The rate goes out as three bytes, high byte first: 48000 is 0x00BB80 and is sent as 00
        // BB 80.
        reply = { f[0], 0x09, 0x8E, (uint8_t) slot, 0x00, (uint8_t) (rate >> 16), (uint8_t) (rate >> 8), (uint8_t) rate };
        return true;
    }
    // Checked after the rate query, which is answered from as few as four bytes; the writes below
    // read up to byte 6.
    if (f.size() < 7)
        return false;
    const uint8_t index = f[3];
    if (group == 0x01 && index == 0x00)
    {
        const uint32_t gain = bigEndian (f, 4, 3);
        u.state["level.gain"] = gain;
        // Full scale 8388607 gives 0 dB and 4194304 about -6.02 dB. Zero has no logarithm, so -999
        // stands for silence.
        u.state["level.dB"] = gain == 0 ? -999.0 : 20.0 * std::log10 (gain / 8388607.0);
    }
    else if (group == 0x01 && index == 0x09)
        u.state["extraGain.tenths"] = f[6];
    else if (group == 0x01 && index == 0x05)
        u.state["startupVolume.gain"] = bigEndian (f, 4, 3);
    else if (group == 0x02 && index == 0x00)
    {
        const uint32_t samples = bigEndian (f, 4, 3);
        u.state["delay.samples"] = samples;
        // 48 samples make one millisecond, so 480 samples become 10 ms.
        u.state["delay.ms"] = samples / 48.0;
    }
    return false;
}
} // namespace

std::string biquadKey (int slot, int k) { return "bq." + std::to_string (slot) + "." + std::to_string (k); }

// parameterWrite stores the five coefficients of a slot together, so a slot without a valid frame
// already fails at k = 0 and leaves out untouched.
bool decodedBiquad (const SimUnit& unit, int slot, float out[5])
{
    for (int k = 0; k < 5; ++k)
    {
        auto it = unit.state.find (biquadKey (slot, k));
        if (it == unit.state.end())
            return false;
        out[k] = (float) it->second;
    }
    return true;
}

// Looks the key up without inserting it, unlike operator[], so asking for a default leaves no
// entry behind in the unit's state.
double stateOr (const SimUnit& unit, const std::string& key, double fallback)
{
    auto it = unit.state.find (key);
    return it == unit.state.end() ? fallback : it->second;
}

void installGen2Decoders (SimNetwork& n)
{
    n.onCommand (0x10, decoder (0x10, parameterWrite));

    n.onCommand (0x15, decoder (0x15, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() >= 4 && f[2] == 0x33)
            bump (u, "store.count");
        else if (f.size() >= 4 && f[2] == 0x34)
            bump (u, "factoryReset.count");
        return false;
    }));

    n.onCommand (0x17, decoder (0x17, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() >= 3 && f[2] == 0x01)
            bump (u, "dspStart.count");
        return false;
    }));

    n.onCommand (0x3A, decoder (0x3A, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() >= 4 && f[2] == 0x06)
            u.state["led"] = f[3];
        else if (f.size() >= 7 && f[2] == 0x01)
            u.state["rsm.delay"] = (int32_t) bigEndian (f, 3, 4);
        else if (f.size() >= 7 && f[2] == 0x02)
            u.state["rsm.sensitivity"] = (int32_t) bigEndian (f, 3, 4);
        return false;
    }));

    // [a][cmd][0][value]: one-byte settings.
    const std::pair<uint8_t, const char*> byteSettings[] = {
        { 0x3B, "crossover" }, { 0x3C, "highPass" }, { 0x3E, "lfePlus10" },
        { 0x42, "digitalMode" }, { 0x43, "groupDelayCompensation" },
    };
    for (const auto& [command, name] : byteSettings)
    {
        // The handler outlives this loop, so it captures its own copy of the name by value.
        const std::string key = name;
        n.onCommand (command, decoder (command, [key] (SimUnit& u, const Bytes& f, Bytes&) {
            if (f.size() >= 4)
                u.state[key] = f[3];
            return false;
        }));
    }

    n.onCommand (0x3D, decoder (0x3D, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() >= 4)
            u.state["bassManagement"] = f[3];
        // Counts short frames too, so the count can rise while the stored value stays as it was.
        bump (u, "bassManagement.count");
        return false;
    }));

    n.onCommand (0x40, decoder (0x40, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() < 6)
            return false;
        // Byte 2 names the input, so settings of different inputs stay apart: 2 gives
        // "input.2.mode".
        const std::string p = "input." + std::to_string (f[2]);
        u.state[p + ".mode"] = f[3];
        u.state[p + ".c"] = f[4];
        u.state[p + ".d"] = f[5];
        bump (u, "input.count");
        return false;
    }));

    n.onCommand (0x4B, decoder (0x4B, [] (SimUnit& u, const Bytes& f, Bytes&) {
        if (f.size() >= 6)
            u.state["bassExtensionXO"] = bigEndian (f, 3, 3);
        return false;
    }));

    n.onCommand (0x05, decoder (0x05, [] (SimUnit& u, const Bytes& f, Bytes&) {
        // The first generation's generator frames are laid out otherwise
        // (a sine's is as long as this one): theirs decode them.
        if (f.size() < 12 || isGen1Subwoofer (u) || isGen1MonitorModel (u.model))
            return false;
        u.state["generator.mode"] = f[2];
        u.state["generator.flags"] = f[3];
        u.state["generator.level"] = signed24 (f, 6);
        u.state["generator.frequency"] = bigEndian (f, 9, 3);
        return false;
    }));

    n.onCommand (0x55, decoder (0x55, [] (SimUnit& u, const Bytes& f, Bytes& reply) {
        if (f.size() < 3 || f[2] != 0x84)
            return false;
        // The answer is 14 bytes long: address, status, eight DIP bytes, three zeros and the level
        // byte at index 13. Values a test has not set are sent as 0.
        reply = { f[0], 0x09 };
        for (int i = 0; i < 8; ++i)
            reply.push_back ((uint8_t) stateOr (u, "dip." + std::to_string (i), 0));
        reply.insert (reply.end(), { 0, 0, 0 });
        reply.push_back ((uint8_t) stateOr (u, "dip.levelByte", 0));
        return true;
    }));
}
} // namespace sim
