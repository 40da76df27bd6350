#include "../groups/GroupsFixture.h"

#include "../ScriptedChooser.h"
#include "SimRoomAcoustics.h"
#include "outside/FolderListing.h"
#include "calibration/MicrophoneCheck.h"
#include "app/AppMenus.h"
#include "app/FileMenuActions.h"
#include "app/QuitSteps.h"
#include "controller/SetupOpening.h"
#include "calibration/ui/RefCalComponent.h"
#include "network/Device.h"
#include "ui/JobWindow.h"
#include "ui/SetupSave.h"
#include "CopyHold.h"
#include "RecordingCopyDisk.h"
#include "TestLogger.h"
#include "Heartbeat.h"
#include "HeldLock.h"

#include <atomic>
#include "controller/SetupFileOwner.h"

namespace
{
// The reference-level page on a simulated room whose microphone hears the
// background and the monitor playing its noise.
struct ReferenceLevelPage : GroupsFixture
{
    static constexpr uint32_t kMonitor = 0x100001, kSub = 0x100002;
    std::unique_ptr<sim::SimRoomAcoustics> room;
    ScriptedChooser chooser;

    void startPage (int groups = 1)
    {
        SetupFileChooser::install (&chooser);
        room = std::make_unique<sim::SimRoomAcoustics> (network, adapterNode);
        network.addUnit (kMonitor, "6240A");
        network.addUnit (kSub, "3270A");
        startRoom (groups);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->adapter->micCounter >= Adapter::kMicConnectedCount; }));
        {
            MainController::PresetsWrite w (*controller);
            group().Loudness_Signal_Level = -20;
            group().Loudness_Target_Level = 85;
        }
        showPage();
        ASSERT_TRUE (deliverPosted());   // the first standard's values arrive asynchronously
    }

    void TearDown() override
    {
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 20000));
        GroupsFixture::TearDown();
        SetupFileChooser::install (nullptr);
        room.reset();
    }

    // The active group: read or written under the controller's lock.
    GroupModel& group() { return *controller->setup->activeGroup(); }

    // The page reads the setup under the controller's lock as it opens and at
    // each Start, beside the message thread when a poll step holds it.
    bool pageRead()
    {
        return dispatchUntil ([this] {
            auto* p = dynamic_cast<RefCalComponent*> (host->page.get());
            return p == nullptr || ! p->readingSetup();
        });
    }

    void showPage()
    {
        host->showPage (new RefCalComponent());
        ASSERT_TRUE (pageRead());
    }

    void clickStart()
    {
        click (page().startButton);
        ASSERT_TRUE (pageRead());
    }

    RefCalComponent& page()
    {
        auto* p = dynamic_cast<RefCalComponent*> (host->page.get());
        EXPECT_NE (p, nullptr);
        return *p;
    }

    void choose (int position) { page().standardList.setSelectedItemIndex (position, juce::sendNotificationSync); }

    // The titles of the alerts shown since `from`.
    juce::StringArray titlesSince (size_t from) const
    {
        juce::StringArray t;
        auto all = alerts.shown();
        for (size_t i = from; i < all.size(); ++i)
            t.add (all[i].title);
        return t;
    }
};
} // namespace

