// First-generation monitors against the simulated network.
#include "EngineFixture.h"
#include "SimGen1MonitorDecoders.h"
#include "models/gen1/ThreewayGen1.h"
#include "models/gen1/ThreewayGen1_1.h"
#include "models/gen1/TwowayGen1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using sim::Bytes;

namespace
{
// A level as the units' 24-bit linear gain.
double q23 (double dB) { return std::trunc (std::pow (10.0, dB / 20.0) * 8388607.0); }
} // namespace


// Runs a model against a simulated unit. attach() adds a unit and links a new model to it; the
// helpers then read what the unit decoded (state) or what was sent to it (signatures, frames,
// lastFrame). They all follow the unit attached last, so a model from an earlier attach can no
// longer be checked through them.
class Gen1MonitorNet : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installGen1MonitorDecoders (network);
        network.capture.audioReports = 8;
    }

    // A new unit of that model at the next free address, and its model linked to it.
    template <class Model>
    std::unique_ptr<Model> attach (const char* modelString = "6150A")
    {
        // The first unit gets address 7. Each later one moves address and id up by one, so units
        // made in a loop never share either.
        if (unit != nullptr)
        {
            ++address;
            ++id;
        }
        unit = &unitAt (address, id, modelString);
        // Drops the frames of earlier units, so that a test sees just its own traffic.
        network.clearLog();
        auto m = std::make_unique<Model>();
        link (*m);
        return m;
    }

    // Links a model to the unit attached last.
    using EngineFixture::link;
    // The using-declaration above is needed: this overload would otherwise hide the base's link
    // with two arguments, and the call in its body would not compile.
    void link (DeviceModel& m) { link (m, *unit); }

    // One model of each kind: 0 two-way, 1 three-way, 2 three-way with the optional gain.
    std::unique_ptr<Gen1Monitor> attachKind (int kind)
    {
        // The kind must match the model string the unit reports. Every kind other than 0 and 1
        // gives the model with the optional gain.
        if (kind == 0)
            return attach<TwowayGen1> ("6150A");
        if (kind == 1)
            return attach<ThreewayGen1> ("6160A");
        return attach<ThreewayGen1_1> ("6251A");
    }

    // Gives NaN for a key the unit never set. NaN equals nothing, so a check on a frame that never
    // came fails instead of passing against a 0.
    double state (const std::string& key) const
    {
        auto it = unit->state.find (key);
        return it != unit->state.end() ? it->second : std::nan ("");
    }

    // The frames to the unit, each as "cc b2 b3" (command and up to two bytes after it).
    std::vector<std::string> signatures() const
    {
        // Skips the address byte and keeps at most three bytes: a low-shelf frame to slot 1 reads
        // "10 06 01" whatever its coefficients are.
        std::vector<std::string> out;
        for (const auto& f : network.sentFrames())
            if (f[0] == address)
                out.push_back (sim::hex (Bytes (f.begin() + 1, f.begin() + (std::ptrdiff_t) std::min<size_t> (f.size(), 4))));
        return out;
    }

    // Whole frames, address included, in contrast to signatures().
    std::vector<Bytes> frames (uint8_t command) const { return network.sentFrames ((uint8_t) address, command); }
    // Puts the current address in front, so expected frames stay right when attach() moves to
    // another address.
    std::string hexOf (std::initializer_list<uint8_t> bytes) const
    {
        Bytes b (1 + bytes.size());   // sized once: see SimDeviceIdentity's acknowledge
        b[0] = (uint8_t) address;
        std::copy (bytes.begin(), bytes.end(), b.begin() + 1);
        return sim::hex (b);
    }
    static std::string sig (std::initializer_list<uint8_t> bytes) { return sim::hex (Bytes (bytes)); }
    // Returns an empty string when nothing was sent; calling back() on an empty list would be
    // undefined behaviour.
    std::string lastFrame (uint8_t command) const
    {
        auto all = frames (command);
        return all.empty() ? "" : sim::hex (all.back());
    }

    // Refers to a unit held by the network; null until the first attach, which is how attach()
    // knows not to move the address.
    sim::SimUnit* unit = nullptr;
    int address = 7;
    uint32_t id = 0x0A0B0C;
};

// Two handlers claim command 0x10 here. The decoders must take the frames of a monitor and leave
// those of any other model, here a 6240A, to the counting handler.
TEST_F (Gen1MonitorNet, DecodersLeaveOtherUnitsToTheirOwnHandlers)
{
    int seen = 0;
    network.onCommand (0x10, [&seen] (sim::SimNetwork&, sim::SimUnit&, const Bytes& f, Bytes& reply) {
        ++seen;
        reply = { f[0], 0x09 };
        return true;
    });
    // Installed again after the counting handler, so the decoders are the newer of the two for
    // this command.
    sim::installGen1MonitorDecoders (network);
    auto m = attach<TwowayGen1>();
    m->setLevelSensitivity (-6.0, false);
    EXPECT_EQ (seen, 0);
    EXPECT_EQ (state ("level.gain"), q23 (-6.0));

    auto& other = network.addUnit (0x777777, "6240A");
    other.address = 40;
    // The engine looks up which device id owns an address, so the hand-made unit needs its entry
    // before anything is sent to address 40.
    engine->ridTable[40] = 0x777777;
    vrkMessageBuffer b;
    build (b, { 40, 0x10, 0x01, 0x00, 0x10, 0x00, 0x00 });
    engine->Send (&b);
    EXPECT_EQ (seen, 1);
    // The decoders stored nothing for this unit.
    EXPECT_TRUE (other.state.empty());
}

// ---- level, delay, crossover ----

