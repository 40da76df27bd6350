#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "app/QuitSteps.h"
#include "app/ControllerLink.h"
#include "app/MenuBarState.h"
#include "app/InfoPanel.h"
#include "app/AppCommands.h"
#include "control/vrkPowerMateUSB.h"
#include "ui/PageHost.h"
#include "device_panels/AdapterInfoComponent.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "MainPanelFixture.h"
#include "TestLogger.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "WaitWithin.h"
#include "ui/WindowWrapper.h"
#include "controller/LevelState.h"
#include "network/DeviceModel.h"
#include "setup_pages/CustomHexLayoutComponent.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include "controller/SetupFileOwner.h"
#include "jobs/OwedSends.h"

namespace
{
struct MainPanelTest : MainPanelFixture
{
    std::unique_ptr<MonitorControllerComponent> panel;

    void TearDown() override
    {
        panel.reset();
        closeAllSecondaryWindows();
        MainPanelFixture::TearDown();
    }

    MonitorControllerComponent& open (int w = 900, int h = 508)
    {
        panel = std::make_unique<MonitorControllerComponent>();
        panel->setSize (w, h);
        EXPECT_TRUE (deliverPosted());   // the click mode's asynchronous change
        settle();
        return *panel;
    }

    void typeLevel (const juce::String& text)
    {
        panel->levelLabel.setText (text, juce::sendNotificationSync);
    }

    // Lets the controller operations the page started end and their follow-ups run.
    void settle()
    {
        // A follow-up may start another operation (a state button following the group).
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (dispatchUntil ([this] { return panel->controllerIdle(); }));
            dispatch (10);
        }
    }

    void click (juce::Button& b)
    {
        GuiFixture::click (b);
        settle();
    }

    static juce::Colour pixel (juce::Component& c, juce::Point<int> p)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (p.x, p.y);
    }

    // Mute, dim and the bass-management bypass off, in effect and stored in
    // every group.
    void clearStates()
    {
        controller->level().setMute (false, true);
        controller->level().setDim (false, true);
        if (BM_BYPASSED)
            controller->setBypassBM (false);
        locked ([&] {
            for (auto& g : controller->setup->groups)
                g->VolumeMute = g->VolumeDim = g->SubwooferBypass = false;
        });
        settle();
    }
};

// Holds the program's task thread from the moment it reaches this hold until
// the test lets it go: what is queued after it waits. With a lock, the hold
// holds it too, as a task of the program that holds the controller's lock
// does. A hold never let go ends at the hang limit and says so (`ranOut`);
// the test fails on it.
class TaskThreadHold
{
public:
    explicit TaskThreadHold (std::mutex* lock = nullptr) : state (std::make_shared<State>())
    {
        ControllerTasks::Options options;
        options.lock = lock;
        ControllerTasks::shared().post (
            [s = state] {
                std::unique_lock<std::mutex> l (s->m);
                s->reached = true;
                s->changed.notify_all();
                if (! s->changed.wait_for (l, std::chrono::milliseconds (kHangLimitMs), [&s] { return s->released; }))
                    s->ranOut = true;
            },
            {}, options);
    }
    ~TaskThreadHold() { release(); }

    // Whether the thread has come to the hold (all queued before it has
    // run, its follow-ups posted) within the hang limit.
    bool reached()
    {
        std::unique_lock<std::mutex> l (state->m);
        return state->changed.wait_for (l, std::chrono::milliseconds (kHangLimitMs), [this] { return state->reached; });
    }

    // Whether it has come to the hold yet, without waiting (the message
    // thread may have work to do for what runs before it).
    bool reachedNow()
    {
        std::lock_guard<std::mutex> l (state->m);
        return state->reached;
    }

    void release()
    {
        std::lock_guard<std::mutex> l (state->m);
        state->released = true;
        state->changed.notify_all();
    }

    bool ranOut() const { return state->ranOut.load(); }

private:
    struct State
    {
        std::mutex m;
        std::condition_variable changed;
        bool reached = false, released = false;
        std::atomic<bool> ranOut { false };
    };
    std::shared_ptr<State> state;
};
} // namespace

TEST_F (MainPanelTest, LaysItsChildrenOutAt900By508AndHidesThemWhenNarrow)
{
    start();
    auto& p = open();
    EXPECT_EQ (p.getComponentID(), "MonitorController");
    EXPECT_EQ (p.getName(), "MonitorController");

    const std::pair<juce::Component*, juce::Rectangle<int>> table[] {
        { &p.muteButton, { 0, 56, 100, 32 } },
        { &p.dimButton, { 0, 112, 100, 32 } },
        { &p.standardSplButton, { 0, 168, 100, 32 } },
        { &p.presetButton1, { 0, 224, 100, 32 } },
        { &p.presetButton2, { 0, 280, 100, 32 } },
        { &p.bassManagementButton, { 0, 336, 100, 32 } },
        { &p.calibrationBypassButton, { 0, 392, 100, 32 } },
        { &p.clickModeBox, { 0, 448, 100, 32 } },
        { &p.linkComponent, { 100, 184, 16, 56 } },
        { &p.levelLabel, { 108, 24, 100, 32 } },
        { &p.splLabel, { 108, 476, 100, 32 } },
        { &p.masterSlider, { 128, 56, 60, 420 } },
        { p.layoutView.get(), { 208, 24, 484, 484 } },
        { &p.setupNameLabel, { 627, 0, 272, 24 } },
        { &p.statusLabel, { 627, 24, 272, 24 } },
        { &p.playAllButton, { 401, 472, 100, 30 } },
    };
    for (auto& [child, bounds] : table)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getBounds().toString();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.groupButtons[i]->getBounds(), juce::Rectangle<int> (692, 56 + 56 * i, 208, 32));
    EXPECT_EQ (p.groupButtons[8]->getHeight(), 4) << "what is left of the column";
    // The bottom strip takes what is left below the click-mode box.
    EXPECT_EQ (p.adapterArea, juce::Rectangle<float> (0, 480, 68, 28));
    EXPECT_EQ (p.microphoneArea, juce::Rectangle<float> (68, 480, 32, 28));

    p.setSize (499, 508);
    EXPECT_FALSE (p.layoutView->isVisible());
    EXPECT_FALSE (p.playAllButton.isVisible());
    EXPECT_TRUE (p.statusLabel.isVisible());
    p.setSize (299, 508);
    EXPECT_FALSE (p.statusLabel.isVisible());
    EXPECT_FALSE (p.setupNameLabel.isVisible());
}

TEST_F (MainPanelTest, TextsTooltipsAndGroupButtonsFollowTheSetup)
{
    start ({ "Mix", "Film", "Near" });
    auto& p = open();
    EXPECT_EQ (p.muteButton.getButtonText(), "Mute All");
    EXPECT_EQ (p.muteButton.getTooltip(), "Toggles system mute.");
    EXPECT_EQ (p.setupNameLabel.getText(), "Simulated room.kvo");
    EXPECT_EQ (p.levelLabel.getText(), "-30.0 dB");
    EXPECT_EQ (p.presetButton1.getButtonText(), "-40.0 dB");
    EXPECT_EQ (p.presetButton2.getButtonText(), "-20.0 dB");
    EXPECT_EQ (p.standardSplButton.getButtonText(), "No Ref Level");
    EXPECT_FALSE (p.standardSplButton.isEnabled());
    EXPECT_FALSE (p.linkComponent.isVisible());
    EXPECT_EQ (p.calibrationBypassButton.getButtonText(), "Not Calibrated");
    EXPECT_FALSE (p.calibrationBypassButton.isEnabled());
    EXPECT_FALSE (p.maxLevelLabel.isVisible());
    EXPECT_EQ (p.clickModeBox.getText(), "Edit");

    ASSERT_EQ (p.groupButtons.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        auto* b = p.groupButtons[i];
        EXPECT_EQ (b->isVisible(), i < 3);
        EXPECT_EQ (b->isEnabled(), i < 3);
        EXPECT_EQ (b->getToggleState(), i == 0);
        if (i >= 3)
        {
            EXPECT_EQ (b->getButtonText(), "Group preset " + juce::String (i + 1));
        }
    }
    EXPECT_EQ (p.groupButtons[1]->getButtonText(), "Film");
    // The tooltips read the units' models when the controller's lock is free.
    EXPECT_TRUE (dispatchUntil ([&] { p.timerCallback(); return p.groupButtons[0]->getTooltip().isNotEmpty(); }));
    EXPECT_EQ (p.groupButtons[0]->getTooltip().toStdString(),
               "Calibrated: No\nSignal: Digital\n\nBass Management: Global, 85Hz\nTone Contour Shaper: None\n\n"
               "System Delay: 0ms\nGroup Sensitivity: 0.0dB\n\nExtended Phase Linearity: ON\n"
               "" + std::string());

    // The timer's refresh reads the network state.
    EXPECT_TRUE (dispatchUntil ([&] { p.timerCallback(); return p.statusLabel.getText() == "Status: OK"; }));
}

TEST_F (MainPanelTest, SliderWheelAndTypedLevelsReachTheUnits)
{
    start();
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));

    p.masterSlider.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_TRUE (waitForGain (-20.0f));
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -20.0f);
    EXPECT_EQ (underLock ([&] { return controller->setup->Volume.load(); }), -20.0f);
    EXPECT_EQ (p.levelLabel.getText(), "-20.0 dB");
    EXPECT_TRUE (p.presetButton2.getToggleState()) << "the preset equal to the level is on";

    // One wheel step is half a decibel, four with Ctrl.
    EXPECT_EQ (MasterSlider::wheelStep (0.3f, 0.5, false), 0.5);
    EXPECT_EQ (MasterSlider::wheelStep (-2.0f, 0.5, false), -0.5);
    EXPECT_EQ (MasterSlider::wheelStep (-0.1f, 0.5, true), -2.0);
    EXPECT_EQ (MasterSlider::wheelStep (0.0f, 0.5, true), 0.0);
    p.masterSlider.setValue (p.masterSlider.getValue() + MasterSlider::wheelStep (0.2f, p.masterSlider.getInterval(), false),
                             juce::sendNotificationSync);
    EXPECT_TRUE (waitForGain (-19.5f));

    // Typed: a positive number means that many decibels down; out of range is limited.
    typeLevel ("30");
    EXPECT_TRUE (waitForGain (-30.0f));
    EXPECT_EQ (p.masterSlider.getValue(), -30.0);
    typeLevel ("-130.5");
    EXPECT_TRUE (waitForGain (-120.0f)) << "-130 dB goes out as silence";
    EXPECT_EQ (p.masterSlider.getValue(), -130.0);
    EXPECT_EQ (p.levelLabel.getText(), "-130.0 dB");

    // Text without a number is no level: nothing is sent, the readout comes back.
    typeLevel ("-25");
    ASSERT_TRUE (waitForGain (-25.0f));
    typeLevel ("loud");
    dispatch (100);
    EXPECT_EQ (lastGain(), gainOf (-25.0f)) << "not read as 0 dB";
    EXPECT_EQ (p.masterSlider.getValue(), -25.0);
    EXPECT_EQ (p.levelLabel.getText(), "-25.0 dB");
}

