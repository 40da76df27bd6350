/*
 * Runs the subwoofer model and its KX variant against simulated units and checks the frames and
 * the state they leave. A setter stores its value and sends it if the address still belongs to the
 * linked unit; a reload sends the stored settings in a fixed order. Level and delay on the wire
 * are sums: the stored level plus the generator offset, the stored delay plus video and phase
 * delay. Several tests repeat the same steps for both kinds, which differ in limits, commands and
 * in which calls send at all.
 */
#include "Gen1SubFixture.h"
#include "models/gen1/KXSubwooferGen1.h"
#include "models/gen1/SubwooferGen1.h"

#include <cmath>

using sim::Bytes;
using Strings = std::vector<std::string>;

namespace
{
constexpr uint32_t kSubId = 0x310001;
// Leading byte of the expected frames. The generator command is 05 too, so a frame starting 05 05
// is address, then command.
constexpr int kAddress = 5;
} // namespace

class Gen1Subwoofer : public Gen1SubNetwork
{
protected:
    // A linked model on a unit of its kind.
    template <typename Model>
    sim::SimUnit& linked (Model& m, const char* modelString = "3160A")
    {
        // Id and address are fixed, so a test uses this for one unit and places a second one under
        // another id and address.
        auto& u = place (kSubId, modelString, kAddress);
        link (m, u);
        // Membership changes what is sent: outside a group, pass-through goes out as on even when
        // it is stored as off.
        m.groupOn = true;
        return u;
    }
};

// Fixes the order of a reload: the start command, the basic settings, then for four notches a rate
// query (10 85) followed by the filter (10 05). The generator's switch-off sequence comes twice,
// and 3D ends the reload.
TEST_F (Gen1Subwoofer, ReloadSendsEveryStoredSettingAndSwitchesTheGeneratorOff)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    m.delay = 12.0;
    m.levelSensitivity = -6.0;
    std::fill (std::begin (m.aesEbuChannels), std::begin (m.aesEbuChannels) + 4, 3);
    m.crossoverFrequency = 80;
    m.lfeChannel = 8;
    m.rollOff = 4;
    m.notchFrequency[0] = 50.0f;
    m.notchGain[0] = -6.0f;
    m.notchQ[0] = 4.0f;
    m.testLevelOffset = -17.0f;   // left over from a generator that was on

    // The switch-off part clears the leftover offset and sends the level again. Without it the
    // unit would stay at -6 - 17 = -23 dB.
    m.setLoadAcousticSettings();

    const Strings settings { "17 01", "10 02", "10 01", "0D", "0D", "0D", "0D", "10 03", "10 02", "10 02", "11",
                             "10 03", "16", "10 08", "10 85", "10 05", "10 85", "10 05", "10 85", "10 05", "10 85",
                             "10 05" };
    const Strings generatorOff { "0D", "0D", "0D", "0D", "18", "10 01", "05" };
    Strings expected = settings;
    for (int i = 0; i < 2; ++i)
        expected.insert (expected.end(), generatorOff.begin(), generatorOff.end());
    expected.push_back ("3D");
    EXPECT_EQ (commandsOf (u), expected);

    EXPECT_EQ (get (u, "delay.samples"), 12 * 48);
    EXPECT_EQ (get (u, "level.gain"), gainOf (-6));   // the generator offset is back at 0
    EXPECT_EQ (get (u, "crossover.hz"), 80);
    EXPECT_EQ (get (u, "lfeCrossover.hz"), 120);
    EXPECT_EQ (get (u, "lfe.channel"), 8);
    EXPECT_EQ (get (u, "rollOff.byte"), 0xFE);
    EXPECT_EQ (get (u, "passThrough"), 1);
    EXPECT_EQ (get (u, "route4.c"), 3);
    EXPECT_EQ (get (u, "notch1.fs"), 48000);
    EXPECT_EQ (get (u, "gen.outputs"), 0);
    EXPECT_EQ (get (u, "bmBypass2"), 0);
    EXPECT_FALSE (m.bypassed);
}