TEST_F (ReferenceLevelPage, StandardsSetTheTargetsAndOnlyRemovalEnablesConfirm)
{
    startPage();
    // Whatever the group stores, the page opens on EBU R128.
    EXPECT_EQ (page().standardList.getSelectedItemIndex(), 0);
    EXPECT_EQ (page().standardList.getText(), "EBU R128");
    EXPECT_EQ (page().lufsSlider.getValue(), -23.0);
    EXPECT_EQ (page().splSlider.getValue(), 73.0);
    EXPECT_FALSE (page().confirmButton.isEnabled());
    EXPECT_FALSE (page().helpButton.isVisible());

    struct Row
    {
        const char* text;
        double lufs, spl;
    };
    const Row rows[] { { "EBU R128", -23, 73 },
                       { "ATSC A/85 <1,499 ft3", -20, 76 },
                       { "ATSC A/85 1,500 - 4,999 ft3", -20, 78 },
                       { "ATSC A/85 5,000 - 9,999 ft3", -20, 80 },
                       { "ATSC A/85 10,000 - 19,000 ft3", -20, 83 },
                       { "ATSC A/85 >20,000 ft3", -20, 85 },
                       { "User Specified", -23, 73 },
                       { "Remove Calibration", -23, 73 } };
    ASSERT_EQ (page().standardList.getNumItems(), 8);
    for (int i = 7; i >= 0; --i)   // from "Remove Calibration" back up: Confirm goes off again
    {
        page().lufsSlider.setValue (-5);
        page().splSlider.setValue (99);
        choose (i);
        EXPECT_EQ (page().standardList.getItemText (i), rows[i].text);
        EXPECT_EQ (page().lufsSlider.getValue(), rows[i].lufs) << rows[i].text;
        EXPECT_EQ (page().splSlider.getValue(), rows[i].spl) << rows[i].text;
        EXPECT_EQ (page().confirmButton.isEnabled(), i == RefCalComponent::kRemoveCalibration) << rows[i].text;
    }

    // With "Remove Calibration" chosen, Start does nothing.
    choose (RefCalComponent::kRemoveCalibration);
    const auto before = alerts.shown().size();
    clickStart();
    EXPECT_EQ (alerts.shown().size(), before);
    EXPECT_EQ (JobWindow::latest(), nullptr);
}

TEST_F (ReferenceLevelPage, StartChecksTheMicrophoneThenAsksWithTheTargets)
{
    startPage();
    EXPECT_EQ (RefCalComponent::confirmationText (85, -20),
               "The system will automatically calibrate the standard loudness SPL (85dBSPL @-20LUFS. ) Place the "
               "microphone in the listening position at ear height, and make sure the room is quiet when measuring.");
    choose (5);   // ATSC A/85 >20,000 ft3: -20 LUFS, 85 dB SPL

    struct Case
    {
        bool microphone;
        double background;
        std::vector<Alerts::Answer> answers;
        juce::StringArray titles;   // the alerts shown, in order
    };
    const Case cases[] {
        { false, 40, {}, { "Microphone not connected" } },
        { true, 24, {}, { "Microphone level problem" } },
        { true, 25, { Alerts::Answer::no }, { "Standard Loudness SPL Calibration" } },
        { true, 65, { Alerts::Answer::no }, { "Standard Loudness SPL Calibration" } },
        { true, 66, { Alerts::Answer::no }, { "High background noise level" } },
        { true, 66, { Alerts::Answer::yes, Alerts::Answer::no },
          { "High background noise level", "Standard Loudness SPL Calibration" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.background) + (c.microphone ? "" : ", no microphone"));
        adapterNode.micPresent = c.microphone;
        room->setBackground (c.background);
        ASSERT_TRUE (dispatchUntil ([&] {
            const auto& a = *controller->adapter;
            return c.microphone ? a.micCounter >= Adapter::kMicConnectedCount && a.micRms != 0
                                      && MicrophoneCheck::reading (a) == (int) c.background
                                : a.micCounter == 0;
        }));
        alerts.answers.assign (c.answers.begin(), c.answers.end());
        const auto from = alerts.shown().size();
        clickStart();
        EXPECT_EQ (titlesSince (from), c.titles);
        if (c.titles[c.titles.size() - 1] == "Standard Loudness SPL Calibration")
        {
            EXPECT_EQ (alerts.last().message, RefCalComponent::confirmationText (85, -20));
        }
        // Nothing was started and the group keeps what it had.
        EXPECT_EQ (JobWindow::latest(), nullptr);
        EXPECT_EQ (underLock ([&] { return group().Loudness_Target_Level; }), 85);
        EXPECT_EQ (underLock ([&] { return group().Loudness_Signal_Level; }), -20);
    }
}

