/*
 * Runs the first generation updater directly against a simulated unit whose flash is an array of
 * bytes. SetUp() gives that flash an old program and valid settings, keeps a copy in oldFlash, and
 * ends with prepare(), which readies the updater for one monitorUpdate(). The tests then compare
 * the flash with that copy or with the new image. Counts of erases, writes and reads show how far
 * an update came, and the number of a write picks the moment at which it fails.
 */
#include "EngineFixture.h"
#include "RecordingDeviceModel.h"
#include "RecordingProgress.h"
#include "SimDeviceIdentity.h"
#include "SimFirmware.h"
#include "SyntheticFirmware.h"
#include "firmware/FlashUpdateGen1.h"
#include "network/Device.h"

#include <cstring>

namespace
{
constexpr uint32_t kId = 0x614001;
const char* const kOldIdentity = "6140A 2 0008 0300 0299";
const char* const kNewIdentity = "6140A 2 0008 0300 0300";

class Gen1Flash : public EngineFixture
{
public:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installDeviceIdentity (network);
        auto& u = unitAt (5, kId, "6140A");
        u.identity22 = kOldIdentity;

        auto& flash = firmware.gen1 (kId);
        flash.identityAfterUpdate = kNewIdentity;
        // The old program comes from gen1Image (1) and the new one from gen1Image (7), so a
        // comparison can tell which of them a range holds.
        oldProgram = synthetic::gen1Image (1);
        std::copy (oldProgram.begin(), oldProgram.begin() + 0x3C00, flash.memory.begin() + 0x4000);
        // The settings take 1024 bytes, 0x7600 to 0x79FF, over part of the program just copied.
        // The first byte, 0x55, marks them valid. The others are i * 3 cut to a byte (i = 100
        // gives 300, stored as 44), so a copy shifted by one place would not match.
        for (int i = 0; i < 1024; ++i)
            flash.memory[(size_t) (0x7600 + i)] = (uint8_t) (i == 0 ? 0x55 : i * 3);
        flash.memory[0x7BFF] = 0x55;
        oldFlash = flash.memory;

        model.engine = engine.get();
        model.rid = 5;
        model.deviceId = kId;
        device.model = &model;
        device.engine = engine.get();
        device.rid = 5;
        device.deviceId = kId;
        ASSERT_TRUE (device.QuerySoftware());
        ASSERT_EQ (device.infoLine, kOldIdentity);

        image = synthetic::gen1Image (7);
        systemFolder = juce::File::createTempFile ("system");
        ASSERT_TRUE (systemFolder.createDirectory());
        prepare();
    }

    void TearDown() override
    {
        systemFolder.deleteRecursively();
        EngineFixture::TearDown();
    }

    void prepare()
    {
        // The image, the barcode and the raised busy flag are the caller's part and are set here
        // after the updater has its connections. Five wait rounds keep the test of a unit that
        // stays away short.
        updater.prepare (&device, engine.get(), &progress, &busy, systemFolder);
        std::memcpy (updater.image, image.data(), image.size());
        ASSERT_TRUE (updater.setBarcode ("AB1234"));
        busy = true;
        updater.maxWaitRounds = 5;
    }

    sim::Gen1Flash& flash() { return firmware.gen1 (kId); }
    std::vector<uint8_t> flashRange (int from, int n) { return flash().range (from, n); }
    std::vector<uint8_t> oldRange (int from, int n)
    {
        return std::vector<uint8_t> (oldFlash.begin() + from, oldFlash.begin() + from + n);
    }
    std::vector<uint8_t> imageRange (int from, int n) { return sim::SimFirmware::bytes (image, from, n); }

    // The program area and the stored settings are exactly as before the update.
    void expectOldFirmwareAndSettings()
    {
        // 0x3C00 bytes from 0x4000 reach 0x7BFF, so this one comparison takes in the settings at
        // 0x7600 and the mark in the last byte.
        EXPECT_EQ (flashRange (0x4000, 0x3C00), oldRange (0x4000, 0x3C00));
        EXPECT_EQ (flash().boots, 0);
        EXPECT_EQ (flash().softwareUpdates, 0);
    }

    sim::SimFirmware firmware { network };
    RecordingDeviceModel model { "TwowayGen1" };
    Device device;
    RecordingProgress progress;
    std::atomic<bool> busy { true };
    FlashUpdateGen1 updater;
    std::vector<uint8_t> image, oldProgram, oldFlash;
    juce::File systemFolder;
};