// The KX reload adds 10 09 after the start command and sends no generator frame, so the offset is
// not cleared: -6 - 17 = -23 dB remains on the unit.
TEST_F (Gen1Subwoofer, KXReloadStartsTheUnitAndLeavesTheGeneratorAlone)
{
    KXSubwooferGen1 m;
    auto& u = linked (m, "KX3161A");
    m.levelSensitivity = -6.0;
    m.testLevelOffset = -17.0f;

    m.setLoadAcousticSettings();

    const Strings all = commandsOf (u);
    ASSERT_GE (all.size(), 3u);
    EXPECT_EQ (Strings (all.begin(), all.begin() + 2), (Strings { "17 01", "10 09" }));
    EXPECT_EQ (all.back(), "3D");
    EXPECT_EQ (u.count (0x05), 0);
    EXPECT_EQ (get (u, "kx.init"), 1);
    EXPECT_EQ (get (u, "level.gain"), gainOf (-23));
    EXPECT_EQ (get (u, "passThrough"), -1);   // never sent to the KX unit
}

// Covers two ways of being unlinked: no engine, and an engine with rid 0. The empty network log
// also shows that link() sends nothing and that no frame went to another address.
TEST_F (Gen1Subwoofer, ReloadOfAnUnlinkedModelSendsNothing)
{
    SubwooferGen1 offline;   // no engine at all
    offline.setLoadAcousticSettings();

    SubwooferGen1 m;
    auto& u = linked (m);
    m.rid = 0;   // the unit lost its address
    m.setLoadAcousticSettings();
    EXPECT_TRUE (u.received.empty());
    EXPECT_TRUE (network.sentFrames().empty());
}

// The first call finds another unit's rid in the table for its address and sets its own to 0, so
// the next call fails as well. The values are stored all the same and can be sent after a new
// link.
TEST_F (Gen1Subwoofer, AnAddressGivenToAnotherUnitIsDroppedAndNothingSent)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    engine->ridTable[kAddress] = 0x777777;
    m.setLevelSensitivity (-10.0, false);
    EXPECT_EQ (m.levelSensitivity, -10.0);
    EXPECT_EQ (m.rid, 0);
    EXPECT_FALSE (m.setDelay (5.0, false));
    EXPECT_EQ (m.delay, 5.0);
    EXPECT_TRUE (u.received.empty());
}

// A notchSR of 0 means the rate is unknown. Until the unit answers, the notch is stored and just
// the query goes out. With the answer the filter follows in the same call, and later calls skip
// the query.
TEST_F (Gen1Subwoofer, NotchWaitsForTheSlotRateAndAsksOnlyUntilItIsKnown)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    u.state["notchRate"] = -1;   // the unit does not answer the rate query

    float f = 60.0f, g = -3.0f, q = 2.0f;
    m.setNotch (1, f, g, q, false);
    EXPECT_EQ (commandsOf (u), (Strings { "10 85" }));
    EXPECT_EQ (m.notchFrequency[1], 60.0f);
    EXPECT_EQ (m.notchSR[1], 0);

    u.state["notchRate"] = 96000;
    m.setNotch (1, f, g, q, false);
    m.setNotch (1, f, g, q, false);
    // Starting at frame 1 leaves out the unanswered query checked above.
    EXPECT_EQ (commandsOf (u, 1), (Strings { "10 85", "10 05", "10 05" }));
    EXPECT_EQ (u.last (0x10)[2], 0x05);
    EXPECT_EQ (u.last (0x10)[3], 2);   // notch number on the wire
    EXPECT_EQ (get (u, "notch2.fs"), 96000);
    EXPECT_EQ (m.notchSR[1], 96000);
    EXPECT_EQ (m.getFilterVector()[1].sampleRate, 96000.0);
}