TEST_F (ReferenceLevelPage, AMeasurementOnTheRoomEnablesConfirmWhichSavesTheSetup)
{
    startPage();
    room->setNoiseSpl (kMonitor, 103);   // the target (73) at the loop's first level, -30 dB
    {
        MainController::PresetsWrite w (*controller);
        group().VolumePreset1 = -40.0f;
    }
    const auto from = alerts.shown().size();
    clickStart();   // the confirmation is answered Start
    auto* window = JobWindow::latest();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->title(), "Measuring");
    EXPECT_TRUE (window->hasCancel());
    ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));

    const auto shown = alerts.shown();
    ASSERT_GT (shown.size(), from + 1);
    EXPECT_EQ (shown.back().title, "Reference Level Calibration");
    EXPECT_EQ (shown.back().message, "Reference level calibration was successfully completed.");
    EXPECT_TRUE (page().confirmButton.isEnabled());
    EXPECT_EQ (underLock ([&] { return group().Loudness_Calibrated_Level; }), -38.0f);   // -30 - 23 + 23 - 8
    EXPECT_EQ (underLock ([&] { return group().VolumePreset1; }), -38.0f);
    EXPECT_TRUE (underLock ([&] { return group().ReferenceLevelActive; }));
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);   // the user's level, not the loop's
    EXPECT_FALSE (sim::SimRoomAcoustics::playsNoise (network.snapshot (kMonitor)));

    // No setup file yet: Confirm asks for one; cancelling the chooser saves
    // nothing and keeps the page.
    ASSERT_TRUE (controller->currentSetupPath.isEmpty());
    click (page().confirmButton);
    EXPECT_EQ (chooser.titles, juce::StringArray ("RNX4 - Save As..."));
    EXPECT_NE (dynamic_cast<RefCalComponent*> (host->page.get()), nullptr);

    // A name the setup rules refuse is told (the refused characters listed)
    // and writes nothing; the page stays.
    const auto chosenFolder = folder.getFile().getChildFile ("home/Mix #2");
    ASSERT_TRUE (chosenFolder.createDirectory());
    const auto refused = chosenFolder.getChildFile ("Reference#room.kvo");
    chooser.answers = { refused };
    click (page().confirmButton);
    EXPECT_EQ (lastAlert().title, "Error");
    EXPECT_TRUE (lastAlert().message.contains ("invalid charaters")) << lastAlert().message;
    EXPECT_TRUE (lastAlert().message.contains ("# % &")) << lastAlert().message;
    EXPECT_FALSE (refused.exists());
    EXPECT_NE (dynamic_cast<RefCalComponent*> (host->page.get()), nullptr);

    // Written as chosen: the folder as it is named, the name by its bytes,
    // its extension in the letters chosen; the file of the same name with
    // ".kvo", which nobody was asked about, stays as it was.
    const auto file = FolderListing::childFile (chosenFolder, "~Reference room.KVO");
    const auto beside = FolderListing::childFile (chosenFolder, "~Reference room.kvo");
    ASSERT_TRUE (beside.replaceWithText ("another setup"));
    chooser.answers = { file };
    click (page().confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return dynamic_cast<MonitorControllerComponent*> (host->page.get()) != nullptr; }));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("Loudness_Calibrated_Level:-38"));
    EXPECT_EQ (beside.loadFileAsString(), "another setup");
    EXPECT_EQ (chooser.writtenFiles, juce::Array<juce::File> ({ file }));
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
}

