#include "MainPanelFixture.h"
#include "MainWindowFixture.h"
#include "app/SettingsMenuActions.h"

#include <cstdlib>
#include "app/AppMenus.h"
#include "controller/DataCopier.h"
#include "controller/Folders.h"
#include "controller/SetupFileOwner.h"
#include "ui/DataCopyWindow.h"

// The watch for disk calls on the message thread (tests/fswatch, preloaded
// with -DRNX_FSWATCH=ON) fails a test whose program writes the user's setup
// there. Shown with the conversion's follow-up as it was before its write
// went beside: the converted file written from a message of the loop.
namespace
{
juce::File report()
{
    const char* path = std::getenv ("RNX_FSWATCH_REPORT");
    return path != nullptr ? juce::File (path) : juce::File();
}

// The suite's entries that preload the watch say so: there a watch that
// did not load is a failure, not a skip.
#define RNX_NEEDS_THE_WATCH()                                                                              \
    if (! DiskWatch::loaded())                                                                             \
    {                                                                                                      \
        ASSERT_EQ (std::getenv ("RNX_FSWATCH_REQUIRED"), nullptr) << "the watch was to be preloaded but is not"; \
        GTEST_SKIP() << "the watch is not preloaded (its own entry of the suite preloads it)";            \
    }

struct DiskWatchTest : MainPanelFixture
{
};

// The main window with the shell's copier, as the program runs its copies.
struct DiskWatchWindowTest : MainWindowFixture
{
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        DataCopier::install (&DataCopyWindow::copier());
    }
    void TearDown() override
    {
        DataCopier::install (nullptr);
        MainWindowFixture::TearDown();
    }
};

TEST_F (DiskWatchTest, ASetupWrittenOnTheMessageThreadIsFoundWithItsCallsAndPath)
{
    RNX_NEEDS_THE_WATCH();
    start();
    const auto converted = controller->setupFilesFolder.getChildFile ("Old room.kvo");
    auto* c = controller.get();
    juce::MessageManager::callAsync ([c, converted] { c->files().WriteSetup (converted.getFullPathName(), false); });
    ASSERT_TRUE (dispatchUntil ([&] { return converted.existsAsFile(); }));
    EXPECT_TRUE (deliverPosted());

    const auto found = report().loadFileAsString();
    // Taken here: the suite's listener would fail this test with it.
    report().deleteFile();
    for (const auto* call : { "open(", "rename(" })
        EXPECT_TRUE (found.contains (juce::String (call) + "\"" + converted.getParentDirectory().getFullPathName()))
            << call << " not found in:\n" << found;
    EXPECT_TRUE (found.contains ("on the message thread")) << found;
}

// An older setup kept in "Setup Files" as the last used one: the start
// converts it where it lies (no data folder to carry) and writes the
// converted file beside the message thread, as an open does.
TEST_F (DiskWatchTest, TheStartsConversionOfAnOlderSetupInSetupFilesIsWrittenBesideTheMessageThread)
{
    RNX_NEEDS_THE_WATCH();
    const auto kept = Folders().setupFiles().getChildFile ("Old room.kvo");
    startAsTheProgram = true;
    start ({ "Mix" }, 3, [&] (const juce::File& written) {
        ASSERT_TRUE (kept.getParentDirectory().createDirectory());
        ASSERT_TRUE (kept.replaceWithText (written.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
        settings().setValue (SetupFileOwner::kLastUsedSetting, kept.getFullPathName());
    });
    ASSERT_TRUE (settleTasks());
    EXPECT_TRUE (kept.loadFileAsString().contains ("Magic: RNX4_v2")) << "the converted file";
    EXPECT_EQ (controller->currentSetupPath, kept.getFullPathName());
    // The suite's listener fails the test with what the watch found.
}

// A setting the user changes from a menu is written beside the message
// thread, as the program writes it: its own settings file in the home's
// settings folder, watched.
struct SettingsWriteWatchTest : MainWindowFixture
{
};

TEST_F (SettingsWriteWatchTest, ASettingChangedFromTheMenuIsWrittenBesideTheMessageThread)
{
    if (! DiskWatch::loaded())
    {
        ASSERT_EQ (std::getenv ("RNX_FSWATCH_REQUIRED"), nullptr) << "the watch was to be preloaded but is not";
        GTEST_SKIP() << "the watch is not preloaded (its own entry of the suite preloads it)";
    }
    const Folders folders;   // the fixture's home
    delete applicationProperties;
    applicationProperties = new RNXSettings (folders.settingsFile(), folders.systemSettingsFile());
    applicationProperties->getUserSettings()->writeBeside();
    DiskWatch::watch (folders.settingsFile().getParentDirectory());
    openWindow ("RNX4");

    // Off, on, off in a burst, as quick clicks on the menu.
    for (const int item : { SettingsMenuActions::tooltipsOffItem, SettingsMenuActions::tooltipsOnItem,
                            SettingsMenuActions::tooltipsOffItem })
    {
        juce::MessageManager::callAsync ([item] { mainComponent->menuItemSelected (item, AppMenus::settings); });
        ASSERT_TRUE (deliverPosted());
    }
    ASSERT_TRUE (settleTasks());
    // The writes run on the settings' own thread: what it has queued is on
    // the disk once it has ended.
    applicationProperties->getUserSettings()->finishWrites();
    EXPECT_FALSE (settings().getBoolValue ("EnableTooltips", true));
    const SettingsFile written (folders.settingsFile());
    EXPECT_EQ (written.get ("EnableTooltips"), "0") << "the last choice is the one on disk";
    // A write on the message thread fails the test through the suite's
    // listener, with its call, path and stack.
}

// A data folder's copy notes its steps in the program's journal of copies (in
// the state folder, a disk too), and its follow-up notes that what the copy
// was for was written, then removes the note: both beside the message thread,
// after the setup's write in the task thread's order. A Duplicate from the
// menu, as the user asks for it, under the watch that looks at the journal.
TEST_F (DiskWatchWindowTest, ACopysJournalNoteIsWrittenAndRemovedBesideTheMessageThread)
{
    RNX_NEEDS_THE_WATCH();
    openWindow ("RNX4  watch");
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    const auto group = controller->setup->activeGroup()->Group_Name;
    ASSERT_TRUE (data.getChildFile (group).createDirectory());
    ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
    const auto journal = controller->folders().copyJournal();
    {
        const DiskWatch::Turn programsTurn;
        mainComponent->menuItemSelected (2, AppMenus::groupPreset);   // Duplicate
    }
    // The copy starts once the new group is in: its data whole under the
    // new group's folder, then its follow-up run.
    const auto copied = [&] {
        for (const auto& f : data.findChildFiles (juce::File::findDirectories, false))
            if (f.getFileName() != group && f.getChildFile ("m.wav").existsAsFile())
                return true;
        return false;
    };
    ASSERT_TRUE (dispatchUntil ([&] { return copied() && ! DataCopyWindow::running(); })) << "the group's data was not copied";
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (journal.getNumberOfChildFiles (juce::File::findFiles), 0) << "the copy's note was left";

    const auto found = report().loadFileAsString();
    // Taken here, told with what it is about (the suite's listener would
    // fail the test with it all the same).
    report().deleteFile();
    EXPECT_FALSE (found.contains (journal.getFullPathName())) << "the journal was written on the message thread:\n" << found;
    EXPECT_TRUE (found.isEmpty()) << found;
}
} // namespace
