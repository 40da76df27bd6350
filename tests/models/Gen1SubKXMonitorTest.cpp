/*
 * Drives eight monitor models through one simulated subwoofer and checks the bytes it receives.
 * SetUp links the models to the same unit, so they share its id and address and differ in their
 * output number. A setter on a model becomes a frame in unit->received, and the installed decoders
 * turn frames into the state values that get() reads, where -1 means no value. The tests cover
 * limits, notch rate queries, generator frames, the sweep sequence and a lacking output or
 * address.
 */
#include "Gen1SubFixture.h"
#include "models/gen1/KXMonitorGen1.h"
#include "models/gen1/KXSubwooferGen1.h"

#include <cmath>
#include <memory>

using Strings = std::vector<std::string>;

namespace
{
constexpr uint32_t kKXId = 0x31A0C5;
constexpr int kAddress = 7;
} // namespace

// A KX subwoofer on the network and the eight passive monitors on its outputs,
// linked as the setup links them: the subwoofer's id and address, output n.
class Gen1SubKXMonitor : public Gen1SubNetwork
{
protected:
    void SetUp() override
    {
        Gen1SubNetwork::SetUp();
        unit = &place (kKXId, "KX3161A", kAddress);
        for (int n = 1; n <= 8; ++n)
        {
            auto m = std::make_unique<KXMonitorGen1>();
            link (*m, *unit);
            // Id and address are the same for all eight models, so this number alone tells the
            // subwoofer which output is meant.
            m->setKXOutput (n);
            monitors.push_back (std::move (m));
        }
    }

    // Takes 1 to 8, not an index. The cast binds before the subtraction, so 0 would wrap to the
    // largest size_t.
    KXMonitorGen1& monitor (int output) { return *monitors[(size_t) output - 1]; }

    sim::SimUnit* unit = nullptr;
    std::vector<std::unique_ptr<KXMonitorGen1>> monitors;
};

// Different numbers for each output make a frame on the wrong output show up: output 3 must hold
// gainOf(-3) and 3 * 48 = 144 samples.
TEST_F (Gen1SubKXMonitor, EightMonitorsEachDriveTheirOwnOutput)
{
    for (int n = 1; n <= 8; ++n)
    {
        auto& m = monitor (n);
        m.levelSensitivity = -n;
        m.delay = n;
        m.notchFrequency[0] = 100.0f * (float) n;
        m.notchGain[1] = -3.0f;
        // One reload sends six frames: gain, delay, and for both notches a rate query (10 8D)
        // followed by the filter (10 0D).
        m.setLoadAcousticSettings();
    }

    for (int n = 1; n <= 8; ++n)
    {
        SCOPED_TRACE (n);
        const std::string o = "kx" + std::to_string (n);
        EXPECT_EQ (get (*unit, o + ".gain"), gainOf (-n));
        EXPECT_EQ (get (*unit, o + ".delay"), n * 48);
        EXPECT_EQ (get (*unit, o + ".notch1.fs"), 48000);
        EXPECT_EQ (get (*unit, o + ".notch2.fs"), 48000);
        // Notch gain travels at half scale, so 0 dB is 4194303 and a boost of up to about 6 dB
        // still fits into 24 signed bits.
        EXPECT_EQ (get (*unit, o + ".notch2.gain"), std::trunc (std::pow (10.0, -3.0 / 20.0) * 0.5 * 8388607.0));
        EXPECT_EQ (monitor (n).getSerialString(),
                   juce::String (kKXId) + "_KX_" + juce::String ((n + 1) / 2) + (n % 2 == 1 ? "A" : "B"));
    }
    // The notch of output 8 lies at 800 Hz, of output 1 at 100 Hz: k1 grows with the frequency.
    EXPECT_GT (get (*unit, "kx8.notch1.k1"), get (*unit, "kx1.notch1.k1"));

    // Each slot's rate is asked once (16 slots); a second reload asks nothing.
    EXPECT_EQ (commandsOf (*unit).size(), 8u * 6u);
    const size_t before = unit->received.size();
    for (auto& m : monitors)
        m->setLoadAcousticSettings();
    for (const auto& f : std::vector<sim::Bytes> (unit->received.begin() + (long) before, unit->received.end()))
        EXPECT_NE (f[2], 0x8D);
}

// Built from id and output without a linked unit. The unset output 0 gives a text too: (0 + 1) / 2
// is 0 and 0 is even, hence 0B.
TEST_F (Gen1SubKXMonitor, SerialTextNamesTheOutputPair)
{
    struct Case { juce::int64 id; int output; const char* text; };
    for (const Case c : { Case { 12, 3, "12_KX_2A" }, Case { 12, 8, "12_KX_4B" }, Case { 12, 1, "12_KX_1A" },
                          Case { 100, 0, "100_KX_0B" } })
    {
        KXMonitorGen1 m;
        m.deviceId = c.id;
        m.setKXOutput (c.output);
        EXPECT_EQ (m.getSerialString(), c.text);
        EXPECT_EQ (m.getKXOutput(), c.output);
    }
}

