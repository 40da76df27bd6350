#include "SimRoomFixture.h"

#include "app/AppCommands.h"
#include "app/InfoPanel.h"
#include "jobs/ControllerTasks.h"
#include "app/SystemTrayComponent.h"
#include "ui/VarkeloLookAndFeel.h"
#include "XInput.h"
#include "HeldLock.h"
#include "Heartbeat.h"
#include "Announcements.h"

#include <algorithm>

namespace
{
using LF = VarkeloLookAndFeel;

struct LevelPanelTest : SimRoomFixture
{
    VarkeloLookAndFeel look { VarkeloLookAndFeel::darkScheme() };

    void SetUp() override
    {
        SimRoomFixture::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    void TearDown() override
    {
        InfoPanel::deleteAll();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        SimRoomFixture::TearDown();
    }

    // A room whose thread stands still, so the test sets the state itself.
    void stillRoom()
    {
        startRoom();
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up worker also touches the setup
    }

    GroupModel& group() { return *controller->setup->activeGroup(); }

    static juce::Colour backgroundOf (juce::Label& l)
    {
        // A pixel of the label's own background, clear of its text.
        return l.createComponentSnapshot ({ 0, 0, 3, 3 }, false).getPixelAt (1, 1);
    }
};
} // namespace

TEST_F (LevelPanelTest, LevelCaptionValueAndColourFollowTheState)
{
    stillRoom();
    struct Row { bool muted, dimmed, reference; float calibrated; float level; const char* caption; const char* value; int colour; };
    const Row rows[] {
        { false, false, false, -20.0f, -30.0f, "Level (dBFS)", "-30.0", LF::iconFillColourId },
        { false, false, true, -20.0f, -30.0f, "Level (dB SPL)", "75.0", LF::iconFillColourId },   // -30 - (-20) + 85
        { false, false, true, -120.0f, -30.0f, "Level (dBFS)", "-30.0", LF::iconFillColourId },   // no calibrated level
        { true, false, false, -120.0f, -12.5f, "Level (dBFS)", "-12.5", LF::alertStateColourId },
        { false, true, false, -120.0f, -12.5f, "Level (dBFS)", "-12.5", LF::cautionStateColourId },
        { true, true, false, -120.0f, -12.5f, "Level (dBFS)", "-12.5", LF::alertStateColourId },   // red, not amber
    };
    for (const auto& row : rows)
    {
        controller->level().setMute (row.muted, false);
        controller->level().setDim (row.dimmed, false);
        controller->level().set (row.level, false);
        {
            MainController::PresetsWrite w (*controller);
            group().ReferenceLevelActive = row.reference;
            group().Loudness_Target_Level = 85;
            group().Loudness_Calibrated_Level = row.calibrated;
        }

        InfoPanel panel (3);
        panel.setVisible (true);
        EXPECT_EQ (panel.levelCaption.getText(), row.caption) << row.value;
        EXPECT_EQ (panel.levelValue.getText(), row.value);
        EXPECT_EQ (backgroundOf (panel.levelValue), look.findColour (row.colour)) << row.value;
        EXPECT_EQ (panel.muteButton.getToggleState(), row.muted);
        EXPECT_EQ (panel.dimButton.getToggleState(), row.dimmed);
    }
}

TEST_F (LevelPanelTest, StatusGroupMicrophoneAndButtonsByState)
{
    network.addUnit (0x100001, "6240A");
    stillRoom();
    {
        MainController::PresetsWrite w (*controller);
        group().Group_Name = "Studio A";
        group().VolumePreset1 = -30.0f;
    }
    auto& adapter = *controller->adapter;

    {
        InfoPanel panel (3);
        EXPECT_EQ (panel.groupCaption.getText(), "Group Preset:");
        EXPECT_EQ (panel.groupName.getText(), "Studio A");
        EXPECT_EQ (panel.groupName.getTooltip(), "Studio A");
        EXPECT_EQ (panel.statusValue.getText(), "OK");
        EXPECT_EQ (backgroundOf (panel.statusValue), look.findColour (LF::iconFillColourId));
        EXPECT_EQ (panel.micValue.getText(), "-") << "no microphone";
        EXPECT_TRUE (panel.preset1Button.getToggleState()) << "the level is the group's preset 1";
        EXPECT_FALSE (panel.preset2Button.getToggleState());
        EXPECT_FALSE (panel.calibrationButton.isEnabled());
        EXPECT_FALSE (panel.calibrationButton.getToggleState()) << "not calibrated";
        EXPECT_EQ (panel.getWidth(), 400);
    }

    controller->getDevices()[0]->initialised = false;
    {
        MainController::PresetsWrite w (*controller);
        group().Group_Calibrated = "TuneFit";
    }
    adapter.micCounter = 4;
    adapter.micRms = 0;
    {
        InfoPanel panel (3);
        EXPECT_EQ (panel.statusValue.getText(), "LS Offline");
        EXPECT_EQ (backgroundOf (panel.statusValue), look.findColour (LF::alertStateColourId));
        EXPECT_EQ (panel.micValue.getText(), "-72.0");
        EXPECT_TRUE (panel.calibrationButton.getToggleState()) << "lit: the calibration is in effect";
        controller->setBypassEQ (true);
        panel.resetInfo();
        EXPECT_FALSE (panel.calibrationButton.getToggleState());
    }

    adapter.online = false;
    {
        InfoPanel panel (3);
        EXPECT_EQ (panel.statusValue.getText(), "Adapter Offline");
    }
    adapter.online = true;
}

TEST_F (LevelPanelTest, MicrophoneLevelInWholeDecibels)
{
    struct Row { int rms; double c1, c2; int expected; };
    const Row rows[] {
        { 0, 0, 0, -72 }, { -5, 0, 0, -72 }, { 2147483647, 0, 0, 114 }, { 1 << 20, 0, 0, 48 },
        { 1 << 20, 2.9, -1.9, 49 }, { 1, 0, 0, -72 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (InfoPanel::microphoneLevel (row.rms, row.c1, row.c2), row.expected) << row.rms;
}

TEST_F (LevelPanelTest, QuickButtonsDriveTheControllerAndFollowItsBroadcasts)
{
    network.addUnit (0x100001, "6240A");
    startRoom();
    controller->setup->Volume_Max_Limit = -45.0f;
    {
        MainController::PresetsWrite w (*controller);
        group().VolumePreset2 = -40.0f;   // above the restriction
    }
    InfoPanel panel (5);

    network.clearLog();
    panel.muteButton.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return MUTED.load(); }));
    // The frame goes out after the state is published: waited for, not read at once.
    EXPECT_TRUE (dispatchUntil ([&] {
        const auto gains = levelGains();
        return ! gains.empty() && gains.back() == vrkVNetEngine::levelToGain (-120.0f);
    })) << "the mute's level never went out";