TEST_F (MainPanelTest, LevelRestrictionSpringsBackAndPresetsRespectIt)
{
    start();
    locked ([&] { controller->setup->Volume_Max_Limit = -20.0f; });
    auto& p = open();

    p.masterSlider.setValue (-10.0, juce::sendNotificationSync);
    EXPECT_TRUE (dispatchUntil ([&] { return p.masterSlider.getValue() == -20.0; }));
    EXPECT_TRUE (p.maxLevelLabel.isVisible());
    EXPECT_TRUE (waitForGain (-20.0f));

    p.masterSlider.setValue (-35.0, juce::sendNotificationSync);
    EXPECT_FALSE (p.maxLevelLabel.isVisible());

    {
        // As the menu writes it: the copy a press reads taken again.
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->VolumePreset2 = -10.0f;
    }
    click (p.presetButton2);
    EXPECT_EQ (p.masterSlider.getValue(), -20.0);
    EXPECT_TRUE (p.maxLevelLabel.isVisible());
    EXPECT_FALSE (p.presetButton2.getToggleState()) << "its preset is not the level";
    EXPECT_TRUE (waitForGain (-20.0f));
}

// While a measurement holds the level, the slider the user moves goes back to
// the level that stays, and so does its readout.
TEST_F (MainPanelTest, ASliderMovedDuringAMeasurementShowsTheLevelThatStays)
{
    start();
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    {
        MeasuringGate::Scope measurement (controller->level().measuringGate);
        p.masterSlider.setValue (-10.0, juce::sendNotificationSync);
        EXPECT_TRUE (dispatchUntil ([&] { return p.masterSlider.getValue() == -30.0; }));
        EXPECT_EQ (p.levelLabel.getText(), "-30.0 dB");
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        EXPECT_EQ (lastGain(), gainOf (-30.0f));
    }
}

TEST_F (MainPanelTest, MuteDimAndCalibrationBypassChangeWhatTheUnitsReceive)
{
    start();
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));

    click (p.muteButton);
    EXPECT_TRUE (MUTED);
    locked ([&] { EXPECT_TRUE (controller->setup->activeGroup()->VolumeMute); });
    EXPECT_TRUE (waitForGain (-120.0f));

    click (p.muteButton);
    EXPECT_TRUE (waitForGain (-30.0f));

    click (p.dimButton);
    EXPECT_TRUE (DIMMED);
    EXPECT_TRUE (waitForGain (-50.0f));
    click (p.dimButton);
    EXPECT_TRUE (waitForGain (-30.0f));

    // "Play All" on a muted system unmutes it.
    click (p.muteButton);
    ASSERT_TRUE (MUTED);
    click (p.playAllButton);
    EXPECT_FALSE (MUTED);
    EXPECT_FALSE (p.muteButton.getToggleState());

    // A calibrated group with a modified calibration, bypassed and restored.
    auto* group = controller->setup->activeGroup();
    auto* first = device (0x100001);
    {
        MainController::PresetsWrite w (*controller);
        group->Group_Calibrated = "Calibrated 1 Dec 2026";
        first->model->calibrationStatusFlag = 4;
    }
    p.updateTooltipsAfterGroupEdit();
    EXPECT_TRUE (dispatchUntil ([&] { p.timerCallback(); return p.calibrationBypassButton.getButtonText() == "Calibrated*"; }));
    EXPECT_TRUE (p.calibrationBypassButton.isEnabled());
    EXPECT_TRUE (p.calibrationBypassButton.getToggleState());
    EXPECT_TRUE (p.groupButtons[0]->getTooltip().startsWith ("Calibrated: Yes (TuneFit 2 - Modified)\n"));

    click (p.calibrationBypassButton);
    EXPECT_TRUE (EQ_Bypassed);
    EXPECT_EQ (p.calibrationBypassButton.getButtonText(), "Cal Bypassed");
    EXPECT_FALSE (p.calibrationBypassButton.getToggleState());
    click (p.calibrationBypassButton);
    EXPECT_FALSE (EQ_Bypassed);
    EXPECT_EQ (p.calibrationBypassButton.getButtonText(), "Calibrated*");
}

TEST_F (MainPanelTest, AGroupButtonSwitchesTheGroupAndClosesSecondaryWindows)
{
    start ({ "Mix", "Film" });
    auto& p = open();
    // The start's swap closed the windows on the units it replaced (none then).
    ASSERT_TRUE (dispatchUntil ([&] { return windows.closed > 0; }));
    const int closedAtStart = windows.closed;
    openInNewWindow (new juce::Component(), "Editor", 300, 200);
    ASSERT_EQ (windows.closed, closedAtStart);
    juce::Component::SafePointer<juce::Component> editor (::windows.getFirst());
    ASSERT_NE (editor.getComponent(), nullptr);

    click (*p.groupButtons[1]);
    locked ([&] { EXPECT_EQ (controller->setup->Active_Group, 2); });
    EXPECT_TRUE (p.groupButtons[1]->getToggleState());
    EXPECT_FALSE (p.groupButtons[0]->getToggleState());
    EXPECT_EQ (editor.getComponent(), nullptr) << "secondary windows close after a group switch";

    // The edit hook bounds-checks the active group.
    controller->stopControllerThread();
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->Active_Group = 12;
    }
    p.updateTooltipsAfterGroupEdit();
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->Active_Group = 2;
    }
}

TEST_F (MainPanelTest, AGroupChangeStoppedWhileItWaitsForTheWindowsLeavesThemAlone)
{
    // A group change on another thread waits for the message thread to close
    // the windows; a stop request ends that wait. The closing it posted must
    // then do nothing: whoever stopped the thread may delete the window list
    // before the message runs.
    start ({ "Mix", "Film" });
    // The start's swap closed the windows on the units it replaced (none then).
    ASSERT_TRUE (dispatchUntil ([&] { return windows.closed > 0; }));
    const int closedAtStart = windows.closed;
    struct Changer : juce::Thread
    {
        Changer (MainController& c) : juce::Thread ("group change"), controller (c) {}
        void run() override { controller.changeGroup (2, false); }
        MainController& controller;
    } changer (*controller);
    changer.startThread();
    changer.signalThreadShouldExit();
    ASSERT_TRUE (changer.waitForThreadToExit (20000));
    dispatch (100);
    EXPECT_EQ (windows.closed, closedAtStart);
    locked ([&] { EXPECT_EQ (controller->setup->Active_Group, 1); });
}

TEST_F (MainPanelTest, TheGridShowsEveryUnitWithItsStateAndFollowsTheTheme)
{
    start();
    auto& p = open();
    ASSERT_TRUE (dispatchUntil ([&] { return p.layoutView->refresh(); }));
    auto& grid = *p.layoutView;
    for (auto& u : room.units())
    {
        auto* cell = grid.cellAt (u.ring, u.index);
        ASSERT_NE (cell, nullptr);
        ASSERT_NE (cell->getDevice(), nullptr) << u.model;
        EXPECT_EQ ((uint32_t) cell->getDevice()->deviceId, u.id);
        EXPECT_EQ (cell->getTooltip(), "Online");
        ASSERT_NE (cell->picture, nullptr);
        EXPECT_TRUE (cell->picture->isInGroup());
    }
    EXPECT_EQ (grid.cellAt (0, 0)->getDevice(), nullptr);

    // A unit that leaves the network is shown offline: dark fill, badge, tooltip.
    auto* cell = grid.cellAt (1, 1);
    const auto centre = cell->getLocalBounds().getCentre();
    const auto corner = juce::Point<int> (cell->getWidth() / 2, cell->getHeight() - 6);
    const auto before = pixel (*cell, corner);
    room.network().locked ([&] { room.network().unitById (0x100002)->present = false; });   // the poll reads the unit
    ASSERT_TRUE (dispatchUntil ([&] { p.timerCallback(); return cell->getTooltip() == "Monitor is offline!"; }));
    EXPECT_EQ (cell->picture->badgeName(), "badge_offline_svg");
    EXPECT_NE (pixel (*cell, corner), before);
    // The refresh reads the units only when the controller's lock is free at once.
    EXPECT_TRUE (dispatchUntil ([&] { p.timerCallback(); return p.statusLabel.getText() == "Status: LS Offline"; }));

    // A muted loudspeaker gets the red ring.
    auto* centreCell = grid.cellAt (1, 0);
    auto* centreUnit = device (0x100003);
    locked ([&] { controller->setup->setDeviceMute (centreUnit, true, false); });
    EXPECT_TRUE (dispatchUntil ([&] { p.timerCallback(); return centreCell->getTooltip() == "Monitor is muted"; }));
    EXPECT_EQ (centreCell->picture->badgeName(), "badge_muted_svg");

    // The theme switch recolours the pictures and the cells.
    const auto darkLine = centreCell->picture->getLineColour();
    p.setLookAndFeel (light.get());
    EXPECT_EQ (centreCell->picture->getLineColour(), juce::Colour (0xff3d3d3d));
    EXPECT_EQ (centreCell->picture->getFillColour(), juce::Colour (0xffebebeb));
    EXPECT_NE (darkLine, centreCell->picture->getLineColour());
    EXPECT_EQ (centreCell->outlineColour, juce::Colour (0xff3d3d3d));
    EXPECT_EQ (pixel (p, { 450, 10 }), juce::Colour (0xffebebeb)) << "the page fills with the light background";
    p.setLookAndFeel (nullptr);
    juce::ignoreUnused (centre);
}

