/*
 * Checks the two-way monitor end to end: values go in through setters or straight into the
 * settings, and the simulated unit's decoded state shows what was sent. Its filters run at 48000
 * Hz, with shelves in slots 0 to 3 and notches from slot 4 on. The cases separate what is stored
 * from what is sent, since limits, offsets and the noStore argument can make the two differ. They
 * also cover refused commands and an address that no longer belongs to the model.
 */
#include "Gen2Fixture.h"
#include "models/gen2/TwowayGen2.h"

using Kind = Gen2Messages::ShelfKind;

class Twoway : public Gen2Fixture
{
protected:
    TwowayGen2 model;
};

TEST_F (Twoway, LoadingSendsEveryStoredSettingAsTheUnitDecodesIt)
{
    // Stored before link, so nothing reaches the unit until the load.
    model.setLevelSensitivity (-4.0, false);
    model.groupSensitivity = -1.0f;
    model.setDelay (12.5, false);
    model.videoDelay = 3.0;
    model.setExtraGain (4.0f, false);
    model.setSubwooferCrossover (80, false);
    float f = 120.0f, g = -3.0f;
    model.setLoShelve (0, f, g, false);
    f = 8000.0f, g = -2.0f;
    model.setHiShelve (1, f, g, false);
    for (int i = 0; i < TwowayGen2::kNotches; ++i)
    {
        model.settings.notchFreq[i] = 50.0f + 100.0f * (float) i;
        // The gains repeat from -3 to 1 dB, so some notches are at 0 dB and the load is checked
        // with flat filters in between.
        model.settings.notchGain[i] = (float) (i % 5) - 3.0f;
        model.settings.notchQ[i] = 0.5f + (float) i;
    }
    model.settings.notchGain[5] = 9.0f;   // a calibration result above the unit's limit
    model.bypassed = true;

    auto& u = link (model);
    model.setLoadAcousticSettings();

    EXPECT_FALSE (model.bypassed);
    EXPECT_EQ (state (u, "dspStart.count"), 1);
    EXPECT_EQ (network.sentFrames (0xFF, 0x04).size(), 1u);   // stay-online broadcast
    // The level sent is the sum of both sensitivities: -4 + -1 = -5.
    EXPECT_NEAR (state (u, "level.dB"), -5.0, 1e-5);
    // The video delay is added to the monitor's own: 12.5 + 3 = 15.5 ms, or 744 samples.
    EXPECT_EQ (state (u, "delay.samples"), std::floor (15.5f * 48.0f + 0.5f));
    EXPECT_EQ (state (u, "extraGain.tenths"), 40);
    EXPECT_EQ (state (u, "crossover"), 80);
    EXPECT_EQ (state (u, "bassManagement"), 0);

    // The notch above +6 dB is stored as sent.
    EXPECT_EQ (model.settings.notchGain[5], 6.0f);
    const auto& s = model.settings;
    for (int i = 0; i < 2; ++i)
    {
        expectSlot (u, i, Gen2Messages::shelf (Kind::low, s.loShelfFreq[i], s.loShelfGain[i], 48000, 0.6));
        // The high shelf is built with 1.0 where the low shelf has 0.6.
        expectSlot (u, 2 + i, Gen2Messages::shelf (Kind::high, s.hiShelfFreq[i], s.hiShelfGain[i], 48000, 1.0));
    }
    for (int i = 0; i < TwowayGen2::kNotches; ++i)
        expectSlot (u, 4 + i, Gen2Messages::notch (s.notchFreq[i], s.notchGain[i], s.notchQ[i], 48000));
    EXPECT_TRUE (slotIsFlat (u, 1));   // LF shelf 1 at 0 dB
    EXPECT_EQ (state (u, "bq.malformed", 0), 0);
}