TEST_F (Gen1Flash, TheUnitTakesBothProgramsAndKeepsItsSettings)
{
    updater.monitorUpdate();

    EXPECT_TRUE (updater.completed) << updater.stepText;
    EXPECT_EQ (updater.failed, 0);
    EXPECT_FALSE (busy.load());
    EXPECT_EQ (flashRange (0x3C00, 512), imageRange (0x3C00, 512));
    // The ranges join without a gap: 0x4000 + 0x3600 = 0x7600, where the settings start, and
    // 0x7600 + 1024 = 0x7A00. The last range stops at 0x7BFE, because 0x7BFF holds the 0x55 mark
    // and is checked by itself.
    EXPECT_EQ (flashRange (0x4000, 0x3600), imageRange (0x4000, 0x3600));   // the DSP program
    EXPECT_EQ (flashRange (0x7600, 1024), oldRange (0x7600, 1024));         // settings written back
    EXPECT_EQ (flashRange (0x7A00, 0x1FF), imageRange (0x7A00, 0x1FF));
    EXPECT_EQ (flash().at (0x7BFF), 0x55);
    EXPECT_EQ (flash().at (0x0002), 0xB7);
    EXPECT_EQ (flash().storedBarcode, "AB1234");
    EXPECT_EQ (flash().softwareUpdates, 1);
    EXPECT_EQ (flash().boots, 1);
    // The handler takes the first erase and the first 11 writes, each program 31 erases and 308
    // writes, and the settings the last 2 erases and 32 writes: 65 erases and 663 writes in all.
    // Other tests name a moment in the update by partial sums of these.
    EXPECT_EQ (flash().erases, 1 + 31 + 31 + 2);
    EXPECT_EQ (flash().writes, 11 + 1 + 308 + 1 + 308 + 2 + 32);

    // The unit was found again after its software update; after the boot it
    // restarts once more and then reports the new version.
    EXPECT_NE (device.rid.load(), 0);
    EXPECT_EQ (model.rid, device.rid.load());
    EXPECT_EQ (engine->ridTable[device.rid.load()].load(), kId);
    device.rid = sim::SimFirmware::addressAfterRestart (*engine, kId);
    ASSERT_TRUE (device.QuerySoftware());
    EXPECT_EQ (device.infoLine, kNewIdentity);

    // The backup holds the settings sector as read.
    juce::MemoryBlock backup;
    ASSERT_TRUE (FlashUpdateGen1::backupFile (systemFolder, kId).loadFileAsData (backup));
    ASSERT_EQ (backup.getSize(), 2048u);
    const auto* b = static_cast<const uint8_t*> (backup.getData());
    EXPECT_EQ (std::vector<uint8_t> (b, b + 1024), oldRange (0x7600, 1024));
    EXPECT_EQ (b[1024], 0xFF);

    EXPECT_EQ (progress.progress, (std::vector<double> { 0.1, 0.1, 0.2, 0.25, 0.35, 0.45, 0.5, 0.6, 0.6, 0.65, 0.75,
                                                         0.8, 0.85, 0.9, 0.95, 1.0 }));
    EXPECT_TRUE (progress.showed ("Waiting node back (uC)..."));
    EXPECT_TRUE (progress.showed ("Node is back (uC)..."));
    EXPECT_EQ (progress.statuses.back(), "Booting monitor...");
}

TEST_F (Gen1Flash, SettingsNotMarkedValidAreSavedButNotWrittenBack)
{
    // Without the 0x55 in the first settings byte the updater turns keepSettings off. The two
    // settings erases then drop out, which leaves 63, and the new program stays where the settings
    // were.
    flash().memory[0x7600] = 0x00;
    oldFlash[0x7600] = 0x00;
    ASSERT_TRUE (updater.setBarcode (""));
    network.clearLog();
    updater.monitorUpdate();

    EXPECT_TRUE (updater.completed);
    EXPECT_FALSE (updater.keepSettings);
    EXPECT_EQ (flashRange (0x4000, 0x3BFF), imageRange (0x4000, 0x3BFF));   // the DSP program everywhere
    EXPECT_EQ (flash().erases, 1 + 31 + 31);
    EXPECT_EQ (flash().boots, 1);
    EXPECT_TRUE (FlashUpdateGen1::backupFile (systemFolder, kId).existsAsFile());

    // An empty barcode still goes out, as its two zero bytes.
    int barcodeFrames = 0;
    for (const auto& f : network.sentFrames())
        if (f.size() >= 3 && f[1] == 0x15 && f[2] == 0x19)
        {
            // The comparison leaves out f[0], the address, since that can change when the unit
            // restarts during the update.
            EXPECT_EQ (sim::Bytes (f.begin() + 1, f.end()), (sim::Bytes { 0x15, 0x19, 0x00, 0x00 }));
            ++barcodeFrames;
        }
    EXPECT_EQ (barcodeFrames, 1);
}