TEST_F (MainPanelTest, StandardSplModeShowsAndTakesSoundPressureLevels)
{
    start();
    auto* group = controller->setup->activeGroup();
    {
        // As a run's store writes them: the panels read the copy taken again.
        MainController::PresetsWrite w (*controller);
        group->Loudness_Calibrated_Level = -25.0f;
        group->Loudness_Target_Level = 85;
        group->ReferenceLevelActive = true;
        group->VolumePreset1 = -40.0f;
    }
    auto& p = open();

    EXPECT_EQ (p.standardSplButton.getButtonText(), "SPL");
    EXPECT_TRUE (p.standardSplButton.getToggleState());
    EXPECT_TRUE (p.linkComponent.isVisible());
    EXPECT_EQ (p.presetButton1.getButtonText(), "70 dBSPL");
    EXPECT_EQ (p.levelLabel.getText(), "80.0 dBSPL");

    // 85 dB SPL is the calibrated level.
    typeLevel ("85");
    EXPECT_TRUE (waitForGain (-25.0f));
    EXPECT_EQ (p.masterSlider.getValue(), -25.0);

    // Off again: decibels, the button still offered. Pressed while a
    // measurement holds the controller's lock: the message thread beats on,
    // and the switch is stored once the lock is free.
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        GuiFixture::click (p.standardSplButton);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    settle();
    locked ([&] { EXPECT_FALSE (group->ReferenceLevelActive); });
    EXPECT_EQ (p.presetButton1.getButtonText(), "-40.0 dB");
    EXPECT_EQ (p.levelLabel.getText(), "-25.0 dB");
    EXPECT_TRUE (p.standardSplButton.isEnabled());
}

TEST_F (MainPanelTest, BassManagementBypassFollowsTheSetupAndTheController)
{
    start();
    auto& p = open();
    bool needed = false;
    locked ([&] { needed = controller->setup->getNeedBassManagement(); });
    EXPECT_EQ (p.bassManagementButton.isEnabled(), needed);
    ASSERT_TRUE (needed) << "the room has subwoofers";

    room.network().clearLog();
    click (p.bassManagementButton);
    EXPECT_TRUE (BM_BYPASSED);
    locked ([&] { EXPECT_TRUE (controller->setup->activeGroup()->SubwooferBypass); });
    EXPECT_TRUE (dispatchUntil ([&] { return ! room.network().sentFrames (0xFF, 0x2D).empty(); }));

    // A change made elsewhere is followed.
    controller->setBypassBM (false);
    EXPECT_TRUE (dispatchUntil ([&] { return ! p.bassManagementButton.getToggleState(); }));
}

TEST_F (MainPanelTest, ThePanelIsTheHostsNormalPageAndPagesReturnToIt)
{
    start();
    auto host = std::make_unique<MainComponent>();
    ASSERT_EQ (PageHost::current(), host.get());

    auto findPanel = [&host] {
        for (auto* c : host->getChildren())
            if (c->getComponentID().equalsIgnoreCase ("monitorcontroller"))
                return dynamic_cast<MonitorControllerComponent*> (c);
        return static_cast<MonitorControllerComponent*> (nullptr);
    };
    ASSERT_NE (findPanel(), nullptr) << "start-up shows the panel when the setup was read";

    // Another page returns through the host's interface.
    PageHost::current()->showPage (new CreateLayoutComponent (true));
    EXPECT_EQ (findPanel(), nullptr);
    auto* editor = host->getCurrentPage();
    ASSERT_EQ (editor->getName(), "CreateLayout");
    for (auto* c : editor->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == "Cancel")
            b->triggerClick();
    EXPECT_TRUE (dispatchUntil ([&] { return findPanel() != nullptr; }));
    ASSERT_TRUE (dispatchUntil ([this] { return unitsOnline() >= (int) room.units().size(); }, 10000));

    host.reset();
    EXPECT_EQ (PageHost::current(), nullptr);
}

TEST_F (MainPanelTest, TheUpdateCheckRunsBesideTheMessageThreadAndAnUpdateBadgeShows)
{
    start();
    const int delay = MonitorControllerComponent::updateCheckDelayMs;
    MonitorControllerComponent::updateCheckDelayMs = 20;
    std::atomic<bool> asked { false };
    MonitorControllerComponent::updateCheck = [&asked] {
        juce::Thread::sleep (300);   // a slow service
        asked = true;
        return juce::String ("yes");
    };
    auto& p = open();
    MonitorControllerComponent::updateCheckDelayMs = delay;

    // The message thread keeps running while the service is asked.
    const auto before = juce::Time::getMillisecondCounter();
    dispatch (100);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 250u);
    auto alertShown = [] {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (a->getName() == "Software update available")
                    return true;
        return false;
    };
    EXPECT_TRUE (dispatchUntil (alertShown, 3000));
    EXPECT_TRUE (asked);
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            a->exitModalState (0);
    dispatch (50);

    // A unit the firmware tables have an update for shows the badge.
    const auto lookup = TileStatus::updateLookup;
    TileStatus::updateLookup = [] (Device& d) { return d.deviceId == 0x100006; };
    auto* cell = p.layoutView->cellAt (2, 4);
    ASSERT_NE (cell, nullptr);
    // The tile shows its unit once a refresh found the controller's lock free
    // (the poll takes it every 10 ms here): until then it has no picture.
    auto badge = [&] {
        p.timerCallback();
        return cell->picture != nullptr ? cell->picture->badgeName() : juce::String ("(no picture)");
    };
    EXPECT_TRUE (dispatchUntil ([&] { return badge() == "badge_update_svg"; }, 10000)) << badge();
    EXPECT_TRUE (cell->getTooltip().startsWith ("Firmware update available."));
    TileStatus::updateLookup = lookup;
}

TEST_F (MainPanelTest, ASetupOpenedWhileThePanelIsShownReplacesItsUnitsAndGroups)
{
    start();
    auto& p = open();
    const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
    ASSERT_TRUE (room.writeSetup (other, 4, { "Film", "Near" }));

    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    ASSERT_TRUE (dispatchUntil ([&] { return ! controller->isPushingGroup(); }, 10000));
    // The controller announces the pushed group; the grid then shows the new units.
    auto shownUnits = [&] {
        int n = 0;
        for (auto& ring : p.layoutView->cells)
            for (auto& cell : ring)
                n += cell->getDevice() != nullptr ? 1 : 0;
        return n;
    };
    // The group buttons are read again on their own when their read met the
    // lock held (the announcement's): they settle apart from the grid.
    ASSERT_TRUE (dispatchUntil ([&] {
        p.timerCallback();
        return ! p.layoutView->cellsPending() && shownUnits() == (int) room.units().size()
               && p.groupButtons[0]->getButtonText() == "Film";
    }));

    EXPECT_EQ (p.layoutView->rings, 4);
    EXPECT_EQ (p.groupButtons[0]->getButtonText(), "Film");
    EXPECT_EQ (p.groupButtons[1]->getButtonText(), "Near");
    EXPECT_FALSE (p.groupButtons[2]->isVisible());
    const auto now = controller->getDevices();
    int shown = 0;
    for (auto& ring : p.layoutView->cells)
        for (auto& cell : ring)
            if (auto* d = cell->getDevice())
            {
                ++shown;
                EXPECT_NE (std::find (now.begin(), now.end(), d), now.end()) << "a unit of the new setup";
            }
    EXPECT_EQ (shown, (int) room.units().size());
    EXPECT_EQ (p.setupNameLabel.getText(), "Other room.kvo");
}

// What a closed window still owes the units (the give-back of an edit
// nobody confirmed) is queued beside the message thread when it closes. A
// group change asked off the message thread (a key, MIDI) closes the windows
// and waits for it before it changes the group, so the give-back lands in
// the group it was made in.
TEST_F (MainPanelTest, AGroupChangeWaitsForWhatTheWindowsItClosedStillOwe)
{
    start ({ "Mix", "Film" });
    std::shared_ptr<void> owed;   // the give-back queued by the window's close (a token, its pointer null)
    bool closed = false;
    windows.onClose = [&owed, &closed] {
        owed = OwedSends::owe();
        closed = true;
    };
    windows.onSettle = [] (const std::function<bool()>& stop) { return OwedSends::waitUntilPaid (stop); };
    std::atomic<bool> changed { false };
    std::thread midiPress ([&] {
        controller->changeGroup (2, true);
        changed = true;
    });
    // The give-back runs once the change waits for it (or, were it not to
    // wait, once the change has ended).
    EXPECT_TRUE (dispatchUntil ([&] { return closed && (windows.settling.load() > 0 || changed.load()); }));
    const int activeAtTheGiveBack = underLock ([&] { return controller->setup->Active_Group.load(); });
    owed.reset();
    EXPECT_TRUE (dispatchUntil ([&] { return changed.load(); }));
    midiPress.join();
    windows.onClose = nullptr;
    windows.onSettle = nullptr;
    EXPECT_EQ (activeAtTheGiveBack, 1) << "the group changed before the closed window's sends had run";
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 2);
}

// A group edit (a Duplicate, a Delete, a rename, a group's settings) whose
// follow-up meets the controller's lock held: the buttons and their texts
// keep what they show and are read again at the timer once it is free, the
// count, the names and the tooltips as the setup has them then.
TEST_F (MainPanelTest, GroupButtonsAndTextsWhoseReadMetTheLockAreReadAgain)
{
    start ({ "Mix", "Film" });
    auto& p = open();
    ASSERT_TRUE (dispatchUntil ([&] { p.timerCallback(); return p.showsSetup() && p.groupButtons[0]->getTooltip().isNotEmpty(); }));
    // The poll no longer takes the lock from here on.
    controller->stopControllerThread();
    controller->waitForStartupWork();
    settle();

    struct Edit
    {
        const char* name;
        std::function<void (RNXSetup&)> change;
        std::function<void()> followUp;
        std::function<bool()> shown;
    };
    const auto tooltipBefore = p.groupButtons[0]->getTooltip();
    const Edit edits[] {
        { "a group duplicated",
          [] (RNXSetup& s) {
              s.groups.push_back (std::make_unique<GroupModel> (*s.groups[0], true));
              s.groups.back()->Group_Name = "Near";
          },
          [&] { controller->groupBroadcaster.sendSynchronousChangeMessage(); },
          [&] { return p.groupButtons[2]->isVisible() && p.groupButtons[2]->getButtonText() == "Near"; } },
        { "a group renamed", [] (RNXSetup& s) { s.groups[1]->Group_Name = "Far"; },
          [&] { controller->groupBroadcaster.sendSynchronousChangeMessage(); },
          [&] { return p.groupButtons[1]->getButtonText() == "Far"; } },
        { "a group deleted", [] (RNXSetup& s) { s.groups.pop_back(); },
          [&] { controller->groupBroadcaster.sendSynchronousChangeMessage(); },
          [&] { return ! p.groupButtons[2]->isVisible() && p.groupButtons[1]->isVisible(); } },
        { "a group's settings edited", [] (RNXSetup& s) { s.groups[0]->Group_Calibrated = "Calibrated"; },
          [&] { p.updateTooltipsAfterGroupEdit(); },
          [&] { return p.groupButtons[0]->getTooltip() != tooltipBefore; } },
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        locked ([&] { e.change (*controller->setup); });
        {
            HeldLock task (controller->controllerMutex);
            e.followUp();
            EXPECT_FALSE (e.shown()) << "read while the lock was held";
            EXPECT_TRUE (task.release()) << "the message thread waited for the lock";
        }
        // Another thread may take the lock at a tick (the start-up's cloud
        // work): the next tick reads again.
        EXPECT_TRUE (dispatchUntil ([&] {
            p.timerCallback();
            return e.shown();
        })) << "not read again once the lock was free";
    }
}