TEST_F (Gen1MonitorNet, LevelAddsGroupSensitivityUnlessBypassedAndNeverExceedsUnity)
{
    // Worked value: -3 + -10 = -13 dB, and 10^(-13/20) * 8388607 = 1877975 = 0x1CA7D7. The sum is
    // limited to 0 dB on its way out.
    auto m = attach<TwowayGen1>();
    struct Case { float group; double dB; bool bypassed; int gain; };
    const Case cases[] = {
        { -3.0f, -10.0, false, 0x1CA7D7 },   // -13 dB
        { -3.0f, -10.0, true, 0x287A26 },    // -10 dB: the group sensitivity is left out
        { 4.0f, -1.0, false, 0x7FFFFF },     // +3 dB after adding goes out as 0 dB
    };
    for (const auto& c : cases)
    {
        m->groupSensitivity = c.group;
        m->bypassed = c.bypassed;
        m->setLevelSensitivity (c.dB, false);
        EXPECT_EQ (state ("level.gain"), c.gain) << c.dB << " " << c.group;
        // The getter returns the level as it was set, without the group sensitivity and without
        // the limit.
        EXPECT_EQ (m->getLevelSensitivity(), c.dB);
    }
}

TEST_F (Gen1MonitorNet, DelayIsLimitedStoredAndSentWithTheVideoDelay)
{
    auto m = attach<TwowayGen1>();
    EXPECT_TRUE (m->setDelay (90.0, false));
    // 85 ms is the top of the range; more is stored as 85.
    EXPECT_EQ (m->getDelay(), 85.0);

    m->videoDelay = 10.0;
    // 80 + 10 = 90 ms is again limited to 85, and 85 * 48 = 4080 = 0x0FF0. That leaves 85 - 80 = 5
    // ms for the video delay.
    EXPECT_TRUE (m->setDelay (80.0, false));
    EXPECT_EQ (lastFrame (0x10), hexOf ({ 0x10, 0x02, 0x00, 0x00, 0x0F, 0xF0 })) << "85 ms = 4080 samples";
    EXPECT_EQ (m->getMaximumVDCDelay(), 5);

    // The new video delay replaces the old 10 ms and is sent at once together with the stored 80
    // ms.
    m->setVDCDelay (2, false);
    EXPECT_EQ (state ("delay.samples"), (80 + 2) * 48);

    m->bypassed = true;
    m->setDelay (30.0, true);
    // While bypassed the unit gets 0 samples, whatever delay is passed in and whatever the video
    // delay is.
    EXPECT_EQ (state ("delay.samples"), 0);
    EXPECT_EQ (m->getDelay(), 80.0) << "noStore";

    // A "refuse." key names the command, and optionally the sub-command, that the simulated unit
    // declines.
    unit->state["refuse.10.02"] = 1;
    EXPECT_FALSE (m->setDelay (10.0, false)) << "unacknowledged";
}

TEST_F (Gen1MonitorNet, CrossoverIsOneByteOfHertz)
{
    auto m = attach<TwowayGen1>();
    EXPECT_TRUE (m->setSubwooferCrossover (85, false));
    EXPECT_EQ (lastFrame (0x3B), hexOf ({ 0x3B, 0x00, 0x55 }));
    // The last argument is noStore: the unit gets 1 Hz while the model keeps 85, as the getter
    // shows below.
    EXPECT_TRUE (m->setSubwooferCrossover (1, true));
    EXPECT_EQ (lastFrame (0x3B), hexOf ({ 0x3B, 0x00, 0x01 }));
    int hz = 0;
    m->getSubwooferCrossover (&hz);
    EXPECT_EQ (hz, 85);

    // A value the byte cannot hold (a setup file can hold one) goes out as the
    // nearest it can, never wrapped (300 would be 44 Hz).
    EXPECT_TRUE (m->setSubwooferCrossover (300, false));
    EXPECT_EQ (lastFrame (0x3B), hexOf ({ 0x3B, 0x00, 0xFF }));
    EXPECT_TRUE (m->setSubwooferCrossover (-5, true));
    EXPECT_EQ (lastFrame (0x3B), hexOf ({ 0x3B, 0x00, 0x00 }));
}

// ---- send guard ----

TEST_F (Gen1MonitorNet, OfflineOrReassignedUnitStoresButSendsNothing)
{
    auto m = attach<ThreewayGen1_1> ("6251A");
    // The model still holds the address, but the engine's table now gives it to another id.
    // Sending would change the settings of a foreign unit.
    engine->ridTable[address] = 0x999999;   // the address now belongs to another unit
    network.clearLog();

    float f = 200.0f, g = -4.0f, q = 3.0f;
    m->setNotch (2, f, g, q, false);
    // From here on the model is unlinked, so the calls below meet a cleared address rather than
    // the mismatch itself.
    EXPECT_EQ (m->rid, 0) << "the guard clears the address";
    EXPECT_FALSE (m->setDelay (12.0, false));
    m->setLevelSensitivity (-7.0, false);
    EXPECT_FALSE (m->setExtraGain (6.0f, false));
    EXPECT_FALSE (m->setStartupVolume (-3.0));

    // Checked over all units: not even a query for the slot rate went out.
    EXPECT_TRUE (network.sentFrames().empty());
    // Storing comes before the guard, so settings made while the unit is away are there for a
    // later load.
    EXPECT_EQ (m->notchFrequency[2], 200.0f);
    EXPECT_EQ (m->getDelay(), 12.0);
    EXPECT_EQ (m->getLevelSensitivity(), -7.0);
    EXPECT_EQ (m->optionalGain, 6);
}

// ---- shelves and notches ----

