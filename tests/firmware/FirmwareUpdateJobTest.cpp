/*
 * Runs whole update jobs against a simulated network and checks what the unit holds afterwards. A
 * test registers an image under its label, sets up a unit with its identity already read, and lets
 * run() carry out the job to its end. run() copies the step text and unit name into the fixture,
 * because the job is gone when it returns. The checks then read the simulated flash and the frames
 * logged since the job began.
 */
#include "EngineFixture.h"
#include "FakeFirmwareImages.h"
#include "RecordingDeviceModel.h"
#include "RecordingProgress.h"
#include "SimDeviceIdentity.h"
#include "SimFirmware.h"
#include "SyntheticFirmware.h"
#include "firmware/FirmwareUpdateJob.h"
#include "firmware/FlashUpdateGen1.h"
#include "network/Adapter.h"
#include "network/Device.h"

namespace
{
const char* const kGen1Label = "_6140A_2_0008_0300_0300_bin";
const char* const kGen2Label = "_6220A_sw1_12_2_5047_hw0_2_0_bin";

class FirmwareJob : public EngineFixture
{
public:
    void SetUp() override
    {
        EngineFixture::SetUp();
        sim::installDeviceIdentity (network);
        adapter.engine = engine.get();
        systemFolder = juce::File::createTempFile ("system");
        ASSERT_TRUE (systemFolder.createDirectory());
    }

    void TearDown() override
    {
        systemFolder.deleteRecursively();
        EngineFixture::TearDown();
    }

    // A unit on the network and its Device, identity read.
    Device& unit (int address, uint32_t id, const std::string& model, const char* cls)
    {
        auto& u = unitAt (address, id, model);
        // The ending of the class name selects the form of identity the unit answers with. Both
        // forms report a last number below the one in the image label, 5000 against 5047 and 0299
        // against 0300, so an update is due.
        if (juce::String (cls).endsWith ("Gen2"))
            u.identity39 = "TYP-2;MOD-" + model + ";SW-1.12.2.5000;HW-0.2.0;BLD-0";
        else
            u.identity22 = model + " 2 0008 0300 0299";
        // Models and devices are held by pointer, so growing the vectors leaves earlier ones in
        // place: callers keep the returned reference, and each Device keeps the address of its
        // model.
        models.push_back (std::make_unique<RecordingDeviceModel> (cls));
        auto& m = *models.back();
        link (m, u);
        devices.push_back (std::make_unique<Device>());
        auto& d = *devices.back();
        d.model = &m;
        d.engine = engine.get();
        d.rid = address;
        d.deviceId = id;
        d.name = juce::String (model) + " - " + juce::String ((int) id);
        d.QuerySoftware();
        return d;
    }

    bool run (Device* d, Adapter* a)
    {
        FirmwareUpdateJob job (d, a, &adapter, systemFolder);
        network.clearLog();
        adapter.busy = false;
        // busy is down again once the job ends, so it is sampled during the waits; busySeen stays
        // set after one wait has found it raised.
        progress.onWait = [this] (int) { busySeen = busySeen || adapter.busy.load(); };
        job.run (progress);
        lastStep = job.lastStep();
        unitName = job.unitName();
        return job.succeeded();
    }

    // Finds the unit again after it restarted, and reads its identity.
    bool rediscover (Device& d)
    {
        // A restarted unit can come back under another address, and 0 stands for not found. Device
        // and model each keep a copy of the address, so both must change before the query.
        const int a = sim::SimFirmware::addressAfterRestart (*engine, (uint32_t) d.deviceId);
        d.rid = a;
        d.model->rid = a;
        return a != 0 && d.QuerySoftware();
    }

    int framesTo (int address, uint8_t command) { return (int) network.sentFrames ((uint8_t) address, command).size(); }