// The group's announcement that comes after another setup was opened, while
// the controller's lock is busy beyond a frame so the page cannot take the
// new setup's units yet, hands the grid the units the page still has: those
// of the setup gone, already deleted. The grid drops them unread, leaves no
// retry to read them, and shows the new setup's units once the page took them.
TEST_F (MainPanelTest, AGroupAnnouncementAfterAnOpenNeverHasTheGridReadTheUnitsOfTheSetupGone)
{
    start();
    auto& p = open();
    ASSERT_TRUE (dispatchUntil ([&] { return p.showsSetup(); }));
    const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
    ASSERT_TRUE (room.writeSetup (other, 3, { "Film" }));

    // No message is delivered from here until the announcement: the page
    // keeps the old units while the controller thread deletes them (before
    // it pushes the new setup's group) and announces the group.
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    waitWithin ([&] { return ! controller->isPushingGroup(); }, "the opened setup's group push");
    {
        HeldLock busy (controller->controllerMutex);
        controller->groupBroadcaster.sendSynchronousChangeMessage();
        EXPECT_FALSE (p.showsSetup()) << "the page could not take the new units";
        EXPECT_TRUE (busy.release()) << "the message thread waited for the lock";
    }
    auto& grid = *p.layoutView;
    EXPECT_FALSE (grid.retryPending());
    // The cells keep what they showed (the old units, never read again).
    EXPECT_FALSE (grid.refresh()) << "the grid's timer read the units of the setup gone";

    const auto now = controller->getDevices();
    auto shownNow = [&] {
        int n = 0;
        for (auto& ring : grid.cells)
            for (auto& cell : ring)
                n += std::find (now.begin(), now.end(), cell->getDevice()) != now.end() ? 1 : 0;
        return n;
    };
    EXPECT_TRUE (dispatchUntil ([&] { return p.showsSetup() && ! grid.cellsPending() && shownNow() == (int) now.size(); }))
        << shownNow() << " of " << now.size() << " units of the setup opened shown";
}

// The group buttons pressed while an opened setup's group still goes to the
// units: the push lets the controller thread's lock go between two units, and
// the group change's own round on the task thread must never let it go for it.
TEST_F (MainPanelTest, GroupButtonsPressedWhileAnOpenedSetupsGroupIsSentChangeTheGroup)
{
    start ({ "Mix", "Film" });
    auto& p = open();
    const auto path = folder.getFile().getChildFile ("home/Simulated room.kvo").getFullPathName();
    room.network().setBusModel (1.0);   // a push of some length

    int presses = 0;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (controller->files().ReadSetup (path));
        int last = 0;
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
        while (controller->isPushingGroup() && juce::Time::getMillisecondCounter() < until)
        {
            last = presses++ % 2;
            click (*p.groupButtons[last]);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return ! controller->isPushingGroup(); }));
        settle();
        EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), presses > 0 ? last + 1 : 1);
        std::set<juce::int64> ids;
        for (auto* d : controller->getDevices())
            ids.insert (d->deviceId);
        EXPECT_EQ (controller->getDevices().size(), room.units().size());
        EXPECT_EQ (ids.size(), room.units().size());
    }
    EXPECT_GT (presses, 0);
}

TEST_F (MainPanelTest, APressOnTheAdapterPictureOpensTheAdapterPanel)
{
    start();
    auto& p = open();
    auto press = [&p] (juce::Point<float> at) {
        const auto now = juce::Time::getCurrentTime();
        p.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &p, &p, now, at, now, 1, false));
    };
    auto adapterPanels = [] {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
                for (auto* c : box->getChildren())
                    n += dynamic_cast<AdapterInfoComponent*> (c) != nullptr ? 1 : 0;
        return n;
    };

    // A real press reaches the panel itself there: no child lies over the picture.
    p.setVisible (true);
    for (auto at : { p.adapterArea.getCentre(), p.adapterArea.getTopLeft() + juce::Point<float> (4.0f, 4.0f),
                     p.adapterArea.getBottomRight() - juce::Point<float> (4.0f, 4.0f) })
    {
        auto* taker = p.getComponentAt (at.toInt());
        EXPECT_EQ (taker, &p) << (taker != nullptr ? taker->getName() + " " + taker->getBounds().toString() : juce::String ("none"));
    }

    press ({ 300.0f, 300.0f });
    dispatch (50);
    EXPECT_EQ (adapterPanels(), 0) << "a press elsewhere opens nothing";
    press (p.adapterArea.getCentre());
    EXPECT_TRUE (dispatchUntil ([&] { return adapterPanels() == 1; }));
    closeAllSecondaryWindows();
    dispatch (50);
    EXPECT_EQ (adapterPanels(), 0);
}

// A click made while the task thread is still busy (an open's file read, say)
// belongs to the setup shown: the setup opened before the click's work runs
// keeps its group, bypasses and solos, and the click is dropped with a line.
TEST_F (MainPanelTest, ActionsQueuedBehindAnOpenLeaveTheOpenedSetupAlone)
{
    // Installed before any thread of the controller can log, and removed
    // only after they have all ended, however the test ends.
    TestLogger testLog;
    struct EndsBeforeTheLogger
    {
        SandboxedController& sandbox;
        ~EndsBeforeTheLogger() { sandbox.end(); }
    } endsFirst { sandbox };
    start ({ "Mix", "Film" });
    auto& p = open();
    const auto first = folder.getFile().getChildFile ("home/Simulated room.kvo");
    const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
    ASSERT_TRUE (room.writeSetup (other, 3, { "Mix", "Film" }));
    const juce::String dropped = " not applied: another setup was opened since it was asked for.";
    const uint32_t soloed = room.units().front().id;

    struct Row
    {
        const char* name;
        std::function<void()> act;
        juce::String line;
        std::function<void()> check;
    };
    const Row rows[] {
        { "group button", [&] { GuiFixture::click (*p.groupButtons[1]); }, "Group change to 2 was" + dropped, [&] {
             locked ([&] { EXPECT_EQ (controller->setup->Active_Group, 1); });
             EXPECT_TRUE (p.groupButtons[0]->getToggleState());
             EXPECT_FALSE (p.groupButtons[1]->getToggleState());
         } },
        { "bass-management bypass", [&] { GuiFixture::click (p.bassManagementButton); },
          "The bass-management bypass was" + dropped, [&] {
              EXPECT_FALSE (BM_BYPASSED);
              locked ([&] { EXPECT_FALSE (controller->setup->activeGroup()->SubwooferBypass); });
              EXPECT_FALSE (p.bassManagementButton.getToggleState());
          } },
        { "calibration bypass", [&] {
              {
                  // As a calibration import stamps it: the copy the button reads taken again.
                  MainController::PresetsWrite w (*controller);
                  controller->setup->activeGroup()->Group_Calibrated = "Calibrated 1 Dec 2026";
              }
              {
                  // A poll step holding the lock at the button's read.
                  HeldLock poll (controller->controllerMutex);
                  p.updateTooltipsAfterGroupEdit();
                  ASSERT_TRUE (poll.release());
              }
              ASSERT_TRUE (p.calibrationBypassButton.isEnabled());
              GuiFixture::click (p.calibrationBypassButton);
          },
          "The calibration bypass was" + dropped, [&] { EXPECT_FALSE (EQ_Bypassed); } },
        { "Play All", [&] { GuiFixture::click (p.playAllButton); }, "The solos were not cleared: another setup was opened since it was asked for.",
          [&] { EXPECT_EQ (device (soloed)->placeState.get(), "soloed"); } },
        { "SPL switch", [&] {
              {
                  // A calibrated level: the switch is offered.
                  MainController::PresetsWrite w (*controller);
                  auto* group = controller->setup->activeGroup();
                  group->Loudness_Calibrated_Level = -25.0f;
                  group->Loudness_Target_Level = 85;
                  group->ReferenceLevelActive = false;
              }
              p.UpdateControlStates();
              ASSERT_TRUE (p.standardSplButton.isEnabled());
              GuiFixture::click (p.standardSplButton);
          },
          "The SPL switch was not applied: another setup was opened since it was pressed.",
          [&] { locked ([&] { EXPECT_FALSE (controller->setup->activeGroup()->ReferenceLevelActive); }); } },
    };
    bool toOther = true;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        settle();
        const int before = testLog.count (r.line);
        std::promise<void> release;
        ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
        r.act();
        const bool opened = controller->files().ReadSetup ((toOther ? other : first).getFullPathName());
        toOther = ! toOther;
        // A unit of the opened setup soloed there: Play All was not for it.
        auto* unit = device (soloed);
        ASSERT_NE (unit, nullptr);
        unit->placeState = "soloed";
        ASSERT_TRUE (dispatchUntil ([&] { return ! controller->isPushingGroup(); }, 10000));
        release.set_value();
        ASSERT_TRUE (opened);
        ASSERT_TRUE (settleTasks());
        settle();
        EXPECT_EQ (testLog.count (r.line), before + 1);
        r.check();
    }
}

