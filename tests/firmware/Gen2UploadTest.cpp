/*
 * Sends second generation images to a simulated unit or to the adapter and checks the frames as
 * well as the result. upload() registers the image, sets the updater up with a label and a pointer
 * to the address, clears the log and runs DoFlash(), so the log holds just the frames of the
 * upload. The simulated side collects the blocks and takes on its new identity when the image is
 * complete. Failure tests do these steps themselves, to place a fault between setup and upload.
 */
#include "EngineFixture.h"
#include "FakeFirmwareImages.h"
#include "RecordingProgress.h"
#include "SimFirmware.h"
#include "SyntheticFirmware.h"
#include "firmware/FlashUpdateGen2.h"

namespace
{
const char* const kLabel = "_6220A_sw1_12_2_5047_hw0_2_0_bin";
const char* const kAdapterLabel = "RNXAdapter_sw1_2_3_4444_hw0_0_0_bin";
const std::string kOld = "TYP-2;MOD-6220A;SW-1.12.2.5000;HW-0.2.0;BLD-0";
const std::string kNew = "TYP-2;MOD-6220A;SW-1.12.2.5047;HW-0.2.0;BLD-0";

class Gen2Upload : public EngineFixture
{
public:
    void SetUp() override
    {
        EngineFixture::SetUp();
        auto& u = unitAt (5, 0x220001, "6220A");
        u.identity39 = kOld;
        firmware.gen2 (u.id).identityAfterUpdate = kNew;
        address = 5;
    }

    sim::SimUnit& unit() { return *network.unitById (0x220001); }

    // The data blocks the unit received, each without its four header bytes.
    std::vector<sim::Bytes> blocks (uint8_t to = 5)
    {
        std::vector<sim::Bytes> out;
        // A block frame starts with address, 0x15, 0x2F, 0x03. The start message has 0x02 in the
        // fourth place and is passed over.
        for (const auto& f : network.sentFrames (to, 0x15))
            if (f.size() >= 4 && f[2] == 0x2F && f[3] == 0x03)
                out.emplace_back (f.begin() + 4, f.end());
        return out;
    }

    int stayOnlineBroadcasts() { return (int) network.sentFrames (0xFF, 0x04).size(); }

    bool upload (const std::vector<uint8_t>& image, const char* label = kLabel)
    {
        images.add (label, image);
        // The updater gets a pointer to the address, so a change made later, even during a wait,
        // reaches a running upload.
        if (! updater.initFlashUpdateGen2 (&address, label, engine.get(), &progress))
            return false;
        network.clearLog();
        updater.DoFlash();
        return updater.failed == 0;
    }