TEST_F (Gen1MonitorNet, ShelfGainsAreLimitedAndWrittenBack)
{
    // The low shelves and the second high shelf may only cut (0 dB at most); the first high shelf
    // may boost up to 3 dB.
    auto m = attach<ThreewayGen1>();
    struct Case { bool high; int index; float gain, limited; };
    for (const auto& c : { Case { false, 0, 2.0f, 0.0f }, Case { false, 1, -2.0f, -2.0f }, Case { true, 0, 5.0f, 3.0f },
                           Case { true, 0, 1.0f, 1.0f }, Case { true, 1, 1.0f, 0.0f } })
    {
        // The setters take references and write the limited gain back, so the caller can show what
        // was really used. Literals would not do here.
        float f = c.high ? 6000.0f : 100.0f, g = c.gain;
        if (c.high)
            m->setHiShelve (c.index, f, g, false);
        else
            m->setLoShelve (c.index, f, g, false);
        EXPECT_EQ (g, c.limited) << c.high << c.index << " " << c.gain;
        // 99 lies outside each limit, so a getter that wrote nothing would be noticed.
        float storedF = 0.0f, storedG = 99.0f;
        if (c.high)
            m->getHiShelve (c.index, storedF, storedG);
        else
            m->getLoShelve (c.index, storedF, storedG);
        EXPECT_EQ (storedG, c.limited);
    }
    // The frame of the last low shelf carries the limited gain at the reported slot rate.
    EXPECT_EQ (state ("lo1.fs"), 48000);
    // "lo1" is the low shelf at index 0, whose 2 dB was limited to 0 dB. Shelf gains go out at
    // half scale: 0x7FFFFF / 2 = 0x3FFFFF.
    EXPECT_EQ (state ("lo1.g"), 0x3FFFFF) << "0 dB, halved";
}

// The unit reports the rate of each filter slot. The setter puts it into the frame (00 BB 80 is
// 48000), computes the coefficients for it and keeps it in the model's SR array.
TEST_F (Gen1MonitorNet, ShelfFramesAreSentAtTheReportedSlotRate)
{
    auto m = attach<TwowayGen1>();
    unit->state["slotRate"] = 48000;
    float f = 100.0f, g = -6.0f;
    m->setLoShelve (0, f, g, false);
    EXPECT_EQ (lastFrame (0x10),
               hexOf ({ 0x10, 0x06, 0x01, 0x81, 0xAA, 0x28, 0x00, 0xBB, 0x80, 0x20, 0x13, 0x73, 0x14, 0x93, 0x7E }));
    f = 6000.0f, g = -3.0f;
    m->setHiShelve (0, f, g, false);
    EXPECT_EQ (lastFrame (0x10),
               hexOf ({ 0x10, 0x06, 0x81, 0xCA, 0xFB, 0x0E, 0x00, 0xBB, 0x80, 0x2D, 0x4E, 0xFB, 0x74, 0x80, 0xC4 }));
    EXPECT_EQ (m->lpShelveSR[0], 48000);
    EXPECT_EQ (m->hpShelveSR[0], 48000);
}

// A query is the write's sub-command with bit 7 set: 86 asks about slot 01, 06 writes it. For a
// low shelf the two-way model asks once more than the three-way does, whether the rate is known or
// not.
TEST_F (Gen1MonitorNet, SlotRateQueriesPerModel)
{
    struct Case { const char* what; bool twoway; bool rateKnown; std::vector<std::string> expected; };
    const Case cases[] = {
        { "two-way, rate unknown", true, false, { "10 86 01", "10 86 01", "10 06 01" } },
        { "two-way, rate known", true, true, { "10 86 01", "10 06 01" } },
        { "three-way, rate unknown", false, false, { "10 86 01", "10 06 01" } },
        { "three-way, rate known", false, true, { "10 06 01" } },
    };
    for (const auto& c : cases)
    {
        auto m = attachKind (c.twoway ? 0 : 1);
        // A rate other than 0 counts as already reported.
        if (c.rateKnown)
            m->lpShelveSR[0] = 48000;
        network.clearLog();
        float f = 120.0f, g = -1.0f;
        m->setLoShelve (0, f, g, false);
        EXPECT_EQ (signatures(), c.expected) << c.what;
    }
}

TEST_F (Gen1MonitorNet, FiltersOfUnreportedSlotsAreStoredNotSent)
{
    auto m = attach<ThreewayGen1> ("6160A");
    // A reported rate of 0 means there is no rate to compute coefficients for, so the setters stop
    // after the query.
    unit->state["slotRate"] = 0;
    float f = 300.0f, g = -5.0f, q = 4.0f;
    m->setNotch (5, f, g, q, false);
    float sf = 8000.0f, sg = -2.0f;
    m->setHiShelve (1, sf, sg, false);

    EXPECT_EQ (signatures(), (std::vector<std::string> { "10 87 06", "10 86 82" })) << "queries only";
    EXPECT_EQ (m->notchFrequency[5], 300.0f);
    EXPECT_EQ (m->hpShelveFrequency[1], 8000.0f);
    // The 0 is kept as "unknown", which makes the next change ask again.
    EXPECT_EQ (m->notchSR[5], 0);

    // Once the unit reports, the next change asks again and sends.
    unit->state["slotRate"] = 96000;
    m->setNotch (5, f, g, q, false);
    EXPECT_EQ (m->notchSR[5], 96000);
    EXPECT_EQ (state ("notch6.fs"), 96000);
}

TEST_F (Gen1MonitorNet, NotchLimitsAndTheLatticeFrame)
{
    // Q is held between 0.1 and 30 and the gain at 0 dB or below; a cut of 12 dB passes unchanged.
    // Arguments and stored fields must both show the limited values.
    auto m = attach<TwowayGen1>();
    struct Case { float gain, q, gainSent, qSent; };
    for (const auto& c : { Case { -6.0f, 0.0f, -6.0f, 0.1f }, Case { -6.0f, -1.0f, -6.0f, 0.1f },
                           Case { 3.0f, 45.0f, 0.0f, 30.0f }, Case { -12.0f, 2.0f, -12.0f, 2.0f } })
    {
        float f = 1000.0f, g = c.gain, q = c.q;
        m->setNotch (1, f, g, q, false);
        EXPECT_EQ (g, c.gainSent) << c.gain;
        EXPECT_FLOAT_EQ (q, c.qSent) << c.q;
        EXPECT_EQ (m->notchGain[1], c.gainSent);
        EXPECT_FLOAT_EQ (m->notchQ[1], c.qSent);
        // Frequency and gain are worked back from the coefficients in the frame, hence the
        // tolerance.
        EXPECT_NEAR (state ("notch2.hz"), 1000.0, 0.5);
        EXPECT_NEAR (state ("notch2.dB"), c.gainSent, 0.01);
    }
    EXPECT_EQ (frames (0x10).back().size(), 22u);

    // A Q that is not a number is neither clamped nor sent.
    network.clearLog();
    // A NaN passes through a clamp built on comparisons, so it needs a refusal of its own.
    float f = 1000.0f, g = -6.0f, q = std::numeric_limits<float>::quiet_NaN();
    m->setNotch (1, f, g, q, true);
    EXPECT_TRUE (frames (0x10).empty());
}