// Clicks still queued on the task thread when the quit comes (a group button
// and mute, behind a job that holds the thread): the quit's first steps end
// the thread's work before the controller's standby, so each click either
// reached the units before the first standby frame or not at all, and
// nothing but standby follows that frame.
TEST_F (MainPanelTest, ClicksQueuedOnTheTaskThreadAtTheQuitGoOutBeforeTheStandbyOrNotAtAll)
{
    start ({ "Mix", "Film" });
    auto& p = open();
    auto& network = room.network();
    locked ([&] { controller->setup->AutomaticShutDown = true; });
    auto isStandby = [] (const sim::LogEntry& e) {
        return e.frame.size() >= 4 && e.frame[0] == 0xFF && e.frame[1] == 0x3A && e.frame[2] == 0x03
               && (e.frame[3] == 0x02 || e.frame[3] == 0x00);
    };

    // The task thread is held until it is asked to end or, should the quit
    // leave its work queued, until the first standby frame: the clicks are
    // still queued when the quit begins.
    juce::WaitableEvent released;
    network.onBroadcast (0x3A, [&] (sim::SimNetwork&, const sim::Bytes&) { released.signal(); });
    struct EndAsked : juce::Thread::Listener
    {
        explicit EndAsked (juce::WaitableEvent& e) : event (e) {}
        void exitSignalSent() override { event.signal(); }
        juce::WaitableEvent& event;
    };
    std::promise<void> holding;
    ControllerTasks::shared().post ([&] {
        auto* thread = juce::Thread::getCurrentThread();
        EndAsked asked (released);
        thread->addListener (&asked);
        holding.set_value();
        if (! juce::Thread::currentThreadShouldExit())
            released.wait (kHangLimitMs);
        thread->removeListener (&asked);
    });
    holding.get_future().wait();
    GuiFixture::click (*p.groupButtons[1]);
    GuiFixture::click (p.muteButton);
    network.clearLog();

    QuitSteps::prepare ({});
    panel.reset();                  // the shell's window goes after these steps
    ControllerTasks::endShared();   // whatever the quit left queued runs now
    network.onBroadcast (0x3A, [] (sim::SimNetwork&, const sim::Bytes&) {});

    std::vector<sim::LogEntry> sent;
    for (auto& e : network.log())
        if (e.direction == sim::LogEntry::toNetwork)
            sent.push_back (e);
    const auto firstStandby = std::find_if (sent.begin(), sent.end(), isStandby);
    ASSERT_NE (firstStandby, sent.end()) << "the units were put to standby";
    juce::StringArray after;
    for (auto e = firstStandby; e != sent.end(); ++e)
        if (! isStandby (*e))
            after.add (juce::String::toHexString (e->frame.data(), (int) e->frame.size()));
    EXPECT_TRUE (after.isEmpty()) << "after the first standby frame: " << after.joinIntoString (" | ");

    // What ran, ran whole before the standby: the mute's level, the group's
    // switch (or, given up while the thread ended, nothing of it).
    uint32_t lastGain = 0;
    bool levelSent = false;
    for (auto e = sent.begin(); e != firstStandby; ++e)
        if (e->frame.size() >= 5 && e->frame[0] == 0xFF && e->frame[1] == 0x1F)
        {
            levelSent = true;
            lastGain = ((uint32_t) e->frame[2] << 16) | ((uint32_t) e->frame[3] << 8) | e->frame[4];
        }
    if (MUTED)
    {
        EXPECT_TRUE (levelSent);
        EXPECT_EQ (lastGain, gainOf (-120.0f)) << "muted before the standby";
    }
    locked ([&] {
        if (controller->setup->Active_Group.load() == 2)
        {
            EXPECT_TRUE (levelSent) << "the group's switch went out before the standby";
        }
    });
}

// A follow-up of the panel that must send the level (after a dim or mute
// click, a group change, the Group Preset menu's level to preset and a tile's
// unmute: UpdateControlStates), the slider's wheel and arrow keys, and the
// slider's spring-back to the limit act on the level in effect, never on the
// value the slider shows (nor does a typed level compare with it): another
// source's level (MIDI's, here) set just
// before the follow-up runs, its announcement queued behind it, stays the
// level, and the slider comes to show it. The operations beside the message
// thread are let end before the other source sets, so that their follow-up is
// queued first.
TEST_F (MainPanelTest, AFollowUpActsOnTheLevelInEffectNeverOnTheSlidersValue)
{
    start (juce::StringArray ("Mix", "Film"));
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    // A click handled at once, no message delivered: the follow-up of its
    // operation stays queued until the test lets messages through.
    const auto press = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); };
    const auto wheel = [&p] {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &p.masterSlider, &p.masterSlider, now, {},
                                  now, 1, false);
        p.masterSlider.mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, 0.3f, false, false, false });
    };
    struct Row
    {
        const char* name;
        std::function<void()> act;
        bool setFirst;   // the other source sets before the action, else after it (its follow-up queued)
        float expected;
        float limit = 0.0f;
    };
    const Row rows[] = {
        { "a dim click", [&] { press (p.dimButton); }, false, -60.0f },
        { "a mute click", [&] { press (p.muteButton); }, false, -60.0f },
        // What a group button's follow-up runs too (its operation waits for the message thread).
        { "a group change shown", [&] { controller->groupBroadcaster.sendChangeMessage(); }, false, -60.0f },
        { "the level to preset's or a tile unmute's follow-up", [&] { p.UpdateControlStates(); }, true, -60.0f },
        { "an arrow key on the slider", [&] { EXPECT_TRUE (p.masterSlider.keyPressed (juce::KeyPress (juce::KeyPress::upKey))); },
          true, -59.5f },
        { "a wheel step on the slider", wheel, true, -59.5f },
        { "a level typed as the slider still shows it", [&] { typeLevel ("30"); }, true, -30.0f },
        { "the slider moved past the limit", [&] { p.masterSlider.setValue (-10.0, juce::sendNotificationSync); }, false,
          -60.0f, -20.0f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->level().setMute (false, true);
        controller->level().setDim (false, true);
        p.masterSlider.setValue (-30.0, juce::sendNotificationSync);
        settle();
        locked ([&] { controller->setup->Volume_Max_Limit = r.limit; });
        ASSERT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);

        const auto otherSource = [&] { controller->level().set (-60.0f, true); };
        if (r.setFirst)
            otherSource();
        r.act();
        if (! r.setFirst)
        {
            // Its operation ended, its follow-up posted, not yet run.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (ControllerTasks::shared().busy())
            {
                ASSERT_LT (std::chrono::steady_clock::now(), limit) << "the operation did not end";
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            otherSource();
        }
        settle();

        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), r.expected);
        locked ([&] { EXPECT_EQ (controller->setup->Volume.load(), r.expected) << "what a save writes"; });
        EXPECT_EQ (p.masterSlider.getValue(), (double) r.expected) << "the slider shows the level";
        const float playing = MUTED ? -120.0f : DIMMED ? r.expected - 20.0f : r.expected;
        EXPECT_EQ (lastGain(), gainOf (playing)) << "what the units play";
    }
    locked ([&] { controller->setup->Volume_Max_Limit = 0.0f; });
}

// A follow-up of the panel (after a dim, mute or bypass click, a group
// change, the Group Preset menu's level to preset) only shows the states: a
// click that comes while its read waits (a poll step holds the controller's
// lock, then lets it go) stands at the units, in the group and on its button,
// and so does what the follow-up's own operation set.
TEST_F (MainPanelTest, AClickWhileAFollowUpsReadWaitsStands)
{
    start (juce::StringArray ("Mix", "Film"));
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    // A click handled at once, no message delivered.
    const auto press = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); };
    const auto operationEnded = [] { waitWithin ([] { return ! ControllerTasks::shared().busy(); }, "the operation's end"); };
    enum State { mute, dim, bypass, none };
    juce::Button* const buttons[] = { &p.muteButton, &p.dimButton, &p.bassManagementButton };
    const auto inEffect = [] (State s) { return (s == mute ? MUTED : s == dim ? DIMMED : BM_BYPASSED).load(); };

    struct FollowUp
    {
        const char* name;
        State changes;
        // Starts the operation and returns once it has ended, its follow-up
        // posted and not yet delivered.
        std::function<void()> start;
        // Runs the follow-up (its read then waits for the lock).
        std::function<void()> run;
    };
    const auto clickOf = [&] (State s) {
        return [&, s] {
            press (*buttons[s]);
            operationEnded();
        };
    };
    const auto deliver = [&] { EXPECT_TRUE (deliverPosted()); };
    const FollowUp followUps[] = {
        { "a dim click's", dim, clickOf (dim), deliver },
        { "a mute click's", mute, clickOf (mute), deliver },
        { "a bypass click's", bypass, clickOf (bypass), deliver },
        { "a group button's", none,
          [&] {
              int active = 0;
              locked ([&] { active = controller->setup->Active_Group.load(); });
              const int closed = windows.closed;
              // Held until the change has passed the message thread (its
              // windows closed), so that its follow-up is not delivered with it.
              HeldLock held (controller->controllerMutex);
              press (*p.groupButtons[active == 1 ? 1 : 0]);
              EXPECT_TRUE (dispatchUntil ([&] { return windows.closed > closed; }));
              EXPECT_TRUE (held.release());
              operationEnded();
          },
          deliver },
        { "the level to preset's", none, [] {}, [&] { p.UpdateControlStates(); } },
    };

    for (const auto& f : followUps)
        for (const State clicked : { mute, dim, bypass })
        {
            SCOPED_TRACE (juce::String (f.name) + " follow-up, then a click on " + buttons[clicked]->getButtonText());
            controller->level().setMute (false, true);
            controller->level().setDim (false, true);
            if (BM_BYPASSED)
                controller->setBypassBM (false);
            locked ([&] {
                for (auto& g : controller->setup->groups)
                    g->VolumeMute = g->VolumeDim = g->SubwooferBypass = false;
            });
            settle();

            bool expected[3] = {};
            if (f.changes != none)
                expected[f.changes] = true;
            expected[clicked] = ! expected[clicked];

            f.start();
            {
                HeldLock poll (controller->controllerMutex);
                f.run();
                press (*buttons[clicked]);   // queued behind the read
                EXPECT_TRUE (poll.release());
            }
            settle();

            for (const State s : { mute, dim, bypass })
            {
                SCOPED_TRACE (buttons[s]->getButtonText());
                EXPECT_EQ (inEffect (s), expected[s]) << "at the units";
                EXPECT_EQ (buttons[s]->getToggleState(), expected[s]) << "on the button";
            }
            locked ([&] {
                auto* g = controller->setup->activeGroup();
                EXPECT_EQ (g->VolumeMute, expected[mute]);
                EXPECT_EQ (g->VolumeDim, expected[dim]);
                EXPECT_EQ (g->SubwooferBypass, expected[bypass]);
            });
            EXPECT_EQ (lastGain(), gainOf (expected[mute] ? -120.0f : expected[dim] ? -50.0f : -30.0f));
        }
}