TEST_F (Twoway, SendGuardStoresButSendsNothingToAnAddressGivenAway)
{
    auto& u = link (model);
    engine->ridTable[7] = 0x999999;   // the address now belongs to another unit
    model.setLevelSensitivity (-6.0, false);
    EXPECT_EQ (model.levelSensitivity, -6.0);
    // The guard drops the link by setting rid to 0 when the table holds another id for the
    // address. The level is kept all the same.
    EXPECT_EQ (model.rid, 0);
    // False because nothing was sent; the value is stored regardless, as the next check shows.
    EXPECT_FALSE (model.setDelay (10.0, false));
    EXPECT_EQ (model.delay, 10.0);
    model.setLoadAcousticSettings();   // also the per-unit bass-management frame stays home
    // Only the network-wide stay-online broadcast goes out.
    for (const auto& frame : network.sentFrames())
        EXPECT_EQ (sim::hex (frame), sim::hex ({ 0xFF, 0x04 }));
    EXPECT_EQ (u.count (0x3D), 0);

    network.clearLog();
    TwowayGen2 unlinked;
    unlinked.setLoadAcousticSettings();   // no engine: nothing at all, no crash
    EXPECT_TRUE (network.sentFrames().empty());
}

TEST_F (Twoway, StoreFactoryResetAndTheirAcknowledgements)
{
    auto& u = link (model);
    model.setLevelSensitivity (-10.0, false);
    EXPECT_TRUE (model.setStoreAcousticSettings (3, 2.0f));
    EXPECT_EQ (state (u, "store.count"), 1);
    // -10 plus the offset of 2.
    EXPECT_NEAR (state (u, "level.dB"), -8.0, 1e-5);   // the offset goes to the unit only
    EXPECT_EQ (model.levelSensitivity, -10.0);

    EXPECT_TRUE (model.setStoreGroupSettings (1));
    EXPECT_TRUE (model.setFactorySettings (0));
    // Storing the group settings adds the second store; the factory reset has a counter of its
    // own.
    EXPECT_EQ (state (u, "store.count"), 2);
    EXPECT_EQ (state (u, "factoryReset.count"), 1);

    u.state["refuse.21"] = 1;
    EXPECT_FALSE (model.setFactorySettings (0));
    EXPECT_EQ (state (u, "factoryReset.count"), 1);
}

TEST_F (Twoway, DelayIsLimitedWhenStoredAndWhenSent)
{
    auto& u = link (model);
    model.videoDelay = 30.0;
    EXPECT_TRUE (model.setDelay (250.0, false));
    EXPECT_EQ (model.delay, 200.0);
    // Limited twice: 250 is stored as 200, and 200 plus 30 of video delay is cut to 200 again
    // before sending.
    EXPECT_EQ (state (u, "delay.ms"), 200.0);

    model.videoDelay = 100.0;
    model.setDelay (120.0, true);   // sent only: the argument plus the system delay, limited
    // Still the 200 from the first call. The 120 was only sent, as 120 + 100 = 220 limited to 200.
    EXPECT_EQ (model.delay, 200.0);
    EXPECT_EQ (state (u, "delay.ms"), 200.0);

    model.setDelay (-5.0, false);
    EXPECT_EQ (model.delay, 0.0);

    model.delay = 150.5;
    // 200 - 150.5 = 49.5, cut to 49. The video delay of 100 plays no part in this figure.
    EXPECT_EQ (model.getMaximumVDCDelay(), 49);

    model.setBypassAcousticSettings (true);
    EXPECT_EQ (state (u, "delay.samples"), 0);
}

TEST_F (Twoway, LevelExtraGainAndStartUpVolumeBytes)
{
    auto& u = link (model);
    // The gain is 0x7FFFFF times 10^(dB / 20), cut to a whole number and limited at 0 dB, so 3 dB
    // gives the same as 0. For -6 dB the factor is 0.501187, which gives 4204262.
    struct Case
    {
        double startUp;
        double gain;
    } startUps[] = { { 3.0, 0x7FFFFF }, { 0.0, 0x7FFFFF }, { -120.0, 0x000008 }, { -6.0, 4204262 } };
    for (auto c : startUps)
    {
        EXPECT_TRUE (model.setStartupVolume (c.startUp));
        EXPECT_EQ (state (u, "startupVolume.gain"), c.gain) << c.startUp;
    }
    EXPECT_EQ (state (u, "store.count", 0), 0);   // a monitor keeps it without a store

    model.setLevelSensitivity (3.0, false);
    EXPECT_EQ (state (u, "level.gain"), 0x7FFFFF);

    EXPECT_TRUE (model.setExtraGain (2.9f, false));
    // The model stores whole decibels and cuts 2.9 to 2, while the unit gets tenths and so the
    // full 29. Reading the gain back therefore gives 2.
    EXPECT_EQ (model.settings.extraGain, 2);
    EXPECT_EQ (state (u, "extraGain.tenths"), 29);
    float out = 0;
    // The getter returns false here and still fills in the value.
    EXPECT_FALSE (model.getExtraGain (&out));
    EXPECT_EQ (out, 2.0f);
}