// Confirm's save is written beside the message thread: the page's buttons
// wait for it (a second Confirm writes nothing more), and a page left
// meanwhile is no part of its end: a file written keeps the result, a write
// the disk refused is told and the result given back, as leaving the page
// unsaved would.
TEST_F (ReferenceLevelPage, AConfirmsSaveOnItsWayOutlivesItsPage)
{
    startPage();
    room->setNoiseSpl (kMonitor, 103);   // the target (73) at the loop's first level, -30 dB
    for (const bool refused : { false, true })
    {
        SCOPED_TRACE (refused ? "the disk refuses the write" : "the file is written");
        {
            MainController::PresetsWrite w (*controller);
            group().VolumePreset1 = -40.0f;
            group().Loudness_Calibrated_Level = -120.0f;
            group().ReferenceLevelActive = false;
        }
        const auto roomFolder = folder.getFile().getChildFile (refused ? "home/Refused" : "home/Room");
        ASSERT_TRUE (roomFolder.createDirectory());
        const auto file = roomFolder.getChildFile ("room.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        showPage();
        ASSERT_TRUE (deliverPosted());
        clickStart();
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
        ASSERT_TRUE (page().confirmButton.isEnabled());

        RecordingCopyDisk disk;
        CopyHold hold;
        std::atomic<bool> heldOnce { false };
        const auto path = file.getFullPathName().toStdString();
        disk.onTouching = [&] (const std::string& touched) {
            if (touched == path && ! heldOnce.exchange (true))
                hold.hold();
        };
        TestLogger testLog;
        const auto shownBefore = alerts.shown().size();
        click (page().confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the setup's write never came";
        EXPECT_FALSE (page().confirmButton.isEnabled());
        EXPECT_FALSE (page().startButton.isEnabled());
        EXPECT_FALSE (page().cancelButton.isEnabled());
        page().buttonClicked (&page().confirmButton);   // as a click that came before the button was drawn off
        if (refused)
        {
            ASSERT_TRUE (roomFolder.moveFileTo (roomFolder.getSiblingFile ("Refused moved")));
        }
        host->showMainPanel (false);   // the page is left while its save is held
        ASSERT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);

        hold.release();
        ASSERT_TRUE (settleTasks());
        EXPECT_FALSE (hold.ranOut.load());
        EXPECT_EQ (testLog.countContaining ("Writing the setup beside: " + file.getFullPathName()), 1) << "one write";
        juce::StringArray titles;
        for (size_t i = shownBefore; i < alerts.shown().size(); ++i)
            titles.add (alerts.at (i).title);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        if (refused)
        {
            EXPECT_EQ (titles, juce::StringArray ("Setup not saved"));
            EXPECT_EQ (group().VolumePreset1, -40.0f) << "a result not saved is given back";
            EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
            EXPECT_FALSE (group().ReferenceLevelActive);
        }
        else
        {
            EXPECT_EQ (titles, juce::StringArray());
            EXPECT_TRUE (file.loadFileAsString().contains ("Loudness_Calibrated_Level:-38"));
            EXPECT_EQ (group().VolumePreset1, -38.0f) << "the saved result is kept";
            EXPECT_EQ (group().Loudness_Calibrated_Level, -38.0f);
            EXPECT_TRUE (group().ReferenceLevelActive);
        }
    }
}

// A second run that does not calibrate leaves nothing to confirm: Confirm is
// off from its Start on and the group no longer claims a calibration.
TEST_F (ReferenceLevelPage, ASecondRunThatIsCancelledLeavesNothingToConfirm)
{
    startPage();
    room->setNoiseSpl (kMonitor, 103);
    clickStart();
    ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
    ASSERT_TRUE (page().confirmButton.isEnabled());

    room->setNoiseSpl (kMonitor, 60);   // far from the target: the loop keeps stepping
    clickStart();
    EXPECT_FALSE (page().confirmButton.isEnabled());
    auto* window = JobWindow::latest();
    ASSERT_NE (window, nullptr);
    window->cancel();
    ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));

    EXPECT_FALSE (page().confirmButton.isEnabled());
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_FALSE (group().ReferenceLevelActive);
    EXPECT_EQ (group().Loudness_Calibrated_Level, -120.0f);
}

TEST_F (ReferenceLevelPage, CancelLeavesAtOnceAndRemovalAsksBeforeItSaves)
{
    startPage();
    const auto file = folder.getFile().getChildFile ("home/Calibrated room.kvo");
    {
        MainController::PresetsWrite w (*controller);
        group().Loudness_Calibrated_Level = -25.0f;
    }
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));

    choose (RefCalComponent::kRemoveCalibration);
    alerts.answers = { Alerts::Answer::no };
    click (page().confirmButton);
    EXPECT_EQ (alerts.last().title, "Remove Standard Loudness SPL Calibration");
    EXPECT_EQ (underLock ([&] { return group().Loudness_Calibrated_Level; }), -25.0f);
    ASSERT_NE (dynamic_cast<RefCalComponent*> (host->page.get()), nullptr);

    alerts.answers = { Alerts::Answer::yes };
    click (page().confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return dynamic_cast<MonitorControllerComponent*> (host->page.get()) != nullptr; }));
    EXPECT_EQ (underLock ([&] { return group().Loudness_Calibrated_Level; }), -120.0f);
    EXPECT_EQ (underLock ([&] { return group().Loudness_Target_Level; }), 85);   // the other fields stay
    EXPECT_TRUE (file.loadFileAsString().contains ("Loudness_Calibrated_Level:-120"));
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);

    showPage();
    ASSERT_TRUE (deliverPosted());
    click (page().cancelButton);
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
}

