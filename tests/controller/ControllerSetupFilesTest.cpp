#include "ControllerFixture.h"

#include "RecordingCopyDisk.h"
#include "WithoutPermissionBypass.h"
#include "controller/SetupOpening.h"
#include "controller/SetupPaths.h"
#include "jobs/ControllerTasks.h"
#include "outside/FolderListing.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "controller/SetupFileOwner.h"

// Start-up in a home folder of its own, and the setup files: saving, opening,
// the recent list and the last used setup, failed reads and writes, the data
// folders, the archive and the template.
class ControllerFiles : public ControllerFixture
{
protected:
    juce::File setupFiles() const { return controller->setupFilesFolder; }
    juce::File documentsRoot() const { return home.get().getChildFile ("Documents/Varkelo/RNX4"); }

    juce::String save (const juce::String& name)
    {
        const auto path = setupFiles().getChildFile (name).getFullPathName();
        EXPECT_TRUE (controller->files().WriteSetup (path, false)) << name;
        return path;
    }

    // Every job the task thread had before this call has ended (the recent
    // list is written there).
    void drainTasks()
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        ControllerTasks::shared().post ([ran] { *ran = true; });
        ASSERT_TRUE (waitFor ([ran] { return ran->load(); }));
    }

    // The task thread held at a job of its own until `release`: what is
    // asked meanwhile waits behind it. Dropped unreleased, it lets the
    // thread go.
    class TaskThreadHold
    {
    public:
        TaskThreadHold()
        {
            ControllerTasks::shared().post ([release = letGo->get_future().share(), reachedFlag = held] {
                *reachedFlag = true;
                release.wait();
            });
        }
        bool reached() const { return held->load(); }
        void release() { letGo->set_value(); }

    private:
        std::shared_ptr<std::promise<void>> letGo = std::make_shared<std::promise<void>>();
        std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>> (false);
    };

    // Waits up to the hang limit for `done` without delivering messages, so
    // that a follow-up posted meanwhile stays queued; `done` at the end.
    static bool waitWithoutDelivering (const std::function<bool()>& done)
    {
        for (int i = 0; i < kHangLimitMs && ! done(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return done();
    }

    // A file that ends inside the group presets it announces.
    static void writeTruncatedSetup (const juce::File& f)
    {
        f.replaceWithText ("Magic: RNX4_v2\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n");
    }

    static juce::StringArray zipEntries (const juce::File& zip)
    {
        juce::ZipFile z (zip);
        juce::StringArray names;
        for (int i = 0; i < z.getNumEntries(); ++i)
            names.add (z.getEntry (i)->filename);
        return names;
    }

    static juce::String entryText (const juce::File& zip, const juce::String& name)
    {
        juce::ZipFile z (zip);
        std::unique_ptr<juce::InputStream> in (z.createStreamForEntry (z.getIndexOfFileName (name)));
        return in != nullptr ? in->readEntireStreamAsString() : juce::String ("<missing>");
    }
};

TEST_F (ControllerFiles, StartUpWithoutALastSetupLaysOutTheFoldersAndMakesANewSetup)
{
    start();
    const auto root = documentsRoot();
    for (const char* sub : { "DSP", "System", "Setup Files", "DSP/Microphones" })
        EXPECT_TRUE (root.getChildFile (sub).isDirectory()) << sub;
    EXPECT_EQ (controller->documentsPath, root.getFullPathName());
    EXPECT_TRUE (home.get().getChildFile (".local/share/Varkelo/RNX4/TemplateSetup").isDirectory());

    juce::MemoryBlock version;
    ASSERT_TRUE (root.getChildFile ("System/version.txt").loadFileAsData (version));
    EXPECT_EQ (version, juce::MemoryBlock ("4.0.0", 6)) << "the version text and one zero byte, no line end";

    EXPECT_EQ (controller->setup->groups.size(), 1u);
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_FALSE (controller->setupLoaded);
    EXPECT_TRUE (controller->isThreadRunning());

    // No adapter answer at start-up: no serial, so no correction file is looked
    // for or fetched (never the default file's serial in its place).
    controller->waitForStartupWork();
    for (const auto& address : http.requests())
        EXPECT_FALSE (address.contains ("micDownload")) << address;
    EXPECT_EQ (logger.count ("The local microphone correction file doesn't exist, trying to donwload it from Varkelo Cloud."), 0);
}

TEST_F (ControllerFiles, OptimiserFilesAreRefreshedWhenTheirContentDiffers)
{
    const auto package = systemShare().getChildFile ("Varkelo/Tunefit");
    const auto work = documentsRoot().getChildFile ("DSP");
    ASSERT_TRUE (package.getChildFile ("Microphones").createDirectory());
    ASSERT_TRUE (work.createDirectory());
    package.getChildFile ("v_stereo.sh").replaceWithText ("echo new");
    ::chmod (package.getChildFile ("v_stereo.sh").getFullPathName().toRawUTF8(), 0755);
    work.getChildFile ("v_stereo.sh").replaceWithText ("echo old");   // same size, other content
    package.getChildFile ("run_stereo.sh").replaceWithText ("");
    package.getChildFile ("Microphones/Varkelo6800A000001.txt").replaceWithText ("default microphone");

    start();
    EXPECT_EQ (work.getChildFile ("v_stereo.sh").loadFileAsString(), "echo new");
    EXPECT_EQ (::access (work.getChildFile ("v_stereo.sh").getFullPathName().toRawUTF8(), X_OK), 0)
        << "the copy keeps the script's permissions";
    EXPECT_TRUE (work.getChildFile ("run_stereo.sh").existsAsFile()) << "a missing work copy is always made";
    EXPECT_EQ (work.getChildFile ("Microphones/Varkelo6800A000001.txt").loadFileAsString(), "default microphone");
    EXPECT_FALSE (work.getChildFile ("we_cal.app").exists()) << "a file missing from the package is skipped";
}

// The optimiser is looked for in the user's data folder, then in each system
// one: the first "Varkelo/Tunefit" that holds its script is taken, so an
// empty or half-removed folder earlier in the search never hides a package
// installed later in it. When none holds it, the Local choice is not offered.
TEST_F (ControllerFiles, TheOptimiserIsTheFirstPackageOfTheSearchThatHoldsItsScript)
{
    enum class Holds { nothing, script, scriptAsFolder };
    struct Case
    {
        const char* name;
        Holds home, system;
        bool installed;
        bool fromHome;   // the folder taken (when none holds it: the system one)
    };
    const Case cases[] = {
        { "an empty folder in the home, the package in the system", Holds::nothing, Holds::script, true, false },
        { "a folder in the home whose script is a folder", Holds::scriptAsFolder, Holds::script, true, false },
        { "the package in the home only", Holds::script, Holds::nothing, true, true },
        { "the package in both", Holds::script, Holds::script, true, true },
        { "no folder holds it", Holds::nothing, Holds::scriptAsFolder, false, false },
    };
    const auto homePackage = home.get().getChildFile (".local/share/Varkelo/Tunefit");
    const auto systemPackage = systemShare().getChildFile ("Varkelo/Tunefit");
    const auto work = documentsRoot().getChildFile ("DSP");
    const auto place = [] (const juce::File& package, Holds holds, const juce::String& who) {
        ASSERT_TRUE (package.createDirectory());
        ASSERT_TRUE (package.getChildFile ("v_stereo.sh").replaceWithText ("echo " + who));
        if (holds == Holds::script)
        {
            ASSERT_TRUE (package.getChildFile ("run_stereo.sh").replaceWithText (""));
        }
        else if (holds == Holds::scriptAsFolder)
        {
            ASSERT_TRUE (package.getChildFile ("run_stereo.sh").createDirectory());
        }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& folder : { homePackage, systemPackage, work })
            ASSERT_TRUE (folder.deleteRecursively());
        place (homePackage, c.home, "home");
        place (systemPackage, c.system, "system");

        start();
        controller->waitForStartupWork();
        EXPECT_EQ (calibration().optimiserFolder.getFullPathName(),
                   (c.fromHome ? homePackage : systemPackage).getFullPathName());
        EXPECT_EQ (calibration().isLocalTunefitInstalled(), c.installed);
        if (c.installed)
        {
            EXPECT_EQ (work.getChildFile ("v_stereo.sh").loadFileAsString(), c.fromHome ? "echo home" : "echo system")
                << "the work copies come from the package taken";
        }
        endRun();
    }
}