TEST_F (Twoway, FilterSettersClampWriteBackAndSendTheirSlot)
{
    auto& u = link (model);
    float f = 1000.0f, g = 9.0f, q = 0.0f;
    model.setNotch (3, f, g, q, false);
    // Gain and Q are both written back after limiting, to +6 dB and 0.1. The subwoofer's setter
    // doesn't write back its Q.
    EXPECT_EQ (g, 6.0f);
    EXPECT_FLOAT_EQ (q, 0.1f);
    EXPECT_EQ (model.settings.notchGain[3], 6.0f);
    EXPECT_FLOAT_EQ (model.settings.notchQ[3], 0.1f);
    // Notch 3 goes to slot 4 + 3 = 7.
    expectSlot (u, 7, Gen2Messages::notch (1000.0f, 6.0f, 0.1f, 48000));

    f = 8.0f, g = -6.0f;
    model.setHiShelve (0, f, g, false);
    // The 8 Hz is stored as given, though the slot goes out flat.
    EXPECT_EQ (model.settings.hiShelfFreq[0], 8.0f);
    EXPECT_EQ (model.settings.hiShelfGain[0], -6.0f);
    EXPECT_TRUE (slotIsFlat (u, 2));

    f = 100.0f, g = 2.0f;
    model.setLoShelve (1, f, g, false);
    // A shelf may only cut, so +2 dB becomes 0 and the slot is flat.
    EXPECT_EQ (model.settings.loShelfGain[1], 0.0f);
    EXPECT_TRUE (slotIsFlat (u, 1));

    // noStore changes nothing stored, only the unit.
    f = 500.0f, g = -3.0f, q = 2.0f;
    model.setNotch (0, f, g, q, true);
    // 1000 Hz is the constructed frequency, untouched by the 500 Hz just sent.
    EXPECT_EQ (model.settings.notchFreq[0], 1000.0f);
    expectSlot (u, 4, Gen2Messages::notch (500.0f, -3.0f, 2.0f, 48000));

    // An index past the notches is refused, not written past the arrays.
    const auto before = u.received.size();
    model.setNotch (16, f, g, q, false);
    model.getNotch (-1, f, g, q);
    EXPECT_EQ (u.received.size(), before);
}

TEST_F (Twoway, InputRoutingByVariant)
{
    auto& u = link (model);
    // b1 and b2 select the variant: input 4 is sent with mode 1 normally and with mode 3 under b1,
    // while b2 changes input 7 but leaves input 4 at mode 1.
    struct Case
    {
        int input;
        bool b1, b2;
        int mode, c, d;
    } cases[] = {
        { 0, false, false, 0, 0, 0 }, { 1, false, false, 2, 0, 1 }, { 4, false, false, 1, 2, 0 },
        { 3, true, false, 3, 2, 3 },  { 4, true, false, 3, 2, 0 },  { 7, false, true, 4, 2, 3 },
        { 4, false, true, 1, 2, 0 },
    };
    for (auto c : cases)
    {
        model.setInput (c.input, c.b1, c.b2, true, false);
        EXPECT_EQ (state (u, "input.0.mode"), c.mode) << c.input;
        EXPECT_EQ (state (u, "input.0.c"), c.c) << c.input;
        EXPECT_EQ (state (u, "input.0.d"), c.d) << c.input;
    }

    // A code without a route stores and sends nothing, not the last frame again.
    model.setFactorySettings (0);
    const auto before = u.received.size();
    model.setInput (5, false, false, true, false);
    EXPECT_EQ (model.getInput(), 5);
    EXPECT_EQ (u.received.size(), before);

    // Not sending still runs the guard.
    engine->ridTable[7] = 0x1;
    model.setInput (4, false, false, false, false);
    EXPECT_EQ (model.rid, 0);
}