namespace
{
// The active group's reference-level fields, as the test reads them.
struct Fields
{
    float preset1, calibrated;
    bool active;
    int signal, target;
    bool operator== (const Fields& o) const
    {
        return preset1 == o.preset1 && calibrated == o.calibrated && active == o.active && signal == o.signal
               && target == o.target;
    }
};

std::ostream& operator<< (std::ostream& out, const Fields& f)
{
    return out << "preset 1 " << f.preset1 << ", calibrated " << f.calibrated << (f.active ? " (on)" : " (off)") << ", "
               << f.signal << " LUFS, " << f.target << " dB SPL";
}

Fields fieldsOf (const GroupModel& gr)
{
    return { gr.VolumePreset1, gr.Loudness_Calibrated_Level, gr.ReferenceLevelActive, gr.Loudness_Signal_Level,
             gr.Loudness_Target_Level };
}

void putFields (GroupModel& gr, const Fields& f)
{
    gr.VolumePreset1 = f.preset1;
    gr.Loudness_Calibrated_Level = f.calibrated;
    gr.ReferenceLevelActive = f.active;
    gr.Loudness_Signal_Level = f.signal;
    gr.Loudness_Target_Level = f.target;
}
} // namespace

// A run's result reaches the saved file only through Confirm, and stays after
// it. A later run that does not calibrate gives back level preset 1 with the
// calibration it clears, and the page's Cancel gives back preset 1 and the
// group's reference fields as they were when the page opened, into that setup
// only (one opened meanwhile keeps its own): the setup written next (File >
// Exit) holds the level the user set, never one a run left behind.
TEST_F (ReferenceLevelPage, OnlyConfirmKeepsARunsResultInLevelPresetOne)
{
    startPage();
    const auto file = folder.getFile().getChildFile ("home/Reference room.kvo");
    auto fields = [&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        return fieldsOf (group());
    };
    auto setFields = [&] (const Fields& f) {
        MainController::PresetsWrite w (*controller);
        putFields (group(), f);
    };
    // Another setup, calibrated, that the last case opens while the page shows.
    const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
    const Fields otherFields { -25.0f, -25.0f, true, -18, 83 };
    setFields (otherFields);
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));

    const Fields result { -38.0f, -38.0f, true, -23, 73 };
    enum class Second { none, cancelled, failed };
    enum class End { cancel, confirm, openAnotherThenCancel, openAnotherStartThenCancel };
    struct Case
    {
        const char* what;
        Fields atOpen;
        Second second;
        End end;
    };
    const Case cases[] {
        { "a run, then Cancel", { -40.0f, -120.0f, false, -20, 85 }, Second::none, End::cancel },
        { "a run, a second one cancelled, then Cancel", { -40.0f, -120.0f, false, -20, 85 }, Second::cancelled,
          End::cancel },
        { "a run, a second one failed, then Cancel", { -40.0f, -120.0f, false, -20, 85 }, Second::failed, End::cancel },
        { "a calibrated group, a run, a second one cancelled, then Cancel", { -31.0f, -31.0f, true, -18, 83 },
          Second::cancelled, End::cancel },
        { "a run, then Confirm", { -40.0f, -120.0f, false, -20, 85 }, Second::none, End::confirm },
        { "a run, another setup opened, then Cancel", { -40.0f, -120.0f, false, -20, 85 }, Second::none,
          End::openAnotherThenCancel },
        { "a run, another setup opened, Start, then Cancel", { -40.0f, -120.0f, false, -20, 85 }, Second::none,
          End::openAnotherStartThenCancel },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setFields (c.atOpen);
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        showPage();
        ASSERT_TRUE (deliverPosted());   // the first standard (EBU R128: -23 LUFS, 73 dB SPL)

        room->setNoiseSpl (kMonitor, 103);   // 73 dB SPL at the loop's first level, -30 dB
        clickStart();
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
        ASSERT_TRUE (page().confirmButton.isEnabled());
        EXPECT_EQ (fields(), (Fields { -38.0f, -38.0f, true, -23, 73 })) << "the run's result, not yet confirmed";

        if (c.second != Second::none)
        {
            room->setNoiseSpl (kMonitor, 60);   // far below the target: the loop steps up to 0 dB and gives up
            clickStart();
            auto* window = JobWindow::latest();
            ASSERT_NE (window, nullptr);
            if (c.second == Second::cancelled)
                window->cancel();
            ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 30000));
            EXPECT_EQ (alerts.last().message,
                       c.second == Second::cancelled ? "Operation Canceled!" : "Failed to calibrate!");
            EXPECT_FALSE (page().confirmButton.isEnabled());
            EXPECT_EQ (fields(), (Fields { c.atOpen.preset1, -120.0f, false, -23, 73 }))
                << "preset 1 given back with the calibration the run cleared";
        }

        auto expected = c.atOpen;
        if (c.end == End::confirm)
        {
            click (page().confirmButton);   // saves to the setup's own file
            ASSERT_TRUE (dispatchUntil (
                [&] { return dynamic_cast<MonitorControllerComponent*> (host->page.get()) != nullptr; }));
            expected = result;
        }
        else
        {
            if (c.end != End::cancel)
            {
                ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
                ASSERT_NE (dynamic_cast<RefCalComponent*> (host->page.get()), nullptr) << "the page stays";
                expected = otherFields;   // the opened setup keeps its own
            }
            if (c.end == End::openAnotherStartThenCancel)
            {
                // The page belongs to the replaced setup: its Start runs nothing.
                const auto asked = alerts.shown().size();
                clickStart();
                ASSERT_TRUE (deliverPosted());
                EXPECT_EQ (JobWindow::latest(), nullptr);
                EXPECT_EQ (titlesSince (asked), juce::StringArray()) << "no check, no question";
                EXPECT_EQ (fields(), otherFields);
            }
            click (page().cancelButton);
        }
        // Cancel gives the fields back on the task thread, in order before
        // any later save; read them once it has run.
        ASSERT_TRUE (settleTasks());
        EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
        EXPECT_EQ (fields(), expected);
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f) << "the user's level";

        // The next save (as File > Exit makes) writes what the group holds.
        const auto written = juce::File (controller->currentSetupPath);
        ASSERT_TRUE (controller->files().WriteSetup (written.getFullPathName(), false));
        juce::StringArray lines;
        lines.addLines (written.loadFileAsString());
        EXPECT_TRUE (lines.contains ("VolumePreset1:" + juce::String ((int) expected.preset1)))
            << written.loadFileAsString().substring (0, 800);
        EXPECT_TRUE (lines.contains ("ReferenceLevelActive:" + juce::String (expected.active ? 1 : 0)));
        EXPECT_TRUE (lines.contains ("Loudness_Calibrated_Level:" + juce::String ((int) expected.calibrated)));
    }
}