// The reference model turns a boost into 0 dB and writes that back into the caller's variable,
// while the KX model keeps 3 dB. A Q of 0 or less, or an index outside 0..3, is refused and leaves
// the caller's gain as it was.
TEST_F (Gen1Subwoofer, NotchLimitsAndRefusals)
{
    struct Case
    {
        bool kx;
        int index;
        float gain, q;
        bool taken;        // stored and sent
        float gainAfter;   // the caller's variable afterwards
    };
    const Case cases[] = {
        { false, 0, 3.0f, 2.0f, true, 0.0f },     // a boost becomes flat
        { true, 0, 3.0f, 2.0f, true, 3.0f },      // the KX unit takes it
        { false, 0, -6.0f, 0.0f, false, -6.0f },  // Q 0: no filter
        { true, 0, -6.0f, -1.0f, false, -6.0f },
        { false, 4, -6.0f, 2.0f, false, -6.0f },  // no fifth notch
        { false, -1, -6.0f, 2.0f, false, -6.0f },
    };
    uint32_t id = kSubId;
    int address = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.kx) + " index " + std::to_string (c.index) + " q " + std::to_string (c.q));
        std::unique_ptr<SubwooferGen1> m (c.kx ? new KXSubwooferGen1() : new SubwooferGen1());
        // A new unit for each case, so the frames looked at below come from that case alone.
        auto& u = place (++id, "3170A", ++address);
        link (*m, u);

        float f = 45.0f, g = c.gain, q = c.q;
        m->setNotch (c.index, f, g, q, false);
        EXPECT_EQ (g, c.gainAfter);
        // The count comes first so that last() is not asked for a frame that was never sent. 0x05
        // is the filter itself; 0x85 would be the rate query.
        EXPECT_EQ (u.count (0x10) > 0 && u.last (0x10)[2] == 0x05, c.taken);
        // The cases with index -1 and 4 must not reach the array. A refused call leaves the
        // default of 40 Hz.
        if (c.index == 0)
        {
            EXPECT_EQ (m->notchFrequency[0], c.taken ? 45.0f : 40.0f);
        }
    }
}

// The phase becomes time, as a part of one period at the crossover frequency. With 10 ms stored
// the sum is 18.8235 ms, times 48 is 903.5, and adding 0.5 before floor gives 904 samples.
TEST_F (Gen1Subwoofer, PhaseIsSentAsDelayAndFollowsTheCrossover)
{
    for (const bool kx : { false, true })
    {
        SCOPED_TRACE (kx ? "KX" : "reference");
        std::unique_ptr<SubwooferGen1> m (kx ? new KXSubwooferGen1() : new SubwooferGen1());
        // The first unit stays on the network during the second pass, so the KX unit needs its own
        // id and address.
        auto& u = place (kSubId + (kx ? 1u : 0u), kx ? "KX3161A" : "3160A", kx ? 9 : 8);
        link (*m, u);

        m->setDelay (10.0, false);
        m->setSubwooferPhase (-90, false);   // (270 / 360) / 85 s = 8.8235 ms
        EXPECT_NEAR (m->phaseDelayMs(), 8.8235, 1e-4);
        EXPECT_EQ (get (u, "delay.samples"), std::floor ((float) (10.0 + m->phaseDelayMs()) * 48.0f + 0.5));
        EXPECT_TRUE (m->signalInverted);

        // What is sent can differ from what is remembered: the reference sends 100 for full band
        // and the KX model 1, yet both report 1. The stored 10 ms alone remain, 480 samples.
        m->setSubwooferCrossover (1, false);   // full band: no phase delay
        EXPECT_EQ (get (u, "crossover.hz"), kx ? 1 : 100);
        EXPECT_EQ (get (u, "delay.samples"), 480);
        int hz = 0;
        m->getSubwooferCrossover (&hz);
        EXPECT_EQ (hz, 1);
    }
}

