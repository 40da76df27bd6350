#include "EditorFixture.h"
#include "Heartbeat.h"
#include "HeldLock.h"
#include "acoustic_editor/AcousticWindows.h"
#include "controller/GroupModel.h"
#include "controller/SetupFileOwner.h"

using namespace editortest;

namespace
{
struct Counter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

struct ProfilerTest : EditorFixture
{
    GroupModel& group() { return *controller->setup->activeGroup(); }

    ProfilerComponent* open()
    {
        AcousticWindows::openToneProfile();
        return openContent<ProfilerComponent>();
    }

    bool closed() { return dispatchUntil ([this] { return openWindows() == 0; }); }

    static std::pair<float, float> highShelf (DeviceModel& m)
    {
        float f = 0, g = 0;
        m.getHiShelve (0, f, g);
        return { f, g };
    }
};
} // namespace

TEST_F (ProfilerTest, APresetGoesToEveryMonitorOfTheGroupAndIsDrawn)
{
    model (kSub).groupOn = false;
    auto* page = open();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->presetSelector.getSelectedItemIndex(), 0);
    AcousticWindows::openToneProfile();
    EXPECT_EQ (openWindows(), 1) << "one tone-profile window at a time";

    const double subFrames = state (kSub, "bq.2.count", 0);
    page->presetSelector.setSelectedItemIndex (1, juce::sendNotificationSync);   // HF Tilt 6 kHz, -2 dB
    ASSERT_TRUE (settle (*page));
    EXPECT_EQ (group().Group_RoomProfile, 1);
    for (auto id : { kTwoway, kThreeway, kWoofer })
    {
        EXPECT_EQ (highShelf (model (id)), std::make_pair (6000.0f, -2.0f)) << id;
        EXPECT_GE (state (id, "bq.2.count", 0), 1.0) << id;
    }
    EXPECT_EQ (state (kSub, "bq.2.count", 0), subFrames) << "a unit outside the group gets nothing";

    // The drawn curve: about -2 dB far above the corner, 0 dB far below.
    const auto& sum = page->graph->sumCurve.points;
    ASSERT_EQ (sum.size(), 544u);
    EXPECT_NEAR (sum.back().level, -2.0f, 0.1f);
    EXPECT_NEAR (sum[100].level, 0.0f, 0.05f);

    auto* high = page->filterList->rows[1].get();
    EXPECT_EQ (high->label.getText(), "High Shelf 1+");
    EXPECT_DOUBLE_EQ (high->gainSlider.getValue(), -2.0);
    EXPECT_FALSE (high->qSlider.isVisible());
    EXPECT_DOUBLE_EQ (high->gainSlider.getMaximum(), 3.0);
}

TEST_F (ProfilerTest, ARowEditSelectsManualAndConfirmStoresItWithoutABroadcast)
{
    // The setup in a folder of the user's: Confirm's write of it goes beside
    // the message thread (the watch for disk calls, where it runs, fails
    // one made on it).
    const auto setups = folder.getFile().getChildFile ("Setup Files");
    ASSERT_TRUE (setups.createDirectory());
    DiskWatch::watch (setups);
    const auto path = setups.getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    auto* page = open();
    ASSERT_NE (page, nullptr);
    page->presetSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
    auto* high = page->filterList->rows[1].get();
    high->gainSlider.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (page->presetSelector.getText(), "Manual");
    EXPECT_EQ (page->currentPresetIndex(), 5);
    ASSERT_TRUE (settle (*page));
    EXPECT_EQ (highShelf (model (kTwoway)), std::make_pair (6000.0f, -3.0f));
    dispatch();

    Counter counter;
    controller->acousticsBroadcaster.addChangeListener (&counter);
    GuiFixture::click (page->confirmButton);   // as the user does: in the program's turn
    ASSERT_TRUE (closed());
    ASSERT_TRUE (settleTasks());
    dispatch (50);
    controller->acousticsBroadcaster.removeChangeListener (&counter);
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (group().Group_RoomProfile, 5);
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("Group_RoomProfile:5"));
}

// Confirm, and the window closed before the group's write has come back (a
// setup swap, a quit close the windows on the units): the profile is kept
// and the setup's file written, beside the message thread (the watch for
// disk calls, where it runs, fails a write made on it).
TEST_F (ProfilerTest, AWindowClosedWhileItsConfirmIsUnderwayStillWritesTheSetupBeside)
{
    const auto setups = folder.getFile().getChildFile ("Setup Files");
    ASSERT_TRUE (setups.createDirectory());
    DiskWatch::watch (setups);
    const auto path = setups.getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    auto* page = open();
    ASSERT_NE (page, nullptr);
    page->presetSelector.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_TRUE (settle (*page));
    {
        // The click and the close run as the program's own work, with no
        // message delivered between them.
        const DiskWatch::Turn programsTurn;
        page->buttonClicked (&page->confirmButton);
        closeAllSecondaryWindows();
    }
    ASSERT_TRUE (closed());
    ASSERT_TRUE (settleTasks());
    dispatch (50);
    EXPECT_EQ (group().Group_RoomProfile, 1);
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("Group_RoomProfile:1"));
}