    FakeFirmwareImages images;
    sim::SimFirmware firmware { network };
    RecordingProgress progress;
    FlashUpdateGen2 updater;
    std::atomic<int> address { 0 };
};

TEST_F (Gen2Upload, TheUnitReceivesTheWholeImageAndReportsTheNewVersion)
{
    const auto image = synthetic::gen2Image (3000);
    ASSERT_TRUE (upload (image));

    const auto& state = firmware.gen2 (0x220001);
    EXPECT_TRUE (state.installed);
    EXPECT_EQ (state.received, image);
    EXPECT_EQ (unit().identity39, kNew);
    EXPECT_EQ (unit().address, 0);   // restarted: found again by the next race
    EXPECT_EQ (updater.percent, 100);
    EXPECT_EQ (stayOnlineBroadcasts(), 7);
    EXPECT_EQ (progress.waitedMs, 7200);
    EXPECT_EQ (progress.progress, (std::vector<double> { 0.1, 0.3, 0.8 }));
    EXPECT_EQ (updater.stepText, "Firmware update End.");
    EXPECT_EQ (logger.count ("Firmware update started: " + juce::String (kLabel)), 1);
    EXPECT_EQ (logger.count ("\tUploaded. Device will do flashing and boot."), 1);
    EXPECT_EQ (logger.countContaining ("FAILED"), 0);

    // A frame never carries more than 115 places of data once escaped.
    for (const auto& b : blocks())
    {
        const auto escapes = std::count_if (b.begin(), b.end(), [] (uint8_t x) { return x == 0x7D || x == 0x7E; });
        // The bound is 116 because a block that stands at 114 places can still take an escaped
        // byte, which needs two.
        EXPECT_LE ((long) b.size() + escapes, 116);
    }
}

TEST_F (Gen2Upload, StartMessageAndBlockSizes)
{
    ASSERT_TRUE (upload (std::vector<uint8_t> (1000, 0x11)));
    const auto start = network.sentFrames (5, 0x15).front();
    // After the four header bytes come the length, 1000 = 0x03E8, and the sum of the image bytes,
    // 1000 * 0x11 = 17000 = 0x4268, each in four bytes with the highest first.
    EXPECT_EQ (start, (sim::Bytes { 5, 0x15, 0x2F, 0x02, 0, 0, 0x03, 0xE8, 0, 0, 0x42, 0x68, 0, 0, 0, 0 }));
    std::vector<size_t> sizes;
    for (const auto& b : blocks())
        sizes.push_back (b.size());
    // No byte here needs an escape, so the blocks are full up to the last: 8 * 115 + 80 = 1000.
    EXPECT_EQ (sizes, (std::vector<size_t> { 115, 115, 115, 115, 115, 115, 115, 115, 80 }));

    // A block takes bytes until at least 115 places are filled. With 0x7E alone, 57 bytes make 114
    // places, so a 58th still goes in. With a single escape, 113 plain bytes and one double make
    // 115 places from 114 bytes.
    EXPECT_EQ (FlashUpdateGen2::blockLength (std::vector<uint8_t> (200, 0x7E).data(), 200), 58);
    const uint8_t mixed[] = { 0x7D, 0x01, 0x7E };
    EXPECT_EQ (FlashUpdateGen2::blockLength (mixed, 3), 3);
    std::vector<uint8_t> oneEscape (200, 0x01);
    oneEscape[3] = 0x7D;
    EXPECT_EQ (FlashUpdateGen2::blockLength (oneEscape.data(), 200), 114);

    unit().address = 5;   // back from its restart
    // Two bytes of 0xFF add up to 510 = 0x01FE, so a sum kept in one byte would show here.
    ASSERT_TRUE (upload (std::vector<uint8_t> { 0xFF, 0xFF }));
    EXPECT_EQ (network.sentFrames (5, 0x15).front(),
               (sim::Bytes { 5, 0x15, 0x2F, 0x02, 0, 0, 0, 2, 0x00, 0x00, 0x01, 0xFE, 0, 0, 0, 0 }));
}

TEST_F (Gen2Upload, TheAdapterIsNodeOneAndGetsNoStayOnlineBroadcasts)
{
    std::string adapterIdentity;
    firmware.adapter.identityAfterUpdate = "TYP-5;MOD-RNX Adapter;SW-1.2.3.4444;HW-0.0.1;BLD-0";
    // The adapter's new identity reaches the test through this callback, which must be set before
    // the upload starts.
    firmware.adapterInstalled = [&] (const std::string& id) { adapterIdentity = id; };
    address = 1;
    ASSERT_TRUE (upload (synthetic::gen2Image (500), kAdapterLabel));
    EXPECT_TRUE (firmware.adapter.installed);
    EXPECT_EQ (adapterIdentity, firmware.adapter.identityAfterUpdate);
    EXPECT_EQ (blocks (1).size(), 5u);
    EXPECT_EQ (stayOnlineBroadcasts(), 0);
}

// Every way the upload can fail leaves the unit with its old firmware, and
// the failure in the updater and the log.
TEST_F (Gen2Upload, FailuresLeaveTheOldFirmware)
{
    // blocksSent counts what went out, acknowledged or not: a unit that vanishes after 3 blocks is
    // still sent a fourth, and the upload stops there.
    const struct
    {
        const char* what;
        std::function<void (Gen2Upload&)> fault;
        int blocksSent;
        const char* failure;
    } cases[] = {
        { "start not acknowledged", [] (Gen2Upload& t) { t.unit().silentFrames = 1; }, 0, "Initializing failed!" },
        { "address lost during the pause",
          [] (Gen2Upload& t) { t.progress.onWait = [&t] (int) { t.address = 0; }; }, 0, "Node not found!" },
        { "unit vanishes mid-upload", [] (Gen2Upload& t) { t.firmware.gen2 (0x220001).vanishAfterBlocks = 3; }, 4,
          "No Ack received!" },
        { "no address at the start", [] (Gen2Upload& t) { t.address = 0; }, 0, "Node not found!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one updater, unit and log, so each pass first puts back what the one
        // before may have changed: address, presence, identity, upload state and wait callback.
        address = 5;
        unit().present = true;
        unit().identity39 = kOld;
        firmware.gen2 (0x220001) = sim::Gen2Upload {};
        progress.onWait = nullptr;
        logger.clear();
        images.add (kLabel, synthetic::gen2Image (2000));
        ASSERT_TRUE (updater.initFlashUpdateGen2 (&address, kLabel, engine.get(), &progress));
        // The fault comes after the setup, so a missing address is met by DoFlash() and not by
        // initFlashUpdateGen2().
        c.fault (*this);
        network.clearLog();
        updater.DoFlash();

        EXPECT_EQ (updater.failed, 1);
        EXPECT_EQ (updater.percent, -1);
        EXPECT_FALSE (updater.busy);
        EXPECT_EQ (updater.failureText, c.failure);
        EXPECT_EQ ((int) blocks().size(), c.blocksSent);
        EXPECT_FALSE (firmware.gen2 (0x220001).installed);
        EXPECT_EQ (unit().identity39, kOld);
        EXPECT_EQ (logger.count ("\t### Firmware update FAILED! ###"), 1);
        EXPECT_EQ (logger.count ("Firmware update End."), 1);
    }
}

TEST_F (Gen2Upload, AnUnknownLabelSendsNothing)
{
    // A valid address leaves the label as the reason for the refusal. Running DoFlash() after a
    // refused setup must report failure and send no frame.
    address = 5;
    EXPECT_FALSE (updater.initFlashUpdateGen2 (&address, "_6220A_sw9_hw0_2_0_bin", engine.get(), &progress));
    network.clearLog();
    updater.DoFlash();
    EXPECT_EQ (updater.failed, 1);
    EXPECT_TRUE (network.sentFrames().empty());
}
} // namespace