TEST_F (ControllerFiles, RecentListKeepsTheTenLatestAndStartUpReopensTheLastUsed)
{
    start();
    juce::StringArray saved;
    for (int i = 0; i < 11; ++i)
        saved.add (save ("s" + juce::String (i) + ".kvo"));

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (controller->files().recentSetupFiles[i], saved[10 - i]);
    const auto listFile = documentsRoot().getChildFile ("System/recentfileslist.txt");
    juce::String expected;
    for (int i = 10; i >= 1; --i)
        expected << saved[i] << "\r\n";
    drainTasks();
    EXPECT_EQ (listFile.loadFileAsString(), expected);

    // Opening one that is listed moves it to the front; the others keep their order.
    ASSERT_TRUE (controller->files().ReadSetup (saved[4]));
    EXPECT_EQ (controller->files().recentSetupFiles[0], saved[4]);
    EXPECT_EQ (controller->files().recentSetupFiles[1], saved[10]);
    EXPECT_EQ (controller->files().recentSetupFiles[6], saved[5]);
    EXPECT_EQ (controller->files().recentSetupFiles[7], saved[3]);
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), saved[4]);

    // A new start reads the list (dropping what is gone) and reopens the last used setup.
    juce::File (saved[10]).deleteFile();
    endRun();
    start();
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_EQ (controller->currentSetupPath, saved[4]);
    EXPECT_EQ (controller->files().recentSetupFiles[0], saved[4]);
    EXPECT_EQ (controller->files().recentSetupFiles[1], saved[9]);
    EXPECT_EQ (controller->files().recentSetupFiles.filled(), 9);
}

TEST_F (ControllerFiles, RecentListIsRewrittenOnlyWhenItsBytesChange)
{
    start();
    const auto listFile = documentsRoot().getChildFile ("System/recentfileslist.txt");
    const auto inode = [&listFile] {
        struct stat st {};
        return ::stat (listFile.getFullPathName().toRawUTF8(), &st) == 0 ? (long long) st.st_ino : -1LL;
    };
    const auto a = save ("a.kvo");
    const auto b = save ("b.kvo");
    drainTasks();
    const auto written = inode();
    ASSERT_NE (written, -1LL);

    // The same file saved and opened again leaves the list as it is: no new file is put in its place.
    save ("b.kvo");
    ASSERT_TRUE (controller->files().ReadSetup (b));
    drainTasks();
    EXPECT_EQ (inode(), written);
    EXPECT_EQ (listFile.loadFileAsString(), b + "\r\n" + a + "\r\n");

    // A new order, a list changed or removed by someone else: written again.
    ASSERT_TRUE (controller->files().ReadSetup (a));
    drainTasks();
    EXPECT_EQ (listFile.loadFileAsString(), a + "\r\n" + b + "\r\n");
    listFile.replaceWithText (b + "\r\n");
    save ("a.kvo");
    drainTasks();
    EXPECT_EQ (listFile.loadFileAsString(), a + "\r\n" + b + "\r\n");
    listFile.deleteFile();
    ASSERT_TRUE (controller->files().ReadSetup (a));
    drainTasks();
    EXPECT_EQ (listFile.loadFileAsString(), a + "\r\n" + b + "\r\n");
}

// A save asked after a Save As writes the file the Save As chose, whatever
// path the setup had at the ask: the file saved away from keeps what it had.
// Each case holds the task thread, asks the Save As and then the other save,
// changes the setup, and lets the task thread go.
TEST_F (ControllerFiles, ASaveAfterASaveAsWritesTheFileItChose)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    struct Case
    {
        const char* name;
        std::function<void (MainController&, std::shared_ptr<std::atomic<bool>>)> later;
    };
    const Case cases[] = {
        { "the leaving save (Exit, Open, New)",
          [] (MainController& c, std::shared_ptr<std::atomic<bool>> done) {
              c.files().saveBeforeQuitBeside ([done] (const juce::String&) { *done = true; });
          } },
        { "a page's save of the setup's file",
          [] (MainController& c, std::shared_ptr<std::atomic<bool>> done) {
              c.files().saveItsFile (c.setupGeneration.load(), [done] (bool) { *done = true; });
          } },
    };
    float volume = -30.0f;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        volume -= 3.0f;
        const auto left = save ("left.kvo");
        juce::MemoryBlock before;
        ASSERT_TRUE (juce::File (left).loadFileAsData (before));
        const auto chosen = setupFiles().getChildFile ("chosen.kvo");
        chosen.deleteFile();

        TaskThreadHold hold;
        ASSERT_TRUE (waitFor ([&hold] { return hold.reached(); }));
        auto savedAs = std::make_shared<std::atomic<bool>> (false);
        controller->files().saveBeside (chosen.getFullPathName(), controller->setupGeneration.load(),
                                        [savedAs] (bool) { *savedAs = true; });
        auto done = std::make_shared<std::atomic<bool>> (false);
        k.later (*controller, done);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->Volume = volume;
        }
        hold.release();
        ASSERT_TRUE (waitFor ([savedAs, done] { return savedAs->load() && done->load(); }));

        juce::MemoryBlock after;
        ASSERT_TRUE (juce::File (left).loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the file saved away from was written over";
        EXPECT_EQ (controller->currentSetupPath, chosen.getFullPathName());
        EXPECT_TRUE (chosen.loadFileAsString().contains (juce::String ((int) volume))) << "the file chosen holds the setup";
    }
}

// Save As "b", Save As "c", and a File > Save asked between their two
// follow-ups: b's follow-up does not move the setup back to "b" (the Save
// would write the file saved away from), the Save writes "c", and the setup
// stays under "c" whatever order the follow-ups come in.
TEST_F (ControllerFiles, AFollowUpNeverMovesThePathBackPastALaterSaveAs)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    const auto left = save ("left.kvo");
    const auto b = setupFiles().getChildFile ("b.kvo"), c = setupFiles().getChildFile ("c.kvo");
    const auto setVolume = [this] (float volume) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->Volume = volume;
    };
    setVolume (-41.0f);

    // Both writes run before either follow-up is delivered.
    TaskThreadHold hold;
    ASSERT_TRUE (waitFor ([&hold] { return hold.reached(); }));
    auto saved = std::make_shared<std::atomic<int>> (0);
    auto* owner = &controller->files();
    auto* ctl = controller.get();
    owner->saveBeside (b.getFullPathName(), controller->setupGeneration.load(), [owner, ctl, saved, setVolume] (bool) {
        // File > Save, between b's follow-up and c's.
        setVolume (-47.0f);
        owner->saveItsFile (ctl->setupGeneration.load(), [saved] (bool) { ++*saved; });
        // Its write runs before c's follow-up is delivered: waited for here
        // without delivering messages.
        auto written = std::make_shared<std::atomic<bool>> (false);
        ControllerTasks::shared().post ([written] { *written = true; });
        EXPECT_TRUE (waitWithoutDelivering ([written] { return written->load(); }));
        ++*saved;
    });
    owner->saveBeside (c.getFullPathName(), controller->setupGeneration.load(), [saved] (bool) { ++*saved; });
    auto bothWritten = std::make_shared<std::atomic<bool>> (false);
    ControllerTasks::shared().post ([bothWritten] { *bothWritten = true; });
    hold.release();
    // Both writes have run before b's follow-up is delivered.
    ASSERT_TRUE (waitWithoutDelivering ([bothWritten] { return bothWritten->load(); }));
    ASSERT_TRUE (waitFor ([saved] { return saved->load() == 3; }));
    drainTasks();

    EXPECT_FALSE (b.loadFileAsString().contains ("Volume: -47")) << "the Save wrote the file saved away from";
    EXPECT_TRUE (c.loadFileAsString().contains ("Volume: -47")) << "the Save did not write the setup's file";
    EXPECT_EQ (controller->currentSetupPath, c.getFullPathName());
    EXPECT_EQ (controller->pathInTurnSnapshot(), c.getFullPathName());
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), c.getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[0], c.getFullPathName());
    bool listed = false;
    for (int i = 1; i < RecentSetupFiles::kSize; ++i)
        listed |= controller->files().recentSetupFiles[i] == b.getFullPathName();
    EXPECT_TRUE (listed) << "a file the user saved to is among the recent ones";
}

// A write decides in its own turn whether the setup in place is the one it
// was asked for: a save asked for a setup that another replaced before its
// turn, and a save asked for whichever setup is in place that meets one
// swapped in ahead of its path, write nothing (the files of both setups keep
// their bytes).
TEST_F (ControllerFiles, AWriteChecksInItsOwnTurnThatItsSetupIsInPlace)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    enum class Ask { itsFileForItsGeneration, leavingSaveForAny };
    struct Case
    {
        const char* name;
        Ask ask;
    };
    const Case cases[] = {
        { "a page's save, another setup opened before its turn", Ask::itsFileForItsGeneration },
        { "the leaving save, met between an open's swap and its follow-up", Ask::leavingSaveForAny },
    };
    float volume = -50.0f;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto left = save ("left.kvo");
        const auto opened = save ("opened.kvo");
        ASSERT_TRUE (controller->files().ReadSetup (left));
        const auto leftBytes = juce::File (left).loadFileAsString();
        const auto openedBytes = juce::File (opened).loadFileAsString();
        const auto told = alerts.shown().size();

        TaskThreadHold hold;
        ASSERT_TRUE (waitFor ([&hold] { return hold.reached(); }));
        auto done = std::make_shared<std::atomic<bool>> (false);
        if (k.ask == Ask::itsFileForItsGeneration)
            controller->files().saveItsFile (controller->setupGeneration.load(), [done] (bool) { *done = true; });
        else
            controller->files().saveBeforeQuitBeside ([done] (const juce::String&) { *done = true; });

        // The other setup comes in while the write waits for its turn.
        auto open = controller->files().readSetupBeside (opened);
        controller->files().swapInSetup (open);
        if (k.ask == Ask::itsFileForItsGeneration)
        {
            ASSERT_TRUE (controller->files().finishSetupOpen (open));
        }
        volume -= 1.0f;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->Volume = volume;
        }
        hold.release();
        ASSERT_TRUE (waitFor ([done] { return done->load(); }));
        drainTasks();
        if (k.ask == Ask::leavingSaveForAny)
        {
            ASSERT_TRUE (controller->files().finishSetupOpen (open));
        }

        EXPECT_EQ (juce::File (left).loadFileAsString(), leftBytes) << "the setup left was written over with another";
        EXPECT_EQ (juce::File (opened).loadFileAsString(), openedBytes) << "the setup opened was written for another";
        EXPECT_EQ (controller->currentSetupPath, opened);
        if (k.ask == Ask::itsFileForItsGeneration)
        {
            ASSERT_EQ (alerts.shown().size(), told + 1);
            EXPECT_EQ (alerts.last().title, "Setup not saved");
        }
    }
}