// The sum sent is held to -120..0 dB, while levelSensitivity keeps the value as given. So -6 + 2
// sends the gain of -4, and -130 sends that of -120, which truncates to 8 rather than 0.
TEST_F (Gen1SubKXMonitor, LevelIsLimitedBeforeAndAfterTheGroupSensitivity)
{
    struct Case { double dB; float group; bool bypassed; uint32_t gain; };
    const Case cases[] = {
        { -6.0, 0.0f, false, 0x4026E6 },
        { 3.0, 0.0f, false, 0x7FFFFF },
        { 3.0, 2.0f, false, 0x7FFFFF },   // never past full scale, which the unit would read as negative
        { -6.0, 2.0f, false, gainOf (-4) },
        { -6.0, -3.0f, true, gainOf (-6) },   // bypassed: no group sensitivity
        { -130.0, 0.0f, false, gainOf (-120) },
    };
    auto& m = monitor (2);
    for (const auto& c : cases)
    {
        m.groupSensitivity = c.group;
        m.bypassed = c.bypassed;
        m.setLevelSensitivity (c.dB, false);
        EXPECT_EQ (m.levelSensitivity, c.dB);
        const auto frame = unit->last (0x10);
        // The fourth byte is the output counted from 0, so output 2 is 01.
        EXPECT_EQ (sim::hex (sim::Bytes (frame.begin(), frame.begin() + 4)), "07 10 0A 01");
        EXPECT_EQ (get (*unit, "kx2.gain"), c.gain) << c.dB << " + " << c.group;
    }
}

// Both the stored delay and its sum with the video delay are held to 41 ms. The room reported for
// video is 41 minus the stored delay, without taking off videoDelay: 41 - 40 = 1.
TEST_F (Gen1SubKXMonitor, DelayLimits)
{
    auto& m = monitor (4);
    m.setDelay (50.0, false);
    EXPECT_EQ (m.delay, 41.0);
    m.setDelay (-3.0, false);
    EXPECT_EQ (m.delay, 0.0);
    EXPECT_EQ (m.getMaximumVDCDelay(), 41);

    m.videoDelay = 5.0;
    EXPECT_TRUE (m.setDelay (40.0, false));
    EXPECT_EQ (sim::hex (unit->last (0x10)), "07 10 0B 03 00 07 B0");   // 41 ms, 1968 samples
    EXPECT_EQ (m.getMaximumVDCDelay(), 1);

    m.setBypassAcousticSettings (true);
    EXPECT_EQ (get (*unit, "kx4.delay"), 0);
    m.setBypassAcousticSettings (false);
    EXPECT_EQ (get (*unit, "kx4.delay"), 5 * 48);   // only the video delay, until the reload
    m.setLoadAcousticSettings();
    EXPECT_EQ (get (*unit, "kx4.delay"), 1968);
}

// In the frame, 80 02 D0 is -cos(2 pi * 100 / 48000) = -0.999914 in Q23, 00 BB 80 the rate 48000,
// and 20 13 73 the gain of -6 dB at half scale.
TEST_F (Gen1SubKXMonitor, NotchFrameCarriesTheOutputInItsSlot)
{
    auto& m = monitor (3);
    float f = 100.0f, g = -6.0f, q = 2.0f;
    m.setNotch (0, f, g, q, false);
    // Lattice values at 48 kHz; slot 0 x 16 + 15 + 3 = 0x12.
    EXPECT_EQ (sim::hex (unit->last (0x10)),
               "07 10 0D 12 80 02 D0 00 BB 80 20 13 73 7F 2A 3A 01 AC EA 0E 98 CF");

    // Rates belong to slots: the first notch already has 48000, but the second is still unknown
    // and is asked now.
    unit->state["notchRate"] = 96000;
    float g2 = 4.0f;   // no limit on the KX monitor's gain
    m.setNotch (1, f, g2, q, false);
    EXPECT_EQ (g2, 4.0f);
    EXPECT_EQ (m.notchGain[1], 4.0f);
    EXPECT_EQ (get (*unit, "kx3.notch2.fs"), 96000);
    EXPECT_EQ (unit->last (0x10)[3], 0x22);
    EXPECT_EQ (m.getFilterVector()[1].sampleRate, 96000.0);
}

