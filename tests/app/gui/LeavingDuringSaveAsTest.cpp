#include "MenuActionsFixture.h"

#include "ui/SetupSave.h"
#include "cloud/ui/CloudProgressWindow.h"
#include "TestLogger.h"

namespace
{

// The window open for a user logged in to the cloud, once the start's work
// has run, with `other` (other.kvo) written and kept in the cloud.
void openWithAnotherSetupInTheCloud (MenuActionsTest& test, juce::File& other)
{
    ASSERT_NO_FATAL_FAILURE (test.serveCloud());
    test.openWindow();
    ASSERT_TRUE (myCloud->identity().loggedIn);
    test.controller->waitForStartupWork();
    other = test.setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (test.controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_NO_FATAL_FAILURE (test.keepInCloud (other));
}

// The setup written to `file`, with a measurement in its data folder for a
// Save As to copy.
void writeSetupWithAMeasurement (MenuActionsTest& test, const juce::File& file)
{
    ASSERT_TRUE (test.controller->files().WriteSetup (file.getFullPathName(), false));
    const auto group = file.getSiblingFile ("_" + file.getFileNameWithoutExtension() + "/Group_1");
    ASSERT_TRUE (group.createDirectory());
    ASSERT_TRUE (group.getChildFile ("m.wav").replaceWithText ("measurement"));
}

} // namespace

// Every way out of a setup asked while a Save As copies its data folder
// (before the copy's window is up) waits for the Save As: what the user
// changed goes into the file chosen, and the file saved away from keeps its
// bytes.
TEST_F (MenuActionsTest, EveryWayOutDuringASaveAsCopyWritesTheFileItChoseAndKeepsTheOldOne)
{
    juce::File other;
    ASSERT_NO_FATAL_FAILURE (openWithAnotherSetupInTheCloud (*this, other));
    // A setup of the previous version to import.
    const auto old = folder.getFile().getChildFile ("home/Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (old.createDirectory());
    const auto previous = old.getChildFile ("previous.kvo");
    {
        juce::MemoryOutputStream text;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->write (&text);
        }
        ASSERT_TRUE (previous.replaceWithText (text.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
    }

    enum class Way { cloud, open, newSetup, import };
    struct Row
    {
        const char* name;
        Way way;
    };
    const Row rows[] = {
        { "Open from Cloud", Way::cloud },
        { "File > Open", Way::open },
        { "File > New", Way::newSetup },
        { "File > Import", Way::import },
    };
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ++n;
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto a = setupFiles().getChildFile ("a.kvo");
        ASSERT_NO_FATAL_FAILURE (writeSetupWithAMeasurement (*this, a));
        juce::MemoryBlock before;
        ASSERT_TRUE (a.loadFileAsData (before));
        const float level = -30.5f - (float) n;
        const auto levelLine = "Volume: " + juce::String (level);
        controller->level().set (level, true);

        CopyHeldAtDataSync held (true);
        const auto chosen = setupFiles().getChildFile ("chosen" + juce::String (n) + ".kvo");
        chooser.answers = { chosen };
        pick (AppMenus::file, FileMenuActions::saveAsItem);
        ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000)) << "the copy never began";

        if (row.way == Way::cloud)
            pick (AppMenus::file, CloudPages::openFromCloudItem);
        else if (row.way == Way::open)
        {
            chooser.answers = { other };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else if (row.way == Way::newSetup)
            pick (AppMenus::file, FileMenuActions::newItem);
        else
        {
            chooser.answers = { previous };
            pick (AppMenus::file, FileMenuActions::importItem);
        }
        // What the action posted to the task thread at once has run there
        // while the copy is still held.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        ControllerTasks::shared().post ([ran] { *ran = true; });
        ASSERT_TRUE (dispatchUntil ([ran] { return ran->load(); }, 10000));

        held.hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        juce::MemoryBlock after;
        ASSERT_TRUE (a.loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the file saved away from was written";
        EXPECT_TRUE (chosen.loadFileAsString().contains (levelLine)) << chosen.loadFileAsString().substring (0, 400);
        EXPECT_EQ (chosen.getSiblingFile ("_chosen" + juce::String (n) + "/Group_1/m.wav").loadFileAsString(),
                   "measurement");
    }
}

// The cloud's list up (its leaving save made before it listed), then a Save
// As whose data folder's copy is held, then the list's own Open: the open
// waits for the Save As in its turn, so the file chosen is written whole with
// what the user changed, the file saved away from keeps its bytes, and the
// cloud's setup opens after.
TEST_F (MenuActionsTest, TheCloudListsOpenDuringASaveAsCopyWaitsForTheSaveAs)
{
    juce::File other;
    ASSERT_NO_FATAL_FAILURE (openWithAnotherSetupInTheCloud (*this, other));
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithAMeasurement (*this, a));
    ASSERT_TRUE (settled());

    pick (AppMenus::file, CloudPages::openFromCloudItem);
    CloudOpen* listed = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] {
        listed = dynamic_cast<CloudOpen*> (page());
        return listed != nullptr && ! listed->slots.isLoading();
    }, 15000)) << "the cloud's page never listed";
    ASSERT_TRUE (settled());
    juce::MemoryBlock before;
    ASSERT_TRUE (a.loadFileAsData (before));
    const auto levelLine = "Volume: " + juce::String (-33.5f);
    controller->level().set (-33.5f, true);

    TestLogger said;
    CopyHeldAtDataSync held (true);
    const auto chosen = setupFiles().getChildFile ("chosen.kvo");
    chooser.answers = { chosen };
    pick (AppMenus::file, FileMenuActions::saveAsItem);
    ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000)) << "the copy never began";
    ASSERT_EQ (dynamic_cast<CloudOpen*> (page()), listed) << "the list is no longer shown";

    ASSERT_NO_FATAL_FAILURE (openListed (*listed, other));
    // The download's end, then the open in its turn: it waits for the Save
    // As, or (were it not to) reads the cloud's setup and swaps it in.
    // The open's wait is its own proof that the download ended: the
    // progress window may still be going away meanwhile (under load it was
    // seen up through the whole wait), so it is not waited for here.
    ASSERT_TRUE (dispatchUntil ([&] {
        return said.countContaining ("Waiting for the Save As under way") > 0
               || controller->currentSetupPath == other.getFullPathName();
    }, 15000)) << "the open never came to its turn; the progress window "
                << (CloudProgressWindow::latest() != nullptr ? "is up" : "went") << "; logged:\n"
                << [&] {
                       juce::StringArray text;
                       for (const auto& line : said.lines())
                           text.add (line);
                       return text.joinIntoString ("\n");
                   }();
    EXPECT_NE (controller->currentSetupPath, other.getFullPathName()) << "opened before the Save As had written its file";

    held.hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == other.getFullPathName(); }, 15000))
        << "the cloud's setup did not open after the Save As";
    ASSERT_TRUE (settled());
    juce::MemoryBlock after;
    ASSERT_TRUE (a.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the file saved away from was written";
    EXPECT_TRUE (chosen.loadFileAsString().contains (levelLine)) << chosen.loadFileAsString().substring (0, 400);
    EXPECT_EQ (chosen.getSiblingFile ("_chosen/Group_1/m.wav").loadFileAsString(), "measurement");
}