// A save whose turn came before an open's swap wrote the setup it was asked
// for; its follow-up, after the swap, leaves the opened setup's file, the
// last-used setting and the recent list as the open set them.
TEST_F (ControllerFiles, ASaveEndingAfterAnOpenLeavesTheOpenedSetupsFile)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    const auto left = save ("left.kvo");
    const auto opened = save ("opened.kvo");
    ASSERT_TRUE (controller->files().ReadSetup (left));

    auto done = std::make_shared<std::atomic<bool>> (false);
    // The save's turn runs, then the task thread is held before its
    // follow-up is delivered; the open swaps meanwhile.
    controller->files().saveItsFile (controller->setupGeneration.load(), [done] (bool) { *done = true; });
    TaskThreadHold hold;
    // Waited for without delivering messages: the save's follow-up stays
    // queued until after the swap.
    ASSERT_TRUE (waitWithoutDelivering ([&hold] { return hold.reached(); }));
    ASSERT_TRUE (controller->files().ReadSetup (opened));
    hold.release();
    ASSERT_TRUE (waitFor ([done] { return done->load(); }));
    EXPECT_EQ (controller->currentSetupPath, opened);
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), opened);
    drainTasks();
    EXPECT_EQ (controller->files().recentSetupFiles[0], opened);
}

TEST_F (ControllerFiles, RecentListFileYieldsOnlyExistingFilesAmongItsFirstTenLines)
{
    const auto system = documentsRoot().getChildFile ("System");
    const auto files = home.get().getChildFile ("setups");
    ASSERT_TRUE (system.createDirectory());
    ASSERT_TRUE (files.getChildFile ("folder.kvo").createDirectory());
    juce::StringArray lines;
    for (int i = 0; i < 12; ++i)
    {
        const auto f = files.getChildFile ("f" + juce::String (i) + ".kvo");
        if (i != 2)
            f.replaceWithText ("x");
        lines.add (f.getFullPathName());
    }
    lines.set (5, files.getChildFile ("folder.kvo").getFullPathName());
    lines.set (6, "relative.kvo");
    // LF, CR and CR LF line ends mixed.
    const auto text = lines[0] + "\n" + lines[1] + "\r" + lines[2] + "\r\n" + lines.joinIntoString ("\r\n", 3);
    system.getChildFile ("recentfileslist.txt").replaceWithText (text);

    start();
    const int kept[] = { 0, 1, 3, 4, 7, 8, 9 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (controller->files().recentSetupFiles[i], lines[kept[i]]);
    EXPECT_EQ (controller->files().recentSetupFiles.filled(), 7);
}

TEST_F (ControllerFiles, StoredLevelIsLimitedWhenTheLastSetupIsLoaded)
{
    start();
    struct Case
    {
        float volume, maxLimit, expected;
        const char* limitInFile = nullptr;   // the limit's field as a hand-edited file has it
    };
    for (const auto& c : { Case { 0.0f, -6.0f, -6.0f }, Case { -200.0f, 0.0f, -130.0f },
                           // A limit that is no number limits to silence, never lets a level through.
                           Case { -10.0f, 0.0f, -130.0f, "nan" } })
    {
        SCOPED_TRACE (c.limitInFile != nullptr ? c.limitInFile : "");
        controller->setup->Volume = c.volume;
        controller->setup->Volume_Max_Limit = c.maxLimit;
        const juce::File file (save ("level.kvo"));
        if (c.limitInFile != nullptr)
        {
            const auto text = file.loadFileAsString();
            const juce::String key ("\r\nVolume_Max_Limit: ");
            const int at = text.indexOf (key);
            ASSERT_GE (at, 0);
            const int end = text.indexOf (at + key.length(), "\r\n");
            ASSERT_TRUE (file.replaceWithText (text.replaceSection (at + key.length(), end - at - key.length(),
                                                                    c.limitInFile),
                                               false, false, nullptr));
        }
        endRun();
        midi.clear();
        start();
        EXPECT_EQ (MASTER_LEVEL_POSITION, c.expected);
        EXPECT_EQ (controller->setup->Volume, c.expected);
        EXPECT_GE (midi.volumeSyncs.load(), 1);
        EXPECT_GE (midi.presetSyncs.load(), 1);
    }
}

TEST_F (ControllerFiles, UnreadableLastSetupGivesANewSetupAndKeepsTheSetting)
{
    const auto broken = home.get().getChildFile ("broken.kvo");
    writeTruncatedSetup (broken);
    settings->set (SetupFileOwner::kLastUsedSetting, broken.getFullPathName());
    start();
    EXPECT_FALSE (controller->setupLoaded);
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_EQ (controller->setup->groups.size(), 1u);
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), broken.getFullPathName());
    EXPECT_FALSE (controller->isSetupSaveBlocked()) << "the new setup replaced the half-read one";
}

TEST_F (ControllerFiles, HalfReadSetupIsNeverSavedOverTheOpenFileOrItsOwn)
{
    start();
    const auto a = save ("a.kvo");
    const auto aBytes = juce::File (a).loadFileAsString();
    const auto b = setupFiles().getChildFile ("b.kvo");
    writeTruncatedSetup (b);
    const auto bBytes = b.loadFileAsString();
    ChangeCounter groups (controller->groupBroadcaster);

    EXPECT_FALSE (controller->files().ReadSetup (b.getFullPathName()));
    EXPECT_FALSE (controller->setupLoaded);
    EXPECT_EQ (controller->currentSetupPath, a);
    EXPECT_EQ (logger.count ("\t### File reading FAILED! ###"), 1);
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_TRUE (controller->isThreadRunning());
    EXPECT_TRUE (waitFor ([&] { return groups.calls() == 1; }));

    // What the shell does at shutdown and before opening another file.
    EXPECT_FALSE (controller->files().WriteSetup (controller->currentSetupPath, false));
    EXPECT_FALSE (controller->files().WriteSetup (b.getFullPathName(), false));
    EXPECT_EQ (juce::File (a).loadFileAsString(), aBytes);
    EXPECT_EQ (b.loadFileAsString(), bBytes);

    // Saved under a new name it is an ordinary setup again.
    const auto c = save ("c.kvo");
    EXPECT_FALSE (controller->isSetupSaveBlocked());
    EXPECT_TRUE (controller->files().WriteSetup (a, false));
}

TEST_F (ControllerFiles, OpeningAMissingFileChangesNothingButStillAnnounces)
{
    start();
    const auto a = save ("a.kvo");
    RNXSetup* before = controller->setup.get();
    ChangeCounter groups (controller->groupBroadcaster);
    logger.clear();

    EXPECT_FALSE (controller->files().ReadSetup (setupFiles().getChildFile ("missing.kvo").getFullPathName()));
    EXPECT_EQ (controller->setup.get(), before);
    EXPECT_EQ (controller->currentSetupPath, a);
    EXPECT_FALSE (controller->setupLoaded);
    EXPECT_EQ (logger.countContaining ("ReadSetup"), 1) << "only \"ReadSetup START\"";
    EXPECT_TRUE (waitFor ([&] { return groups.calls() == 1; }));
    EXPECT_TRUE (alerts.shown().empty());
}

namespace
{
// Writes with a disk that "fills up" after 256 bytes.
bool writeOnAFullDisk (MainController& c, const juce::String& path, bool saveAs)
{
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 256;
    ::setrlimit (RLIMIT_FSIZE, &small);
    const bool written = c.files().WriteSetup (path, saveAs);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    return written;
}
} // namespace

TEST_F (ControllerFiles, FailedWriteLeavesTheSavedFileWholeAndNoTemporaryBehind)
{
    start();
    const auto a = save ("a.kvo");
    const auto before = juce::File (a).loadFileAsString();
    controller->setup->Setup_Name = "renamed";

    EXPECT_FALSE (writeOnAFullDisk (*controller, a, false));

    EXPECT_EQ (juce::File (a).loadFileAsString(), before);
    EXPECT_EQ (setupFiles().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";
    EXPECT_EQ (logger.count ("\tCatch error in open file for writing: " + a), 1);
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).title, "Setup not saved");
}