// A follow-up whose read was made before a click, delivered while the
// click's own task still waits on the task thread (behind other work), only
// shows: it neither sets the clicked button back nor acts, and the click
// stands at the units, in the group and on its button.
TEST_F (MainPanelTest, AnOlderFollowUpDeliveredWhileAClicksTaskWaitsLeavesTheClickStanding)
{
    start (juce::StringArray ("Mix", "Film"));
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    // A click handled at once, no message delivered.
    const auto press = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); };
    enum State { mute, dim };
    juce::Button* const buttons[] = { &p.muteButton, &p.dimButton };
    struct Row
    {
        State first, clicked;
    };
    for (const auto& r : { Row { dim, mute }, Row { mute, dim } })
    {
        SCOPED_TRACE ("a click on " + buttons[r.clicked]->getButtonText() + " after one on " + buttons[r.first]->getButtonText());
        clearStates();

        // The first click's operation ends; its follow-up's read of the
        // states is queued behind a hold, then runs while the next hold
        // waits: the older follow-up's showing is posted, not delivered.
        press (*buttons[r.first]);
        TaskThreadHold beforeTheRead;
        ASSERT_TRUE (beforeTheRead.reached());
        EXPECT_TRUE (deliverPosted());
        TaskThreadHold beforeTheClick;
        beforeTheRead.release();
        ASSERT_TRUE (beforeTheClick.reached());

        press (*buttons[r.clicked]);   // its task waits behind the hold
        EXPECT_TRUE (deliverPosted());
        EXPECT_TRUE (buttons[r.clicked]->getToggleState()) << "the click on its way was set back";
        beforeTheClick.release();
        settle();
        EXPECT_FALSE (beforeTheRead.ranOut() || beforeTheClick.ranOut());

        EXPECT_TRUE (MUTED.load());
        EXPECT_TRUE (DIMMED.load());
        for (auto* b : buttons)
            EXPECT_TRUE (b->getToggleState()) << b->getButtonText();
        locked ([&] {
            EXPECT_TRUE (controller->setup->activeGroup()->VolumeMute);
            EXPECT_TRUE (controller->setup->activeGroup()->VolumeDim);
        });
        EXPECT_EQ (lastGain(), gainOf (-120.0f));
    }
}

// A group click, then MIDI's group change right behind it; the click's
// follow-up and MIDI's announcement are delivered while the lock is held
// (a task holding it, as a poll step or the next group change does). The
// panel lights the group in effect at once, never the one clicked before the
// change that came after it, and still after the lock is let go.
TEST_F (MainPanelTest, AGroupChangeRightAfterAGroupClickIsLitWhileTheLockIsHeld)
{
    start ({ "Mix", "Film", "Near" });
    auto& p = open();
    const auto lit = [&p] {
        juce::String on;
        for (int i = 0; i < 3; ++i)
            if (p.groupButtons[i]->getToggleState())
                on << (i + 1) << " ";
        return on.trim();
    };
    ASSERT_EQ (lit(), "1");
    const int closed = windows.closed;

    // A click handled at once: its change waits on the task thread.
    p.groupButtons[1]->setToggleState (true, juce::sendNotificationSync);
    controller->changeGroupBeside (3, true, false);   // as MIDI's program change asks it
    TaskThreadHold held (&controller->controllerMutex);
    // Each change closes the windows on the message thread; past that, they
    // need it no more, and the hold takes the lock once both have ended.
    ASSERT_TRUE (dispatchUntil ([&] { return windows.closed >= closed + 2; }));
    ASSERT_TRUE (held.reached());
    EXPECT_TRUE (deliverPosted());
    EXPECT_EQ (lit(), "3") << "while the lock is held";

    held.release();
    settle();
    EXPECT_FALSE (held.ranOut());
    locked ([&] { EXPECT_EQ (controller->setup->Active_Group.load(), 3); });
    EXPECT_EQ (lit(), "3");
}

// A measurement holds the controller's lock for a whole capture: a main
// panel made meanwhile, or one that meets another setup meanwhile, never
// waits for it (the message thread beats on) and shows the setup's units,
// grid and group names once the lock is free.
TEST_F (MainPanelTest, APageMadeOrMeetingAnotherSetupWhileTheLockIsHeldShowsItOnceFree)
{
    start ({ "Mix", "Film" }, 4);
    // The grid's units are the setup's in place, and its cells show them.
    const auto shownUnits = [this] {
        int n = 0;
        for (auto& ring : panel->layoutView->cells)
            for (auto& cell : ring)
                n += cell->getDevice() != nullptr ? 1 : 0;
        return panel->layoutView->devices == controller->getDevices() ? n : -1;
    };
    const auto other = folder.getFile().getChildFile ("home/Other room.kvo");
    ASSERT_TRUE (room.writeSetup (other, 5, { "Near", "Far", "Stage" }));
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        panel = std::make_unique<MonitorControllerComponent>();
        panel->setSize (900, 508);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_FALSE (panel->showsSetup());
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    ASSERT_TRUE (dispatchUntil ([&] { return panel->showsSetup(); }));
    EXPECT_EQ (panel->groupButtons[1]->getButtonText(), "Film");
    EXPECT_EQ (panel->layoutView->rings, 4);
    EXPECT_TRUE (dispatchUntil ([&] { return shownUnits() > 0; }));

    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    {
        HeldLock measurement (controller->controllerMutex);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 150; })) << "past the page's timer";
        EXPECT_FALSE (panel->showsSetup());
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (dispatchUntil ([&] { return panel->showsSetup(); }));
    EXPECT_EQ (panel->groupButtons[2]->getButtonText(), "Stage");
    EXPECT_EQ (panel->layoutView->rings, 5);
    EXPECT_TRUE (dispatchUntil ([&] { return shownUnits() > 0; }));
}

// A follow-up (here a click's) brings the active group's stored mute, dim
// or bypass into effect where it differs from the state in effect, beside
// what the click itself did. The poll is held meanwhile, as a setup's swap
// holds it: its step stores the states in effect into the group.
TEST_F (MainPanelTest, AFollowUpAppliesTheGroupsStoredStatesThatDifferFromThoseInEffect)
{
    start (juce::StringArray ("Mix", "Film"));
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    enum State { mute, dim, bypass };
    juce::Button* const buttons[] = { &p.muteButton, &p.dimButton, &p.bassManagementButton };
    struct Row
    {
        State stored, clicked;
    };
    for (const auto& r : { Row { mute, dim }, Row { dim, mute }, Row { bypass, mute } })
    {
        SCOPED_TRACE ("stored: " + buttons[r.stored]->getButtonText() + ", clicked: " + buttons[r.clicked]->getButtonText());
        clearStates();
        ASSERT_TRUE (controller->holdPoll());
        struct PollHeld
        {
            MainController& c;
            ~PollHeld() { c.releasePoll(); }
        } held { *controller };
        locked ([&] {
            auto* g = controller->setup->activeGroup();
            (r.stored == mute ? g->VolumeMute : r.stored == dim ? g->VolumeDim : g->SubwooferBypass) = true;
        });

        GuiFixture::click (*buttons[r.clicked]);
        settle();

        const bool inEffect[] = { MUTED.load(), DIMMED.load(), BM_BYPASSED.load() };
        bool stored[3] = {};
        locked ([&] {
            auto* g = controller->setup->activeGroup();
            stored[mute] = g->VolumeMute;
            stored[dim] = g->VolumeDim;
            stored[bypass] = g->SubwooferBypass;
        });
        for (const State s : { mute, dim, bypass })
        {
            SCOPED_TRACE (buttons[s]->getButtonText());
            const bool expected = s == r.stored || s == r.clicked;
            EXPECT_EQ (inEffect[s], expected) << "in effect";
            EXPECT_EQ (buttons[s]->getToggleState(), expected) << "on the button";
            EXPECT_EQ (stored[s], expected) << "in the group";
        }
        EXPECT_EQ (lastGain(), gainOf (inEffect[mute] ? -120.0f : inEffect[dim] ? -50.0f : -30.0f));
    }
}

// Each click on Mute, Dim or Bass Man turns over the state in effect at its
// turn, in the order clicked, beside the poll: n clicks paced 50-300 ms apart
// are n toggles. Between two clicks, at a chosen click, the user switches to
// a group that stores the opposite of the state then, and clicks while the
// switch's follow-up, which applies that stored state, is still on its way
// (queued ahead of the click, its change not yet shown on the button): the
// click turns over the state the group brought, not the one the button
// showed, and the clicks before it stay in the group they were made in.
TEST_F (MainPanelTest, EveryClickOnMuteDimOrBassManTurnsTheStateInEffectOver)
{
    start (juce::StringArray ("Mix", "Film"));
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    ASSERT_TRUE (p.bassManagementButton.isEnabled()) << "the room has subwoofers";
    const auto press = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); };
    enum State { mute, dim, bypass };
    juce::Button* const buttons[] = { &p.muteButton, &p.dimButton, &p.bassManagementButton };
    const auto inEffect = [] (State s) { return (s == mute ? MUTED : s == dim ? DIMMED : BM_BYPASSED).load(); };
    const auto storedIn = [] (GroupModel& g, State s) -> bool& {
        return s == mute ? g.VolumeMute : s == dim ? g.VolumeDim : g.SubwooferBypass;
    };
    const auto toGroup = [&] (int index) {
        if (! p.groupButtons[index]->getToggleState())
            press (*p.groupButtons[index]);
        settle();
    };
    constexpr int noSwitch = -1;
    struct Row
    {
        State clicked;
        int clicks;
        int stepMs;
        // The click made while the switch to the other group's follow-up is
        // on its way (noSwitch: none).
        int switchBefore;
    };
    const Row rows[] = {
        { mute, 10, 50, noSwitch },  { mute, 4, 100, 1 },  { mute, 7, 300, 4 },  { dim, 5, 50, noSwitch },
        { dim, 5, 200, 0 },          { dim, 10, 50, 7 },   { bypass, 4, 50, noSwitch },
        { bypass, 4, 100, 2 },       { bypass, 5, 300, 1 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (buttons[r.clicked]->getButtonText() + " clicked " + juce::String (r.clicks) + " times "
                      + juce::String (r.stepMs) + " ms apart, the group switched before click "
                      + juce::String (r.switchBefore));
        toGroup (0);
        clearStates();

        bool state = false, inMix = false;
        for (int i = 0; i < r.clicks; ++i)
        {
            if (i == r.switchBefore)
            {
                inMix = state;
                // The other group stores the opposite of the state in effect.
                locked ([&] { storedIn (*controller->setup->groups[1], r.clicked) = ! state; });
                press (*p.groupButtons[1]);
                // Held behind the switch: its follow-up, delivered now, queues
                // the group's stored states behind the hold, and the click
                // behind them.
                TaskThreadHold hold;
                ASSERT_TRUE (dispatchUntil ([&] { return hold.reachedNow(); }));
                ASSERT_TRUE (deliverPosted());
                // The switch has put the group's state in effect in its own
                // turn and may show it already; the click turns over the
                // state in effect either way.
                press (*buttons[r.clicked]);
                hold.release();
                EXPECT_FALSE (hold.ranOut());
                // The group brought the opposite of `state`, and the click
                // turned that over: `state` again.
            }
            else
            {
                press (*buttons[r.clicked]);
                state = ! state;
            }
            dispatch (r.stepMs);
        }
        if (r.switchBefore == noSwitch)
            inMix = state;
        ASSERT_TRUE (dispatchUntil ([&] { return controller->level().bypassesInTurn() == 0; }));
        settle();

        EXPECT_EQ (inEffect (r.clicked), state) << "in effect";
        EXPECT_EQ (buttons[r.clicked]->getToggleState(), state) << "on the button";
        locked ([&] {
            const int active = controller->setup->Active_Group.load();
            EXPECT_EQ (active, r.switchBefore == noSwitch ? 1 : 2);
            EXPECT_EQ (storedIn (*controller->setup->groups[0], r.clicked), inMix) << "stored in the first group";
            EXPECT_EQ (storedIn (*controller->setup->activeGroup(), r.clicked), state) << "stored in the active group";
        });
        for (const State other : { mute, dim, bypass })
            EXPECT_TRUE (other == r.clicked || ! inEffect (other)) << buttons[other]->getButtonText() << " left alone";
        EXPECT_EQ (lastGain(), gainOf (MUTED ? -120.0f : DIMMED ? -50.0f : -30.0f)) << "what the units play";
    }
}