// Crossover and phase both change the phase delay and so affect the delay that is sent. Under
// bypass that must stay 0, and the 0 must not replace the stored 25 ms, or the reload could not
// bring it back.
TEST_F (Gen1Subwoofer, ChangingCrossoverOrPhaseWhileBypassedKeepsTheStoredDelay)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    m.setDelay (25.0, false);
    m.setBypassAcousticSettings (true);
    EXPECT_EQ (get (u, "delay.samples"), 0);

    m.setSubwooferCrossover (70, false);
    m.setSubwooferPhase (45, false);
    EXPECT_EQ (m.delay, 25.0);
    EXPECT_EQ (get (u, "delay.samples"), 0);   // still bypassed on the wire

    m.setLoadAcousticSettings();
    // 45 degrees at 70 Hz is 1.7857 ms; with 25 ms that makes 1285.7, rounded to 1286 samples.
    const double phaseMs = (double) ((float) (45.0 / 360.0 / 70.0) * 1000.0f);
    EXPECT_EQ (get (u, "delay.samples"), std::floor ((float) (25.0 + phaseMs) * 48.0f + 0.5));
}

// The stored value and the sum are limited separately. For -5 ms with 2 ms of video the stored
// value becomes 0, but the sum uses the given -5 and sends 0 samples; 0 + 2 would have sent 96.
TEST_F (Gen1Subwoofer, DelayLimitsAndTheRoomLeftForVideo)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    struct Case { double ms; double video; double stored; int samples; };
    const Case cases[] = {
        { 250.0, 0.0, 200.0, 9600 },   // stored and sent at most 200 ms
        { 190.0, 30.0, 190.0, 9600 },  // the sum is limited too
        { -5.0, 2.0, 0.0, 0 },         // a negative sum sends 0
        { 20.5, 1.0, 20.5, 1032 },
    };
    for (const auto& c : cases)
    {
        m.videoDelay = c.video;
        EXPECT_TRUE (m.setDelay (c.ms, false));
        EXPECT_EQ (m.delay, c.stored);
        EXPECT_EQ (get (u, "delay.samples"), c.samples) << c.ms;
    }

    m.videoDelay = 0.0;
    m.setDelay (50.0, false);
    m.setSubwooferCrossover (85, false);
    m.setSubwooferPhase (-90, false);
    // The phase delay uses up room as well: 200 - 50 - 8.82 = 141.18, cut to whole milliseconds.
    EXPECT_EQ (m.getMaximumVDCDelay(), 141);

    m.setVDCDelay (30, true);   // only the current delay is re-sent
    EXPECT_EQ (m.videoDelay, 0.0);
    EXPECT_EQ (get (u, "delay.samples"), std::floor ((float) (50.0 + m.phaseDelayMs()) * 48.0f + 0.5));
}

TEST_F (Gen1Subwoofer, RoutingLfeAndPassThroughFrames)
{
    SubwooferGen1 m;
    auto& u = linked (m);

    m.setDefaultAES_EBU_Channel (1, 2, 3, 4, false, false);
    EXPECT_TRUE (u.received.empty());
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (4), 4);
    EXPECT_EQ (m.getDefaultAES_EBU_Channel (5), 0);
    // The fifth argument decides about sending; the call above with false just stored the
    // channels. The first digit of the third byte is the input, and channel 4 goes out as 40 01,
    // where 1 to 3 have a second digit of 1.
    m.setDefaultAES_EBU_Channel (1, 2, 3, 4, true, false);
    EXPECT_EQ (framesOf (u), (Strings { "05 0D 11 01", "05 0D 21 02", "05 0D 31 03", "05 0D 40 01" }));

    const size_t before = u.received.size();
    // The 90 Hz passed in is not used: 120 Hz (0x78) is sent and stays stored.
    m.setLFESettings (8, 90, 1, 0, 0, true);
    m.setLFESettings (0x27, 90, 0, 1, 3, true);
    EXPECT_EQ (framesOf (u, before),
               (Strings { "05 11 02 08", "05 10 03 04 00 00 78", "05 11 01 20", "05 10 03 04 00 00 78" }));
    EXPECT_EQ (m.lfeChannel, 0x27);   // stored in spite of noStore
    EXPECT_EQ (m.lfeRedirectChannel, 3);
    EXPECT_EQ (m.lfeCrossoverFrequency, 120);

    struct Case { bool on; bool inGroup; int sent; };
    // The value sent is on whenever pass-through is on or the unit is outside a group. The model
    // keeps what was asked for.
    for (const Case c : { Case { false, false, 1 }, Case { false, true, 0 }, Case { true, true, 1 } })
    {
        m.groupOn = c.inGroup;
        m.setPassThrough (c.on, false);
        EXPECT_EQ (get (u, "passThrough"), c.sent);
        EXPECT_EQ (m.passThrough, c.on);
    }

    // The KX model stores the setting without sending it. The second call has its last flag set
    // and so leaves the stored true.
    KXSubwooferGen1 kx;
    auto& k = place (kSubId + 1, "KX3161A", 6);
    link (kx, k);
    kx.setPassThrough (true, false);
    kx.setPassThrough (false, true);
    EXPECT_TRUE (kx.passThrough);
    EXPECT_TRUE (k.received.empty());
}

