#include "TestLogger.h"

#include "calibration/ResponseCurves.h"
#include "calibration/CalibrationImport.h"
#include "calibration/SpeakerSwap.h"
#include "calibration/StereoList.h"
#include "calibration/TuneFitRequest.h"
#include "calibration/WooferCalConfig.h"
#include "cloud/CloudSetupArchive.h"
#include "controller/AtomicFile.h"
#include "controller/MicCorrectionFiles.h"
#include "controller/RNXSetup.h"
#include "controller/SetupPaths.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "optimisation/CloudResultArchive.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "optimisation/LowReachProgress.h"
#include "outside/OutsideFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>

// Files from outside (a group's data folder arrives with a cloud setup, an
// imported setup or copied results; the optimisers fill the work folder)
// are read with a bound and parsed through the JSON guard: a deep or
// oversized file is refused, crashes nothing and is left as it was.
namespace
{
const juce::String kDeepMember = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

struct Reader
{
    const char* what;
    juce::String good;                                  // a content the reader takes
    std::function<bool (const juce::File&)> takes;      // whether it took the file
    bool json = true;
};

// `good` with a member nested 100,000 deep before its last brace.
juce::String deepened (const juce::String& good)
{
    return good.upToLastOccurrenceOf ("}", false, false) + ",\"x\":" + kDeepMember + "}";
}

TEST (OutsideFiles, EveryReaderRefusesADeepOrOversizedFileAndLeavesIt)
{
    TestLogger log;
    const Reader readers[] = {
        { "the swap's rename of the cloud result", R"({"speaker":{"uid":"615","levelcorrdb":2}})",
          [] (const juce::File& f) { return SpeakerSwap::renameInCloudResult (f, "615", "616"); } },
        { "the cloud result's response curve", R"({"f":[100],"speaker":{"uid":"615","raw":{"Hsmdb":[-3]}}})",
          [] (const juce::File& f) { return ! ResponseCurves::cloudCurve (f, "615").empty(); } },
        { "the woofer extension's result", R"({"XO_to_main":85,"RateFlatness":0.5,"RateCorrelated":0.5})",
          [] (const juce::File& f) {
              WooferExtensionGen2 m;
              juce::FileInputStream in (f);
              return m.SetWooferExtensionCalValues (&in) && m.bassExtensionXO == 85;
          } },
        { "the three-way main's woofer-system result", R"({"XO_to_main":85})",
          [] (const juce::File& f) {
              ThreewayGen2 m;
              juce::FileInputStream in (f);
              m.SetWooferExtensionCalValues (&in);
              return m.bassExtensionXO == 85;
          } },
        { "the woofer-system progress", R"({"CurrentStep":"2","TotalSteps":"5"})",
          [] (const juce::File& f) { return LowReachProgress::read (f).hasStep; } },
        { "the text curve", "615.gtd\n20\t-3\t-4\t-5\n",
          [] (const juce::File& f) { return ResponseCurves::readTextCurve (f, false, false, true).opened; }, false },
        { "the microphone correction file", juce::String::repeatedString ("header\n", 10) + "1000 0 0 0 -1.5\n",
          [] (const juce::File& f) { return MicCorrectionFiles::correctionAt1k (f) == -1.5; }, false },
    };

    const juce::TemporaryFile temp;
    const auto file = temp.getFile();
    for (const auto& r : readers)
    {
        file.replaceWithText (r.good);
        EXPECT_TRUE (r.takes (file)) << r.what << " takes a good file";

        std::vector<std::pair<const char*, juce::String>> bad;
        if (r.json)
            bad.push_back ({ "deep", deepened (r.good) });
        bad.push_back ({ "oversized", r.good });
        for (const auto& [kind, text] : bad)
        {
            SCOPED_TRACE (juce::String (r.what) + ", " + kind);
            file.replaceWithText (text);
            if (juce::String (kind) == "oversized")
                // Past the bound with a hole: only the size may decide, the bytes are never read.
                std::filesystem::resize_file (file.getFullPathName().toStdString(),
                                              (std::uintmax_t) OutsideFile::kMaxBytes + 1);
            juce::MemoryBlock before;
            ASSERT_TRUE (file.loadFileAsData (before));

            EXPECT_FALSE (r.takes (file));
            juce::MemoryBlock after;
            ASSERT_TRUE (file.loadFileAsData (after));
            EXPECT_TRUE (after == before) << "the file is left as it was";
        }
    }
    EXPECT_EQ (log.countContaining ("nested deeper than 64 levels"), 4) << "each refusal but the progress bar's is logged";
    EXPECT_EQ (log.countContaining ("more than " + juce::String (OutsideFile::kMaxBytes)), 5);
}

TEST (OutsideFiles, ReadingStopsAtTheBound)
{
    juce::MemoryBlock content;
    const juce::String text ("0123456789");
    juce::MemoryInputStream in (text.toRawUTF8(), 10, false);
    EXPECT_TRUE (OutsideFile::read (in, content, 10).wasOk());
    EXPECT_EQ (content.getSize(), 10u);

    // A stream of unknown length is read one byte past the bound, no further.
    struct Endless : juce::InputStream
    {
        juce::int64 given = 0;
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read (void* dest, int n) override
        {
            std::memset (dest, 'x', (size_t) n);
            given += n;
            return n;
        }
        juce::int64 getPosition() override { return given; }
        bool setPosition (juce::int64) override { return false; }
    } endless;
    const auto refused = OutsideFile::read (endless, content, 1000);
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (content.getSize(), 0u);
    EXPECT_LE (endless.given, 1001);

    // A FIFO is refused at once rather than waited on.
    const juce::TemporaryFile temp;
    const auto fifo = temp.getFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (OutsideFile::read (fifo, content).failed());
    fifo.deleteFile();
}

// Runs `read` beside the test against a FIFO nobody writes: true when it
// returned by itself. One that waits for a writer is set free by writers that
// open and close at once, so the test ends either way.
bool returnsWithoutAWriter (const juce::File& fifo, const std::function<void()>& read)
{
    auto done = std::async (std::launch::async, read);
    if (done.wait_for (std::chrono::seconds (20)) == std::future_status::ready)
        return true;
    while (done.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
        if (const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close (fd);
    return false;
}

// A temporary folder of its own, gone with the test.
struct Folder
{
    Folder()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("rnx-outside-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        dir.createDirectory();
    }
    ~Folder() { dir.deleteRecursively(); }
    juce::File dir;
};

// One unit of the model, placed and in the active group of a setup of its own.
void oneUnitInTheGroup (RNXSetup& setup, juce::int64 id, const char* model)
{
    setup.pauseScale = 0;
    auto unit = std::make_unique<Device>();
    unit->deviceId = id;
    unit->modelString = model;
    unit->XPos = 1;
    unit->getSerialString();
    setup.devices.push_back (std::move (unit));
    setup.AddGroup();
    setup.setGroup (1);
    ASSERT_NE (setup.devices[0]->model, nullptr);
    setup.devices[0]->model->groupOn = true;
}

// A FIFO where a reader expects a file from outside (a microphone file from
// the desktop, a result the optimiser left, an archive that was downloaded)
// is refused at once: the reader never waits for a writer.
TEST (OutsideFiles, EveryReaderRefusesAFifoWithoutWaiting)
{
    TestLogger log;
    const Folder folder;
    const auto work = folder.dir.getChildFile ("work");
    work.createDirectory();

    // A woofer extension in the active group, whose result the import looks for.
    RNXSetup setup;
    ASSERT_NO_FATAL_FAILURE (oneUnitInTheGroup (setup, 619, "R550A"));

    struct FifoReader
    {
        const char* what;
        juce::String name;                   // the FIFO's name in the work folder
        std::function<bool (const juce::File&)> refuses;
    };
    const FifoReader readers[] = {
        { "the microphone correction file", "Varkelo6800A000001.txt",
          [] (const juce::File& f) { return ! MicCorrectionFiles::correctionAt1k (f).has_value(); } },
        { "the woofer-system import", "619_WS.txt",
          [&] (const juce::File&) {
              const auto outcome = CalibrationImport (setup, nullptr, work).setWooferExtensionCalValues();
              return outcome.applied == 0 && outcome.missing.contains ("619");
          } },
        { "the result archive", "ToDownload.zip",
          [&] (const juce::File& f) {
              juce::StringArray names;
              return CloudResultArchive::extract (f, work, { "tornx.json" }, names)
                     == CloudResultArchive::Outcome::unreadable;
          } },
        { "the setup archive's check", "Studio.zip",
          [] (const juce::File& f) { return CloudSetupArchive::check (f, "Studio") != CloudSetupArchive::Outcome::unpacked; } },
        { "the setup archive's unpacking", "Studio.zip",
          [&] (const juce::File& f) {
              return CloudSetupArchive::unpack (f, "Studio", folder.dir) == CloudSetupArchive::Outcome::unreadable;
          } },
        { "a copy into a group's folder", "Group_1.wav",
          [&] (const juce::File& f) {
              return ! AtomicFile::copy (f, folder.dir.getChildFile ("copy.wav"), AtomicFile::Links::replace)
                     && ! folder.dir.getChildFile ("copy.wav").exists();
          } },
    };
    for (const auto& r : readers)
    {
        SCOPED_TRACE (r.what);
        const auto fifo = work.getChildFile (r.name);
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        bool refused = false;
        EXPECT_TRUE (returnsWithoutAWriter (fifo, [&] { refused = r.refuses (fifo); })) << "it waited for a writer";
        EXPECT_TRUE (refused);
        fifo.deleteFile();
    }
}

// The writers of files in the work folder and a setup's data folders replace
// a symbolic link at the file's name: whatever the link names (anything, when
// it came in with an archive or was left there) is never written.
TEST (OutsideFiles, WritersInTheWorkAndGroupFoldersReplaceALinkInsteadOfFollowingIt)
{
    TestLogger log;
    const Folder folder;
    const auto work = folder.dir.getChildFile ("work");
    const auto elsewhere = folder.dir.getChildFile ("elsewhere");
    const auto desktop = folder.dir.getChildFile ("desktop");
    const auto from = folder.dir.getChildFile ("_Studio/Group_1");
    for (const auto& d : { work, elsewhere, desktop, from })
        d.createDirectory();
    desktop.getChildFile (MicCorrectionFiles::fileName ("000001")).replaceWithText ("microphone");
    from.getChildFile ("615.gtd").replaceWithText ("curve");

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("uid", "615");
    entry->setProperty ("sympair", 1);
    const juce::var request (entry);

    struct Writer
    {
        const char* what;
        juce::File file;
        std::function<bool()> write;
    };
    const auto groupCopy = folder.dir.getChildFile ("_Copy/Group_1");
    groupCopy.createDirectory();
    // A monitor in the active group, whose level the import writes.
    RNXSetup setup;
    ASSERT_NO_FATAL_FAILURE (oneUnitInTheGroup (setup, 615, "6230A"));
    const Writer writers[] = {
        { "the cloud request", work.getChildFile (TuneFitRequest::kFileName),
          [&] { return TuneFitRequest::add (work.getChildFile (TuneFitRequest::kFileName), {}, request, 0); } },
        { "the woofer-system request", work.getChildFile (WooferCalConfig::kFileName),
          [&] { return WooferCalConfig::write (work.getChildFile (WooferCalConfig::kFileName), request); } },
        { "the local request", work.getChildFile (StereoList::kFileName),
          [&] { return StereoList::append (work.getChildFile (StereoList::kFileName), "615\t0\r\n"); } },
        { "the microphone file from the desktop", work.getChildFile ("Microphones/" + MicCorrectionFiles::fileName ("000001")),
          [&] { return MicCorrectionFiles::copyFromDesktop ("000001", work.getChildFile ("Microphones"), desktop); } },
        { "a group's data copied with its setup", groupCopy.getChildFile ("615.gtd"),
          [&] { return SetupPaths::duplicateFolder (from, groupCopy); } },
        { "the imported levels", work.getChildFile (CalibrationImport::kLevelsFile),
          [&] {
              CalibrationImport (setup, nullptr, work).calculateLevels();
              return work.getChildFile (CalibrationImport::kLevelsFile).loadFileAsString().startsWith ("615\t");
          } },
    };
    work.getChildFile ("Microphones").createDirectory();
    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.what);
        // A link to a file that exists, and one to a file that does not yet.
        for (const bool targetExists : { true, false })
        {
            const auto target = elsewhere.getChildFile (juce::String ("target-") + (targetExists ? "1" : "0"));
            target.deleteFile();
            if (targetExists)
                target.replaceWithText ("not ours");
            w.file.deleteFile();
            ASSERT_TRUE (target.createSymbolicLink (w.file, true));

            EXPECT_TRUE (w.write());
            EXPECT_FALSE (w.file.isSymbolicLink()) << "the link is replaced";
            EXPECT_TRUE (w.file.existsAsFile());
            if (targetExists)
                EXPECT_EQ (target.loadFileAsString(), "not ours");
            else
                EXPECT_FALSE (target.exists()) << "nothing is made where the link pointed";
        }
    }
}
} // namespace
