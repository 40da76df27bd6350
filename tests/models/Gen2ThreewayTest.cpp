/*
 * Checks the three-way monitor against a simulated unit whose filter slots are compared with
 * frames built by Gen2Messages at 96000 Hz. The slots run in a fixed order: low shelves in 0 and
 * 1, high shelves in 2 and 3, notches from 4 to 19. The tests fill the model with distinct
 * filters, load, bypass or measure, and then compare what the unit holds with what the model still
 * stores.
 */
#include "Gen2Fixture.h"
#include "models/gen2/ThreewayGen2.h"

using Kind = Gen2Messages::ShelfKind;

class Threeway : public Gen2Fixture
{
protected:
    // Gives each filter its own frequency and a gain below 0 dB, so a slot is flat only if the
    // model made it so, and two swapped slots are noticed.
    void giveSettings()
    {
        auto& s = model.settings;
        for (int i = 0; i < ThreewayGen2::kShelves; ++i)
        {
            s.loShelfFreq[i] = 150.0f + 10.0f * (float) i;
            s.loShelfGain[i] = -2.0f - (float) i;
            s.hiShelfFreq[i] = 5000.0f + 1000.0f * (float) i;
            s.hiShelfGain[i] = -1.0f - (float) i;
        }
        for (int i = 0; i < ThreewayGen2::kNotches; ++i)
        {
            s.notchFreq[i] = 60.0f + 200.0f * (float) i;
            s.notchGain[i] = -1.0f - 0.5f * (float) i;
            s.notchQ[i] = 1.0f + (float) i;
        }
    }

    ThreewayGen2 model;
};

TEST_F (Threeway, LoadingSends96kFiltersGroupDelayAndBassExtension)
{
    // The model isn't linked yet, so these calls only store; the load has to deliver them.
    giveSettings();
    model.setLevelSensitivity (-2.0, false);
    model.setDelay (20.0, false);
    model.groupDelayCompensation = 1;
    model.bassExtensionXO = 60;
    auto& u = link (model, 9, 0x2B0002, "6241A");

    model.setLoadAcousticSettings();

    EXPECT_EQ (network.sentFrames (0xFF, 0x04).size(), 0u);   // no stay-online broadcast here
    EXPECT_EQ (state (u, "dspStart.count"), 1);
    EXPECT_NEAR (state (u, "level.dB"), -2.0, 1e-5);
    EXPECT_EQ (state (u, "delay.ms"), 20.0);
    EXPECT_EQ (state (u, "groupDelayCompensation"), 1);
    EXPECT_EQ (state (u, "bassExtensionXO"), 60);
    EXPECT_EQ (state (u, "crossover"), 85);
    EXPECT_EQ (state (u, "bassManagement.count"), 1);
    const auto& s = model.settings;
    for (int i = 0; i < 2; ++i)
    {
        // Both kinds of shelf use 0.6 here, whereas the two-way monitor's high shelf uses 1.0.
        expectSlot (u, i, Gen2Messages::shelf (Kind::low, s.loShelfFreq[i], s.loShelfGain[i], 96000, 0.6));
        expectSlot (u, 2 + i, Gen2Messages::shelf (Kind::high, s.hiShelfFreq[i], s.hiShelfGain[i], 96000, 0.6));
    }
    for (int i = 0; i < ThreewayGen2::kNotches; ++i)
        expectSlot (u, 4 + i, Gen2Messages::notch (s.notchFreq[i], s.notchGain[i], s.notchQ[i], 96000));
}

TEST_F (Threeway, DelayGroupDelayCodesAndPhasePartner)
{
    auto& u = link (model);
    model.setDelay (150.0, false);
    // This model's limit is 100 ms, not the 200 ms of the other two. At the limit no room is left,
    // hence the 0 below.
    EXPECT_EQ (model.delay, 100.0);
    EXPECT_EQ (model.getMaximumVDCDelay(), 0);

    // Code 2 goes out as 2, while 0 and 5 go out as 1 like code 1 itself. The model keeps the code
    // it was given, so the stored and the sent value can differ.
    struct Case
    {
        int code, sent;
    } codes[] = { { 2, 2 }, { 1, 1 }, { 0, 1 }, { 5, 1 } };
    for (auto c : codes)
    {
        EXPECT_TRUE (model.setGroupDelayCompensation (c.code, false));
        EXPECT_EQ (state (u, "groupDelayCompensation"), c.sent);
        int stored = -1;
        EXPECT_TRUE (model.getGroupDelayCompensation (&stored));
        EXPECT_EQ (stored, c.code);
    }

    EXPECT_EQ (model.getSubwooferPhaseWith(), "0");
    model.setSubwooferPhaseWith ("12345", true);
    EXPECT_EQ (model.getSubwooferPhaseWith(), "12345");

    EXPECT_TRUE (model.setBassExtensionXO (45, true));
    EXPECT_EQ (state (u, "bassExtensionXO"), 45);
    int mode = -1, xo = -1;
    model.getBassExtension (&mode, &xo);
    EXPECT_EQ (mode, 0);
    // The 45 reached the unit, but the model still has the 1 from construction because noStore was
    // set.
    EXPECT_EQ (xo, 1);   // sent only
}