    panel.preset2Button.triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return MASTER_LEVEL_POSITION.load() == -45.0f; }))
        << "the restriction, not the preset above it";

    // A change from elsewhere (MIDI, the knob) comes back through the broadcasts.
    controller->level().setMute (false, true);
    controller->level().setDim (true, true);
    EXPECT_TRUE (dispatchUntil ([&] { return ! panel.muteButton.getToggleState() && panel.dimButton.getToggleState(); }));
    controller->level().set (-50.0f, true);
    EXPECT_TRUE (dispatchUntil ([&] { return panel.levelValue.getText() == "-45.0"; })) << "limited by the setup";
    EXPECT_EQ (backgroundOf (panel.levelValue), look.findColour (LF::cautionStateColourId));
}

// A press on the tray's Mute, Dim or bypass turns over the state in effect
// at its turn: a change from elsewhere (MIDI, the knob) that lands after the
// click was made and before the panel heard of it counts, and the press
// undoes it rather than asking again for what the button showed.
TEST_F (LevelPanelTest, APressTurnsOverTheStateInEffectNotTheOneItsButtonShowed)
{
    stillRoom();
    InfoPanel panel (3600);
    struct Row
    {
        const char* name;
        juce::Button& button;
        std::atomic<bool>& inEffect;
        std::function<void()> elsewhere;
    };
    auto& c = *controller;
    const Row rows[] {
        { "mute", panel.muteButton, MUTED, [&c] { c.level().setMute (true, true); } },
        { "dim", panel.dimButton, DIMMED, [&c] { c.level().setDim (true, true); } },
        { "bypass", panel.bmButton, BM_BYPASSED, [&c] { c.setBypassBM (true); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_FALSE (row.inEffect.load());
        ASSERT_FALSE (row.button.getToggleState());
        row.button.triggerClick();   // on its way while the other change lands
        row.elsewhere();
        ASSERT_TRUE (row.inEffect.load());
        // Both changes taken, in their order: on, then off again; the button
        // ends showing what is in effect.
        EXPECT_TRUE (dispatchUntil ([&] { return ! row.inEffect.load() && ! row.button.getToggleState() && ! ControllerTasks::shared().busy(); }))
            << "in effect " << row.inEffect.load() << ", shown " << row.button.getToggleState();
        dispatch (200);
        EXPECT_FALSE (row.inEffect.load()) << "the press asked again for what its button showed";
    }
}

// While another thread holds the controller's lock for seconds (an import,
// a group change), the panel's announcements are shown from the controller's
// copy: the message thread never waits for the lock, its timers keep their
// pace, and the group's name is the one the lock's last holder left.
TEST_F (LevelPanelTest, AnnouncementsWhileAnotherThreadHoldsTheLockNeverHoldTheMessageThread)
{
    stillRoom();
    {
        MainController::PresetsWrite w (*controller);
        group().Group_Name = "Studio A";
    }
    InfoPanel panel (3600);

    // Announcements as a change on another thread sends them, every 20 ms.
    Announcements announcer (*controller);
    HeldLock import (controller->controllerMutex);
    Heartbeat gaps;   // the longest time between two calls of its 5 ms timer
    announcer.startTimer (20);
    dispatch (3000);
    announcer.stopTimer();
    gaps.stopTimer();
    EXPECT_TRUE (import.release());

    // A message thread that waited for the lock stands still for the whole
    // 3 s; the figure of a frame is the benchmark's (rnx_responsiveness_bench),
    // as a loaded runner's scheduling alone can pass it.
    EXPECT_LT (gaps.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    EXPECT_EQ (panel.groupName.getText(), "Studio A");
}

// The tray's Mute and Dim and the keys' pressed while a measurement holds
// the controller's lock never hold the message thread: each is taken once,
// in turn, when the lock comes free, and the group keeps what is in effect.
TEST_F (LevelPanelTest, PressesWhileAnotherThreadHoldsTheLockAreTakenOnceItIsFree)
{
    stillRoom();
    InfoPanel panel (3600);
    ASSERT_FALSE (MUTED.load());
    ASSERT_FALSE (DIMMED.load());
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        panel.muteButton.triggerClick();
        panel.dimButton.triggerClick();
        AppCommands::performControl (2, controller.get());   // the key's Dim: off again
        AppCommands::performControl (1, controller.get());   // the key's Mute: off, then on again
        AppCommands::performControl (1, controller.get());
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (dispatchUntil ([] { return ! ControllerTasks::shared().busy(); }));
    dispatch (100);
    EXPECT_TRUE (MUTED.load()) << "three presses of mute, each once: on, off, on";
    EXPECT_FALSE (DIMMED.load()) << "two presses of dim, each once: on, off";
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_EQ (group().VolumeMute, MUTED.load());
    EXPECT_EQ (group().VolumeDim, DIMMED.load());
}

TEST_F (LevelPanelTest, PanelsDeleteThemselvesAndAtShutdown)
{
    stillRoom();
    juce::Component::SafePointer<InfoPanel> first (new InfoPanel (1));
    juce::Component::SafePointer<InfoPanel> second (new InfoPanel (60));
    EXPECT_EQ (InfoPanel::liveCount(), 2);
    EXPECT_TRUE (dispatchUntil ([&] { return first == nullptr; }, 30000));
    EXPECT_NE (second.getComponent(), nullptr);

    InfoPanel::deleteAll();   // before the controller and its broadcasters go
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (InfoPanel::liveCount(), 0);
    controller->level().volumeBroadcaster.sendChangeMessage();
    dispatch();
}

//==============================================================================
namespace
{
struct TrayTest : LevelPanelTest
{
    std::unique_ptr<SystemTrayComponent> tray;
    bool foreground = false;
    int resumed = 0;
    const juce::Rectangle<int> area { 100, 40, 1200, 700 };

    void makeTray()
    {
        tray = std::make_unique<SystemTrayComponent>();
        tray->isForeground = [this] { return foreground; };
        tray->mainUserArea = [this] { return area; };
        tray->resumeUserInterface = [this] { ++resumed; };
    }

    void TearDown() override
    {
        tray.reset();
        appMinimizedToTray = false;
        LevelPanelTest::TearDown();
    }

    // The panels on screen now, newest last.
    static juce::Array<InfoPanel*> panels()
    {
        juce::Array<InfoPanel*> out;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* p = dynamic_cast<InfoPanel*> (juce::Desktop::getInstance().getComponent (i)))
                out.add (p);
        return out;
    }
};
} // namespace

TEST_F (TrayTest, PanelsPopUpOnlyInTheBackgroundAndNotForAnUnchangedLevel)
{
    stillRoom();
    makeTray();
    auto volume = [&] (float dB) { controller->level().set (dB, true); dispatch(); };

    volume (-20.0f);
    EXPECT_EQ (InfoPanel::liveCount(), 0) << "no delay set: never";

    settings().setValue ("toastPanelDelay_s", 3);
    settings().setValue ("toastPanelLocation", 8);
    foreground = true;
    volume (-21.0f);
    EXPECT_EQ (InfoPanel::liveCount(), 0) << "the program in front with its window shown";

    foreground = false;
    volume (-22.0f);
    ASSERT_EQ (panels().size(), 1);
    EXPECT_EQ (panels().getLast()->getBounds(), juce::Rectangle<int> (100 + 1200 - 420, 40 + 700 - 180, 420, 180));
    EXPECT_TRUE (panels().getLast()->isAlwaysOnTop());
    EXPECT_EQ (panels().getLast()->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_EQ (tray->lastPanelLevel, -22.0f);

    controller->level().volumeBroadcaster.sendChangeMessage();
    dispatch();
    EXPECT_EQ (InfoPanel::liveCount(), 1) << "a volume message at the same level shows nothing";

    controller->level().setMute (true, true);   // e.g. from MIDI, level unchanged
    dispatch();
    EXPECT_EQ (InfoPanel::liveCount(), 2) << "the mute broadcaster shows one";

    foreground = true;
    appMinimizedToTray = true;
    settings().setValue ("toastPanelLocation", 9);
    volume (-25.0f);
    ASSERT_EQ (InfoPanel::liveCount(), 3) << "hidden user interface";
    EXPECT_EQ (panels().getLast()->getPosition(), area.getPosition()) << "an unknown place is the top left";
}

TEST_F (TrayTest, AClickResumesTheUserInterface)
{
    stillRoom();
    makeTray();
    tray->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, tray.get(), tray.get(), juce::Time::getCurrentTime(), {},
                                       juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (resumed, 1);
}

TEST_F (TrayTest, TheIconIsMadeOnlyWhereTheDesktopHasATray)
{
    EXPECT_FALSE (SystemTrayComponent::desktopHasTray()) << "the test's X server has no tray";
    XInput::TrayManager manager;
    ASSERT_TRUE (manager.holdsTray());
    EXPECT_TRUE (SystemTrayComponent::desktopHasTray());
}

namespace
{
// The contrast ratio of two colours (1 to 21), as readability rules count it.
double contrast (juce::Colour a, juce::Colour b)
{
    auto lum = [] (juce::Colour c) {
        auto ch = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch (c.getFloatRed()) + 0.7152 * ch (c.getFloatGreen()) + 0.0722 * ch (c.getFloatBlue());
    };
    const double x = lum (a), y = lum (b);
    return (std::max (x, y) + 0.05) / (std::min (x, y) + 0.05);
}
} // namespace

// A muted or dimmed level and an offline status are written in a colour that
// reads on their red or amber, in both themes.
TEST_F (LevelPanelTest, StateColoursKeepTheTextReadable)
{
    stillRoom();
    VarkeloLookAndFeel light { VarkeloLookAndFeel::lightScheme() };
    for (auto* theme : { &look, &light })
    {
        juce::LookAndFeel::setDefaultLookAndFeel (theme);
        for (auto [muted, dimmed] : { std::pair { true, false }, { false, true } })
        {
            controller->level().setMute (muted, false);
            controller->level().setDim (dimmed, false);
            controller->adapter->online = false;
            InfoPanel panel (3);
            for (auto* label : { &panel.levelValue, &panel.statusValue })
                EXPECT_GE (contrast (label->findColour (juce::Label::textColourId), backgroundOf (*label)), 3.0)
                    << (theme == &look ? "dark " : "light ") << muted << dimmed << " " << label->getText();
        }
    }
    controller->level().setMute (false, false);
    controller->level().setDim (false, false);
    controller->adapter->online = true;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}
