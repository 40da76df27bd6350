/*
 * Answers control frames as a first-generation monitor would and records their fields in the
 * unit's state. install() puts a model test before each decoder, so a decoder only sees frames for
 * the listed models. A decoder first builds its answer from the "refuse." keys and stores fields
 * only if the frame is acknowledged and long enough. Queries take their values from the state,
 * with defaults for keys a test has not set. Since the decoders return true for nearly any frame
 * to such a monitor, handlers registered earlier for the same commands rarely see those frames.
 */
#include "SimGen1MonitorDecoders.h"

#include "SimBytes.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace sim
{
namespace
{
// The largest positive signed 24-bit value, 2^23 - 1, which stands for 1.0.
constexpr double kFullScale = 8388607.0;
// Pi rounded to single precision, not the closest double.
constexpr double kPi = 3.1415927410125732;

std::string hex2 (int v)
{
    char t[8];
    std::snprintf (t, sizeof (t), "%02X", v & 0xFF);
    return t;
}

// Looks the key up without creating it, so reading a default leaves no trace in the state.
double stateOr (const SimUnit& u, const std::string& key, double fallback)
{
    auto it = u.state.find (key);
    return it != u.state.end() ? it->second : fallback;
}

bool refuses (const SimUnit& u, const std::string& key) { return stateOr (u, "refuse." + key, 0) != 0; }

Bytes answer (const SimUnit&, const Bytes& frame, bool acknowledged)
{
    return { frame[0], (uint8_t) (acknowledged ? 0x09 : 0x01) };
}

void push24 (Bytes& b, int v)
{
    b.push_back ((uint8_t) (v >> 16));
    b.push_back ((uint8_t) (v >> 8));
    b.push_back ((uint8_t) v);
}

// Bit 7 of the slot selects the high shelf and the other bits are its number: 0x81 gives "hi1."
// and 0x02 gives "lo2.".
std::string shelfName (int slot)
{
    return (slot & 0x80 ? "hi" : "lo") + std::to_string (slot & 0x7F) + ".";
}

// [A][0x10][sub]...: settings in 24-bit fixed point, and the read queries.
bool parameter (SimUnit& u, const Bytes& f, Bytes& reply)
{
    if (f.size() < 3)
        return false;
    const int sub = f[2];
    auto& s = u.state;
    // The answer depends on the refusal key alone. A frame too short for its fields is still
    // acknowledged, but nothing is stored from it.
    reply = answer (u, f, ! refuses (u, "10." + hex2 (sub)));
    const bool ok = reply[1] == 0x09;
    if (! ok && s.count ("refuse.byte2") != 0)
        reply.push_back ((uint8_t) s["refuse.byte2"]);

    switch (sub)
    {
        case 0x01:   // gains: [0x00] level, [0x05] start-up level, [0xFF] optional gain code
            if (f.size() >= 7 && f[3] == 0x00 && ok)
                s["level.gain"] = value24 (f, 4);
            else if (f.size() >= 7 && f[3] == 0x05 && ok)
                s["startup.gain"] = value24 (f, 4);
            else if (f.size() >= 7 && f[3] == 0xFF && ok)
                s["extraGain.code"] = f[6];
            return true;
        case 0x02:   // [0x00] delay, [0x81] location, [0x85] RSM
            if (f.size() >= 7 && f[3] == 0x00 && ok)
                s["delay.samples"] = value24 (f, 4);
            else if (f.size() >= 7 && f[3] == 0x81 && ok)
                s["location"] = f[6];
            else if (f.size() >= 7 && f[3] == 0x85 && ok)
            {
                // The two settings sit in the outer bytes of the 24-bit field; the middle byte is
                // not stored. The read under 0x82 returns them in the same places.
                s["rsm.code"] = f[4];
                s["rsm.delay"] = f[6];
            }
            return true;
        case 0x06:   // shelf [slot][K][fs][G][S]
            if (f.size() >= 16 && ok)
            {
                const std::string n = shelfName (f[3]);
                s[n + "k"] = value24 (f, 4);
                s[n + "fs"] = value24 (f, 7);
                s[n + "g"] = value24 (f, 10);
                s[n + "s"] = value24 (f, 13);
            }
            return true;
        case 0x07:   // lattice notch [slot][k1][fs][G][k2][s1][s2]
            if (f.size() >= 22 && ok)
            {
                const std::string n = "notch" + std::to_string (f[3]) + ".";
                const int fs = value24 (f, 7);
                s[n + "k1"] = value24 (f, 4);
                s[n + "fs"] = fs;
                s[n + "g"] = value24 (f, 10);
                s[n + "k2"] = value24 (f, 13);
                s[n + "s1"] = value24 (f, 16);
                s[n + "s2"] = value24 (f, 19);
                // k1 = cos((1 - f/h) pi) back to a frequency; G = 10^(dB/20) / 2.
                const double k1 = value24 (f, 4) / kFullScale;
                // With k1 = 0 and fs = 48000 the arc cosine is half of pi, so the result is 24000
                // x 0.5, about 12000 Hz. fs / 2 is an integer division, which drops the half of an
                // odd rate.
                s[n + "hz"] = (fs / 2) * (1.0 - std::acos (k1) / kPi);
                // A gain field of 4194304 is half of full scale and gives about 0 dB; 2097152
                // gives about -6 dB. A field of 0 gives minus infinity.
                s[n + "dB"] = 20.0 * std::log10 (2.0 * value24 (f, 10) / kFullScale);
            }
            return true;
        case 0x82:   // reads: [0x84] generator latency, [0x85] RSM
            if (! ok || f.size() < 4)
                return true;
            // The value follows the status as three bytes; the default of 15210 is sent as 00 3B
            // 6A.
            if (f[3] == 0x84)
                push24 (reply, (int) stateOr (u, "generatorDelayUs", 15210));
            else if (f[3] == 0x85)
            {
                reply.push_back ((uint8_t) stateOr (u, "rsm.code", 0));
                reply.push_back (0x00);
                reply.push_back ((uint8_t) stateOr (u, "rsm.delay", 0));
            }
            return true;
        case 0x86:   // slot rate of a shelf
        case 0x87:   // slot rate of a notch
        {
            // A rate of 0 turns the answer into a refusal even when no refusal key is set.
            // Otherwise three zero bytes come first, which puts the rate in reply bytes 5 to 7:
            // 48000 is sent as 00 BB 80.
            const int rate = (int) stateOr (u, "slotRate", 48000);
            if (rate == 0)
            {
                reply[1] = 0x01;
                return true;
            }
            if (ok)
            {
                reply.insert (reply.end(), { 0x00, 0x00, 0x00 });
                push24 (reply, rate);
            }
            return true;
        }
        default:
            return true;
    }
}

bool testSignal (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "05"));
    if (reply[1] != 0x09 || f.size() < 6)
        return true;
    u.state["generator.mode"] = f[2];
    u.state["generator.outputs"] = f[5];
    // Only mode 0 carries a step. Erasing the key in other cases keeps a step from an earlier
    // frame from looking current.
    if (f[2] == 0x00 && f.size() >= 12)
        u.state["generator.step"] = value24 (f, 9);
    else
        u.state.erase ("generator.step");
    return true;
}