// The refused pairs with Q 0.5 have a bandwidth f / Q of at least half the rate: 12000 / 0.5 =
// 24000 at 48 kHz. The accepted 11000 / 0.5 = 22000 lies below it.
TEST_F (Gen1SubKXMonitor, ANotchTheLatticeCannotHoldIsNotSent)
{
    unit->state["notchRate"] = 48000;
    auto& m = monitor (1);
    float f = 200.0f, g = -1.0f, q = 1.0f;
    // This notch also fetches the slot's rate, so no query can disturb the frame count taken next.
    m.setNotch (0, f, g, q, false);
    const size_t before = unit->received.size();

    // A high frequency with a low Q: the lattice's bandwidth term would leave
    // -1..1 (20 kHz, Q 0.5 at 48 kHz); above half the rate or below 0 Hz nothing holds.
    for (auto [hz, lowQ] : { std::pair { 20000.0f, 0.5f }, std::pair { 12000.0f, 0.5f },
                             std::pair { 30000.0f, 4.0f }, std::pair { -10.0f, 1.0f } })
    {
        float f2 = hz, g2 = -1.0f, q2 = lowQ;
        m.setNotch (0, f2, g2, q2, false);
    }
    EXPECT_EQ (unit->received.size(), before);

    // Just inside the limit it goes out.
    float f3 = 11000.0f, g3 = -1.0f, q3 = 0.5f;
    m.setNotch (0, f3, g3, q3, false);
    EXPECT_EQ (unit->received.size(), before + 1);
}

// Without a rate the values are stored and just the query goes out. With a bad Q nothing is stored
// or sent, not even a query.
TEST_F (Gen1SubKXMonitor, NotchIsStoredButNotSentWithoutARateAndRefusedWithoutAQ)
{
    unit->state["notchRate"] = -1;
    auto& m = monitor (1);
    float f = 80.0f, g = -4.0f, q = 3.0f;
    m.setNotch (0, f, g, q, false);
    EXPECT_EQ (m.notchFrequency[0], 80.0f);
    EXPECT_EQ (commandsOf (*unit), (Strings { "10 8D" }));

    unit->state["notchRate"] = 48000;
    const size_t before = unit->received.size();
    // NaN needs its own case: it compares false with any number, so a test like q <= 0 would let
    // it through.
    for (float badQ : { 0.0f, -2.0f, std::nanf ("") })
    {
        float f2 = 200.0f, g2 = -1.0f, q2 = badQ;
        m.setNotch (0, f2, g2, q2, false);
    }
    float f3 = 200.0f, g3 = -1.0f, q3 = 1.0f;
    m.setNotch (2, f3, g3, q3, false);   // the monitor has two notches
    m.getNotch (-1, f3, g3, q3);
    EXPECT_EQ (unit->received.size(), before);
    EXPECT_EQ (m.notchFrequency[0], 80.0f);
    EXPECT_EQ (f3, 200.0f);

    // The display filters never divide by an unknown rate.
    KXMonitorGen1 fresh;
    fresh.notchGain[0] = -6.0f;
    const auto list = fresh.getFilterVector();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].id, 0);
    EXPECT_EQ (list[1].id, 1);
    EXPECT_EQ (list[0].sampleRate, 48000.0);
    EXPECT_TRUE (std::isfinite (list[0].b0) && std::isfinite (list[0].a2));
    // The model's own filters list counts its ids from 1, while getFilterVector counts from 0.
    ASSERT_EQ (fresh.filters.size(), 2u);
    EXPECT_EQ (fresh.filters[1].id, 2);
}

// The sixth byte is a mask of outputs: output 6 is 1 << 5 = 0x20. Sine frames end with three
// frequency bytes, about 274.5 per Hz, so 1000 Hz gives 0x043054 = 274516.
TEST_F (Gen1SubKXMonitor, GeneratorFramesNameTheOutputBit)
{
    struct Case
    {
        bool identify, pink, sine, sweep;
        int level, hz;
        const char* frame;
        int copies;
    };
    // Identify wins over the sine flag: it plays pink noise (02) at full scale and sends the frame
    // twice.
    const Case cases[] = {
        { true, false, true, false, 0, 0, "07 05 02 40 00 20 7F FF FF", 2 },
        { false, true, true, false, -1, 1000, "07 05 00 40 00 20 00 00 06 04 30 54", 1 },   // sine before pink
        { false, false, true, false, 0, 15000, "07 05 00 40 00 20 0A 2A DA 3E D4 F4", 1 },
        { false, true, false, false, -10, 0, "07 05 02 40 00 20 28 7A 26", 1 },
        { false, false, false, false, 0, 0, "07 05 00 40 00 00 0A 2A DA 00 00 00", 1 },   // off
    };
    auto& m = monitor (6);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        const size_t before = unit->received.size();
        EXPECT_TRUE (m.setTestSignal (c.identify, c.pink, false, c.sine, c.sweep, false, false, false, false, c.level,
                                      c.hz));
        const auto frames = framesOf (*unit, before);
        EXPECT_EQ (frames, Strings ((size_t) c.copies, c.frame));
    }
    EXPECT_TRUE (m.refLevelCalibrationPink (true));
    EXPECT_EQ (sim::hex (unit->last (0x05)), "07 05 02 40 00 20 7F FF FF");
}