// ---- test generator and inputs ----

TEST_F (Gen1MonitorNet, TestSignalFrames)
{
    // In the flags used here, index 1 is pink noise, 3 the sine, and 6, 7 and 8 mute woofer,
    // middle and tweeter. The mutes are the upper bits of the fifth frame byte: 0x80 for the
    // woofer, 0x60 for the other two, on top of 0x03.
    auto m = attach<TwowayGen1>();
    struct Case { const char* what; std::array<bool, 9> flags; int frequency; Bytes frame; };
    const Case cases[] = {
        { "pink", { 0, 1, 0, 0, 0, 0, 0, 0, 0 }, 0, { 0x05, 0x04, 0x80, 0x00, 0x03 } },
        { "pink, woofer muted", { 0, 1, 0, 0, 0, 0, 1, 0, 0 }, 0, { 0x05, 0x04, 0x80, 0x00, 0x83 } },
        { "middle and tweeter muted", { 0, 0, 0, 0, 0, 0, 0, 1, 1 }, 0, { 0x05, 0x06, 0x80, 0x00, 0x63 } },
        { "sine 1 kHz", { 0, 0, 0, 1, 0, 0, 0, 0, 0 }, 1000,
          { 0x05, 0x00, 0x80, 0x00, 0x03, 0x04, 0x00, 0x00, 0x04, 0x30, 0x54 } },
    };
    for (const auto& c : cases)
    {
        const auto& s = c.flags;
        EXPECT_TRUE (m->setTestSignal (s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], 0, c.frequency)) << c.what;
        // hexOf with an empty list gives the address alone, which is joined to the frame of the
        // case. For 1 kHz the phase step is 1000 * 8388607 * 3.2725e-05 = 274516 = 0x043054.
        EXPECT_EQ (lastFrame (0x05), hexOf ({}) + " " + sim::hex (c.frame)) << c.what;
    }

    // The top of the panel's range: the phase step is computed without overflow.
    m->setTestSignal (false, false, false, true, false, false, false, false, false, 0, 15000);
    // 15000 * 8388607 is about 1.26e11, beyond a 32-bit integer, although the finished step of
    // about 4.1 million fits in 24 bits.
    EXPECT_EQ (state ("generator.step"), std::trunc (15000.0 * 8388607.0 * 3.272492438554764e-05));

    // Off: one frame when acknowledged, the generator frame as a fallback otherwise.
    network.clearLog();
    EXPECT_TRUE (m->setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_EQ (signatures(), (std::vector<std::string> { "05 00 00" }));
    // With the off frame refused, the model tries the generator frame as well, and still returns
    // false because that is refused too.
    unit->state["refuse.05"] = 1;
    network.clearLog();
    EXPECT_FALSE (m->setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_EQ (signatures(), (std::vector<std::string> { "05 00 00", "05 06 80" }));
}

TEST_F (Gen1MonitorNet, LocatingNoiseDropsTheOptionalGainFirst)
{
    auto m = attach<ThreewayGen1_1> ("6251A");
    // The order counts: the gain of 12 dB must be gone before the noise starts, or the noise would
    // begin that much louder.
    m->optionalGain = 12;
    m->setTestSignal (true, false, false, false, false, false, false, false, false, 0, 0);
    EXPECT_EQ (signatures(), (std::vector<std::string> { "10 01 FF", "05 04 80" }));
    EXPECT_EQ (state ("extraGain.code"), 0);
    EXPECT_EQ (m->optionalGain, 12) << "not stored";
}

TEST_F (Gen1MonitorNet, InputSelection)
{
    // The last two arguments of setInput are send and noStore. A code without a frame of its own,
    // such as 9, sends the same 01 00 as input 0 but without the generator steps, and is stored as
    // given.
    auto m = attach<TwowayGen1>();
    struct Case { int code; Bytes frame; };
    for (const auto& c : { Case { 1, { 0x01, 0x01 } }, Case { 2, { 0x01, 0x02 } }, Case { 3, { 0x01, 0x03 } },
                           Case { 4, { 0x00, 0x01 } }, Case { 9, { 0x01, 0x00 } } })
    {
        network.clearLog();
        m->setInput (c.code, false, false, true, false);
        EXPECT_EQ (m->getInput(), c.code);
        Bytes expected (2 + c.frame.size());   // sized once: see SimDeviceIdentity's acknowledge
        expected[0] = (uint8_t) address;
        expected[1] = 0x0D;
        std::copy (c.frame.begin(), c.frame.end(), expected.begin() + 2);
        EXPECT_EQ (signatures().size(), 1u) << "no generator steps for code " << c.code;
        EXPECT_EQ (lastFrame (0x0D), sim::hex (expected));
    }

    network.clearLog();
    m->setInput (3, false, false, false, false);
    EXPECT_TRUE (network.sentFrames().empty()) << "send false only stores";
    EXPECT_EQ (m->getInput(), 3);

    // Input 0: switched under muted pink noise, then the generator released in two steps.
    m->setInput (0, false, false, true, true);
    EXPECT_EQ (m->getInput(), 3) << "noStore";
    auto gen = frames (0x05);
    ASSERT_EQ (gen.size(), 3u);
    // 0xE3 mutes woofer, middle and tweeter. The mutes stay on while the generator changes from 04
    // to 06, and only the last frame lifts them (0x03).
    EXPECT_EQ (sim::hex (gen[0]), hexOf ({ 0x05, 0x04, 0x80, 0x00, 0xE3 }));
    EXPECT_EQ (sim::hex (gen[1]), hexOf ({ 0x05, 0x06, 0x80, 0x00, 0xE3 }));
    EXPECT_EQ (sim::hex (gen[2]), hexOf ({ 0x05, 0x06, 0x80, 0x00, 0x03 }));
    // The switch itself comes after the muted noise has started.
    EXPECT_EQ (signatures()[1], "0D 01 00");

    // A refused switch ends the sequence after the first generator frame; the two releasing frames
    // are not sent.
    unit->state["refuse.0D"] = 1;
    network.clearLog();
    m->setInput (0, false, false, true, true);
    EXPECT_EQ (signatures(), (std::vector<std::string> { "05 04 80", "0D 01 00" })) << "no release when refused";
}

TEST_F (Gen1MonitorNet, ReferencePinkIs8dBDown)
{
    // -2 - 8 = -10 dB goes to the unit for the reference noise. Switching it off sends the stored
    // -2 dB again, which was never overwritten.
    auto m = attach<TwowayGen1>();
    m->levelSensitivity = -2.0;
    EXPECT_TRUE (m->refLevelCalibrationPink (true));
    EXPECT_EQ (state ("level.gain"), q23 (-10.0));
    EXPECT_EQ (state ("generator.mode"), 4);
    EXPECT_TRUE (m->refLevelCalibrationPink (false));
    EXPECT_EQ (state ("level.gain"), q23 (-2.0));
    EXPECT_EQ (state ("generator.mode"), 0);
    EXPECT_EQ (m->levelSensitivity, -2.0);
}

// ---- reads ----

TEST_F (Gen1MonitorNet, GeneratorLatency)
{
    auto m = attach<TwowayGen1>();
    struct Case { int microseconds; bool refused; int byte2; double seconds; };
    // A reported time is used when plausible: 20000 us gives 0.02 s, while 1000 us is too short
    // and gives the default of 0.01521 s. On a refusal the third byte decides: 0x10 gives 0, and
    // 0x22 gives the default.
    for (const auto& c : { Case { 15210, false, 0, 0.01521 }, Case { 20000, false, 0, 0.02 },
                           Case { 1000, false, 0, 0.01521 }, Case { 0, true, 0x10, 0.0 }, Case { 0, true, 0x22, 0.01521 } })
    {
        // The unit keeps its state from case to case, so each case sets all three keys.
        unit->state["generatorDelayUs"] = c.microseconds;
        unit->state["refuse.10.82"] = c.refused;
        unit->state["refuse.byte2"] = c.byte2;
        double s = -1.0;
        // True even after a refusal, because a usable latency is always filled in for these cases.
        EXPECT_TRUE (m->getGeneratorDelay (&s));
        EXPECT_DOUBLE_EQ (s, c.seconds) << c.microseconds << " " << c.refused;
    }
    m->rid = 0;
    double s = -1.0;
    EXPECT_TRUE (m->getGeneratorDelay (&s));
    EXPECT_DOUBLE_EQ (s, 0.01521) << "offline: the default";
}

TEST_F (Gen1MonitorNet, DipSwitchesAndLevelControl)
{
    auto two = attach<TwowayGen1>();
    // The third value, 0x5E = 94, is the level control, which the model turns into about -0.138
    // dB.
    const int dips[] = { 0x01, 0x00, 0x5E, 0x00 };
    for (int i = 0; i < 4; ++i)
        unit->state["dip" + std::to_string (i)] = dips[i];

    int values[4] {};
    // 99 marks a level that was not written, both here and for the model without a level control.
    double level = 99.0;
    ASSERT_TRUE (two->ReadDips (values, &level));
    EXPECT_EQ (std::vector<int> (values, values + 4), (std::vector<int> { 1, 0, 94, 0 }));
    EXPECT_NEAR (level, -0.138, 0.002);
    EXPECT_TRUE (two->storedDipON());

    ThreewayGen1_1 withGain;
    link (withGain);
    level = 99.0;
    ASSERT_TRUE (withGain.ReadDips (values, &level));
    EXPECT_EQ (level, 99.0) << "no level control on this model";

    // With 2 in the first value the stored switch reads as off, so a value other than 0 alone is
    // not enough.
    unit->state["dip0"] = 0x02;
    EXPECT_FALSE (two->storedDipON());

    unit->state["refuse.17"] = 1;
    // A refused read must leave the caller's array as it was, not half filled or zeroed.
    values[0] = -5;
    EXPECT_FALSE (two->ReadDips (values, &level));
    EXPECT_EQ (values[0], -5) << "untouched";
}

// ---- start-up level, optional gain, RSM ----

TEST_F (Gen1MonitorNet, StartupVolumeReportsTheAcknowledgement)
{
    auto m = attach<TwowayGen1>();
    // Offline the raw 3.0 is stored, as the limit is applied only after the guard. Once linked,
    // the same call limits it to 0 dB, which is full scale 7F FF FF.
    m->rid = 0;
    EXPECT_FALSE (m->setStartupVolume (3.0));
    EXPECT_EQ (m->startupVolume, 3.0) << "stored before the guard";

    m->rid = address;
    EXPECT_TRUE (m->setStartupVolume (3.0));
    EXPECT_EQ (m->startupVolume, 0.0);
    EXPECT_EQ (lastFrame (0x10), hexOf ({ 0x10, 0x01, 0x05, 0x7F, 0xFF, 0xFF }));

    EXPECT_TRUE (m->setStartupVolume (-6.0));
    EXPECT_EQ (state ("startup.gain"), q23 (-6.0));
    unit->state["refuse.10.01"] = 1;
    EXPECT_FALSE (m->setStartupVolume (-6.0));
}

TEST_F (Gen1MonitorNet, OptionalGainOnlyOnTheModelThatHasIt)
{
    // The gain is sent as a code: 0 for no gain, 1 for 6 dB and 2 for 12 dB. A value without a
    // code, such as 7, is stored as given but goes out as code 0.
    auto m = attach<ThreewayGen1_1> ("6251A");
    EXPECT_TRUE (m->setExtraGain (7.0f, false));
    EXPECT_EQ (m->optionalGain, 7);
    EXPECT_EQ (state ("extraGain.code"), 0);
    EXPECT_TRUE (m->setExtraGain (12.0f, true));
    EXPECT_EQ (state ("extraGain.code"), 2);
    EXPECT_EQ (m->optionalGain, 7);
    float g = 0.0f;
    // The getter returns false although it fills in the value, so callers must go by the value.
    EXPECT_FALSE (m->getExtraGain (&g));
    EXPECT_EQ (g, 7.0f);

    // The plain three-way model is linked and online, so what stops the two calls is the model and
    // not the guard.
    ThreewayGen1 plain;
    link (plain);
    network.clearLog();
    EXPECT_FALSE (plain.setExtraGain (6.0f, false));
    EXPECT_FALSE (plain.setRSMDelay (10, 1));
    EXPECT_TRUE (network.sentFrames().empty());
}

// One frame carries both delay and sensitivity, so when only one is given the other must first be
// read back from the unit.
TEST_F (Gen1MonitorNet, RsmKeepsWhatIsNotGivenAndNeverGuesses)
{
    auto m = attach<ThreewayGen1_1> ("6251A");
    unit->state["rsm.delay"] = 40;
    unit->state["rsm.code"] = 0x30;

    int d = 0, code = 0;
    ASSERT_TRUE (m->getRSMDelay (&d, &code));
    EXPECT_EQ (d, 40);
    EXPECT_EQ (code, 0x30);

    // -1 means "not given". The cases build on each other: the second keeps the 0x10 left by the
    // first. The sensitivity sits in the upper half of the code byte, so 1 is 0x10. A delay of 300
    // is held at the 255 one byte can carry, and a sensitivity of 7 goes out as 0x30.
    struct Case { int delay, sensitivity, sentDelay, sentCode; };
    for (const auto& c : { Case { -1, 1, 40, 0x10 }, Case { 30, -1, 30, 0x10 }, Case { 300, 0, 255, 0x00 },
                           Case { 5, 7, 5, 0x30 } })
    {
        EXPECT_TRUE (m->setRSMDelay (c.delay, c.sensitivity));
        EXPECT_EQ (state ("rsm.delay"), c.sentDelay) << c.delay << " " << c.sensitivity;
        EXPECT_EQ (state ("rsm.code"), c.sentCode) << c.delay << " " << c.sensitivity;
    }

    // Without the read-back nothing is sent.
    unit->state["refuse.10.82"] = 1;
    network.clearLog();
    // The unknown half would have to be made up, so the call fails after the read.
    EXPECT_FALSE (m->setRSMDelay (-1, 1));
    EXPECT_EQ (signatures(), (std::vector<std::string> { "10 82 85" }));
}

// ---- reload, bypass ----

TEST_F (Gen1MonitorNet, LoadSendsEveryStoredSettingInOrder)
{
    struct Case { const char* model; int kind; };
    for (const auto& c : { Case { "6150A", 0 }, Case { "6160A", 1 }, Case { "6251A", 2 } })
    {
        auto m = attachKind (c.kind);

        // The fields are set directly, past the setters, as a setup file might fill them; the load
        // then has to apply the limits itself.
        m->delay = 12.5;
        m->levelSensitivity = -4.0;
        m->optionalGain = 6;
        m->lpShelveGain[0] = 4.0f;   // out of range: the load limits it in place
        m->hpShelveGain[1] = -2.0f;
        for (int i = 0; i < m->getNotchCount(); ++i)
        {
            m->notchFrequency[i] = 100.0f * (i + 1);
            m->notchGain[i] = -1.0f - i;
            m->notchQ[i] = 50.0f;
        }
        m->crossoverFrequency = 80;
        // Left on beforehand: the load must clear it before the first frame, or delay and level
        // would go out flat.
        m->bypassed = true;

        m->setLoadAcousticSettings();

        // The expected order is delay, level, optional gain, low shelves, high shelves, notches,
        // crossover. Each filter frame follows its own rate query, since no slot rate is known
        // yet.
        std::vector<std::string> expected { "17 01", "10 02 81", "10 02 00", "10 01 00" };
        if (c.kind == 2)
            expected.push_back ("10 01 FF");
        for (int i = 0; i < 2; ++i)
        {
            expected.push_back (sig ({ 0x10, 0x86, (uint8_t) (i + 1) }));
            // The extra query of the two-way model is made for the low shelves alone; the high
            // shelves below are asked about once on each model.
            if (c.kind == 0)
                expected.push_back (sig ({ 0x10, 0x86, (uint8_t) (i + 1) }));
            expected.push_back (sig ({ 0x10, 0x06, (uint8_t) (i + 1) }));
        }
        for (int i = 0; i < 2; ++i)
        {
            expected.push_back (sig ({ 0x10, 0x86, (uint8_t) (0x81 + i) }));
            expected.push_back (sig ({ 0x10, 0x06, (uint8_t) (0x81 + i) }));
        }
        for (int i = 0; i < m->getNotchCount(); ++i)
        {
            expected.push_back (sig ({ 0x10, 0x87, (uint8_t) (i + 1) }));
            expected.push_back (sig ({ 0x10, 0x07, (uint8_t) (i + 1) }));
        }
        // 0x50 is the crossover of 80 Hz.
        expected.push_back ("3B 00 50");
        if (c.kind != 0)
            expected.push_back ("3D 00 00");
        EXPECT_EQ (signatures(), expected) << c.model;

        EXPECT_FALSE (m->bypassed);
        // 12.5 ms * 48 = 600 samples.
        EXPECT_EQ (state ("delay.samples"), 600) << c.model;
        EXPECT_EQ (state ("level.gain"), q23 (-4.0)) << c.model;
        EXPECT_EQ (m->lpShelveGain[0], 0.0f) << "limited in place";
        EXPECT_EQ (state ("lo1.g"), 0x3FFFFF);
        EXPECT_EQ (m->notchQ[0], 30.0f);
        // Checks the last notch, number 4 or 6, to show that the loop reaches the end: with six
        // notches it is 600 Hz at -6 dB.
        const std::string last = "notch" + std::to_string (m->getNotchCount()) + ".";
        EXPECT_NEAR (state (last + "hz"), 100.0 * m->getNotchCount(), 0.5) << c.model;
        EXPECT_NEAR (state (last + "dB"), -(double) m->getNotchCount(), 0.01) << c.model;
        EXPECT_EQ (state ("crossover"), 80);
        if (c.kind == 2)
        {
            EXPECT_EQ (state ("extraGain.code"), 1);
        }
    }
}

TEST_F (Gen1MonitorNet, BypassSendsFlatSettingsWithoutStoringThem)
{
    auto m = attach<ThreewayGen1_1> ("6251A");
    m->groupSensitivity = -3.0f;
    m->levelSensitivity = -6.0;
    m->delay = 20.0;
    m->videoDelay = 4.0;
    m->optionalGain = 12;
    m->hpShelveGain[0] = 2.0f;
    m->notchGain[3] = -9.0f;
    // Loads the real settings first, so that the flat values seen after the bypass can only come
    // from the bypass.
    m->setLoadAcousticSettings();

    m->setBypassAcousticSettings (true);
    EXPECT_TRUE (m->bypassed);
    // Neither the 20 ms delay nor the 4 ms video delay is sent.
    EXPECT_EQ (state ("delay.samples"), 0);
    EXPECT_EQ (state ("level.gain"), 0x7FFFFF) << "0 dB, without the group sensitivity";
    EXPECT_EQ (state ("extraGain.code"), 0);
    EXPECT_EQ (state ("hi1.g"), 0x3FFFFF);
    EXPECT_NEAR (state ("notch4.dB"), 0.0, 0.01);
    EXPECT_EQ (state ("crossover"), 85) << "not touched";

    // The stored values must survive, because they are the sole source for returning to the real
    // settings.
    EXPECT_EQ (m->levelSensitivity, -6.0);
    EXPECT_EQ (m->hpShelveGain[0], 2.0f);
    EXPECT_EQ (m->notchGain[3], -9.0f);
    EXPECT_EQ (m->optionalGain, 12);

    m->setBypassAcousticSettings (false);
    EXPECT_EQ (state ("delay.samples"), 4 * 48) << "the video delay alone";
}

// ---- storing and factory reset ----

TEST_F (Gen1MonitorNet, StoreSendsTheOffsetLevelThenTheStoreFrame)
{
    auto m = attach<TwowayGen1>();
    // The offset is added for storing only: -10 - 2.5 = -12.5 dB is what the unit has when the
    // store frame arrives, while the model keeps -10.
    m->levelSensitivity = -10.0;
    EXPECT_TRUE (m->setStoreAcousticSettings (0, -2.5f));
    EXPECT_EQ (state ("stored.level.gain"), q23 (-12.5));
    EXPECT_EQ (m->levelSensitivity, -10.0);
    EXPECT_EQ (lastFrame (0x15), hexOf ({ 0x15, 0x17, 0x02 }));
    EXPECT_TRUE (m->setStoreGroupSettings (1));
    // Both ways of storing end in the same store frame, so the unit counts two.
    EXPECT_EQ (state ("stores"), 2);

    unit->state["refuse.15"] = 1;
    EXPECT_FALSE (m->setStoreGroupSettings (1));
    m->rid = 0;
    EXPECT_FALSE (m->setStoreAcousticSettings (0, 0.0f));
}

TEST_F (Gen1MonitorNet, FactoryResetPerModel)
{
    // tail is what follows from the start-up level frame (10 01 05) on. The two-way model stores
    // before it sends the 1 Hz crossover, the three-way models after it. A refused step ends the
    // sequence, and the result is false.
    struct Case { const char* model; int kind; const char* refuse; bool result; std::vector<std::string> tail; };
    const Case cases[] = {
        { "6150A", 0, nullptr, true, { "10 01 05", "15 17 02", "3B 00 01", "3B 00 55" } },
        { "6150A", 0, "3B", false, { "10 01 05", "15 17 02", "3B 00 01" } },
        { "6160A", 1, nullptr, true, { "10 01 05", "3B 00 01", "15 17 02", "3B 00 55" } },
        { "6160A", 1, "15", false, { "10 01 05", "3B 00 01", "15 17 02" } },
        { "6251A", 2, nullptr, true, { "10 01 05", "10 02 85", "10 01 FF", "3B 00 01", "15 17 02", "3B 00 55" } },
    };
    for (const auto& c : cases)
    {
        auto m = attachKind (c.kind);
        m->optionalGain = 18;
        m->setLoadAcousticSettings();
        // Set only after the load, which sends a crossover frame as well and should not be
        // refused.
        if (c.refuse != nullptr)
            unit->state[std::string ("refuse.") + c.refuse] = 1;
        network.clearLog();

        EXPECT_EQ (m->setFactorySettings (0), c.result) << c.model << " " << (c.refuse ? c.refuse : "");
        auto all = signatures();
        auto from = std::find (all.begin(), all.end(), "10 01 05");
        // Must be fatal: the range built below starts at this position.
        ASSERT_NE (from, all.end());
        EXPECT_EQ (std::vector<std::string> (from, all.end()), c.tail) << c.model << " " << (c.refuse ? c.refuse : "");
        EXPECT_EQ (all.front(), "10 02 00") << "flat settings first";
        EXPECT_EQ (m->crossoverFrequency, 85);
        // The reset sends code 0 to the unit but leaves the model's own optional gain.
        EXPECT_EQ (m->optionalGain, 18);
    }
    // These read the unit of the last case, the one model here with both settings.
    EXPECT_EQ (state ("rsm.delay"), 0);
    EXPECT_EQ (state ("extraGain.code"), 0);
}

// ---- measurement preparation ----

TEST_F (Gen1MonitorNet, SweepPreparesTheUnitAndPlaysItsSweep)
{
    for (int kind : { 0, 2 })
    {
        auto m = attachKind (kind);

        EXPECT_TRUE (m->Sweep (-20.0f, 0, false, true));
        // The input is selected twice, each time with the full muted sequence of input 0 (noise
        // on, switch, two releases), before the sweep frame 05 05 80 is sent. The model with the
        // optional gain adds two frames after it.
        std::vector<std::string> expected { "3D 00 01", "10 82 84", "2B 0C" };
        for (int i = 0; i < 2; ++i)
            for (const char* s : { "05 04 80", "0D 01 00", "05 06 80", "05 06 80" })
                expected.push_back (s);
        expected.push_back ("05 05 80");
        if (kind == 2)
        {
            expected.push_back ("2B 05");
            expected.push_back ("3B 00 55");
        }
        EXPECT_EQ (signatures(), expected) << kind;
        // The level of -20 dB is applied through the network's master gain, not through the unit's
        // own level.
        EXPECT_EQ (network.lastMasterGain(), vrkVNetEngine::levelToGain (-20.0f));
        EXPECT_EQ (m->getInput(), 4) << "input 0 is not stored";
    }

    auto m = attach<TwowayGen1>();
    // Without an address there is nothing to measure, so the sweep reports failure.
    m->rid = 0;
    EXPECT_FALSE (m->Sweep (-20.0f, 0, true, true));
}

// ---- display ----

TEST_F (Gen1MonitorNet, FilterVectorOfEachModel)
{
    // The list runs low shelves, high shelves, notches, and each id equals its position: 4 shelves
    // + 4 notches = 8, or 4 + 6 = 10 for the three-way models. Callers can therefore use the id as
    // an index.
    TwowayGen1 two;
    auto list = two.getFilterVector();
    ASSERT_EQ (list.size(), 8u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (list[i].id, (int) i);
    const char* types[] = { "LOWSHELF", "LOWSHELF", "HISHELF", "HISHELF", "NOTCH", "NOTCH", "NOTCH", "NOTCH" };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (list[i].type, types[i]);
    EXPECT_EQ (list[4].frequency, 1000.0);
    EXPECT_EQ (list[4].q, 1.0);
    EXPECT_EQ (list[4].sampleRate, 48000.0);

    // A shelf whose slot rate is unknown is drawn at 48 kHz: finite coefficients.
    two.lpShelveGain[0] = -6.0f;
    two.hpShelveSR[1] = 44100;
    list = two.getFilterVector();
    EXPECT_EQ (list[0].sampleRate, 48000.0);
    EXPECT_EQ (list[3].sampleRate, 44100.0);
    // Working with the unknown rate of 0 itself would divide by zero and give infinite or nan
    // coefficients.
    for (double c : { list[0].a0, list[0].a1, list[0].a2, list[0].b0, list[0].b1, list[0].b2 })
        EXPECT_TRUE (std::isfinite (c));

    ThreewayGen1 three;
    three.lpShelveSR[0] = 44100;
    list = three.getFilterVector();
    ASSERT_EQ (list.size(), 10u);
    EXPECT_EQ (list[0].sampleRate, 44100.0);

    ThreewayGen1_1 withGain;
    withGain.lpShelveSR[0] = 44100;
    list = withGain.getFilterVector();
    ASSERT_EQ (list.size(), 10u);
    EXPECT_EQ (list[0].sampleRate, 48000.0) << "this model draws its shelves at 48 kHz";
}

// ---- backup ----

TEST (Gen1MonitorSettings, BackupAndRestoreCoverTheAcousticSettingsOnly)
{
    ThreewayGen1_1 m;
    m.levelSensitivity = -5.0;
    m.lpShelveGain[1] = -3.0f;
    // No backup was made yet, so this relies on the model holding a copy of its constructed
    // settings from the start.
    m.restoreAcousticSettings();
    EXPECT_EQ (m.levelSensitivity, 0.0) << "a restore before any backup gives the constructed settings";
    EXPECT_EQ (m.lpShelveGain[1], 0.0f);

    m.levelSensitivity = -5.0;
    m.delay = 11.0;
    m.crossoverFrequency = 70;
    m.optionalGain = 12;
    m.hpShelveFrequency[0] = 7500.0f;
    m.notchQ[5] = 9.0f;
    m.backupAcousticSettings();

    // Each saved field is overwritten, so a field missing from the restore would show its new
    // value. The three fields after them are changed too, but must keep the change.
    m.levelSensitivity = 0.0;
    m.delay = 0.0;
    m.crossoverFrequency = 1;
    m.optionalGain = 0;
    m.hpShelveFrequency[0] = 100.0f;
    m.notchQ[5] = 1.0f;
    m.videoDelay = 3.0;
    m.calibrationLevel = 80.0;
    m.notchSR[5] = 48000;
    m.restoreAcousticSettings();

    EXPECT_EQ (m.levelSensitivity, -5.0);
    EXPECT_EQ (m.delay, 11.0);
    EXPECT_EQ (m.crossoverFrequency, 70);
    EXPECT_EQ (m.optionalGain, 12);
    EXPECT_EQ (m.hpShelveFrequency[0], 7500.0f);
    EXPECT_EQ (m.notchQ[5], 9.0f);
    EXPECT_EQ (m.videoDelay, 3.0) << "not part of the backup";
    EXPECT_EQ (m.calibrationLevel, 80.0);
    // The slot rate describes the unit and not the user's settings; putting back an old one could
    // give coefficients for the wrong rate.
    EXPECT_EQ (m.notchSR[5], 48000);
}