// A quit with a run's result on the page, not confirmed: the page goes before
// the setup is written, so the file keeps the preset the user had.
TEST_F (ReferenceLevelPage, AQuitWithARunNotConfirmedWritesThePresetTheUserHad)
{
    startPage();
    const auto file = folder.getFile().getChildFile ("home/Reference room.kvo");
    {
        MainController::PresetsWrite w (*controller);
        group().VolumePreset1 = -40.0f;
        group().Loudness_Calibrated_Level = -120.0f;
        group().ReferenceLevelActive = false;
    }
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    showPage();
    ASSERT_TRUE (deliverPosted());

    room->setNoiseSpl (kMonitor, 103);
    clickStart();
    ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
    ASSERT_TRUE (page().confirmButton.isEnabled()) << "the run calibrated, not yet confirmed";

    QuitSteps::prepare ({});
    EXPECT_EQ (host->page, nullptr) << "the page went before the setup was written";
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    EXPECT_TRUE (lines.contains ("VolumePreset1:-40")) << file.loadFileAsString().substring (0, 800);
    EXPECT_TRUE (lines.contains ("ReferenceLevelActive:0"));
    EXPECT_TRUE (lines.contains ("Loudness_Calibrated_Level:-120"));
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f) << "the user's level";
}

// Open, Open Recent or New chosen with a run's result on the page, not
// confirmed: the page settles before the setup left is saved, so its file
// keeps the preset the user had.
struct LeavingAResult : ReferenceLevelPage
{
    void leaveBy (int item)
    {
        startPage();
        const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
        const auto file = folder.getFile().getChildFile ("home/Reference room.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
        {
            MainController::PresetsWrite w (*controller);
            group().VolumePreset1 = -40.0f;
            group().Loudness_Calibrated_Level = -120.0f;
            group().ReferenceLevelActive = false;
        }
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        ASSERT_TRUE (dispatchUntil ([&] { return controller->files().recentSetupFiles[1] == other.getFullPathName(); }));
        showPage();
        ASSERT_TRUE (deliverPosted());

        room->setNoiseSpl (kMonitor, 103);
        clickStart();
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
        ASSERT_TRUE (page().confirmButton.isEnabled()) << "the run calibrated, not yet confirmed";

        chooser.answers = { other };
        bool refreshMenus = false;
        FileMenuActions::perform (item, refreshMenus);
        ASSERT_TRUE (dispatchUntil ([&] {
            return controller->currentSetupPath != file.getFullPathName() && ! SetupOpening::running (*controller);
        }, 20000));
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        EXPECT_TRUE (lines.contains ("VolumePreset1:-40")) << file.loadFileAsString().substring (0, 800);
        EXPECT_TRUE (lines.contains ("ReferenceLevelActive:0"));
        EXPECT_TRUE (lines.contains ("Loudness_Calibrated_Level:-120"));
    }
};

TEST_F (LeavingAResult, ByOpen) { leaveBy (FileMenuActions::openItem); }
TEST_F (LeavingAResult, ByOpenRecent) { leaveBy (AppMenus::firstRecentId + 1); }
TEST_F (LeavingAResult, ByNew) { leaveBy (FileMenuActions::newItem); }

// The user may change the group while the page is shown (a key or a MIDI
// group button; the page stays). Each group the page found gets its own
// fields back on Cancel, whichever is active then: a run on the first group,
// or a run started after the change on the second, never leaves one group's
// fields or result in the other. The next save writes what each group had.
TEST_F (ReferenceLevelPage, CancelGivesEachGroupFoundItsOwnFieldsBackWhicheverIsActive)
{
    startPage (2);
    const Fields first { -40.0f, -120.0f, false, -20, 85 }, second { -25.0f, -25.0f, true, -18, 83 };
    auto groupFields = [&] (int index) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        return fieldsOf (*controller->setup->groups[(size_t) index]);
    };
    auto changeGroup = [&] (int to) {
        bool changed = false;
        controller->changeGroupBeside (to, false, true, [&] { changed = true; });
        ASSERT_TRUE (dispatchUntil ([&] { return changed; }, 20000));
        ASSERT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), to);
    };
    auto calibrate = [&] {
        room->setNoiseSpl (kMonitor, 103);   // 73 dB SPL at the loop's first level: calibrated at -38
        clickStart();
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 20000));
        ASSERT_TRUE (page().confirmButton.isEnabled());
    };

    enum class Order { runThenChange, changeThenRun, runChangeThenCancelledRun };
    for (auto order : { Order::runThenChange, Order::changeThenRun, Order::runChangeThenCancelledRun })
    {
        SCOPED_TRACE (order == Order::runThenChange   ? "a run on group 1, then group 2, then Cancel"
                      : order == Order::changeThenRun ? "group 2, then a run, then Cancel"
                                                      : "a run on group 1, then group 2, a run cancelled, then Cancel");
        changeGroup (1);
        ASSERT_FALSE (HasFatalFailure());
        {
            MainController::PresetsWrite w (*controller);
            for (auto [index, f] : { std::pair<int, Fields> { 0, first }, { 1, second } })
                putFields (*controller->setup->groups[(size_t) index], f);
        }
        const auto file = folder.getFile().getChildFile ("home/Two groups.kvo");
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        showPage();
        ASSERT_TRUE (deliverPosted());

        if (order != Order::changeThenRun)
        {
            calibrate();
            ASSERT_FALSE (HasFatalFailure());
            EXPECT_EQ (groupFields (0), (Fields { -38.0f, -38.0f, true, -23, 73 }));
        }
        changeGroup (2);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_NE (dynamic_cast<RefCalComponent*> (host->page.get()), nullptr) << "the page stays";
        if (order == Order::changeThenRun)
        {
            calibrate();
            ASSERT_FALSE (HasFatalFailure());
            EXPECT_EQ (groupFields (1), (Fields { -38.0f, -38.0f, true, -23, 73 })) << "the group active at Start";
            EXPECT_EQ (groupFields (0), first);
        }
        if (order == Order::runChangeThenCancelledRun)
        {
            room->setNoiseSpl (kMonitor, 60);   // the loop keeps stepping until cancelled
            clickStart();
            auto* window = JobWindow::latest();
            ASSERT_NE (window, nullptr);
            window->cancel();
            ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() == nullptr; }, 30000));
            EXPECT_EQ (groupFields (1), (Fields { second.preset1, -120.0f, false, -23, 73 }))
                << "its own preset 1 given back with the calibration the run cleared";
        }

        click (page().cancelButton);
        ASSERT_TRUE (settleTasks());   // the give-back runs on the task thread
        EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
        EXPECT_EQ (groupFields (0), first);
        EXPECT_EQ (groupFields (1), second);
        ASSERT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false));
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.contains ("VolumePreset1:-40") && text.contains ("VolumePreset1:-25")) << text.substring (0, 800);
        EXPECT_TRUE (text.contains ("Loudness_Calibrated_Level:-25")) << text.substring (0, 800);
    }
}

