#include "ControllerFixture.h"

#include "HangLimit.h"
#include "jobs/ControllerTasks.h"

#include <future>

// The settings file's writes on the program's task thread: each change's
// values copied at the change, a burst one write of the latest values, and
// the quit's last change written.
namespace
{
struct SettingsFileWrites : ::testing::Test
{
    TempFolder home;
    TestLogger logger;
    juce::File file = home.get().getChildFile ("conf/Varkelo/RNXv4.cfg");

    // Holds the task thread until the returned promise is kept.
    static std::shared_ptr<std::promise<void>> holdTasks()
    {
        auto release = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::promise<void>>();
        auto held = release->get_future().share();
        ControllerTasks::shared().post ([held, started] {
            started->set_value();
            held.wait();
        });
        EXPECT_EQ (started->get_future().wait_for (std::chrono::milliseconds (kHangLimitMs)), std::future_status::ready);
        return release;
    }

    juce::String written (const juce::String& key) const
    {
        const SettingsFile again (file);
        return again.get (key);
    }

    void TearDown() override { ControllerTasks::endShared(); }
};

TEST_F (SettingsFileWrites, TheLatestValuesWinWhetherTheWritesCollapseOrQueueBehindOtherWork)
{
    SettingsFile settings (file);
    settings.writeOnTaskThread();

    // Two changes while the thread is held: one write, of the second value.
    auto release = holdTasks();
    settings.set ("theme", "dark");
    settings.set ("theme", "light");
    EXPECT_FALSE (file.exists()) << "not written on the thread that changed it";
    EXPECT_EQ (settings.get ("theme"), "light") << "memory is what readers see";
    release->set_value();
    ControllerTasks::endShared();
    EXPECT_EQ (written ("theme"), "light");
    EXPECT_EQ (settings.timesWritten(), 1);

    // Other work between two changes: both writes run, in the order asked,
    // and the file holds the later one.
    release = holdTasks();
    settings.set ("theme", "dark");
    juce::String seenBetween;
    ControllerTasks::shared().post ([&] { seenBetween = written ("theme"); });
    settings.set ("theme", "light");
    release->set_value();
    ControllerTasks::endShared();
    EXPECT_EQ (seenBetween, "dark");
    EXPECT_EQ (written ("theme"), "light");
    EXPECT_EQ (settings.timesWritten(), 3);
    EXPECT_FALSE (settings.needsToBeSaved());
}

TEST_F (SettingsFileWrites, TheQuitsWritesLandAndAChangeAfterTheTaskThreadHasEndedIsWrittenWhereItIsMade)
{
    auto settings = std::make_unique<SettingsFile> (file);
    settings->writeOnTaskThread();
    auto release = holdTasks();
    settings->set ("Window_X", "120");
    release->set_value();
    // The shutdown's order: the task thread runs what is queued and ends,
    // then a change is written where it is made: nothing is left queued
    // on a thread that no one ends.
    ControllerTasks::endShared();
    EXPECT_EQ (written ("Window_X"), "120");
    settings->writeInPlaceFromNow();
    settings->set ("LoginID", "");
    EXPECT_TRUE (written ("LoginID").isEmpty());
    EXPECT_TRUE (file.loadFileAsString().contains ("LoginID")) << "written at once";
    settings.reset();
    EXPECT_EQ (written ("Window_X"), "120");
}

TEST_F (SettingsFileWrites, AFailedWriteBesideIsLoggedWithItsPathAndTriedAgain)
{
    // The settings' folder is a file: nothing can be written under it.
    ASSERT_TRUE (file.getParentDirectory().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("not a folder"));
    SettingsFile settings (file);
    settings.writeOnTaskThread();
    settings.set ("theme", "dark");
    ControllerTasks::endShared();
    EXPECT_EQ (logger.countContaining ("The settings could not be written to " + file.getFullPathName()), 1);
    EXPECT_TRUE (settings.needsToBeSaved());
    EXPECT_EQ (settings.timesWritten(), 0);

    ASSERT_TRUE (file.getParentDirectory().deleteFile());
    settings.set ("language", "de");
    ControllerTasks::endShared();
    EXPECT_EQ (written ("theme"), "dark") << "the change that failed is written with the next";
    EXPECT_FALSE (settings.needsToBeSaved());
}
} // namespace