// A click on Mute, Dim or Bass Man that a measurement refuses is told, in the
// measurement's end steps too (a cancelled run that still gives the units
// back): the user sees why the state stays. Once the measurement is over the
// next click turns the state over.
TEST_F (MainPanelTest, AClickAMeasurementRefusesIsToldInItsEndStepsToo)
{
    start();
    auto& p = open();
    ASSERT_TRUE (waitForGain (-30.0f));
    enum State { mute, dim, bypass };
    juce::Button* const buttons[] = { &p.muteButton, &p.dimButton, &p.bassManagementButton };
    const auto inEffect = [] (State s) { return (s == mute ? MUTED : s == dim ? DIMMED : BM_BYPASSED).load(); };
    const auto refusalsTold = [this] {
        int n = 0;
        for (const auto& shown : alerts.shown())
            n += shown.title == "Measurement running" && shown.warning ? 1 : 0;
        return n;
    };
    for (const State clicked : { mute, dim, bypass })
        for (const bool endSteps : { false, true })
        {
            SCOPED_TRACE (buttons[clicked]->getButtonText() + (endSteps ? " in the end steps" : " while measuring"));
            clearStates();
            const int told = refusalsTold();
            {
                MeasuringGate::Scope measuring (controller->level().measuringGate);
                if (endSteps)
                    controller->level().measuringGate.ending();
                click (*buttons[clicked]);
                ASSERT_TRUE (dispatchUntil ([&] { return refusalsTold() == told + 1; })) << "the refusal told";
                EXPECT_FALSE (inEffect (clicked));
                EXPECT_FALSE (buttons[clicked]->getToggleState()) << "the button shows the state that stays";
            }
            click (*buttons[clicked]);
            ASSERT_TRUE (dispatchUntil ([&] { return controller->level().bypassesInTurn() == 0; }));
            settle();
            EXPECT_TRUE (inEffect (clicked)) << "the click after the measurement";
            EXPECT_TRUE (buttons[clicked]->getToggleState());
        }
}

// Whether the menu offers "Set Current Level to Preset" comes from the
// controller's copy of the active group's presets, never from the group a
// reference-level run's worker writes under the controller's lock: while such
// a store holds the lock the menu reads the copy its last holder left, and
// once the store has let the lock go the menu follows what it stored.
TEST_F (MainPanelTest, TheMenuReadsTheReferenceLevelFromTheControllersCopy)
{
    start();
    ASSERT_EQ (myController, controller.get());
    MenuBarState before;
    ControllerLink::fillMenuState (before);
    EXPECT_TRUE (before.presetFromLevelAllowed) << "no reference level yet";

    std::atomic<bool> written { false }, read { false };
    std::thread store ([&] {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->Loudness_Calibrated_Level = -28.0f;
        written = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
        while (! read && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    });
    EXPECT_TRUE (dispatchUntil ([&] { return written.load(); }));
    MenuBarState during;
    ControllerLink::fillMenuState (during);
    read = true;
    store.join();
    EXPECT_TRUE (during.presetFromLevelAllowed) << "the copy the lock's last holder left, not the group being written";

    MenuBarState after;
    ControllerLink::fillMenuState (after);
    EXPECT_FALSE (after.presetFromLevelAllowed) << "the reference level stored";
}

// The calibration buttons of the main panel and the level panel read whether
// the active group is calibrated from the controller's copy, never from the
// group a calibration import's worker stamps under the controller's lock:
// while the import holds the lock they show the copy its last holder left,
// and once it has let the lock go they follow the stamp.
TEST_F (MainPanelTest, TheCalibrationButtonsReadTheStampFromTheControllersCopy)
{
    start();
    auto& p = open();
    ASSERT_EQ (myController, controller.get());
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->Group_Calibrated = "Not calibrated!";
    }
    p.updateTooltipsAfterGroupEdit();
    ASSERT_EQ (p.calibrationBypassButton.getButtonText(), "Not Calibrated");

    std::atomic<bool> written { false }, read { false };
    std::thread import ([&] {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->Group_Calibrated = "Calibrated 1 Dec 2026";
        written = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
        while (! read && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    });
    EXPECT_TRUE (dispatchUntil ([&] { return written.load(); }));
    p.updateTooltipsAfterGroupEdit();
    const auto mainDuring = p.calibrationBypassButton.getButtonText();
    bool levelPanelDuring = true;
    {
        InfoPanel info (3);
        levelPanelDuring = info.calibrationButton.getToggleState();
    }
    read = true;
    import.join();
    EXPECT_EQ (mainDuring, "Not Calibrated") << "the copy the lock's last holder left, not the group being written";
    EXPECT_FALSE (levelPanelDuring) << "the copy the lock's last holder left, not the group being written";

    p.updateTooltipsAfterGroupEdit();
    EXPECT_TRUE (p.calibrationBypassButton.getButtonText().startsWith ("Calibrated"));
    InfoPanel info (3);
    EXPECT_TRUE (info.calibrationButton.getToggleState()) << "the stamp written";

    // The stamp of no calibration in another letter case is no calibration.
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->Group_Calibrated = "NOT calibrated!";
    }
    p.updateTooltipsAfterGroupEdit();
    EXPECT_EQ (p.calibrationBypassButton.getButtonText(), "Not Calibrated");
    EXPECT_FALSE (p.calibrationBypassButton.isEnabled());
    InfoPanel other (3);
    EXPECT_FALSE (other.calibrationButton.getToggleState());
}

// Two sources of the bass-management bypass at once, each made as the program
// makes it: the main panel's click (carried out on the task thread), the knob's
// long press (the controller thread takes it from the knob), MIDI's (carried
// out on the message thread) and the tray's level panel's click (the message
// thread). The second is delivered while the first holds its turn at its
// silence, in both orders (each alone too: the other panel shows it). Once
// all has settled, the main panel's and the
// tray's buttons, the group's stored bypass and the units' last frames agree
// with the bypass in effect, and a Mute click then leaves the bypass alone.
TEST_F (MainPanelTest, TwoSourcesOfTheBypassLeaveThePanelsTheGroupAndTheUnitsAgreeing)
{
    start();
    auto& p = open();
    ASSERT_TRUE (p.bassManagementButton.isEnabled()) << "the room has subwoofers";
    InfoPanel tray (3600);   // the tray's level panel, shown for the whole test

    // The knob, read by the controller thread; the poll stands aside so that
    // a turn held at its frame keeps nobody else from the knob's events.
    controller->stopControllerThread();
    controller->waitForStartupWork();
    hid->knobPlugged = true;
    controller->setup->knob = std::make_unique<vrkPowerMateUSB> (*hid, 2);
    auto& knob = *controller->setup->knob;
    controller->pollEnabled = false;
    controller->startControllerThread();
    ASSERT_TRUE (dispatchUntil ([&] { return knob.connected.load(); }));

    const auto press = [] (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); };
    std::atomic<bool> midiDone { false };
    enum Source { click, longPress, midiChange, trayClick, none };
    const auto deliver = [&] (Source s, bool midiAsks) {
        switch (s)
        {
            case click: press (p.bassManagementButton); break;
            case longPress: knob.noteLongPress (vrkPowerMateUSB::Clock::now()); break;
            case midiChange:
                // As the MIDI handler carries a control change out: posted to the message thread.
                midiDone = false;
                juce::MessageManager::callAsync ([&, midiAsks] { controller->setBypassBM (midiAsks); midiDone = true; });
                break;
            case trayClick: press (tray.bmButton); break;
            case none: break;
        }
    };
    struct Row
    {
        const char* name;
        Source first, second;
        bool midiAsks;
        bool expected;
    };
    const Row rows[] = {
        { "a long press alone", longPress, none, false, true },
        { "a click alone", click, none, false, true },
        { "a click, then a long press", click, longPress, false, false },
        // The click and the tray's button turn over the bypass in effect at
        // their turn.
        { "a long press, then a click", longPress, click, false, false },
        { "a click, then MIDI", click, midiChange, false, false },
        { "MIDI, then a click", midiChange, click, true, false },
        { "a click, then the tray", click, trayClick, false, false },
        { "the tray, then a click", trayClick, click, false, false },
    };
    const auto silence = gainOf (-130.0f);
    const sim::Bytes silenceFrame { 0xFF, 0x1F, (uint8_t) (silence >> 16), (uint8_t) (silence >> 8), (uint8_t) silence };
    const auto settled = [&] {
        ASSERT_TRUE (dispatchUntil ([&] { return controller->level().bypassesInTurn() == 0; }));
        settle();
        dispatch (20);
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->setBypassBM (false);
        settled();
        EXPECT_FALSE (p.bassManagementButton.getToggleState()) << "the reset shown";
        EXPECT_FALSE (tray.bmButton.getToggleState()) << "the reset shown";

        // The first request's silence holds its turn until the second has
        // reached the door, or, where both go through the task thread (the
        // main panel's click, the tray's button and the knob's long press),
        // until the second is queued behind it there.
        const auto onTasks = [] (Source s) { return s == click || s == trayClick || s == longPress; };
        const bool queuedBehind = onTasks (r.first) && onTasks (r.second);
        std::atomic<bool> armed { r.second != none }, reached { false }, secondQueued { false };
        room.network().onBroadcast (0x1F, [&] (sim::SimNetwork&, const sim::Bytes& f) {
            if (f != silenceFrame || ! armed.exchange (false))
                return;
            reached = true;
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                deliver (r.second, r.midiAsks);
            if (queuedBehind)
                waitWithin ([&] { return secondQueued.load(); }, "the second source queued behind");
            else
                waitWithin ([&] { return controller->level().bypassesInTurn() >= 2; }, "the second source");
        });
        deliver (r.first, r.midiAsks);
        if (r.first == midiChange)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return midiDone.load(); }));
        }
        if (r.second != none && (r.first == click || r.first == longPress || r.first == trayClick))
        {
            waitWithin ([&] { return reached.load(); }, "the first source's silence");
            deliver (r.second, r.midiAsks);
            secondQueued = true;
        }
        if (r.second == midiChange)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return midiDone.load(); }));
        }
        // The knob's press is taken at the controller thread's next cycle.
        EXPECT_TRUE (dispatchUntil ([&] { return BM_BYPASSED.load() == r.expected; }));
        settled();
        room.network().onBroadcast (0x1F, [] (sim::SimNetwork&, const sim::Bytes&) {});
        EXPECT_EQ (reached.load(), r.second != none);

        const auto agree = [&] (const char* when) {
            SCOPED_TRACE (when);
            EXPECT_EQ (BM_BYPASSED.load(), r.expected) << "in effect";
            EXPECT_EQ (p.bassManagementButton.getToggleState(), r.expected) << "the main panel's button";
            EXPECT_EQ (tray.bmButton.getToggleState(), r.expected) << "the tray's button";
            locked ([&] { EXPECT_EQ (controller->setup->activeGroup()->SubwooferBypass, r.expected) << "the group"; });
            const uint8_t b = r.expected ? 1 : 0;
            EXPECT_EQ (room.network().sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, b })) << "the units";
            EXPECT_EQ (room.network().sentFrames (0xFF, 0x3D).back(), (sim::Bytes { 0xFF, 0x3D, 0x00, b }));
        };
        agree ("once settled");

        // A Mute click (its follow-up applies what the group stores where it differs) changes no bypass.
        const auto frames = room.network().sentFrames (0xFF, 0x2D).size();
        for (int i = 0; i < 2; ++i)
        {
            press (p.muteButton);
            settled();
        }
        agree ("after a Mute click");
        EXPECT_EQ (room.network().sentFrames (0xFF, 0x2D).size(), frames) << "no bypass frame";
    }
    controller->setBypassBM (false);
    controller->pollEnabled = true;
}

