/*
 * Drives a subwoofer model against a simulated unit and checks both ends: the fields the model
 * keeps and the values the unit decoded from the frames. The tests call link to attach the model,
 * use setters, then look up the unit's state by name; "refuse." followed by a decimal command
 * number makes the unit turn that command down. Crossover, phase and delay are tied together, as
 * are input and LFE channel, so the order in which a test sets them matters.
 */
#include "Gen2Fixture.h"
#include "models/gen2/SubwooferGen2.h"

class Subwoofer : public Gen2Fixture
{
protected:
    // The commands of the frames sent to the unit from index `from` on.
    std::vector<int> commandsSince (const sim::SimUnit& u, size_t from)
    {
        // Frames starting with 0xFF are addressed to the whole network and left out, so that only
        // the unit's own commands, found in the second byte, are compared.
        std::vector<int> commands;
        for (size_t i = from; i < u.received.size(); ++i)
            if (u.received[i][0] != 0xFF)
                commands.push_back (u.received[i][1]);
        return commands;
    }

    // Constructed anew for each test, so settings made before link are merely stored until
    // something sends them.
    SubwooferGen2 model;
};

TEST_F (Subwoofer, CrossoverCodesHighPassAndTheirOrderOnTheWire)
{
    auto& u = link (model);
    // Marks the end of the frames received so far, so that those from linking don't count.
    size_t mark = u.received.size();
    EXPECT_TRUE (model.setSubwooferCrossover (0, false));
    EXPECT_EQ (model.settings.crossover, 0);
    // Code 0 is stored as 0 but applied as 85 Hz with the high-pass on; code 1 further down is
    // applied as 120 Hz with the high-pass off.
    EXPECT_EQ (model.appliedCrossover, 85);
    EXPECT_EQ (model.highPassMode, 1);
    EXPECT_EQ (state (u, "crossover"), 85);
    EXPECT_EQ (state (u, "highPass"), 1);
    // Routing (two paths), crossover, high-pass, then the delay (after the polarity's notch).
    EXPECT_EQ (commandsSince (u, mark), (std::vector<int> { 0x40, 0x40, 0x3B, 0x3C, 0x10, 0x10 }));

    mark = u.received.size();
    EXPECT_TRUE (model.setSubwooferCrossover (1, false));
    // One routing frame more than for code 0: a frame of zeros goes ahead of the usual two, as the
    // next check shows.
    EXPECT_EQ (commandsSince (u, mark), (std::vector<int> { 0x40, 0x40, 0x40, 0x3B, 0x3C, 0x10, 0x10 }));
    EXPECT_EQ (sim::hex (u.received[mark]), sim::hex ({ 7, 0x40, 0, 0, 0, 0 }));
    EXPECT_EQ (state (u, "crossover"), 120);
    EXPECT_EQ (state (u, "highPass"), 0);
    EXPECT_EQ (model.highPassMode, 0);

    model.setSubwooferCrossover (80, true);
    EXPECT_EQ (state (u, "crossover"), 80);
    // With noStore the stored code remains 1, while the applied value follows what the unit was
    // sent.
    EXPECT_EQ (model.settings.crossover, 1);
    EXPECT_EQ (model.appliedCrossover, 80);

    // 60 is 0x3C, the high-pass command, so the crossover frame itself is accepted and the call
    // still fails.
    u.state["refuse.60"] = 1;   // the last message decides the result
    EXPECT_FALSE (model.setSubwooferCrossover (70, false));
}