TEST_F (Gen1Subwoofer, TestSignalRoutesTheGeneratorAndSetsTheLevelOffset)
{
    // The generator frame comes last, after routing and level, so the tone starts on settings
    // already in place. With the stored level at 0 dB, 12 14 9A is the -17 dB offset alone.
    SubwooferGen1 m;
    auto& u = linked (m);

    m.lfeChannel = 8;
    EXPECT_TRUE (m.setTestSignal (false, false, false, true, false, false, false, false, false, 0, 50));
    EXPECT_EQ (framesOf (u),
               (Strings { "05 2D 00", "05 0D 11 03", "05 0D 21 03", "05 0D 31 03", "05 0D 41 01",
                          "05 18 40 00 FF", "05 10 01 00 12 14 9A", "05 05 00 40 00 FF 04 8A A7 00 35 9D" }));
    EXPECT_EQ (m.testLevelOffset, -17.0f);

    // Identify: the locating tone is always 85 Hz at the stored level.
    size_t from = u.received.size();
    // The 1000 Hz passed in has no effect: 0x5B25 = 23333 stands for 85 Hz, as 0x359D = 13725 does
    // for 50 Hz above.
    m.setTestSignal (true, false, false, false, false, false, false, false, false, 0, 1000);
    EXPECT_EQ (framesOf (u, from).back(), "05 05 00 40 00 03 04 8A A7 00 5B 25");
    EXPECT_EQ (get (u, "level.gain"), 0x7FFFFF);

    // Off: the stored routing and bass management come back.
    m.aesEbuChannels[0] = 1;
    m.aesEbuChannels[1] = 2;
    m.aesEbuChannels[2] = m.aesEbuChannels[3] = 0;
    from = u.received.size();
    // The channels were changed while the generator was on, which shows that switching off reads
    // the routing from the model at that moment.
    m.setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0);
    EXPECT_EQ (framesOf (u, from),
               (Strings { "05 0D 11 01", "05 0D 21 02", "05 0D 31 00", "05 0D 41 00", "05 18 40 00 09",
                          "05 10 01 00 7F FF FF", "05 05 00 40 00 00 04 8A A7 00 00 00" }));

    // Silence lowers the level out of hearing.
    m.setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
    // 10^(-200 / 20) of full scale is far below 1, so the gain truncates to 0.
    EXPECT_EQ (m.testLevelOffset, -200.0f);
    EXPECT_EQ (get (u, "level.gain"), 0);
}

// After the refused sweep, sent at -10 dB (28 7A 26), a sine frame with the output mask 00
// follows, so the generator is not left with an output selected.
TEST_F (Gen1Subwoofer, ARefusedSweepLeavesAQuietToneAndReportsFailure)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    network.capture.refuse = true;   // the sweep [A][05][05]... is not acknowledged
    EXPECT_FALSE (m.setTestSignal (false, false, false, false, true, false, false, false, false, -10, 0));
    // Takes the last two frames, the attempt and the fallback, and skips the routing and level
    // frames before them.
    const auto generator = framesOf (u, u.received.size() - 2);
    EXPECT_EQ (generator[0], "05 05 05 40 00 FF 28 7A 26");
    EXPECT_EQ (generator[1], "05 05 00 40 00 00 04 8A A7 00 5B 25");
}