// A save the disk refuses says what the disk said, with the path it said it
// of: a folder without write permission (as a user sees it: we run as root),
// a folder that is gone, a file limit the disk reports; and so does the
// archive of the setup.
TEST_F (ControllerFiles, ASaveTheDiskRefusesSaysWhatTheDiskSaidWithThePath)
{
    start();
    const auto a = save ("a.kvo");
    const auto locked = home.get().getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const auto inLocked = locked.getChildFile ("b.kvo").getFullPathName();
    const auto gone = home.get().getChildFile ("gone");
    struct Case
    {
        const char* name;
        std::function<bool()> write;
        juce::String told;
    };
    const Case cases[] = {
        { "no permission",
          [&] {
              WithoutPermissionBypass asAUser;
              if (! asAUser.active())
                  return true;   // said below
              return controller->files().WriteSetup (inLocked, false);
          },
          "There is no permission to write there (Permission denied):\n" + inLocked },
        { "folder gone", [&] { return controller->files().WriteSetup (gone.getChildFile ("c.kvo").getFullPathName(), false); },
          "The disk reported an error (No such file or directory):\n" + gone.getFullPathName() },
        { "file limit", [&] { return writeOnAFullDisk (*controller, a, false); },
          "The disk reported an error (File too large):\n" + a },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = alerts.shown().size();
        if (c.write())
        {
            ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
            GTEST_SKIP() << "the capabilities that write past permissions could not be dropped";
        }
        ASSERT_EQ (alerts.shown().size(), before + 1);
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_EQ (alerts.last().message, "The setup could not be saved.\n" + c.told);
    }
    EXPECT_FALSE (juce::File (inLocked).exists());

    // The archive on a desktop without write permission.
    ASSERT_TRUE (folders().logFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (folders().logFile().replaceWithText ("log"));
    const auto desktop = home.get().getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());
    ASSERT_EQ (::chmod (desktop.getFullPathName().toRawUTF8(), 0555), 0);
    juce::String reason;
    bool archived = true;
    {
        WithoutPermissionBypass asAUser;
        archived = controller->files().CompressSetup ("Desktop", &reason);
    }
    ::chmod (desktop.getFullPathName().toRawUTF8(), 0755);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (archived);
    EXPECT_EQ (reason, "The archive could not be written.\nThere is no permission to write there (Permission denied):\n"
                           + desktop.getChildFile ("a.zip").getFullPathName());
}

// A Save As whose file could not be written (the folder exists, the disk is
// full): the setup still belongs to the file it came from, so the next Save,
// the quit's save and the calibration data go there, never to a file that
// does not exist.
TEST_F (ControllerFiles, FailedSaveAsKeepsTheSetupsPath)
{
    start();
    const auto a = save ("a.kvo");
    const auto b = setupFiles().getChildFile ("b.kvo").getFullPathName();
    EXPECT_FALSE (writeOnAFullDisk (*controller, b, true));
    EXPECT_FALSE (juce::File (b).existsAsFile());
    EXPECT_EQ (controller->currentSetupPath, a);
    EXPECT_EQ (controller->currentSetupPathSnapshot(), a);
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), a);
    EXPECT_EQ (controller->files().recentSetupFiles[0], a);
}

// A setup's data folder is named by its file's bytes, blanks and a leading
// "~" included; a group's data folder by the group name's bytes.
TEST (SetupPaths, DataFoldersAreNamedByTheFileNamesBytes)
{
    EXPECT_EQ (SetupPaths::dataFolderOf ("/a/b/setup.kvo"), "/a/b/_setup");
    EXPECT_EQ (SetupPaths::dataFolderOf ("/a/Live, 2026/~s.kvo"), "/a/Live, 2026/_~s");
    EXPECT_EQ (SetupPaths::dataFolderOf ("/a/b/ song\t.kvo"), "/a/b/_ song\t");
    EXPECT_EQ (SetupPaths::dataFolderOf ("~s.kvo"), "") << "no folder: nothing at the root";
    EXPECT_EQ (SetupPaths::groupDataFolder ("/a/b/s.kvo", "~root").getFullPathName(), "/a/b/_s/~root");
    EXPECT_EQ (SetupPaths::groupDataFolder ("~s.kvo", "g"), juce::File());
}

// A setup opened from a name another system may write (blanks around its
// base, a tab, a "~" with a blank) is written under that name, byte for byte:
// the file of the trimmed name beside it is another setup and stays as it
// was. The last setup and the recent list keep the name, and the next start
// opens it again.
TEST_F (ControllerFiles, ASetupOpenedUnderANameWithBlanksIsWrittenThereAndReopenedAtTheNextStart)
{
    start();
    const auto plain = save ("plain.kvo");
    const juce::StringArray names { "song .kvo", " song2.kvo", "song3\t.kvo", "~tilde .kvo", " both\t .kvo" };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto opened = FolderListing::childFile (setupFiles(), name);
        ASSERT_TRUE (juce::File (plain).copyFileTo (opened));
        const auto trimmed = FolderListing::childFile (setupFiles(), name.upToLastOccurrenceOf (".", false, false).trim() + ".kvo");
        ASSERT_NE (trimmed, opened);
        ASSERT_TRUE (trimmed.replaceWithText ("another setup"));

        ASSERT_TRUE (controller->files().ReadSetup (opened.getFullPathName()));
        ASSERT_TRUE (opened.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
        EXPECT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false));
        EXPECT_GT (opened.getLastModificationTime().getYear(), 2020);
        EXPECT_TRUE (opened.loadFileAsString().contains ("Magic: RNX4_v2"));
        EXPECT_EQ (trimmed.loadFileAsString(), "another setup");
        EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
        EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), opened.getFullPathName());
        EXPECT_EQ (controller->files().recentSetupFiles[0], opened.getFullPathName());
    }
    EXPECT_EQ (alerts.shown().size(), 0u);

    endRun();
    beside.reset();
    settings = std::make_unique<SettingsFile> (folders().settingsFile());
    start();
    EXPECT_TRUE (controller->setupLoaded);
    const auto last = FolderListing::childFile (setupFiles(), names[names.size() - 1]).getFullPathName();
    EXPECT_EQ (controller->currentSetupPath, last);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (controller->files().recentSetupFiles[i],
                   FolderListing::childFile (setupFiles(), names[names.size() - 1 - i]).getFullPathName()) << i;
    EXPECT_EQ (controller->files().recentSetupFiles[names.size()], plain);
}

// A Save As into a folder whose name holds any of the characters a folder may
// hold here writes the setup and its data folder into that folder, never
// into one of another name beside it, and what was written is read back:
// from the recent list and, the last one, at the next start.
TEST_F (ControllerFiles, ASetupIsSavedIntoTheFolderAsNamedAndReadBack)
{
    start();
    const auto first = save ("first.kvo");
    setupFiles().getChildFile ("_first/Group_1/take.wav").create();
    // The folder of the same name without the character is there too: nothing goes there.
    ASSERT_TRUE (home.get().getChildFile ("Live  2026").createDirectory());

    juce::StringArray written;
    for (const char* c = "\"#@,;:<>*^|?"; *c != 0; ++c)
    {
        const auto folder = home.get().getChildFile ("Live " + juce::String::charToString ((juce::juce_wchar) *c) + " 2026");
        SCOPED_TRACE (folder.getFileName());
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (controller->files().ReadSetup (first));
        const auto path = folder.getChildFile ("s.kvo").getFullPathName();
        ASSERT_TRUE (controller->files().WriteSetup (path, true));
        EXPECT_TRUE (juce::File (path).existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("_s/Group_1/take.wav").existsAsFile());
        EXPECT_EQ (controller->currentSetupPath, path);
        EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), path);
        written.add (path);
    }
    EXPECT_EQ (FolderListing::of (home.get().getChildFile ("Live  2026")).entries.size(), 0u);
    EXPECT_EQ (alerts.shown().size(), 0u);

    // "Mix #2" last: File > Save of the setup opened from it writes it there.
    const auto mix = home.get().getChildFile ("Mix #2");
    ASSERT_TRUE (mix.createDirectory());
    const auto mixed = mix.getChildFile ("Mix.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (mixed.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (mixed.getFullPathName()));
    ASSERT_TRUE (mixed.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    EXPECT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false));
    EXPECT_GT (mixed.getLastModificationTime().getYear(), 2020);
    EXPECT_FALSE (home.get().getChildFile ("Mix 2").exists());

    // Each is opened again from the recent list, which kept their folders.
    juce::StringArray listed, expected { mixed.getFullPathName(), written[11], first };
    for (int i = 10; expected.size() < RecentSetupFiles::kSize; --i)
        expected.add (written[i]);
    for (int i = 0; i < RecentSetupFiles::kSize; ++i)
        listed.add (controller->files().recentSetupFiles[i]);
    EXPECT_EQ (listed, expected);
    for (const auto& path : listed)
        EXPECT_TRUE (controller->files().ReadSetup (path)) << path;
    ASSERT_TRUE (controller->files().ReadSetup (mixed.getFullPathName()));
    listed.clear();
    for (int i = 0; i < RecentSetupFiles::kSize; ++i)
        listed.add (controller->files().recentSetupFiles[i]);

    // The next start reads the settings and the list from the disk and opens "Mix #2".
    endRun();
    beside.reset();
    settings = std::make_unique<SettingsFile> (folders().settingsFile());
    start();
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_EQ (controller->currentSetupPath, mixed.getFullPathName());
    for (int i = 0; i < RecentSetupFiles::kSize; ++i)
        EXPECT_EQ (controller->files().recentSetupFiles[i], listed[i]) << i;
    EXPECT_EQ (alerts.shown().size(), 0u);
}