TEST_F (Subwoofer, PhaseTurnsIntoDelayAtTheCrossover)
{
    auto& u = link (model);
    // delay is what the user sets, and sentMs is that plus the phase expressed as time. 90 degrees
    // at 80 Hz is 0.25 / 80 s = 3.125 ms, giving 5.125; -90 counts as 270 degrees, 9.375 ms,
    // giving 11.375. Crossover code 1 adds nothing, and 199 + 3.125 is limited to 200.
    struct Case
    {
        int crossover, phase;
        double delay, sentMs;
    } cases[] = {
        { 80, 90, 2.0, 5.125 },  { 80, -90, 2.0, 11.375 }, { 1, 90, 2.0, 2.0 },
        { 80, 0, 2.0, 2.0 },     { 80, 90, 199.0, 200.0 },
    };
    for (auto c : cases)
    {
        model.setSubwooferCrossover (c.crossover, false);
        model.setSubwooferPhase (c.phase, false);
        model.setDelay (c.delay, false);
        // 48 samples per millisecond, rounded to the nearest: 5.125 ms is 246 samples.
        EXPECT_EQ (state (u, "delay.samples"), std::floor ((float) c.sentMs * 48.0f + 0.5f))
            << c.crossover << " Hz, " << c.phase << " degrees";
        EXPECT_EQ (model.signalInverted, c.phase < 0);
    }

    model.setSubwooferCrossover (80, false);
    model.setSubwooferPhase (90, false);
    model.delay = 150.0;
    // The phase uses up part of the 200 ms as well: 200 - 150 - 3.125 = 46.875, cut to 46.
    EXPECT_EQ (model.getMaximumVDCDelay(), 46);

    model.setDelay (250.0, false);
    EXPECT_EQ (model.delay, 200.0);
    model.setDelay (-5.0, false);
    EXPECT_EQ (model.delay, 0.0);
}