// The crossover shows how far the reset got. At -1 nothing was sent after the refused reset; at 85
// the defaults were sent but storing them was refused; at 70 the model's own settings are back.
// The model itself keeps 70 throughout.
TEST_F (Gen1Subwoofer, StoreAndFactoryResetStopAtTheFirstRefusal)
{
    struct Case
    {
        bool kx;
        const char* refuse;   // state key, or nullptr
        bool result;
        int crossoverAfter;   // what the unit runs with afterwards
    };
    const Case cases[] = {
        { false, nullptr, true, 70 },
        { false, "refuseFactory", false, -1 },
        { false, "refuseStore", false, 85 },
        { true, nullptr, true, 70 },
        { true, "refuseFactory", false, -1 },
    };
    uint32_t id = kSubId;
    int address = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.kx ? "KX " : "") + (c.refuse != nullptr ? c.refuse : "accepted"));
        std::unique_ptr<SubwooferGen1> m (c.kx ? new KXSubwooferGen1() : new SubwooferGen1());
        auto& u = place (++id, c.kx ? "KX3161A" : "3171A", ++address);
        link (*m, u);
        m->crossoverFrequency = 70;
        if (c.refuse != nullptr)
            u.state[c.refuse] = 1;

        EXPECT_EQ (m->setFactorySettings (0), c.result);
        // Seen in the refused cases as well: the refusal is the unit's answer, not a check made
        // before sending.
        EXPECT_EQ (get (u, "factory"), 1);
        EXPECT_EQ (get (u, "crossover.hz"), c.crossoverAfter);
        EXPECT_EQ (m->crossoverFrequency, 70);
        const auto factory = c.kx ? hexOf ({ 0x10, 0x01, 0x05, 0x7F, 0x00, 0x00 })
                                  : hexOf ({ 0x15, 0x23, 0x7F, 0x00, 0x00, 0x01 });
        bool seen = false;
        // The address byte is cut off because it changes with each case, and the whole list is
        // searched because other frames may follow the reset.
        for (const auto& f : u.received)
            seen = seen || sim::hex (Bytes (f.begin() + 1, f.end())) == factory;
        EXPECT_TRUE (seen);
    }
}

// The level with its extra offset goes to the unit first, -6 - 2 = -8 dB, and the store command
// follows. The model's own -6 is left as it is.
TEST_F (Gen1Subwoofer, StoringInTheUnit)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    m.levelSensitivity = -6.0;
    EXPECT_TRUE (m.setStoreAcousticSettings (0, -2.0f));
    EXPECT_EQ (commandsOf (u), (Strings { "10 01", "15 17" }));
    EXPECT_EQ (get (u, "level.gain"), gainOf (-8));
    EXPECT_EQ (m.levelSensitivity, -6.0);

    // From here the network's log is read, as FF 04 is not addressed to unit 5.
    network.clearLog();
    EXPECT_TRUE (m.setStoreGroupSettings (1));
    const auto frames = network.sentFrames();
    ASSERT_EQ (frames.size(), 2u);
    EXPECT_EQ (sim::hex (frames[0]), "FF 04");   // the others stay online meanwhile
    EXPECT_EQ (sim::hex (frames[1]), "05 15 17 02");

    KXSubwooferGen1 kx;
    auto& k = place (kSubId + 1, "KX3161A", 6);
    link (kx, k);
    network.clearLog();
    // On the KX unit the store is a single frame, with no FF 04 before it, and nothing follows the
    // refusal.
    k.state["refuseStore"] = 1;
    EXPECT_FALSE (kx.setStoreGroupSettings (1));
    EXPECT_EQ (network.sentFrames().size(), 1u);

    m.rid = 0;
    EXPECT_FALSE (m.setStoreAcousticSettings (0, 0.0f));
    EXPECT_FALSE (m.setStoreGroupSettings (0));
    EXPECT_FALSE (m.setFactorySettings (0));
}