// Each fault stops the update before anything that holds the program or the
// settings is touched.
TEST_F (Gen1Flash, EarlyFailuresLeaveTheOldFirmwareAndSettings)
{
    // pollResumes tells whether busy must be down after the failure: a missing address or an
    // overlong barcode lowers it, the other faults leave it raised. Writes count from zero, so
    // refuseWrite = 11 lets the 11 handler blocks through and fails the twelfth write.
    const struct
    {
        const char* what;
        std::function<void (Gen1Flash&)> fault;
        const char* lastShown;
        bool pollResumes;   // failure B
    } cases[] = {
        { "failing write", [] (Gen1Flash& t) { t.flash().refuseWrite = 0; }, "Initializing...", false },
        { "read-back difference", [] (Gen1Flash& t) { t.flash().flipReadAt = 0x3C00 + 60; }, "Initializing...",
          false },
        { "failing write before the erase", [] (Gen1Flash& t) { t.flash().refuseWrite = 11; }, "Init writing (uC)...",
          false },
        { "backup cannot be written", [] (Gen1Flash& t) { t.systemFolder.deleteRecursively(); },
          "Saving stored settings failed!", false },
        { "no network address", [] (Gen1Flash& t) { t.device.rid = 0; }, "Node not found!", true },
        { "barcode too long",
          [] (Gen1Flash& t) { std::memset (t.updater.barcode, 'A', FlashUpdateGen1::kMaxBarcodeLength + 1); },
          "Barcode too long!", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a new unit with the old flash, and gets back the folder and
        // address that an earlier case may have taken. prepare() must come before the fault, as it
        // would replace the overlong barcode with a valid one.
        flash() = sim::Gen1Flash {};
        flash().memory = oldFlash;
        ASSERT_TRUE (systemFolder.createDirectory());
        device.rid = 5;
        prepare();
        c.fault (*this);
        network.clearLog();
        updater.monitorUpdate();

        EXPECT_EQ (updater.failed, 1);
        EXPECT_FALSE (updater.completed);
        EXPECT_EQ (updater.stepText, c.lastShown);
        EXPECT_EQ (busy.load(), ! c.pollResumes);
        expectOldFirmwareAndSettings();
        EXPECT_LE (flash().erases, 1);   // the handler sector at most
        if (c.what == std::string ("read-back difference"))
        {
            EXPECT_EQ (flash().writes, 11);   // every handler block, then no more
            EXPECT_EQ (flash().reads, 1 + 11);  // no stored settings read
        }
    }
    EXPECT_FALSE (updater.setBarcode (juce::String::repeatedString ("A", FlashUpdateGen1::kMaxBarcodeLength + 1)));
}

TEST_F (Gen1Flash, TheWaitForTheUnitIsBounded)
{
    flash().comesBack = false;
    updater.monitorUpdate();

    EXPECT_EQ (updater.failed, 1);
    EXPECT_EQ (updater.stepText, "Node did not come back (uC)!");
    EXPECT_FALSE (busy.load());
    EXPECT_EQ (flash().boots, 0);
    // With maxWaitRounds at 5, at least five broadcasts must go out before the updater gives up.
    EXPECT_EQ (network.sentFrames (0xFF, 0xFE).size() >= 5, true);
}

TEST_F (Gen1Flash, AFailedConfirmationKeepsTheSettingsSectorsUntouched)
{
    // The sum is 629, counted from zero, so the handler and both programs are already written. The
    // barcode is stored before this point and the two settings erases come after it, which is why
    // the erase count stays at 63.
    flash().refuseWrite = 11 + 1 + 308 + 1 + 308;   // the first confirmation write
    updater.monitorUpdate();

    EXPECT_EQ (updater.failed, 1);
    EXPECT_FALSE (updater.completed);
    EXPECT_FALSE (busy.load());
    EXPECT_EQ (flash().erases, 1 + 31 + 31);   // no settings sector erased after the failure
    EXPECT_EQ (flash().boots, 0);
    EXPECT_EQ (flash().storedBarcode, "AB1234");
    EXPECT_TRUE (FlashUpdateGen1::backupFile (systemFolder, kId).existsAsFile());
}
} // namespace