    FakeFirmwareImages images;
    sim::SimFirmware firmware { network };
    Adapter adapter;
    RecordingProgress progress;
    std::vector<std::unique_ptr<RecordingDeviceModel>> models;
    std::vector<std::unique_ptr<Device>> devices;
    juce::File systemFolder;
    bool busySeen = false;
    juce::String lastStep, unitName;
};

TEST_F (FirmwareJob, FirstGenerationImageIsDescrambledParsedAndFlashed)
{
    const auto image = synthetic::gen1Image (4);
    images.add (kGen1Label, synthetic::stored (synthetic::hexText (image)));
    auto& d = unit (6, 0x614001, "6140A", "TwowayGen1");
    d.barcode = "BC77";
    firmware.gen1 (0x614001).identityAfterUpdate = "6140A 2 0008 0300 0300";

    EXPECT_TRUE (run (&d, nullptr)) << lastStep;
    EXPECT_TRUE (busySeen);
    EXPECT_FALSE (adapter.busy.load());
    EXPECT_EQ (firmware.gen1 (0x614001).range (0x3C00, 512), sim::SimFirmware::bytes (image, 0x3C00, 512));
    EXPECT_EQ (firmware.gen1 (0x614001).storedBarcode, "BC77");
    EXPECT_EQ (progress.progress.back(), 1.0);
    EXPECT_TRUE (progress.showed ("Almost done..."));

    ASSERT_TRUE (rediscover (d));
    juce::String status;
    EXPECT_EQ (d.getUpdateAvailable (&status), 0);   // the badge goes
}

// A damaged image text never reaches the unit.
TEST_F (FirmwareJob, DamagedFirstGenerationTextsSendNothing)
{
    const std::string good = synthetic::hexText (synthetic::gen1Image (4));
    std::string badSum = good;
    // Many good records come before position 5000, so the fault shows only well into the text. The
    // character just before CR LF is the last checksum digit.
    badSum[good.find ("\r\n", 5000) - 1] ^= 1;

    // The end record with its CR LF is 13 characters long. Dropping them makes room for a
    // well-formed record at 0x8000, just past the program area, and a new end record after it. The
    // overlap case puts four bytes at 0x0000 ahead of an image that covers that address as well.
    const struct
    {
        const char* what;
        juce::MemoryBlock stored;
    } cases[] = {
        { "truncated", synthetic::stored (good.substr (0, good.size() / 2)) },
        { "wrong checksum", synthetic::stored (badSum) },
        { "plain text, not scrambled", juce::MemoryBlock (good.data(), good.size()) },
        { "one byte", synthetic::stored (":") },
        { "no program, only the end record", synthetic::stored (":00000001FF\r\n") },
        { "a record above the program area", synthetic::stored (good.substr (0, good.size() - 13) + synthetic::hexRecord (0x8000, reinterpret_cast<const uint8_t*> ("abcd"), 4) + ":00000001FF\r\n") },
        { "overlapping records", synthetic::stored (synthetic::hexRecord (0x0000, reinterpret_cast<const uint8_t*> ("abcd"), 4) + good) },
    };
    auto& d = unit (6, 0x614001, "6140A", "TwowayGen1");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        images.add (kGen1Label, c.stored);
        EXPECT_FALSE (run (&d, nullptr));
        EXPECT_TRUE (lastStep.startsWith ("Image damaged")) << lastStep;
        EXPECT_EQ (framesTo (6, 0x15) + framesTo (6, 0x07) + framesTo (6, 0x32), 0);
        // The updater exists and is marked failed, unlike the case of a unit with no image, where
        // none is made.
        EXPECT_EQ (d.flashGen1->failed, 1);
        EXPECT_FALSE (adapter.busy.load());
    }
}

TEST_F (FirmwareJob, SecondGenerationUnitsAndTheAdapterUpload)
{
    images.add (kGen2Label, synthetic::gen2Image (700));
    auto& d = unit (7, 0x220001, "6220A", "TwowayGen2");
    firmware.gen2 (0x220001).identityAfterUpdate = "TYP-2;MOD-6220A;SW-1.12.2.5047;HW-0.2.0;BLD-0";
    EXPECT_TRUE (run (&d, nullptr)) << lastStep;
    EXPECT_TRUE (firmware.gen2 (0x220001).installed);
    EXPECT_EQ (unitName, "6220A - " + juce::String (0x220001));
    ASSERT_TRUE (rediscover (d));
    juce::String status;
    EXPECT_EQ (d.getUpdateAvailable (&status), 0);

    // The label's 4444 is above the adapter's 4000, so the update is due. Hardware 0.0.1 is
    // expected to take the image labelled hw0_0_0.
    images.add ("RNXAdapter_sw1_2_3_4444_hw0_0_0_bin", synthetic::gen2Image (300));
    adapter.modelString = "RNX Adapter";
    adapter.typeCode = "5";
    adapter.hardwareVersion = "0.0.1";
    adapter.microVersion = "1.2.3.4000";
    adapter.dspVersion = "4000";
    EXPECT_TRUE (run (nullptr, &adapter)) << lastStep;
    EXPECT_TRUE (firmware.adapter.installed);
    EXPECT_GT (framesTo (1, 0x15), 0);
    EXPECT_EQ (unitName, "RNX Adapter");
}

TEST_F (FirmwareJob, FailuresAreReportedAsFailures)
{
    images.add (kGen2Label, synthetic::gen2Image (700));
    auto& d = unit (7, 0x220001, "6220A", "TwowayGen2");
    // The unit falls silent after two blocks, so the job ends on a missing acknowledgement and
    // must still lower busy.
    firmware.gen2 (0x220001).vanishAfterBlocks = 2;
    EXPECT_FALSE (run (&d, nullptr));
    EXPECT_EQ (lastStep, "No Ack received!");
    EXPECT_FALSE (adapter.busy.load());

    // No image for the unit: nothing is sent to it.
    auto& other = unit (8, 0x230001, "6230A", "TwowayGen2");
    EXPECT_FALSE (run (&other, nullptr));
    EXPECT_EQ (framesTo (8, 0x15), 0);
    EXPECT_EQ (other.flashGen2, nullptr);
}
} // namespace