// The order counts: first the output's delay of 0x200 = 512 samples, then the quiet tone, and the
// sweep last. The network's log is read because one frame is addressed to FF, not to the unit.
TEST_F (Gen1SubKXMonitor, SweepDelaysTheOutputAndPlaysFromTheSubwoofer)
{
    auto& m = monitor (1);
    network.clearLog();
    EXPECT_TRUE (m.Sweep (-20.0f, 0, false, false));
    Strings frames;
    for (const auto& f : network.sentFrames())
        frames.push_back (sim::hex (f));
    // An empty entry stands for a frame whose bytes are not compared but which still counts toward
    // the six.
    const Strings expected { "07 10 0B 00 00 02 00",
                             "07 2D 01",
                             sim::hex ({ 0xFF, 0x1F, 0x00, 0x00, 0x02 }),   // -130 dB
                             "07 05 00 40 00 01 00 00 06 00 55 C9",       // near-silent 80 Hz
                             "",
                             "07 05 05 40 00 01 7F FF FF" };
    ASSERT_EQ (frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (! expected[i].empty())
        {
            EXPECT_EQ (frames[i], expected[i]) << i;
        }
    }
    EXPECT_EQ (engine->lastLevel.load(), -20.0f);
}

// The extra level is added for sending only: -6 - 4 gives the gain of -10. The calls after it
// succeed without a frame, as long as the address is still valid.
TEST_F (Gen1SubKXMonitor, StoringLivesInTheSubwoofer)
{
    auto& m = monitor (5);
    m.levelSensitivity = -6.0;
    EXPECT_TRUE (m.setStoreAcousticSettings (0, -4.0f));
    EXPECT_EQ (get (*unit, "kx5.gain"), gainOf (-10));
    EXPECT_EQ (m.levelSensitivity, -6.0);
    const size_t before = unit->received.size();
    EXPECT_TRUE (m.setStoreGroupSettings (0));
    EXPECT_TRUE (m.setFactorySettings (0));
    EXPECT_TRUE (m.bootDSP());
    EXPECT_FALSE (m.ReadDips (nullptr, nullptr));
    EXPECT_FALSE (m.storedDipON());
    EXPECT_EQ (unit->received.size(), before);

    // The table entry no longer matches the model's rid, so the call fails and clears rid to 0.
    engine->ridTable[kAddress] = 0x123;   // the address went to another unit
    EXPECT_FALSE (m.setStoreGroupSettings (0));
    EXPECT_EQ (m.rid, 0);
}

// Values are stored although nothing can be sent; the calls that report a result return false.
TEST_F (Gen1SubKXMonitor, AMonitorWithoutAnOutputSendsNothing)
{
    KXMonitorGen1 m;
    link (m, *unit);   // output 0: not named yet
    float f = 100.0f, g = -3.0f, q = 1.0f;
    m.setLevelSensitivity (-6.0, false);
    EXPECT_FALSE (m.setDelay (3.0, false));
    m.setNotch (0, f, g, q, false);
    EXPECT_FALSE (m.setTestSignal (true, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_FALSE (m.Sweep (0.0f, 0, false, false));
    EXPECT_TRUE (unit->received.empty());
    EXPECT_EQ (m.levelSensitivity, -6.0);
    EXPECT_EQ (m.delay, 3.0);

    // Switching the generator off names no output, as the setup does before it names one.
    EXPECT_TRUE (m.setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_EQ (framesOf (*unit), (Strings { "07 05 00 40 00 00 0A 2A DA 00 00 00" }));
}

// The channel given first answers for input 3 as well. The second setInput has its last flag set
// and leaves the stored 2 alone.
TEST_F (Gen1SubKXMonitor, InputsAndChannelsAreOnlyStored)
{
    auto& m = monitor (2);
    m.setDefaultAES_EBU_Channel (2, 1, 1, 1, true, true);
    m.setInput (2, false, false, true, false);
    m.setInput (4, false, false, true, true);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (3), 2);
    EXPECT_EQ (m.getInput(), 2);
    EXPECT_TRUE (unit->received.empty());
}