// A start-up level above 0 dB is cut to full scale. The reference sends it as 15 23 with a closing
// 01, the KX model as plain 23.
TEST_F (Gen1Subwoofer, StartUpLevelAndDspStart)
{
    SubwooferGen1 m;
    auto& u = linked (m);
    EXPECT_TRUE (m.setStartupVolume (-6.0));
    EXPECT_TRUE (m.setStartupVolume (3.0));
    EXPECT_TRUE (m.bootDSP());
    EXPECT_EQ (framesOf (u), (Strings { "05 15 23 40 26 E6 01", "05 15 23 7F FF FF 01", "05 17 01", "05 15 31 01" }));

    KXSubwooferGen1 kx;
    auto& k = place (kSubId + 1, "KX3161A", 6);
    link (kx, k);
    EXPECT_TRUE (kx.setStartupVolume (-6.0));
    // This call and the pink calibration succeed without a frame, so the KX unit receives the
    // start-up level alone.
    EXPECT_TRUE (kx.bootDSP());
    EXPECT_TRUE (kx.refLevelCalibrationPink (true));
    EXPECT_FALSE (m.refLevelCalibrationPink (true));
    EXPECT_EQ (framesOf (k), (Strings { "06 23 40 26 E6" }));

    // Even with nothing to send, success needs a valid address.
    kx.rid = 0;
    EXPECT_FALSE (kx.bootDSP());
}

// storedDipON follows the bit of value 4 in the first byte: 4 and 5 are on, 0 and 2 are off. The
// third byte is the potentiometer, which the KX model turns into a level: 128 gives 91 / 255, or
// -8.95 dB.
TEST_F (Gen1Subwoofer, DipSwitchesAndTheKXLevelPotentiometer)
{
    struct Case { int dip0; int pot; bool storedOn; double kxLevel; };
    const Case cases[] = {
        { 4, 0, true, 20.0 * std::log10 (31.0 / 255.0) },   // -18.30 dB
        { 0, 250, false, 0.0 },
        { 5, 255, true, 0.0 },
        { 2, 128, false, 20.0 * std::log10 (91.0 / 255.0) },
    };
    SubwooferGen1 m;
    auto& u = linked (m);
    KXSubwooferGen1 kx;
    auto& k = place (kSubId + 1, "KX3161A", 6);
    link (kx, k);

    for (const auto& c : cases)
    {
        for (auto* unit : { &u, &k })
        {
            unit->state["dip0"] = c.dip0;
            unit->state["dip2"] = c.pot;
        }
        int dips[4] {};
        // A marker value. The reference is read first, while the marker is still there; the KX
        // call then overwrites it.
        double level = 99.0;
        EXPECT_TRUE (m.ReadDips (dips, &level));
        EXPECT_EQ (dips[0], c.dip0);
        EXPECT_EQ (dips[2], c.pot);
        EXPECT_EQ (level, 99.0);   // the reference has no potentiometer to report
        EXPECT_EQ (m.storedDipON(), c.storedOn);

        EXPECT_TRUE (kx.ReadDips (dips, &level));
        EXPECT_NEAR (level, c.kxLevel, 1e-5);
        EXPECT_EQ (kx.storedDipON(), c.storedOn);
    }

    m.rid = 0;
    EXPECT_FALSE (m.ReadDips (nullptr, nullptr));
    EXPECT_FALSE (m.storedDipON());
}