// The start's read of the recent list looks at each entry beside, all within
// one bound: an entry whose disk does not answer holds the read only for that
// bound, and stays in the list as it is; a missing file is dropped.
TEST (RecentListRead, AnEntryWhoseDiskDoesNotAnswerHoldsTheReadOnlyForItsBound)
{
    TempFolder home;
    const auto list = home.get().getChildFile ("recentfileslist.txt");
    const auto there = home.get().getChildFile ("Studio A.kvo");
    ASSERT_TRUE (there.create().wasOk());
    const juce::String silent = "/mnt/silent mount/Studio B.kvo";
    const auto gone = home.get().getChildFile ("Gone.kvo").getFullPathName();
    ASSERT_TRUE (list.replaceWithText (there.getFullPathName() + "\r\n" + silent + "\r\n" + gone + "\r\n"));

    auto release = std::make_shared<std::promise<void>>();
    const auto held = release->get_future().share();
    const RecentSetupFiles::Look look = [held, silent] (const juce::String& path) {
        if (path != silent)
            return juce::File (path).existsAsFile();
        held.wait();
        return false;
    };
    RecentSetupFiles recent;
    std::promise<void> returned;
    auto readReturned = returned.get_future();
    std::thread reader ([&] {
        recent.read (list, look);
        returned.set_value();
    });
    const bool ended = readReturned.wait_for (std::chrono::milliseconds (kHangLimitMs)) == std::future_status::ready;
    release->set_value();
    reader.join();
    ASSERT_TRUE (ended) << "the read waited for a disk that does not answer";
    EXPECT_EQ (recent[0], there.getFullPathName());
    EXPECT_EQ (recent[1], silent) << "kept while its disk does not answer";
    EXPECT_EQ (recent.filled(), 2);
}

TEST_F (ControllerFiles, SavingUnderANewNameCarriesTheDataFolderAlong)
{
    start();
    const auto a = save ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a");
    dataA.getChildFile ("Group_1/left.wav").create();
    dataA.getChildFile ("Group_1/left.wav").replaceWithText ("measurement");
    const auto dataB = setupFiles().getChildFile ("_b");
    dataB.getChildFile ("own.txt").create();

    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("b.kvo").getFullPathName(), true));
    EXPECT_EQ (dataB.getChildFile ("Group_1/left.wav").loadFileAsString(), "measurement");
    EXPECT_TRUE (dataB.getChildFile ("own.txt").existsAsFile()) << "files of the new folder stay";

    // Under its own name nothing is copied. Into one of its own subfolders
    // the folder is copied as it was listed before the copy began: the copy
    // never takes in itself.
    logger.clear();
    ASSERT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, true));
    EXPECT_EQ (dataB.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 3);
    const auto inner = dataA.getChildFile ("Group_1/copy");
    for (int again = 0; again < 2; ++again)
    {
        EXPECT_TRUE (SetupPaths::duplicateFolder (dataA, inner));
        EXPECT_EQ (inner.getChildFile ("Group_1/left.wav").loadFileAsString(), "measurement");
        EXPECT_EQ (inner.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2) << "Group_1, left.wav";
    }
}

// A file edited by hand or written by another version may give two group
// presets one name, and so one data folder: deleting one would delete the
// other's calibration. The first keeps its name and folder; each later one
// is named as the editor names a duplicate, the user is told, and the next
// save writes the new names.
TEST_F (ControllerFiles, GroupPresetsOfOneNameAreReadWithNamesOfTheirOwn)
{
    start();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& s = *controller->setup;
        while (s.groups.size() < 4)
            s.AddGroup();
        const char* names[] = { "Stage", "Group_4", "Stage", "Stage" };
        for (size_t i = 0; i < 4; ++i)
            s.groups[i]->Group_Name = names[i];
    }
    const auto path = save ("twice.kvo");
    const auto stageFolder = setupFiles().getChildFile ("_twice/Stage");
    ASSERT_TRUE (stageFolder.getChildFile ("left.wav").create());
    const auto told = alerts.shown().size();

    ASSERT_TRUE (controller->files().ReadSetup (path));
    const juce::StringArray expected { "Stage", "Group_4", "Group_5", "Group_6" };
    juce::StringArray read;
    for (auto& group : controller->setup->groups)
        read.add (group->Group_Name);
    EXPECT_EQ (read.joinIntoString (", "), expected.joinIntoString (", "));
    EXPECT_EQ (SetupPaths::groupDataFolder (path, read[0]), stageFolder);
    EXPECT_TRUE (stageFolder.getChildFile ("left.wav").existsAsFile());
    EXPECT_NE (SetupPaths::groupDataFolder (path, read[2]), stageFolder);

    ASSERT_EQ (alerts.shown().size(), told + 1);
    EXPECT_EQ (alerts.last().title, "Group presets renamed");
    EXPECT_TRUE (alerts.last().message.contains ("Stage -> Group_5\nStage -> Group_6")) << alerts.last().message;
    EXPECT_EQ (logger.count ("\tGroup preset \"Stage\" has the name of an earlier group preset: renamed \"Group_6\""), 1);

    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    RNXSetup again;
    juce::FileInputStream in ((juce::File (path)));
    ASSERT_TRUE (again.read (&in, false));
    EXPECT_TRUE (again.renamedGroups.isEmpty());
    ASSERT_EQ (again.groups.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (again.groups[i]->Group_Name, expected[(int) i]);
}

// A name is free for a renamed group preset only when no group preset of the
// file has it, a later one included: given to the renamed one, a later
// group preset of that name would be renamed in turn and lose its folder.
TEST_F (ControllerFiles, ARepeatedGroupPresetNameIsRenamedPastTheNamesOfLaterOnes)
{
    start();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& s = *controller->setup;
        while (s.groups.size() < 3)
            s.AddGroup();
        const char* names[] = { "A", "A", "Group_3" };
        for (size_t i = 0; i < 3; ++i)
            s.groups[i]->Group_Name = names[i];
    }
    const auto path = save ("later.kvo");
    const auto group3Folder = setupFiles().getChildFile ("_later/Group_3");
    ASSERT_TRUE (group3Folder.getChildFile ("left.wav").create());

    ASSERT_TRUE (controller->files().ReadSetup (path));
    juce::StringArray read;
    for (auto& group : controller->setup->groups)
        read.add (group->Group_Name);
    EXPECT_EQ (read.joinIntoString (", "), "A, Group_4, Group_3");
    EXPECT_EQ (SetupPaths::groupDataFolder (path, read[2]).getFullPathName(), group3Folder.getFullPathName());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_TRUE (alerts.last().message.endsWith ("\nA -> Group_4")) << alerts.last().message;
}

// Save As carries every data file, whatever the length of its name (243 to
// 255 bytes once made a temporary name too long for the folder), goes on
// past a file it cannot copy (a FIFO here) and tells the user which; the
// setup itself is saved.
TEST_F (ControllerFiles, SaveAsCarriesEveryDataFileAndNamesTheOnesItCouldNot)
{
    start();
    save ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_TRUE (dataA.createDirectory());
    juce::StringArray names;
    for (int bytes = 243; bytes <= 255; ++bytes)
        names.add (juce::String::repeatedString ("m", bytes - 4 - 1) + juce::String (bytes % 10) + ".wav");
    names.add ("zz after the long ones.txt");
    for (const auto& n : names)
        std::ofstream (dataA.getChildFile (n).getFullPathName().toStdString()) << "data of " << n;
    ASSERT_EQ (::mkfifo (dataA.getChildFile ("b fifo").getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("b.kvo").getFullPathName(), true));
    EXPECT_EQ (controller->currentSetupPath, setupFiles().getChildFile ("b.kvo").getFullPathName());
    const auto dataB = setupFiles().getChildFile ("_b/Group_1");
    for (const auto& n : names)
        EXPECT_EQ (dataB.getChildFile (n).loadFileAsString(), "data of " + n) << n.getNumBytesAsUTF8() << " bytes";

    const auto shown = alerts.shown();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_TRUE (shown[0].warning);
    EXPECT_EQ (shown[0].title, "Data not copied");
    EXPECT_TRUE (shown[0].message.contains ("Group_1/b fifo")) << shown[0].message;
    EXPECT_FALSE (shown[0].message.contains (".wav")) << shown[0].message;
}

