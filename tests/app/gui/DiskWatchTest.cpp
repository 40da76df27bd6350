#include "MainWindowFixture.h"
#include "app/SettingsMenuActions.h"
#include "app/AppMenus.h"

#include <cstdlib>
#include "controller/SetupFileOwner.h"

// The watch for disk calls on the message thread (tests/fswatch, preloaded
// with -DRNX_FSWATCH=ON) fails a test whose program writes the user's setup
// there. Shown with the conversion's follow-up as it was before its write
// went beside: the converted file written from a message of the loop.
namespace
{
struct DiskWatchTest : MainPanelFixture
{
    static juce::File report()
    {
        const char* path = std::getenv ("RNX_FSWATCH_REPORT");
        return path != nullptr ? juce::File (path) : juce::File();
    }
};

TEST_F (DiskWatchTest, ASetupWrittenOnTheMessageThreadIsFoundWithItsCallsAndPath)
{
    // The suite's entries that preload the watch say so: there a watch that
    // did not load is a failure, not a skip.
    if (! DiskWatch::loaded())
    {
        ASSERT_EQ (std::getenv ("RNX_FSWATCH_REQUIRED"), nullptr) << "the watch was to be preloaded but is not";
        GTEST_SKIP() << "the watch is not preloaded (its own entry of the suite preloads it)";
    }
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
    applicationProperties->getUserSettings()->writeOnTaskThread();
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
    EXPECT_FALSE (settings().getBoolValue ("EnableTooltips", true));
    const SettingsFile written (folders.settingsFile());
    EXPECT_EQ (written.get ("EnableTooltips"), "0") << "the last choice is the one on disk";
    // A write on the message thread fails the test through the suite's
    // listener, with its call, path and stack.
}
} // namespace