TEST_F (ProfilerTest, CancelPutsBackExactlyWhatWasThereForTheUnitsBackedUp)
{
    // Opening profile 2 while the group's shelf differs from that preset.
    group().Group_RoomProfile = 2;
    group().Group_HP_Shelve.frequency = 7000;
    group().Group_HP_Shelve.gain = -1;
    float f = 7000, g = -1;
    model (kTwoway).setHiShelve (0, f, g, false);
    model (kSub).groupOn = false;

    auto* page = open();
    ASSERT_NE (page, nullptr);
    page->presetSelector.setSelectedItemIndex (3, juce::sendNotificationSync);
    page->filterList->rows[0]->gainSlider.setValue (-5.0, juce::sendNotificationSync);
    ASSERT_TRUE (settle (*page));
    ASSERT_EQ (highShelf (model (kTwoway)), std::make_pair (6000.0f, 3.0f));

    // A unit that joins the group meanwhile was not backed up: the revert leaves it alone.
    model (kSub).groupOn = true;
    dispatch();
    network.clearLog();

    Counter counter;
    controller->acousticsBroadcaster.addChangeListener (&counter);
    page->closeRequested();
    ASSERT_TRUE (closed());
    dispatch (50);
    controller->acousticsBroadcaster.removeChangeListener (&counter);

    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (alerts.shown().empty()) << "the page reverts without asking";
    EXPECT_EQ (group().Group_RoomProfile, 2);
    EXPECT_DOUBLE_EQ (group().Group_HP_Shelve.frequency, 7000.0);
    EXPECT_DOUBLE_EQ (group().Group_HP_Shelve.gain, -1.0);
    EXPECT_DOUBLE_EQ (group().Group_LP_Shelve.gain, 0.0);
    EXPECT_EQ (highShelf (model (kTwoway)), std::make_pair (7000.0f, -1.0f));
    EXPECT_TRUE (network.sentFrames ((uint8_t) device (kSub)->rid.load(), 0x10).empty());
    EXPECT_FALSE (network.sentFrames ((uint8_t) device (kTwoway)->rid.load(), 0x10).empty());
}

TEST_F (ProfilerTest, AGroupChangeRevertsAnOpenPage)
{
    auto* page = open();
    ASSERT_NE (page, nullptr);
    page->presetSelector.setSelectedItemIndex (4, juce::sendNotificationSync);
    closeAllSecondaryWindows();
    ASSERT_TRUE (settleTasks());   // the revert goes out beside the message thread
    EXPECT_EQ (group().Group_RoomProfile, 0);
    EXPECT_EQ (highShelf (model (kThreeway)).second, 0.0f);
    EXPECT_TRUE (alerts.shown().empty());
}

TEST_F (ProfilerTest, AProfileOutsideThePresetsSelectsNothing)
{
    group().Group_RoomProfile = 6;
    auto* page = open();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->presetSelector.getSelectedId(), 0);
    EXPECT_EQ (page->presetSelector.getText(), "");
    EXPECT_EQ (page->presetSelector.getTextWhenNothingSelected(), "Select Preset");
}

// A measurement holds the controller's lock for a whole capture. A preset
// chosen and a shelf edited meanwhile never hold the message thread: the page
// shows them at once, and the group and the units get them after the release,
// in the order given, the shelves sent once; a Cancel given while the lock is
// held again puts the group and the units back as they were at opening.
TEST_F (ProfilerTest, EditsAndACancelWhileTheLockIsHeldApplyInOrderAfterItsRelease)
{
    auto* page = open();
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (settle (*page));
    const auto atOpening = highShelf (model (kTwoway));
    auto* high = page->filterList->rows[1].get();
    // What one sending of the shelves takes, the lock free.
    double sendsBefore = state (kTwoway, "bq.2.count", 0);
    high->gainSlider.setValue (-1.0, juce::sendNotificationSync);
    ASSERT_TRUE (settle (*page));
    const double oneSend = state (kTwoway, "bq.2.count", 0) - sendsBefore;
    ASSERT_GT (oneSend, 0.0);
    sendsBefore = state (kTwoway, "bq.2.count", 0);

    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        page->presetSelector.setSelectedItemIndex (1, juce::sendNotificationSync);   // 6 kHz, -2 dB
        high->gainSlider.setValue (-3.0, juce::sendNotificationSync);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_DOUBLE_EQ (high->frequencySlider.getValue(), 6000.0) << "the preset is shown at once";
        EXPECT_EQ (page->presetSelector.getText(), "Manual");
        EXPECT_NEAR (page->graph->sumCurve.points.back().level, -3.0f, 0.2f);
        EXPECT_EQ (group().Group_HP_Shelve.gain, -1.0) << "written before the lock was free";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (settle (*page));
    EXPECT_EQ (group().Group_RoomProfile, 1);
    EXPECT_DOUBLE_EQ (group().Group_HP_Shelve.frequency, 6000.0);
    EXPECT_DOUBLE_EQ (group().Group_HP_Shelve.gain, -3.0);
    EXPECT_EQ (highShelf (model (kTwoway)), std::make_pair (6000.0f, -3.0f));
    EXPECT_EQ (state (kTwoway, "bq.2.count", 0), sendsBefore + oneSend) << "the shelves sent once, as last edited";

    Heartbeat cancelBeat;
    {
        HeldLock measurement (controller->controllerMutex);
        page->cancelButton.triggerClick();
        const int before = cancelBeat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return cancelBeat.beats >= before + 20; }));
        EXPECT_EQ (openWindows(), 1) << "closed before the group was put back";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (cancelBeat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (closed());
    EXPECT_EQ (group().Group_RoomProfile, 0);
    EXPECT_DOUBLE_EQ (group().Group_HP_Shelve.gain, 0.0);
    EXPECT_EQ (highShelf (model (kTwoway)), atOpening);
    EXPECT_TRUE (alerts.shown().empty());
}