// A save under a new name whose data did not all go along is always told,
// with the reason and the path in the new data folder: the disk full as the
// copy's data were synced (nothing taken), and a copy that is not whole but
// named nothing (Save As's end never saves a setup without its data in
// silence).
TEST_F (ControllerFiles, ASaveWhoseDataDidNotAllGoAlongIsToldWithTheReason)
{
    start();
    const auto a = save ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_TRUE (dataA.createDirectory());
    ASSERT_TRUE (dataA.getChildFile ("left.wav").replaceWithText ("measurement"));
    {
        RecordingCopyDisk disk;
        disk.fail (RecordingCopyDisk::Kind::syncData, ENOSPC);
        EXPECT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("b.kvo").getFullPathName(), true));
    }
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).title, "Data not copied");
    EXPECT_TRUE (alerts.at (0).message.endsWith ("\nGroup_1/left.wav\nThere is no room left on the disk (No space left on device):\n"
                                                     + setupFiles().getChildFile ("_b").getFullPathName()))
        << alerts.at (0).message;

    DataFolderCopy::Outcome namedNothing;
    namedNothing.all = false;
    const auto c = setupFiles().getChildFile ("c.kvo").getFullPathName();
    EXPECT_TRUE (controller->files().finishSaveAs (c, SetupPaths::dataFolderOf (a), controller->setupGeneration.load(), namedNothing));
    EXPECT_EQ (controller->currentSetupPath, c);
    ASSERT_EQ (alerts.shown().size(), 2u);
    EXPECT_EQ (alerts.at (1).title, "Data not copied");
    EXPECT_TRUE (alerts.at (1).message.endsWith (SetupPaths::dataFolderOf (a) + "\n*")) << alerts.at (1).message;
}