// A measurement holds the controller's lock for a whole capture: the page
// opened and its Start pressed meanwhile never hold the message thread; each
// waits for its read and the question comes once the lock is free.
TEST_F (ReferenceLevelPage, OpenedAndStartedWhileTheLockIsHeldTheMessageThreadGoesOn)
{
    startPage();
    host->showMainPanel (false);
    alerts.answers = { Alerts::Answer::no };
    const auto from = alerts.shown().size();
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        host->showPage (new RefCalComponent());
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_FALSE (page().startButton.isEnabled()) << "Start open before the page read its setup";
        click (page().startButton);
        EXPECT_TRUE (titlesSince (from).isEmpty()) << "Start acted before the page read its setup";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (pageRead());
    ASSERT_TRUE (dispatchUntil ([&] { return page().startButton.isEnabled(); }));
    // The standard chosen on the page stands over the group's fields read.
    EXPECT_EQ ((int) page().splSlider.getValue(), 73);
    {
        // Start pressed while it is held again: the page shows it is busy
        // and asks once the lock is free.
        HeldLock measurement (controller->controllerMutex);
        click (page().startButton);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_FALSE (page().startButton.isEnabled());
        EXPECT_TRUE (titlesSince (from).isEmpty()) << "asked before the lock was free";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (pageRead());
    EXPECT_EQ (titlesSince (from), juce::StringArray ("Standard Loudness SPL Calibration"));
    EXPECT_EQ (underLock ([&] { return group().Loudness_Target_Level; }), 85);
}

// Cancel after a run not confirmed, while a measurement holds the lock: the
// message thread goes on, and the group gets its fields back once the lock is
// free, before a save asked after the page went writes the file.
TEST_F (ReferenceLevelPage, ACancelWhileTheLockIsHeldGivesTheFieldsBackBeforeALaterSave)
{
    startPage();
    {
        // What a run leaves in the group until Confirm.
        MainController::PresetsWrite w (*controller);
        group().VolumePreset1 = -25.0f;
        group().Loudness_Calibrated_Level = -25.0f;
    }
    const auto file = folder.getFile().getChildFile ("home/Given back.kvo");
    bool written = false;
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        click (page().cancelButton);
        SetupSave::beside (file.getFullPathName(), [&] (bool w) { written = w; });
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (dispatchUntil ([&] { return written; }, 10000));
    EXPECT_EQ (underLock ([&] { return group().VolumePreset1; }), -40.0f);
    EXPECT_EQ (underLock ([&] { return group().Loudness_Calibrated_Level; }), -120.0f);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("VolumePreset1:-40") && ! text.contains ("VolumePreset1:-25")) << text.substring (0, 800);
    const auto presets = controller->levelPresets();
    ASSERT_TRUE (presets.has_value());
    EXPECT_EQ (presets->preset1, -40.0f) << "the copy a press plays";
}
