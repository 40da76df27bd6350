#include "ControllerFixture.h"

#include "HangLimit.h"
#include "HeldSettingsWrites.h"
#include "controller/SetupFileOwner.h"
#include "jobs/ControllerTasks.h"

#include <chrono>
#include <future>
#include <thread>

// The settings file's writes beside, on a thread of their own: each
// change's values copied at the change, a burst one write of the latest
// values, the quit's last change written, and a held write holding up none
// of the task thread's work.
namespace
{
struct SettingsFileWrites : ::testing::Test
{
    TempFolder home;
    TestLogger logger;
    juce::File file = home.get().getChildFile ("conf/Varkelo/RNXv4.cfg");

    juce::String written (const juce::String& key) const
    {
        const SettingsFile again (file);
        return again.get (key);
    }

    void TearDown() override { ControllerTasks::endShared(); }
};

TEST_F (SettingsFileWrites, TheLatestValuesWinAndABurstIsOneWrite)
{
    SettingsFile settings (file);
    settings.writeBeside();

    // Two changes while a write is held: one more write, of the second value.
    {
        HeldSettingsWrites held (settings);
        settings.set ("theme", "first");
        ASSERT_TRUE (held.reached());
        settings.beforeEachWrite = nullptr;
        settings.set ("theme", "dark");
        settings.set ("theme", "light");
        EXPECT_EQ (settings.get ("theme"), "light") << "memory is what readers see";
        EXPECT_TRUE (settings.writesPending());
    }
    settings.finishWrites();
    EXPECT_EQ (written ("theme"), "light");
    EXPECT_EQ (settings.timesWritten(), 2);
    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_FALSE (settings.writesPending());
}

TEST_F (SettingsFileWrites, TheQuitsWritesLandAndAChangeAfterTheirThreadHasEndedIsWrittenWhereItIsMade)
{
    auto settings = std::make_unique<SettingsFile> (file);
    settings->writeBeside();
    {
        HeldSettingsWrites held (*settings);
        settings->set ("Window_X", "120");
        ASSERT_TRUE (held.reached());
    }
    // The shutdown's order: the settings' thread runs what is queued and
    // ends, then a change is written where it is made: nothing is left
    // queued on a thread that no one ends.
    settings->writeInPlaceFromNow();
    EXPECT_EQ (written ("Window_X"), "120");
    settings->set ("LoginID", "");
    EXPECT_TRUE (written ("LoginID").isEmpty());
    EXPECT_TRUE (file.loadFileAsString().contains ("LoginID")) << "written at once";
    settings.reset();
    EXPECT_EQ (written ("Window_X"), "120");
}

// The program's end while a settings write does not answer (its folder
// stopped answering after the quit's wait): the end waits no longer than its
// bound, logs the path, writes nothing more to that folder and leaves the
// write, which lands once the disk answers.
TEST_F (SettingsFileWrites, TheEndWaitsForAHeldWriteOnlyWithinItsBoundAndLogsItsPath)
{
    auto settings = std::make_unique<SettingsFile> (file);
    settings->writeBeside();
    HeldSettingsWrites held (*settings);
    settings->set ("Window_X", "120");
    ASSERT_TRUE (held.reached());

    auto end = std::async (std::launch::async, [&settings] {
        const bool ended = settings->writeInPlaceFromNow (100);
        settings->set ("Window_Y", "7");
        settings.reset();
        return ended;
    });
    const bool endedInTime = end.wait_for (std::chrono::milliseconds (kHangLimitMs)) == std::future_status::ready;
    held.letGo();
    ASSERT_TRUE (endedInTime) << "the end waited for the held write";
    EXPECT_FALSE (end.get());
    EXPECT_EQ (logger.countContaining ("The settings were not written within 100 ms at the quit"), 1);
    EXPECT_EQ (logger.countContaining ("their folder does not answer; the write is left and the program ends: "
                                       + file.getFullPathName()), 1);
    EXPECT_EQ (logger.countContaining ("A settings change is not written: their folder did not answer at the quit: "
                                       + file.getFullPathName()), 1);
    EXPECT_EQ (logger.countContaining ("The settings' last changes are not written: their folder did not answer at "
                                       "the quit: " + file.getFullPathName()), 1);

    // The write left lands once its folder answers; nothing after it does.
    for (int waited = 0; written ("Window_X") != "120" && waited < kHangLimitMs; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (written ("Window_X"), "120");
    EXPECT_TRUE (written ("Window_Y").isEmpty());
}

TEST_F (SettingsFileWrites, AFailedWriteBesideIsLoggedWithItsPathAndTriedAgain)
{
    // The settings' folder is a file: nothing can be written under it.
    ASSERT_TRUE (file.getParentDirectory().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("not a folder"));
    SettingsFile settings (file);
    settings.writeBeside();
    settings.set ("theme", "dark");
    settings.finishWrites();
    EXPECT_EQ (logger.countContaining ("The settings could not be written to " + file.getFullPathName()), 1);
    EXPECT_TRUE (settings.needsToBeSaved());
    EXPECT_EQ (settings.timesWritten(), 0);

    ASSERT_TRUE (file.getParentDirectory().deleteFile());
    settings.set ("language", "de");
    settings.finishWrites();
    EXPECT_EQ (written ("theme"), "dark") << "the change that failed is written with the next";
    EXPECT_FALSE (settings.needsToBeSaved());
}

// A setup's save while the settings' folder does not answer: the settings'
// write waits on its own thread, and the setup is written meanwhile.
struct SettingsWriteHeld : ControllerFixture
{
};

TEST_F (SettingsWriteHeld, ASetupsSaveIsWrittenWhileASettingsWriteIsHeld)
{
    start();
    myController = controller.get();   // the follow-ups run only for the program's controller
    struct Unset
    {
        ~Unset() { myController = nullptr; }
    } unset;
    settings->writeBeside();
    const auto target = home.get().getChildFile ("Held settings.kvo");
    HeldSettingsWrites held (*settings);
    settings->set ("theme", "dark");
    ASSERT_TRUE (held.reached());

    std::atomic<bool> done { false }, written { false };
    controller->files().saveBeside (target.getFullPathName(), controller->setupGeneration.load(), [&] (bool w) {
        written = w;
        done = true;
    });
    ASSERT_TRUE (waitFor ([&] { return done.load(); })) << "the save waited for the settings' write";
    EXPECT_TRUE (written.load());
    EXPECT_TRUE (target.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_TRUE (settings->writesPending()) << "the settings' write is still held";

    held.letGo();
    settings->finishWrites();
    EXPECT_EQ (SettingsFile (settings->getFile()).get ("theme"), "dark");
}
} // namespace