TEST_F (Twoway, RsmSendsTheSensitivityOnlyAfterTheDelayWasTaken)
{
    auto& u = link (model);
    EXPECT_TRUE (model.setRSMDelay (30, 1));
    EXPECT_EQ (state (u, "rsm.delay"), 30);
    EXPECT_EQ (state (u, "rsm.sensitivity"), -68);
    EXPECT_TRUE (model.setRSMDelay (30, 7));
    EXPECT_EQ (state (u, "rsm.sensitivity"), -61);

    u.state["refuse.58"] = 1;
    // 58 is 0x3A, which carries both the delay and the sensitivity.
    EXPECT_FALSE (model.setRSMDelay (60, 0));
    EXPECT_EQ (state (u, "rsm.sensitivity"), -61);   // never sent
    // Two frames for each of the two successful calls, plus the refused delay: 2 + 2 + 1 = 5.
    EXPECT_EQ (u.count (0x3A), 5);   // the refused delay, nothing after it

    EXPECT_TRUE (model.setLEDDisable (1));
    EXPECT_EQ (state (u, "led"), 1);
}

TEST_F (Twoway, DipSwitchesAndStoredSettingsSwitch)
{
    auto& u = link (model);
    u.state["dip.0"] = 0x80;
    u.state["dip.levelByte"] = 35;
    int dips[8] {};
    double level = 1;
    ASSERT_TRUE (model.ReadDips (dips, &level));
    EXPECT_EQ (dips[0], 0x80);
    // The byte counts tenths of a decibel downwards: 35 means -3.5.
    EXPECT_DOUBLE_EQ (level, -3.5);
    EXPECT_TRUE (model.storedDipON());

    u.state["dip.0"] = 0;
    u.state["dip.3"] = 0x01;
    // Either bit is enough: 0x80 in the first switch byte or 0x01 in the fourth.
    EXPECT_TRUE (model.storedDipON());
    u.state["dip.3"] = 0x04;   // the subwoofer's bit, not the monitor's
    EXPECT_FALSE (model.storedDipON());

    u.state["refuse.85"] = 1;
    // A marker that shows whether a refused query overwrites the caller's array.
    dips[0] = 77;
    EXPECT_FALSE (model.ReadDips (dips, &level));
    EXPECT_EQ (dips[0], 77);
}

TEST_F (Twoway, RateOfAShelfReadFromAFileAsZeroIsAskedFromTheUnit)
{
    auto& u = link (model);
    u.state["rate"] = 44100;
    model.hiShelfRate[1] = 0;
    float f = 0, g = 0;
    model.getHiShelve (1, f, g);
    // High shelf 1 is in slot 2 + 1 = 3, so that slot's rate is queried. The answer is kept in the
    // model.
    EXPECT_EQ (state (u, "rateQuery.3"), 1);
    EXPECT_EQ (model.hiShelfRate[1], 44100);
    EXPECT_EQ (f, 6000.0f);

    // The graph never draws a filter at a rate of 0.
    model.notchRate[2] = 0;
    for (const auto& filter : model.getFilterVector())
        EXPECT_GT (filter.sampleRate, 0.0);
}

TEST_F (Twoway, SweepBypassesOpensTheCrossoverAndStartsTheMeasurement)
{
    network.capture.audioReports = 4;
    auto& u = link (model);
    float f = 100.0f, g = -6.0f;
    model.setLoShelve (0, f, g, false);
    // Drops the frames sent so far, so that the broadcast counted below can only come from the
    // sweep.
    network.clearLog();

    EXPECT_TRUE (model.Sweep (-20.0f, 0, true, true));
    EXPECT_TRUE (slotIsFlat (u, 0));
    EXPECT_EQ (model.settings.loShelfGain[0], -6.0f);
    EXPECT_EQ (state (u, "crossover"), 1);
    EXPECT_EQ (network.sentFrames (0xFF, 0x1F).size(), 1u);
    const auto sweep = u.last (0x05);
    // Stops the test here if the frame is too short, since the next line reads its third byte.
    ASSERT_GE (sweep.size(), 3u);
    EXPECT_EQ (sweep[2], 0x05);

    // With no id left at the address the sweep must fail and not report a measurement.
    engine->ridTable[7] = 0;
    EXPECT_FALSE (model.Sweep (-20.0f, 0, true, true));
}

TEST_F (Twoway, ACrossoverTheByteCannotHoldIsNeverWrapped)
{
    auto& u = link (model);
    EXPECT_TRUE (model.setSubwooferCrossover (300, false));
    // One byte holds at most 255, so the sent value is limited while the stored one is not.
    EXPECT_EQ (state (u, "crossover"), 255) << "300 Hz wrapped would be 44 Hz";
    EXPECT_EQ (model.settings.crossover, 300) << "the setup keeps its value";
}