TEST_F (Subwoofer, RoutingFollowsInputLfeChannelAndVariant)
{
    auto& u = link (model);
    // p0 and p1 list mode, c and d for the two paths. In these rows the LFE channel's bit is taken
    // out of d on path 0 and put on path 1: input 3 with LFE channel 2 gives d = 1 and d = 2.
    struct Case
    {
        int input, lfe;
        bool storing;
        int p0[3], p1[3];
    } cases[] = {
        { 0, 0, false, { 0, 0, 0 }, { 0, 0, 0 } }, { 1, 1, false, { 2, 0, 0 }, { 2, 0, 1 } },
        { 1, 2, false, { 2, 0, 1 }, { 2, 0, 0 } }, { 3, 2, false, { 2, 0, 1 }, { 2, 0, 2 } },
        { 3, 0, false, { 2, 0, 3 }, { 2, 0, 0 } }, { 4, 1, false, { 1, 2, 0 }, { 1, 1, 0 } },
        { 7, 1, false, { 4, 2, 2 }, { 4, 1, 1 } }, { 6, 0, false, { 4, 2, 2 }, { 4, 1, 0 } },
        { 0, 0, true, { 3, 0, 0 }, { 3, 0, 0 } },  { 2, 2, true, { 3, 2, 0 }, { 3, 1, 2 } },
        { 2, 1, true, { 3, 2, 2 }, { 3, 0, 0 } },  { 3, 0, true, { 3, 2, 3 }, { 3, 1, 0 } },
        { 4, 2, true, { 3, 2, 0 }, { 3, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        // The channel has to be in place before setInput, which picks the route from both.
        model.lfeChannel = c.lfe;
        model.setInput (c.input, c.storing, false, true, false);
        for (int p = 0; p < 2; ++p)
        {
            const auto& e = p == 0 ? c.p0 : c.p1;
            const std::string k = "input." + std::to_string (p);
            EXPECT_EQ (state (u, k + ".mode"), e[0]) << c.input << "/" << c.lfe << "/" << c.storing << " path " << p;
            EXPECT_EQ (state (u, k + ".c"), e[1]) << c.input << "/" << c.lfe << "/" << c.storing << " path " << p;
            EXPECT_EQ (state (u, k + ".d"), e[2]) << c.input << "/" << c.lfe << "/" << c.storing << " path " << p;
        }
    }

    // No row: nothing sent.
    const double before = state (u, "input.count");
    // Code 5 has no route in this table, so the unit's frame counter must stand still.
    model.setInput (5, true, false, true, false);
    EXPECT_EQ (state (u, "input.count"), before);
}

TEST_F (Subwoofer, DigitalInputModeTakesBothChannelsWithLfeOnB)
{
    auto& u = link (model);
    // The checks below are about a change away from 4, so the test stops if the model starts
    // elsewhere.
    ASSERT_EQ (model.input, 4);
    EXPECT_TRUE (model.setDigitalInputMode (2, false));
    EXPECT_EQ (model.input, 3);
    EXPECT_EQ (model.lfeChannel, 2);
    EXPECT_EQ (model.getDefaultAES_EBU_Channel (1), 3);
    // Input 3 split with the LFE on channel 2: path 0 keeps 1 and path 1 gets 2.
    EXPECT_EQ (state (u, "input.0.d"), 1);
    EXPECT_EQ (state (u, "input.1.d"), 2);
    EXPECT_EQ (state (u, "lfePlus10"), 0);
    EXPECT_EQ (state (u, "digitalMode"), 24);

    model.input = 4;
    EXPECT_TRUE (model.setDigitalInputMode (0, false));
    EXPECT_EQ (model.lfeChannel, 2);   // unchanged
    EXPECT_EQ (state (u, "digitalMode"), 0);
    model.setLFESettings (1, 100, 1, 9, 9, true);   // stored whatever noStore says
    EXPECT_EQ (state (u, "lfePlus10"), 10);
    // The last two outputs share one variable whose 42 must survive, showing that the getter
    // doesn't write them for this model.
    int ch = 0, xo = 0, plus = 0, untouched = 42;
    model.getLFESettings (&ch, &xo, &plus, &untouched, &untouched);
    EXPECT_EQ (ch, 1);
    EXPECT_EQ (xo, 100);
    EXPECT_EQ (plus, 1);
    EXPECT_EQ (untouched, 42);
}

TEST_F (Subwoofer, NotchesAt12kHzWithTheirClampAndANonPositiveQ)
{
    auto& u = link (model);
    float f = 63.0f, g = 5.0f, q = 4.0f;
    model.setNotch (3, f, g, q, false);
    // The gain is passed by reference and comes back limited to the subwoofer's +3 dB.
    EXPECT_EQ (g, 3.0f);
    EXPECT_EQ (model.settings.notchGain[3], 3.0f);
    // Notch 3 sits in slot 3, since no shelves come before the notches as they do on the monitors.
    expectSlot (u, 3, Gen2Messages::notch (63.0f, 3.0f, 4.0f, 12000));

    g = 0.0f;
    model.setNotch (3, f, g, q, false);
    EXPECT_TRUE (slotIsFlat (u, 3));

    // A Q of 0 or below is stored as 1, and the unit gets that Q, not a division by zero.
    for (bool noStore : { false, true })
    {
        // Set again on each pass because the setter may write back through its references.
        f = 45.0f, g = -6.0f, q = -1.0f;
        model.setNotch (5, f, g, q, noStore);
        expectSlot (u, 5, Gen2Messages::notch (45.0f, -6.0f, 1.0f, 12000));
    }
    EXPECT_EQ (model.settings.notchQ[5], 1.0f);
    EXPECT_EQ (q, -1.0f);   // the Q is not written back

    // A notch the 12 kHz unit cannot hold goes out flat.
    f = 7000.0f, g = -6.0f, q = 2.0f;
    model.setNotch (6, f, g, q, false);
    EXPECT_TRUE (slotIsFlat (u, 6));
}

TEST_F (Subwoofer, LoadingSendsEveryStoredSettingAsTheUnitDecodesIt)
{
    // Everything is set before link, so the values can reach the unit only through the load below.
    model.setLevelSensitivity (-3.0, false);
    model.setExtraGain (6.0f, false);
    model.setSubwooferCrossover (0, false);
    model.setSubwooferPhase (90, false);
    model.setDelay (4.0, false);
    model.setLFESettings (2, 120, 1, 0, 0, false);
    model.input = 7;
    for (int i = 0; i < SubwooferGen2::kNotches; ++i)
    {
        model.settings.notchFreq[i] = 25.0f + 8.0f * (float) i;
        model.settings.notchGain[i] = -0.5f * (float) i;
        model.settings.notchQ[i] = 2.0f;
    }
    // Written straight into the settings, past the limit in setNotch; loading must limit it and
    // store the 3 dB it sends.
    model.settings.notchGain[0] = 5.0f;   // above the unit's +3 dB
    auto& u = link (model);
    model.setBypassAcousticSettings (true);

    model.setLoadAcousticSettings();

    EXPECT_FALSE (model.bypassed);
    EXPECT_EQ (state (u, "dspStart.count"), 1);
    EXPECT_NEAR (state (u, "level.dB"), -3.0, 1e-5);
    EXPECT_EQ (state (u, "extraGain.tenths"), 60);
    EXPECT_EQ (state (u, "crossover"), 85);
    EXPECT_EQ (state (u, "highPass"), 1);
    EXPECT_EQ (state (u, "lfePlus10"), 10);
    EXPECT_EQ (state (u, "digitalMode"), 0);
    EXPECT_EQ (state (u, "input.0.mode"), 4);
    EXPECT_EQ (state (u, "input.1.d"), 2);   // LFE on B
    // 4 ms plus 90 degrees at 85 Hz.
    const float phaseMs = (float) (0.25 / 85.0) * 1000.0f;
    // 0.25 / 85 s is about 2.941 ms, plus 4 ms makes 6.941 ms, which is 333 samples. The casts to
    // float are part of the expected result, as rounding depends on them.
    EXPECT_EQ (state (u, "delay.samples"), std::floor ((float) (phaseMs + 4.0) * 48.0f + 0.5f));
    EXPECT_EQ (state (u, "bassManagement"), 0);
    EXPECT_EQ (model.settings.notchGain[0], 3.0f);
    for (int i = 0; i < SubwooferGen2::kNotches; ++i)
        expectSlot (u, i,
                    Gen2Messages::notch (model.settings.notchFreq[i], model.settings.notchGain[i],
                                         model.settings.notchQ[i], 12000));

    // The address now belongs to another id, so the second load may not add a bass-management
    // frame.
    engine->ridTable[7] = 0x5;
    model.setLoadAcousticSettings();
    EXPECT_EQ (state (u, "bassManagement.count"), 1);   // the guard holds for it too
}

TEST_F (Subwoofer, TestSignalsSweepAndStartUpVolume)
{
    network.capture.audioReports = 4;
    auto& u = link (model);
    model.setSubwooferCrossover (1, false);
    EXPECT_TRUE (model.setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0));
    EXPECT_EQ (state (u, "crossover"), 120);
    EXPECT_EQ (state (u, "generator.flags"), 0);

    model.setSubwooferCrossover (70, false);
    const int crossoversBefore = u.count (0x3B);
    EXPECT_TRUE (model.setTestSignal (true, false, false, false, false, false, false, false, false, 0, 400));
    EXPECT_EQ (u.count (0x3B), crossoversBefore);   // f1 alone: no crossover frame
    EXPECT_EQ (state (u, "extraGain.tenths"), 0);
    EXPECT_EQ (state (u, "generator.mode"), 8);
    EXPECT_EQ (state (u, "generator.frequency"), 85);
    EXPECT_EQ (model.settings.extraGain, 0);

    const int before = u.count (0x3B);
    EXPECT_TRUE (model.Sweep (-20.0f, 0, false, true));
    EXPECT_EQ (u.count (0x3B), before + 2);
    EXPECT_EQ (u.last (0x05)[2], 0x05);

    EXPECT_TRUE (model.setStartupVolume (-120.0));
    // -120 dB is a factor of 0.000001, and 0x7FFFFF times that is 8.39, cut to 8.
    EXPECT_EQ (state (u, "startupVolume.gain"), 8);
    EXPECT_EQ (state (u, "store.count"), 1);
    // 16 is 0x10, the command the volume goes out with. Once it is refused, no store may follow,
    // so the count remains 1.
    u.state["refuse.16"] = 1;
    EXPECT_FALSE (model.setStartupVolume (0.0));
    EXPECT_EQ (state (u, "store.count"), 1);
}

TEST_F (Subwoofer, DipSwitchesUseTheSubwoofersBit)
{
    auto& u = link (model);
    u.state["dip.3"] = 0x04;
    EXPECT_TRUE (model.storedDipON());
    // This is the monitors' bit, which must mean nothing to a subwoofer.
    u.state["dip.3"] = 0x01;
    EXPECT_FALSE (model.storedDipON());
}