bool inputSelect (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "0D"));
    if (reply[1] != 0x09 || f.size() < 4)
        return true;
    u.state["input.first"] = f[2];
    u.state["input.second"] = f[3];
    // A first byte of 0 means code 4 whatever the second byte is; otherwise the second byte is the
    // code, so 01 02 gives 2.
    u.state["input"] = f[2] == 0x00 ? 4 : f[3];
    return true;
}

bool crossover (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "3B"));
    if (reply[1] == 0x09 && f.size() >= 4)
        u.state["crossover"] = f[3];
    return true;
}

bool dspControl (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "17"));
    if (reply[1] != 0x09 || f.size() < 3)
        return true;
    // Sub-command 0x04 returns one byte for each of "dip0" to "dip3", 0 where a test has set
    // nothing. Other sub-commands are only acknowledged.
    if (f[2] == 0x01)
        u.state["dspStarts"] += 1;
    else if (f[2] == 0x04)
        for (int i = 0; i < 4; ++i)
            reply.push_back ((uint8_t) stateOr (u, "dip" + std::to_string (i), 0));
    return true;
}

bool store (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "15"));
    // Only 17 02 stores; other 0x15 frames to a monitor are acknowledged here without effect and
    // do not reach earlier handlers.
    if (reply[1] == 0x09 && f.size() >= 4 && f[2] == 0x17 && f[3] == 0x02)
    {
        u.state["stores"] += 1;
        // Copies the settings as they are at this moment, so a test can tell stored values from
        // later changes. -1 stands for a setting that was not in the state.
        u.state["stored.crossover"] = stateOr (u, "crossover", -1);
        u.state["stored.level.gain"] = stateOr (u, "level.gain", -1);
    }
    return true;
}

bool measurementSwitch (SimUnit& u, const Bytes& f, Bytes& reply)
{
    reply = answer (u, f, ! refuses (u, "3D"));
    if (reply[1] == 0x09 && f.size() >= 4)
        u.state["measurementSwitch"] = f[3];
    return true;
}

// Frames to other units go on to the handlers registered before.
void install (SimNetwork& network, uint8_t command, bool (*decode) (SimUnit&, const Bytes&, Bytes&))
{
    // The function pointer is captured by value, since the handler is called after install() has
    // returned.
    network.onCommand (command, [decode] (SimNetwork&, SimUnit& u, const Bytes& f, Bytes& reply)
    {
        return isGen1MonitorModel (u.model) && decode (u, f, reply);
    });
}
} // namespace

int value24 (const Bytes& frame, size_t at)
{
    // A field that runs past the end of the frame reads as 0, so callers need their own length
    // test to tell that from a real 0.
    if (at + 3 > frame.size())
        return 0;
    return signed24 (frame, at);
}

bool isGen1MonitorModel (const std::string& model)
{
    static const std::set<std::string> models { "6140A", "6150A", "6160A", "4650CF", "6251A", "4650A",
                                                "4645A", "4650AC", "4650DF", "4640A", "4630A",
                                                "4630AC", "4635A", "4655A" };
    return models.count (model) != 0;
}

void installGen1MonitorDecoders (SimNetwork& network)
{
    install (network, 0x10, parameter);
    install (network, 0x05, testSignal);
    install (network, 0x0D, inputSelect);
    install (network, 0x3B, crossover);
    install (network, 0x17, dspControl);
    install (network, 0x15, store);
    install (network, 0x3D, measurementSwitch);
}
} // namespace sim