// The sweep runs at a level of its own. For -12 dB the reference sends 0 - 18 = -18 and the KX
// model -12 - 18 = -30, and afterwards both return to -4 - 18 = -22. The model stays bypassed.
TEST_F (Gen1Subwoofer, SweepPreparesTheGeneratorAndBringsTheLevelBack)
{
    for (const bool kx : { false, true })
    {
        SCOPED_TRACE (kx ? "KX" : "reference");
        std::unique_ptr<SubwooferGen1> m (kx ? new KXSubwooferGen1() : new SubwooferGen1());
        auto& u = place (kSubId + (kx ? 1u : 0u), kx ? "KX3161A" : "3160A", kx ? 9 : 8);
        link (*m, u);
        m->levelSensitivity = -4.0;

        EXPECT_TRUE (m->Sweep (-12.0f, 0, true, false));
        EXPECT_EQ (m->levelSensitivity, -4.0);
        EXPECT_TRUE (m->bypassed);
        EXPECT_EQ (engine->lastLevel.load(), 0.0f);

        // The sweep is the last generator frame; the level that went with it is
        // the one stored for the sweep (0 dB, or the sweep's level on the KX
        // unit) lowered by the generator offset of input 4 (-18 dB).
        size_t sweepAt = 0, levelAt = 0;
        // Finds the sweep frame (05 05) and the last level frame (10 01) before it. While sweepAt
        // is 0 no sweep has been seen; level frames after it are skipped, as they bring the old
        // level back. Without a sweep the assertion below fails.
        for (size_t i = 0; i < u.received.size(); ++i)
        {
            const auto& f = u.received[i];
            if (f[1] == 0x05 && f[2] == 0x05)
                sweepAt = i;
            if (f[1] == 0x10 && f[2] == 0x01 && (sweepAt == 0 || i < sweepAt))
                levelAt = i;
        }
        ASSERT_GT (sweepAt, levelAt);
        const auto& level = u.received[levelAt];
        // The gain bytes come highest first, behind address, command, sub-command and one further
        // byte.
        const uint32_t gain = ((uint32_t) level[4] << 16) | ((uint32_t) level[5] << 8) | level[6];
        EXPECT_EQ (gain, gainOf (kx ? -30 : -18));
        EXPECT_EQ (get (u, "level.gain"), gainOf (-4 - 18));   // the remembered level, after the sweep
    }
}

// No unit is linked, so the rates are still 0; the fallback to 48000 keeps the coefficients
// finite.
TEST_F (Gen1Subwoofer, DisplayFiltersUse48kHzUntilTheUnitReportsItsRate)
{
    SubwooferGen1 m;
    m.notchGain[2] = -6.0f;
    const auto list = m.getFilterVector();
    ASSERT_EQ (list.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (list[(size_t) i].id, i);
        EXPECT_EQ (list[(size_t) i].type, "NOTCH");
        EXPECT_EQ (list[(size_t) i].sampleRate, 48000.0);
        EXPECT_TRUE (std::isfinite (list[(size_t) i].b0) && std::isfinite (list[(size_t) i].a1));
    }
    EXPECT_NE (list[2].b1, 0.0);
}

// The delay is phase / 360 / crossover, with 360 added to a negative phase, so 180 and -180 give
// the same. Below 50 Hz the crossover counts as full band: 270 degrees at 49 Hz gives 0, while 45
// degrees at 50 Hz gives 2.5 ms.
TEST (Gen1SubwooferPhase, PhaseDelayTable)
{
    struct Case { int phase; int crossover; double ms; };
    const Case cases[] = {
        { 180, 85, 5.882353 }, { -180, 85, 5.882353 }, { 90, 100, 2.5 }, { -90, 85, 8.823529 },
        { 0, 85, 0.0 },        { 270, 49, 0.0 },       { -90, 1, 0.0 },   { 45, 50, 2.5 },
    };
    for (const auto& c : cases)
    {
        SubwooferGen1 m;
        // The active fields are set directly, since the calculation uses them and not the stored
        // phase and crossover.
        m.activePhase = c.phase;
        m.activeCrossover = c.crossover;
        EXPECT_NEAR (m.phaseDelayMs(), c.ms, 1e-5) << c.phase << " deg at " << c.crossover << " Hz";
    }
}