TEST_F (Threeway, MeasurementZeroesGainsOnTheUnitButKeepsTheUsersSettings)
{
    network.capture.audioReports = 4;
    giveSettings();
    // A copy by value taken before the sweep, so it can't follow changes the sweep might make to
    // the model.
    const auto stored = model.settings;
    auto& u = link (model);

    EXPECT_TRUE (model.Sweep (-15.0f, 0, false, true));

    // The unit measures with LF shelves 0 and 1, HF shelf 0 and notches 13..16 flat.
    for (int slot : { 0, 1, 2, 16, 17, 18, 19 })
        EXPECT_TRUE (slotIsFlat (u, slot)) << slot;
    // The neighbours of the flattened slots must keep their filters: high shelf 1 in slot 3 and
    // notch index 11 in slot 15.
    expectSlot (u, 3, Gen2Messages::shelf (Kind::high, stored.hiShelfFreq[1], stored.hiShelfGain[1], 96000, 0.6));
    expectSlot (u, 15, Gen2Messages::notch (stored.notchFreq[11], stored.notchGain[11], stored.notchQ[11], 96000));
    EXPECT_EQ (state (u, "extraGain.tenths"), 0);
    // The sweep sends crossover and bass extension as 1.
    EXPECT_EQ (state (u, "crossover"), 1);
    EXPECT_EQ (state (u, "bassExtensionXO"), 1);

    // ... while the model still holds the user's gains, and a re-send restores them.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (model.settings.loShelfGain[i], stored.loShelfGain[i]);
        EXPECT_EQ (model.settings.hiShelfGain[i], stored.hiShelfGain[i]);
    }
    for (int i = 12; i < 16; ++i)
        EXPECT_EQ (model.settings.notchGain[i], stored.notchGain[i]);
    model.setLoadAcousticSettings();
    expectSlot (u, 0, Gen2Messages::shelf (Kind::low, stored.loShelfFreq[0], stored.loShelfGain[0], 96000, 0.6));
    expectSlot (u, 19, Gen2Messages::notch (stored.notchFreq[15], stored.notchGain[15], stored.notchQ[15], 96000));
}

TEST_F (Threeway, BypassSendsFlatFiltersAndResendsGroupDelay)
{
    giveSettings();
    model.groupDelayCompensation = 1;
    auto& u = link (model);
    model.setBypassAcousticSettings (false);
    EXPECT_FALSE (model.bypassed);
    EXPECT_EQ (state (u, "groupDelayCompensation"), 1);
    for (int slot = 0; slot < 20; ++slot)
        EXPECT_TRUE (slotIsFlat (u, slot)) << slot;
    // The -1 is the fallback for a value the unit never received, so this proves that no level was
    // sent.
    EXPECT_EQ (state (u, "level.gain", -1), -1);   // the level only with withLevel
    // Bypassing flattens the unit's filters only; the user's gain stays in the model.
    EXPECT_EQ (model.settings.notchGain[0], -1.0f);
}

TEST_F (Threeway, BackupAndRestoreCarryTheFilterGroups)
{
    giveSettings();
    model.filterGroups[1].name = "trims";
    model.filterGroups[1].delayA = 1.5f;
    model.filterGroups[1].filters[3].coeffs[0] = 0.5f;
    model.bassExtensionXO = 70;
    model.backupAcousticSettings();

    // Changed after the backup, so the checks below fail if the backup shared data with the live
    // groups instead of holding its own copy.
    model.filterGroups[1].name = "changed";
    model.filterGroups[1].filters[3].coeffs[0] = 2.0f;
    model.settings.notchGain[4] = 0.0f;
    model.bassExtensionXO = 1;
    model.restoreAcousticSettings();

    EXPECT_EQ (model.filterGroups[1].name, "trims");
    EXPECT_EQ (model.filterGroups[1].delayA, 1.5f);
    EXPECT_EQ (model.filterGroups[1].filters[3].coeffs[0], 0.5f);
    // giveSettings gave index 4 a gain of -1 - 0.5 * 4 = -3.
    EXPECT_EQ (model.settings.notchGain[4], -3.0f);
    EXPECT_EQ (model.bassExtensionXO, 70);

    // The constructor's parked filters of the third group.
    ThreewayGen2 fresh;
    EXPECT_EQ (fresh.filterGroups[2].filters[16].rate, 96000);
    EXPECT_EQ (fresh.filterGroups[2].filters[19].fx, 40.0f);
    EXPECT_EQ (fresh.filterGroups[2].filters[19].coeffs[0], 1.0f);
}