// A data folder may hold a symbolic link to a folder: one shared with other
// setups, or one that leads back up the tree. Save As carries it as a link
// and the archive (the support request, the cloud save, the compress) leaves
// it out: followed, both would take in files from outside the setup, and a
// link up the tree would grow them until the path is too long.
TEST_F (ControllerFiles, ALinkToAFolderInTheDataFolderIsNeverFollowed)
{
    start();
    save ("a.kvo");
    const auto groupA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_TRUE (groupA.createDirectory());
    ASSERT_TRUE (groupA.getChildFile ("left.wav").replaceWithText ("measurement"));
    const auto shared = home.get().getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_TRUE (shared.getChildFile ("private.txt").replaceWithText ("not the setup's"));
    const std::pair<const char*, std::string> links[] = { { "shared", shared.getFullPathName().toStdString() },
                                                          { "up", ".." } };
    for (const auto& [name, target] : links)
        ASSERT_EQ (::symlink (target.c_str(), groupA.getChildFile (name).getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (folders().logFile().create());
    ASSERT_TRUE (folders().logFile().replaceWithText ("log lines"));

    ASSERT_TRUE (controller->files().CompressSetup ("SetupDir"));
    EXPECT_EQ (zipEntries (setupFiles().getChildFile ("setup.zip")).joinIntoString (", "),
               "a.kvo, _a/Group_1/left.wav, rnx4.log");

    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("b.kvo").getFullPathName(), true));
    const auto groupB = setupFiles().getChildFile ("_b/Group_1");
    EXPECT_EQ (groupB.getChildFile ("left.wav").loadFileAsString(), "measurement");
    for (const auto& [name, target] : links)
    {
        std::vector<char> linked (4096);
        const auto n = ::readlink (groupB.getChildFile (name).getFullPathName().toRawUTF8(), linked.data(), linked.size());
        EXPECT_EQ (n > 0 ? std::string (linked.data(), (size_t) n) : std::string ("<no link>"), target) << name;
    }
    EXPECT_EQ (shared.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    EXPECT_TRUE (alerts.shown().empty());
}

// The setup file that names a data folder is written only once the folder's
// copy is whole on the disk: a crash during Save As never leaves the new
// setup file beside a data folder that lacks what it names.
TEST_F (ControllerFiles, SaveAsWritesTheSetupFileOnlyAfterItsDataFolderIsOnTheDisk)
{
    start();
    save ("a.kvo");
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1").createDirectory());
    for (int i = 0; i < 5; ++i)
        setupFiles().getChildFile ("_a/Group_1/m" + juce::String (i) + ".wav").replaceWithText ("measurement");
    const auto b = setupFiles().getChildFile ("b.kvo");

    RecordingCopyDisk disk;
    int stepsWithTheSetupFile = 0;
    disk.onStep = [&] (const RecordingCopyDisk::Step&) { stepsWithTheSetupFile += b.exists() ? 1 : 0; };
    ASSERT_TRUE (controller->files().WriteSetup (b.getFullPathName(), true));
    const auto steps = disk.steps();
    ASSERT_GE (steps.size(), 8u) << "the data's sync, five renames, two folders";
    EXPECT_EQ (steps.back().kind, RecordingCopyDisk::Kind::syncFolder);
    EXPECT_EQ (stepsWithTheSetupFile, 0);
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (setupFiles().getChildFile ("_b/Group_1/m4.wav").loadFileAsString(), "measurement");
}

// The converted copy goes to "Setup Files" under the file's name, joined by
// its bytes ("~conv.kvo" is no home folder), numbered beside another file of
// that name.
TEST_F (ControllerFiles, PreviousVersionSetupIsConvertedBesideADifferentFileOfTheSameName)
{
    start();
    const auto elsewhere = home.get().getChildFile ("old");
    ASSERT_TRUE (elsewhere.createDirectory());
    // " conv\t" last: its trimmed name is the first one's, rewritten in place by then.
    for (const juce::String base : { "conv", "~conv", " conv\t" })
    {
        SCOPED_TRACE (base);
        const auto in = [] (const juce::File& folder, const juce::String& name) { return FolderListing::childFile (folder, name); };
        const auto original = in (elsewhere, base + ".kvo");
        ASSERT_TRUE (controller->files().WriteSetup (original.getFullPathName(), false));
        original.replaceWithText (original.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1"));
        in (elsewhere, "_" + base).getChildFile ("Group_1/m.wav").create();
        const auto sameName = in (setupFiles(), base + ".kvo");
        sameName.replaceWithText ("another setup");
        const auto trimmed = in (setupFiles(), base.trim() + ".kvo");
        const auto trimmedBefore = trimmed.loadFileAsString();

        const auto conversions = logger.count ("\tConverting RNXv3 setup file for RNXv4.");
        ASSERT_TRUE (controller->files().ReadSetup (original.getFullPathName()));
        EXPECT_EQ (logger.count ("\tConverting RNXv3 setup file for RNXv4."), conversions + 1);
        EXPECT_EQ (sameName.loadFileAsString(), "another setup");
        const auto converted = in (setupFiles(), base + "(2).kvo");
        EXPECT_TRUE (converted.loadFileAsString().contains ("Magic: RNX4_v2"));
        EXPECT_TRUE (in (setupFiles(), "_" + base + "(2)").getChildFile ("Group_1/m.wav").existsAsFile());
        EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
        EXPECT_EQ (controller->files().recentSetupFiles[0], original.getFullPathName());
        EXPECT_EQ (controller->files().recentSetupFiles[1], converted.getFullPathName());

        // One read from "Setup Files" is rewritten in place.
        sameName.replaceWithText (original.loadFileAsString());
        ASSERT_TRUE (controller->files().ReadSetup (sameName.getFullPathName()));
        EXPECT_TRUE (sameName.loadFileAsString().contains ("Magic: RNX4_v2"));
        EXPECT_FALSE (in (setupFiles(), base + "(3).kvo").exists());
        if (trimmed != sameName)
        {
            EXPECT_EQ (trimmed.loadFileAsString(), trimmedBefore) << "a file nobody chose was written";
        }
    }
    EXPECT_TRUE (alerts.shown().empty());
}

TEST_F (ControllerFiles, ArchiveHoldsSetupDataAndLogInOrderUncompressed)
{
    start();
    const auto setupPath = save ("arch.kvo");
    const juce::String bulky = juce::String::repeatedString ("a", 4000);
    setupFiles().getChildFile ("_arch/Group_1/a.txt").create();
    setupFiles().getChildFile ("_arch/Group_1/a.txt").replaceWithText (bulky);
    setupFiles().getChildFile ("_arch/Group_2/b.txt").create();
    const auto logFile = folders().logFile();
    ASSERT_TRUE (logFile.create());
    logFile.replaceWithText ("log lines");
    const auto zip = setupFiles().getChildFile ("setup.zip");
    zip.replaceWithText ("an older archive");

    ASSERT_TRUE (controller->files().CompressSetup ("SetupDir"));
    const auto names = zipEntries (zip);
    ASSERT_EQ (names.size(), 4);
    EXPECT_EQ (names[0], "arch.kvo");
    EXPECT_TRUE (names.contains ("_arch/Group_1/a.txt"));
    EXPECT_TRUE (names.contains ("_arch/Group_2/b.txt"));
    EXPECT_EQ (names[3], "rnx4.log");
    EXPECT_EQ (entryText (zip, "rnx4.log"), "log lines");
    EXPECT_EQ (entryText (zip, "arch.kvo"), juce::File (setupPath).loadFileAsString());
    EXPECT_GE (zip.getSize(), 4000) << "entries are stored, not compressed";

    // A home without a desktop folder gets one.
    const auto desktop = home.get().getChildFile ("Desktop");
    ASSERT_FALSE (desktop.exists());
    ASSERT_TRUE (controller->files().CompressSetup ("Desktop"));
    EXPECT_EQ (zipEntries (desktop.getChildFile ("arch.zip")), names);
    EXPECT_FALSE (controller->files().CompressSetup ("Elsewhere"));
}

TEST_F (ControllerFiles, FailedArchiveLeavesNoZip)
{
    start();
    const auto zip = setupFiles().getChildFile ("setup.zip");

    // A setup never saved; the reason is told.
    juce::String reason;
    EXPECT_FALSE (controller->files().CompressSetup ("SetupDir", &reason));
    EXPECT_EQ (reason, "The setup has not been saved to a file yet. Save it first.");
    EXPECT_EQ (logger.count ("\tCould not find setup file (.kvo) for zipping! - "), 1);
    EXPECT_FALSE (zip.exists());

    // A desktop that cannot be made (a file stands in its place) is named.
    save ("named.kvo");
    const auto desktop = home.get().getChildFile ("Desktop");
    ASSERT_TRUE (desktop.replaceWithText ("not a folder"));
    EXPECT_FALSE (controller->files().CompressSetup ("Desktop", &reason));
    EXPECT_EQ (reason, "The desktop folder could not be created:\n" + desktop.getFullPathName());
    desktop.deleteFile();

    // No log file: an older archive is gone and no partial one is left.
    save ("nolog.kvo");
    zip.replaceWithText ("an older archive");
    folders().logFile().deleteFile();
    EXPECT_FALSE (controller->files().CompressSetup ("SetupDir"));
    EXPECT_FALSE (zip.exists());
    EXPECT_EQ (setupFiles().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    EXPECT_EQ (logger.count ("\t_currentSetupDir folder does not exist in Setup Files! - " + setupFiles().getFullPathName()),
               1);
}

TEST_F (ControllerFiles, TemplateImportedTwiceIsAFreshCopyEachTime)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    // The import as the main window asks for it: copied and read beside, its
    // answer on the message thread.
    const auto importTemplate = [this] {
        std::optional<bool> loaded;
        SetupOpening::importTemplate (*controller, [&loaded] (bool l) { loaded = l; });
        EXPECT_TRUE (waitFor ([&] { return loaded.has_value() && ! SetupOpening::running (*controller); }));
        return loaded.value_or (false);
    };
    ASSERT_FALSE (importTemplate());
    EXPECT_EQ (logger.count ("File doesn't exists."), 1);

    const auto templates = systemShare().getChildFile ("Varkelo/RNX4/TemplateSetup");
    ASSERT_TRUE (templates.createDirectory());
    const auto templateFile = templates.getChildFile ("template.kvo");
    controller->setup->Setup_Name = "first";
    ASSERT_TRUE (controller->files().WriteSetup (templateFile.getFullPathName(), false));
    templates.getChildFile ("_template/Group_1/t.txt").create();
    templates.getChildFile ("_template/Group_1/t.txt").replaceWithText ("one");

    ASSERT_TRUE (importTemplate());
    const auto copy = setupFiles().getChildFile ("SetupFromTemplate.kvo");
    EXPECT_EQ (controller->currentSetupPath, copy.getFullPathName());
    EXPECT_EQ (controller->setup->Setup_Name, "first");
    EXPECT_EQ (setupFiles().getChildFile ("_SetupFromTemplate/Group_1/t.txt").loadFileAsString(), "one");
    EXPECT_EQ (controller->files().recentSetupFiles[0], copy.getFullPathName());

    setupFiles().getChildFile ("_SetupFromTemplate/extra.txt").create();
    controller->setup->Setup_Name = "second";
    ASSERT_TRUE (controller->files().WriteSetup (templateFile.getFullPathName(), false));
    templates.getChildFile ("_template/Group_1/t.txt").replaceWithText ("two");

    ASSERT_TRUE (importTemplate());
    EXPECT_EQ (copy.loadFileAsString(), templateFile.loadFileAsString());
    EXPECT_EQ (controller->setup->Setup_Name, "second");
    EXPECT_EQ (setupFiles().getChildFile ("_SetupFromTemplate/Group_1/t.txt").loadFileAsString(), "two");
    EXPECT_TRUE (setupFiles().getChildFile ("_SetupFromTemplate/extra.txt").existsAsFile());
}

TEST_F (ControllerFiles, ReplacingTheSetupDuringALongDiscoveryWaitsForTheStepToEnd)
{
    for (uint32_t i = 1; i <= 12; ++i)
        network.addUnit (0x100000 + i, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (12));
    // Every unit falls silent: a discovery step now waits out two time-outs per unit.
    network.locked ([&] {
        for (auto* u : network.units())
            u->silentFrames = 1000;
    });
    network.clearLog();
    ASSERT_TRUE (waitFor ([&] {
        for (const auto& f : network.sentFrames())
            if (f.size() >= 2 && f[0] >= 2 && f[0] <= 124 && f[1] == 0x08)
                return true;
        return false;
    }));

    controller->CreateNewSetup();
    EXPECT_TRUE (controller->setup->devices.empty());
    EXPECT_TRUE (controller->isThreadRunning());
    network.locked ([&] {
        for (auto* u : network.units())
            u->silentFrames = 0;
    });
}

TEST_F (ControllerFiles, AFifoNamedAsTheLastSetupIsNotOpenedAndStartUpGoesOn)
{
    const auto fifo = home.get().getChildFile ("pipe.kvo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    settings->set (SetupFileOwner::kLastUsedSetting, fifo.getFullPathName());

    start(); // would wait for a writer for ever
    EXPECT_FALSE (controller->setupLoaded);
    EXPECT_EQ (logger.count ("\t### File opening FAILED! ###"), 1);
    EXPECT_EQ (controller->setup->groups.size(), 1u) << "a new setup instead";
}

TEST_F (ControllerFiles, ASetupFileLargerThanTheBoundIsNotReadAndTheSetupInUseStays)
{
    start();
    const auto a = save ("a.kvo");
    RNXSetup* before = controller->setup.get();
    // A whole setup, then past the bound with a hole: only the size may refuse it.
    const auto big = setupFiles().getChildFile ("big.kvo");
    ASSERT_TRUE (juce::File (a).copyFileTo (big));
    std::filesystem::resize_file (big.getFullPathName().toStdString(), (std::uintmax_t) SetupPaths::kMaxSetupBytes + 1);
    logger.clear();

    EXPECT_FALSE (controller->files().ReadSetup (big.getFullPathName()));
    EXPECT_EQ (controller->setup.get(), before);
    EXPECT_EQ (controller->currentSetupPath, a);
    EXPECT_EQ (logger.count ("\t### File opening FAILED! ###"), 1);
    EXPECT_EQ (logger.countContaining ("more than " + juce::String (SetupPaths::kMaxSetupBytes)), 1);
    EXPECT_TRUE (controller->files().WriteSetup (a, false)) << "the setup in use is still saved as before";
}

// What the program saves, it opens again: a setup that would write a file
// beyond the reader's bound (a description pasted at megabytes) is not
// written, over its own file or under a new name; the file saved last stays,
// and the user is told.
TEST_F (ControllerFiles, ASetupLargerThanTheReaderTakesIsNotSavedAndTheLastFileStays)
{
    start();
    const auto a = save ("a.kvo");
    const auto saved = juce::File (a).loadFileAsString();
    const auto b = setupFiles().getChildFile ("b.kvo");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->groups[0]->Calibration_Description
            = juce::String::repeatedString ("0123456789abcdef", (int) (SetupPaths::kMaxSetupBytes / 16));
    }
    logger.clear();

    for (const auto& target : { juce::String (a), b.getFullPathName() })
    {
        EXPECT_FALSE (controller->files().WriteSetup (target, false)) << target;
        EXPECT_EQ (controller->currentSetupPath, a) << target;
        ASSERT_FALSE (alerts.shown().empty());
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_TRUE (alerts.last().message.contains ("larger than a setup file may be")) << target;
        EXPECT_EQ (logger.count ("\tNot writing a setup of more than " + juce::String (SetupPaths::kMaxSetupBytes)
                                 + " bytes, which could not be opened again: " + target),
                   1);
    }
    EXPECT_EQ (juce::File (a).loadFileAsString(), saved);
    EXPECT_FALSE (b.exists());
    EXPECT_EQ (setupFiles().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left";

    // Within the bound it saves and opens again.
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->groups[0]->Calibration_Description = "Mic at the desk";
    }
    EXPECT_TRUE (controller->files().WriteSetup (a, false));
    EXPECT_TRUE (controller->files().ReadSetup (a));
    EXPECT_EQ (controller->setup->groups[0]->Calibration_Description, "Mic at the desk");
}

// A last used setup that is not opened at start-up is told, as File > Open
// tells it; the file stays as it was and a new setup takes its place.
TEST_F (ControllerFiles, ALastUsedSetupNotOpenedAtStartUpIsToldToTheUser)
{
    start();
    const auto a = save ("a.kvo");
    const auto large = setupFiles().getChildFile ("large.kvo");
    ASSERT_TRUE (juce::File (a).copyFileTo (large));
    std::filesystem::resize_file (large.getFullPathName().toStdString(), (std::uintmax_t) SetupPaths::kMaxSetupBytes + 1);
    const auto fifo = setupFiles().getChildFile ("pipe.kvo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = setupFiles().getChildFile ("folder.kvo");
    ASSERT_TRUE (folder.createDirectory());
    const struct { const char* what; juce::File file; } cases[] = {
        { "larger than the bound", large },
        { "a FIFO", fifo },
        { "a folder", folder },
        { "gone", setupFiles().getChildFile ("gone.kvo") },
    };
    for (const auto& c : cases)
    {
        endRun();
        settings->set (SetupFileOwner::kLastUsedSetting, c.file.getFullPathName());
        const auto told = alerts.shown().size();
        start();
        EXPECT_FALSE (controller->setupLoaded) << c.what;
        EXPECT_EQ (controller->currentSetupPath, "") << c.what;
        ASSERT_EQ (alerts.shown().size(), told + 1) << c.what;
        EXPECT_EQ (alerts.last().title, "Setup file not opened") << c.what;
        EXPECT_EQ (alerts.last().message, "The setup file could not be opened.\n" + c.file.getFullPathName())
            << c.what;
        EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), c.file.getFullPathName()) << c.what;
    }
    EXPECT_EQ (large.getSize(), (juce::int64) SetupPaths::kMaxSetupBytes + 1);

    // A last used setup that opens is told nothing.
    endRun();
    settings->set (SetupFileOwner::kLastUsedSetting, a);
    const auto told = alerts.shown().size();
    start();
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_EQ (alerts.shown().size(), told);
}

TEST_F (ControllerFiles, SavingASetupThatIsASymbolicLinkWritesThroughToItsTarget)
{
    start();
    const auto target = save ("real.kvo");
    const auto link = setupFiles().getChildFile ("link.kvo");
    ASSERT_TRUE (juce::File (target).createSymbolicLink (link, true));

    controller->setup->Setup_Name = "Through the link";
    ASSERT_TRUE (controller->files().WriteSetup (link.getFullPathName(), false));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (juce::File (target).loadFileAsString().contains ("Setup_Name: Through the link\r\n"));
    EXPECT_EQ (setupFiles().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 2)
        << "no other file beside the two";
}

TEST_F (ControllerFiles, OpeningASetupWithUnitsOnLineSendsItsGroupFromTheControllerThread)
{
    constexpr int units = 8;
    for (uint32_t i = 0; i < (uint32_t) units; ++i)
        network.addUnit (0x100010 + i, i % 2 == 0 ? "6230A" : "3260A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (units));
    const auto path = save ("online.kvo");
    network.setBusModel (0.5); // every report holds the bus for half a millisecond

    // The caller only reads the file: the units get their settings afterwards.
    network.clearLog();
    ASSERT_TRUE (controller->files().ReadSetup (path));
    const auto sentDuringOpen = network.sentFrames().size();
    EXPECT_TRUE (controller->isPushingGroup());
    ASSERT_TRUE (waitFor ([this] { return ! controller->isPushingGroup(); }, 20000));
    const auto sentByThePush = network.sentFrames().size();
    EXPECT_GT (sentByThePush, (size_t) units * 10);
    EXPECT_LT (sentDuringOpen * 4, sentByThePush) << "the open waited for the bus";
    EXPECT_EQ (controller->groupPushTotal.load(), units);
    EXPECT_EQ (controller->groupPushDone.load(), units);
    for (auto* d : controller->getDevices())
        EXPECT_NE (d->model, nullptr) << d->getSerialString();

    // Another open and a quit in the middle of a push are safe: the push
    // stops between two units and the newest setup's push runs in its turn.
    ASSERT_TRUE (controller->files().ReadSetup (path));
    ASSERT_TRUE (waitFor ([this] { return controller->groupPushDone.load() >= 1; }, 20000));
    ASSERT_TRUE (controller->files().ReadSetup (path));
    ASSERT_TRUE (waitFor ([this] { return ! controller->isPushingGroup(); }, 20000));
    ASSERT_TRUE (controller->files().ReadSetup (path));
    ASSERT_TRUE (waitFor ([this] { return controller->groupPushDone.load() >= 1; }, 20000));
    endRun();
}

// A poll step that does not end (a unit's reply held back) must not keep an
// open, a re-read or an import waiting for ever: each gives up after the
// bound with the setup and its file as they were, tells the user, and the
// poll goes on once the step ends.
TEST_F (ControllerFiles, ASwapGivesUpWhenThePollStepDoesNotEndInTime)
{
    network.addUnit (0x100001, "6230A");
    pollHoldMs = 300;
    start();
    ASSERT_TRUE (waitForUnitsOnline (1));
    controller->setup->Setup_Name = "Open";
    const auto open = save ("open.kvo");
    controller->setup->Setup_Name = "Other";
    const auto other = save ("other.kvo");
    ASSERT_TRUE (controller->files().ReadSetup (open));
    const auto previous = home.get().getChildFile ("previous.kvo");
    ASSERT_TRUE (juce::File (other).copyFileTo (previous));

    // The unit's poll reply is held until the test lets it go (the state is
    // shared with the handler, which may be called after the test's body).
    struct Hold
    {
        std::atomic<bool> holding { true }, held { false };
        std::atomic<int> polls { 0 };
    };
    auto hold = std::make_shared<Hold>();
    network.onCommand (0x08, [hold] (sim::SimNetwork&, sim::SimUnit&, const sim::Bytes&, sim::Bytes&) {
        ++hold->polls;
        while (hold->holding)
        {
            hold->held = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    });
    ASSERT_TRUE (waitFor ([&] { return hold->held.load(); }));
    const auto generation = controller->setupGeneration.load();

    using Outcome = MainController::SetupOpen::Outcome;
    const auto busyTold = [this] (const char* title) {
        const auto shown = alerts.shown();
        return ! shown.empty() && shown.back().title == title
               && shown.back().message.startsWith ("The network did not finish its current step in time");
    };
    EXPECT_FALSE (controller->files().ReadSetup (other));
    EXPECT_TRUE (busyTold ("Setup file not opened"));
    EXPECT_EQ (controller->files().readSetupBeside (other).outcome, Outcome::busy);
    EXPECT_EQ (controller->files().loadPreviousBeside (open, false).outcome, Outcome::busy);
    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::busy);
    EXPECT_TRUE (busyTold ("Import RNX3 Setup"));
    EXPECT_EQ (logger.count ("The controller thread did not end its poll step in time."), 4);

    EXPECT_EQ (controller->setupGeneration.load(), generation);
    EXPECT_EQ (controller->setup->Setup_Name, "Open");
    EXPECT_EQ (controller->currentSetupPath, open);
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_FALSE (setupFiles().getChildFile ("previous.kvo").exists());

    // The step ends: the poll goes on, and the next open waits for it as before.
    hold->holding = false;
    const int before = hold->polls;
    ASSERT_TRUE (waitFor ([&] { return hold->polls > before + 1; }));
    ASSERT_TRUE (controller->files().ReadSetup (other));
    EXPECT_EQ (controller->setup->Setup_Name, "Other");
    EXPECT_EQ (controller->currentSetupPath, other);
}

// A measurement runs the poll step on its own thread while the controller
// thread stands still; an open reads the adapter again meanwhile. Both touch
// the adapter's link and identity, so both do it under the controller's lock
// (the race checker tells otherwise).
TEST_F (ControllerFiles, AnOpenReadsTheAdapterAgainBesideAMeasurementsPollStep)
{
    network.addUnit (0x100001, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (1));
    const auto path = save ("polled.kvo");
    // As during a measurement, the controller thread polls no more (nor
    // sends the opened group: that is its own matter).
    controller->stopControllerThread();

    std::atomic<bool> measuring { true };
    std::atomic<int> steps { 0 };
    std::thread measurement ([&] {
        while (measuring)
        {
            controller->OnRaceTimer();
            ++steps;
        }
    });
    int opened = 0;
    for (int round = 0; round < 20; ++round)
    {
        const int before = steps.load();
        opened += controller->files().ReadSetup (path) ? 1 : 0;
        // The next open only once the measurement has stepped again.
        waitFor ([&] { return steps.load() > before + 1; });
    }
    measuring = false;
    measurement.join();
    EXPECT_EQ (opened, 20);
    controller->OnRaceTimer();
    EXPECT_TRUE (controller->adapter->online.load()) << "the adapter comes back on line";
}