// A page's save of the setup's own file is a save to the file the setup has
// in its turn: behind a Save As still waiting on the task thread it writes
// the file chosen, never the one saved away from.
TEST_F (MenuActionsTest, APagesSaveBehindAQueuedSaveAsWritesTheFileItChose)
{
    openWindow();
    controller->waitForStartupWork();
    const auto left = setupFiles().getChildFile ("left.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (left.getFullPathName(), false));
    juce::MemoryBlock before;
    ASSERT_TRUE (left.loadFileAsData (before));
    const auto chosen = setupFiles().getChildFile ("chosen.kvo");

    controller->level().set (-44.5f, true);
    ASSERT_TRUE (settled());
    HeldTasks tasks;
    bool savedAs = false, saved = false;
    controller->files().saveBeside (chosen.getFullPathName(), controller->setupGeneration.load(),
                                    [&savedAs] (bool) { savedAs = true; });
    SetupSave::beside (controller->currentSetupPath, [&saved] (bool) { saved = true; });
    ASSERT_TRUE (tasks.release());
    ASSERT_TRUE (dispatchUntil ([&] { return savedAs && saved; }, 10000));
    ASSERT_TRUE (settled());

    juce::MemoryBlock after;
    ASSERT_TRUE (left.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the file saved away from was written";
    EXPECT_TRUE (chosen.loadFileAsString().contains ("Volume: -44.5"));
    EXPECT_EQ (controller->currentSetupPath, chosen.getFullPathName());
}

// A setup read only in part keeps the previous file's path (it is never
// written over a file); saved under a new name it takes the data folder of
// the file it was read from, never the previous setup's measurements, and
// the user is told which folder went with it.
TEST_F (MenuActionsTest, SaveAsAfterAPartReadCarriesThePartsOwnDataAndSaysSo)
{
    openWindow();
    controller->waitForStartupWork();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1").createDirectory());
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1/a.wav").replaceWithText ("a's measurement"));
    const auto part = setupFiles().getChildFile ("part.kvo");
    ASSERT_TRUE (part.replaceWithText ("Magic: RNX4_v2\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n"));
    ASSERT_TRUE (setupFiles().getChildFile ("_part/Group_1").createDirectory());
    ASSERT_TRUE (setupFiles().getChildFile ("_part/Group_1/part.wav").replaceWithText ("the part's measurement"));

    chooser.answers = { part };
    pick (AppMenus::file, FileMenuActions::openItem);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (controller->isSetupSaveBlocked());
    ASSERT_EQ (controller->currentSetupPath, a.getFullPathName());

    const auto told = alerts.shown().size();
    const auto chosen = setupFiles().getChildFile ("kept.kvo");
    chooser.answers = { chosen };
    pick (AppMenus::file, FileMenuActions::saveAsItem);
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == chosen.getFullPathName(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_TRUE (chosen.existsAsFile());
    EXPECT_FALSE (setupFiles().getChildFile ("_kept/Group_1/a.wav").exists()) << "another setup's data went along";
    EXPECT_EQ (setupFiles().getChildFile ("_kept/Group_1/part.wav").loadFileAsString(), "the part's measurement");
    ASSERT_EQ (alerts.shown().size(), told + 1);
    EXPECT_EQ (alerts.last().title, "Setup read in part");
    EXPECT_TRUE (lastMessage().endsWith ("\n" + setupFiles().getChildFile ("_part").getFullPathName())) << lastMessage();
    EXPECT_FALSE (controller->isSetupSaveBlocked());
}