// The tray's level panel's bypass button and the menu's key (Ctrl+B) carry
// their bypass out on the task thread, for the group active where they were
// pressed: nothing of it runs on the message thread (held task thread: the
// bypass is not yet in effect when the press returns); a group change queued
// behind the press leaves it in group 1; one that comes between the press
// and its turn beside the task thread (the remote's group key, on the
// controller thread) has it act on the group active at its turn; none is
// refused, and the tray shows the bypass in effect.
TEST_F (MainPanelTest, TheTraysButtonAndTheKeyCarryTheBypassOutBesideForTheGroupTheyWerePressedIn)
{
    TestLogger testLog;
    struct EndsBeforeTheLogger
    {
        SandboxedController& sandbox;
        ~EndsBeforeTheLogger() { sandbox.end(); }
    } endsFirst { sandbox };
    start ({ "Mix", "Film" });
    InfoPanel tray (3600);
    const juce::String dropped = "The bass-management bypass was not applied: another setup was opened since it was "
                                 "asked for.";
    const auto storedIn = [&] (int group) {
        bool stored = false;
        locked ([&] { stored = controller->setup->groups[(size_t) group - 1]->SubwooferBypass; });
        return stored;
    };
    const auto settleTasks = [&] {
        ASSERT_TRUE (dispatchUntil ([] { return ! ControllerTasks::shared().busy(); }));
        dispatch (20);
    };
    enum Source { trayButton, key };
    enum When { groupChangeQueuedBehind, groupChangeBeforeItsTurn };
    for (const Source source : { trayButton, key })
        for (const When when : { groupChangeQueuedBehind, groupChangeBeforeItsTurn })
        {
            SCOPED_TRACE (std::string (source == trayButton ? "the tray's button, " : "the key, ")
                          + (when == groupChangeQueuedBehind ? "a group change queued behind it"
                                                             : "a group change before its turn"));
            controller->changeGroup (1, false);
            controller->setBypassBM (false);
            locked ([&] {
                for (auto& g : controller->setup->groups)
                    g->SubwooferBypass = false;
            });
            settleTasks();
            const int droppedBefore = testLog.count (dropped);

            {
                TaskThreadHold hold;
                ASSERT_TRUE (hold.reached());
                if (source == trayButton)
                    tray.bmButton.setToggleState (true, juce::sendNotificationSync);
                else
                    AppCommands::performControl (5, controller.get());
                dispatch (20);
                EXPECT_FALSE (BM_BYPASSED.load()) << "nothing of the bypass ran on the message thread";
                if (when == groupChangeQueuedBehind)
                    controller->changeGroupBeside (2, true, true);
                else
                {
                    // The remote's group step, on a thread of its own as the controller thread's.
                    std::atomic<bool> changed { false };
                    std::thread changing ([&] {
                        controller->changeGroup (2, true);
                        changed = true;
                    });
                    EXPECT_TRUE (dispatchUntil ([&] { return changed.load(); }));
                    changing.join();
                }
                hold.release();
                EXPECT_FALSE (hold.ranOut());
            }
            settleTasks();

            const bool inGroup1 = when == groupChangeQueuedBehind;
            EXPECT_EQ (storedIn (1), inGroup1) << "group 1, where it was pressed";
            EXPECT_EQ (storedIn (2), ! inGroup1) << "group 2, active at its turn";
            EXPECT_EQ (testLog.count (dropped), droppedBefore) << "nothing refused";
            if (! inGroup1)
            {
                EXPECT_TRUE (BM_BYPASSED.load()) << "in effect: turned over in the group in place";
                EXPECT_EQ (room.network().sentFrames (0xFF, 0x2D).back(), (sim::Bytes { 0xFF, 0x2D, 0x01 }));
            }
            EXPECT_TRUE (dispatchUntil ([&] { return tray.bmButton.getToggleState() == BM_BYPASSED.load(); }))
                << "the tray shows the bypass in effect";
        }
    controller->changeGroup (1, false);
    controller->setBypassBM (false);
}

// Views told of what the level's owner did, whichever way it was asked:
// - the tray's level panel's bypass button clicked during a measurement goes
//   back to the bypass that stays;
// - the menu's key mute (set without a notification) shows on the main
//   panel and the tray's level panel.
TEST_F (MainPanelTest, EveryViewShowsARefusedBypassAndAKeysMute)
{
    start();
    auto& p = open();
    InfoPanel tray (3600);
    controller->setBypassBM (false);
    controller->level().setMute (false, true);
    settle();

    {
        MeasuringGate::Scope measurement (controller->level().measuringGate);
        tray.bmButton.setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (dispatchUntil ([] { return ! ControllerTasks::shared().busy(); }));
        EXPECT_TRUE (dispatchUntil ([&] { return ! tray.bmButton.getToggleState(); }))
            << "the tray's button shows the bypass that stays";
        EXPECT_FALSE (BM_BYPASSED.load());
        EXPECT_FALSE (p.bassManagementButton.getToggleState());
    }

    AppCommands::performControl (1, controller.get());
    ASSERT_TRUE (dispatchUntil ([] { return MUTED.load(); }));
    EXPECT_TRUE (dispatchUntil ([&] { return p.muteButton.getToggleState(); })) << "the main panel";
    EXPECT_TRUE (dispatchUntil ([&] { return tray.muteButton.getToggleState(); })) << "the tray's level panel";
    AppCommands::performControl (1, controller.get());
    EXPECT_TRUE (dispatchUntil ([&] { return ! p.muteButton.getToggleState() && ! tray.muteButton.getToggleState(); }));
}

// A group change heard while a poll step holds the controller's lock keeps
// the buttons' texts as they were (the message thread never waits for it);
// the panel reads them again on its own once the lock is free.
TEST_F (MainPanelTest, TheGroupButtonsTextsAreReadAgainAfterAReadThatMetTheLock)
{
    start ({ "Mix", "Film" });
    auto& p = open();
    settle();
    locked ([&] {
        auto& film = *controller->setup->groups[1];
        film.Group_Calibrated = "Calibrated 1 Dec 2026";
        for (auto& m : film.models)
            m->calibrationStatusFlag = 1;
    });
    controller->groupBroadcaster.sendSynchronousChangeMessage();
    settle();
    ASSERT_FALSE (p.groupButtons[1]->getTooltip().contains ("Calibrated: No")) << p.groupButtons[1]->getTooltip();
    {
        HeldLock poll (controller->controllerMutex);
        controller->setup->groups[1]->Group_Calibrated = "Not calibrated!";   // as the holder would
        controller->groupBroadcaster.sendSynchronousChangeMessage();
        EXPECT_TRUE (poll.release()) << "the message thread waited for the lock";
    }
    EXPECT_TRUE (dispatchUntil ([&] { return p.groupButtons[1]->getTooltip().contains ("Calibrated: No"); }, 10000))
        << p.groupButtons[1]->getTooltip();

    // The texts alone, after a group's edit (the acoustic editor's end), read
    // while a poll step holds the lock: read again once it is free.
    {
        HeldLock poll (controller->controllerMutex);
        controller->setup->groups[1]->Group_Calibrated = "Calibrated 2 Dec 2026";   // as the holder would
        p.updateTooltipsAfterGroupEdit();
        EXPECT_TRUE (poll.release()) << "the message thread waited for the lock";
    }
    EXPECT_TRUE (p.groupButtons[1]->getTooltip().contains ("Calibrated: No")) << "read beside the held lock";
    EXPECT_TRUE (dispatchUntil ([&] { return ! p.groupButtons[1]->getTooltip().contains ("Calibrated: No"); }, 10000))
        << p.groupButtons[1]->getTooltip();
}
