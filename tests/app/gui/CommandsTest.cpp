#include "SimRoomFixture.h"

#include "app/AppCommands.h"
#include "jobs/ControllerTasks.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "MessageLoopFixture.h"
#include "app/RNXAbout.h"
#include "TestLogger.h"
#include "XInput.h"
#include "StepAtBroadcast.h"
#include "WaitWithin.h"
#include "jobs/ControllerTasks.h"

#include <future>

namespace
{
const juce::ModifierKeys cmd = juce::ModifierKeys::commandModifier;

struct CommandsTest : SimRoomFixture
{
    std::unique_ptr<DURe4Zododovuded> app;
    TestLogger logger;

    void SetUp() override
    {
        SimRoomFixture::SetUp();
        app = std::make_unique<DURe4Zododovuded>();
        commandManager = new juce::ApplicationCommandManager();
    }

    void TearDown() override
    {
        delete commandManager;
        commandManager = nullptr;
        app.reset();
        SimRoomFixture::TearDown();
    }

    // Group changes run on the program's task thread.
    void settleTasks()
    {
        ASSERT_TRUE (dispatchUntil ([] { return ! ControllerTasks::shared().busy(); }));
        dispatch (20);
    }

    void enableShortcuts (bool on)
    {
        settings().setValue ("keyboardshortcutsenabled", on);
        app->perform (juce::ApplicationCommandTarget::InvocationInfo (DURe4Zododovuded::keypressEnableDisable));
    }

    // A key as the page's key listener gets it; true when a command took it.
    bool press (const juce::KeyPress& key) { return commandManager->getKeyMappings()->keyPressed (key, nullptr); }

    float level() const { return MASTER_LEVEL_POSITION.load(); }
    int group() const { return underLock ([this] { return controller->setup->Active_Group.load(); }); }
    uint32_t lastGain() const
    {
        const auto gains = levelGains();
        return gains.empty() ? 0u : gains.back();
    }
};
} // namespace

TEST_F (CommandsTest, EveryShortcutRunsItsCommandOnTheNetwork)
{
    network.addUnit (0x100001, "6240A");
    network.addUnit (0x100002, "6240A");
    startRoom (3);
    enableShortcuts (true);

    struct Row
    {
        juce::KeyPress key;
        int command;
        bool muted, dimmed;
        float level;       // master level afterwards
        float sent;        // level on the wire afterwards
        int group;
    };
    const Row rows[] {
        { { 'M', cmd, 0 }, 1, true, false, -30.0f, -120.0f, 1 },
        { { ' ', cmd, 0 }, 1, true, false, -30.0f, -120.0f, 1 },
        { { 'D', cmd, 0 }, 2, false, true, -30.0f, -50.0f, 1 },
        { { 'P', cmd, 0 }, 3, false, false, -40.0f, -40.0f, 1 },           // the group's preset 1
        { { 'L', cmd, 0 }, 4, false, false, -50.0f, -50.0f, 1 },           // preset 2
        { { 'B', cmd, 0 }, 5, false, false, -30.0f, -30.0f, 1 },           // no subwoofer: no bypass
        { { juce::KeyPress::upKey, cmd, 0 }, 6, false, false, -29.5f, -29.5f, 1 },
        { { juce::KeyPress::downKey, cmd, 0 }, 8, false, false, -30.5f, -30.5f, 1 },
        { { juce::KeyPress::rightKey, cmd, 0 }, 7, false, false, -30.0f, -30.0f, 2 },
        { { juce::KeyPress::leftKey, cmd, 0 }, 9, false, false, -30.0f, -30.0f, 1 },   // no group 0
        { { '3', cmd, 0 }, 12, false, false, -30.0f, -30.0f, 3 },
        { { '0', cmd, 0 }, 19, false, false, -30.0f, -30.0f, 1 },          // no group 10
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key.getTextDescription());
        controller->changeGroup (1, false);
        controller->level().setMute (false, false);
        controller->level().setDim (false, false);
        controller->level().set (-30.0f, false);
        dispatch();
        network.clearLog();
        logger.clear();

        EXPECT_EQ (commandManager->getKeyMappings()->findCommandForKeyPress (row.key), row.command);
        EXPECT_TRUE (press (row.key));
        settleTasks();
        EXPECT_EQ (logger.count ("Command ID: " + juce::String (row.command) + " triggered"), 1);
        EXPECT_EQ (MUTED.load(), row.muted);
        EXPECT_EQ (DIMMED.load(), row.dimmed);
        EXPECT_FALSE (BM_BYPASSED.load());
        EXPECT_EQ (level(), row.level);
        EXPECT_EQ (group(), row.group);
        // Refused steps and a bypass without a subwoofer send no level; the
        // controller's own re-send may still carry the unchanged one.
        if (row.command != 5 && row.command != 9 && row.command != 19)
        {
            EXPECT_EQ (lastGain(), vrkVNetEngine::levelToGain (row.sent));
        }
        EXPECT_TRUE (network.sentFrames (0xFF, 0x2D).empty()) << "no bass-management frame";
    }
}

TEST_F (CommandsTest, GroupStepsAnnounceTheGroupAndStopAtTheEnds)
{
    network.addUnit (0x100001, "6240A");
    startRoom (2);
    controller->changeGroup (2, false);
    dispatch();
    ChangeCounter groups (controller->groupBroadcaster);

    app->perform (juce::ApplicationCommandTarget::InvocationInfo (7)); // past the last
    settleTasks();
    EXPECT_EQ (group(), 2);
    EXPECT_TRUE (dispatchUntil ([&] { return groups.calls() == 1; })) << "announced even when refused";

    app->perform (juce::ApplicationCommandTarget::InvocationInfo (10));
    settleTasks();
    EXPECT_EQ (group(), 1);
    app->perform (juce::ApplicationCommandTarget::InvocationInfo (9));
    settleTasks();
    EXPECT_EQ (group(), 1);

    // A group change asked for by a key runs beside the message thread: held
    // up there, the message thread goes on; two steps make two.
    controller->changeGroup (1, false);
    dispatch (20);
    const int announced = groups.calls();
    std::promise<void> release;
    auto gate = release.get_future().share();
    ControllerTasks::shared().post ([gate] { gate.wait(); });
    app->perform (juce::ApplicationCommandTarget::InvocationInfo (7));
    app->perform (juce::ApplicationCommandTarget::InvocationInfo (9));
    dispatch (20);
    EXPECT_EQ (group(), 1) << "nothing of the change ran on the message thread";
    release.set_value();
    settleTasks();
    EXPECT_EQ (group(), 1) << "up to 2, then down from there, not from the group active when the keys were pressed";
    EXPECT_TRUE (dispatchUntil ([&] { return groups.calls() >= announced + 2; })) << "both steps ran (each pauses 150 ms)";
}

TEST_F (CommandsTest, LevelStepsKeepToTheLimits)
{
    startRoom();
    struct Row { int command; float before, maxLimit, after; };
    const Row rows[] {
        { 6, -0.2f, 0.0f, 0.0f },       // not +0.3 dB
        { 6, -10.2f, -10.0f, -10.0f },  // the setup's level restriction
        { 6, -10.0f, -10.0f, -10.0f },
        { 8, -129.8f, 0.0f, -130.0f },
        { 8, -130.0f, 0.0f, -130.0f },
    };
    for (const auto& row : rows)
    {
        locked ([&] { controller->setup->Volume_Max_Limit = row.maxLimit; });
        controller->level().set (row.before, false);
        EXPECT_TRUE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (row.command)));
        EXPECT_NEAR (level(), row.after, 1e-4) << row.command << " from " << row.before;
    }
}

// The keyboard's level steps are worked out in the level's turn from the
// level in effect then: pressed while another source holds the turn
// (delivered at that source's frame), with a level set by a third source
// queued behind it too, the step is taken from the level set, never from the
// one in effect when the key came.
TEST_F (CommandsTest, ALevelStepIsWorkedOutFromTheLevelInEffectAtItsTurn)
{
    startRoom();
    auto& lvl = controller->level();
    const auto gainOf = [] (float dB) { return vrkVNetEngine::levelToGain (dB); };
    const auto g = gainOf (-30.0f);
    const sim::Bytes holdersFrame { 0xFF, 0x1F, (uint8_t) (g >> 16), (uint8_t) (g >> 8), (uint8_t) g };
    for (const auto& row : { std::pair<int, float> { 6, 1.0f }, std::pair<int, float> { 8, -1.0f } })
    {
        SCOPED_TRACE (row.first == 6 ? "level up" : "level down");
        const float by = row.second * AppCommands::levelStepDB;
        lvl.set (-20.0f, false);
        std::atomic<bool> holderDone { false }, stepDone { false }, setDone { false };
        std::thread stepping, setting;
        sim::StepAtBroadcast step (
            network, "the key's step and a level set behind another source's turn", 0x1F, holdersFrame, {},
            [&] {
                stepping = std::thread ([&] {
                    AppCommands::performControl (row.first, controller.get());
                    stepDone = true;
                });
                waitWithin ([&] { return stepDone || lvl.levelChangesInTurn() >= 2; }, "the key's step queued");
                setting = std::thread ([&] {
                    lvl.set (-60.0f, false);
                    setDone = true;
                });
            },
            [&] { return setDone || lvl.levelChangesInTurn() >= 3; });
        std::thread holder ([&] {
            lvl.set (-30.0f, false);
            holderDone = true;
        });
        EXPECT_TRUE (dispatchUntil ([&] { return holderDone && stepDone && setDone; }));
        holder.join();
        step.finish();
        if (stepping.joinable())
            stepping.join();
        if (setting.joinable())
            setting.join();
        ASSERT_TRUE (step.wasDelivered());
        dispatch (20);

        EXPECT_EQ (level(), -60.0f + by);
        EXPECT_EQ (underLock ([&] { return controller->setup->Volume.load(); }), -60.0f + by) << "what a save writes";
        EXPECT_EQ (lastGain(), gainOf (-60.0f + by)) << "what the units play";
    }
}

TEST_F (CommandsTest, AConnectedMeasurementMicrophoneHoldsTheLevel)
{
    adapterNode.micPresent = true;
    adapterNode.micRms = 1 << 20;
    startRoom();
    ASSERT_TRUE (dispatchUntil ([&] { return controller->adapter->micCounter == Adapter::kMicConnectedCount; }));
    logger.clear();

    for (int command : { 6, 8 })
    {
        EXPECT_TRUE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (command)));
        EXPECT_EQ (level(), -30.0f);
        EXPECT_EQ (logger.count ("Command ID: " + juce::String (command) + " triggered"), 1);
    }

    // A paused adapter (a firmware update, a measurement's own steps) does not hold it.
    controller->adapter->busy = true;
    app->perform (juce::ApplicationCommandTarget::InvocationInfo (6));
    EXPECT_EQ (level(), -29.5f);
    controller->adapter->busy = false;
}

TEST_F (CommandsTest, ShortcutsActOnlyWhileEnabledAndOtherIdsAreRefused)
{
    startRoom();
    commandManager->registerAllCommandsForTarget (app.get());
    EXPECT_FALSE (press ({ 'M', cmd, 0 })) << "off by default";
    EXPECT_FALSE (MUTED.load());
    EXPECT_EQ (commandManager->getNumCommands(), 3);

    enableShortcuts (true);
    EXPECT_EQ (logger.count ("keypress enable called"), 1);
    EXPECT_EQ (commandManager->getNumCommands(), 22);
    EXPECT_TRUE (press ({ 'M', cmd, 0 }));
    EXPECT_TRUE (dispatchUntil ([] { return MUTED.load(); }));   // on the task thread

    enableShortcuts (false);
    EXPECT_EQ (logger.count ("keypress disable called"), 1);
    EXPECT_EQ (commandManager->getNumCommands(), 0);
    EXPECT_FALSE (press ({ 'M', cmd, 0 }));
    dispatchUntil ([] { return ! ControllerTasks::shared().busy(); });
    EXPECT_TRUE (MUTED.load());

    // Direct invocations work whether or not the command is registered.
    EXPECT_TRUE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (1)));
    EXPECT_TRUE (dispatchUntil ([] { return ! MUTED.load(); }));

    EXPECT_FALSE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (23)));
    EXPECT_EQ (logger.count ("Command ID: 23 triggered"), 1);

    juce::ApplicationCommandInfo info (5);
    app->getCommandInfo (5, info);
    EXPECT_EQ (info.shortName, "Toggle BM Bypass");
    EXPECT_EQ (info.description, "Toggle BM Bypass state");
    EXPECT_EQ (info.categoryName, "Button");
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress ('B', cmd, 0));
}

// The whole road of a shortcut: real key events from the X server reach the
// main window, the main control panel has the focus, the command manager's
// key mappings on the panel find the command, and the application object runs it.
TEST_F (CommandsTest, ShortcutsTypedIntoTheMainWindowDriveTheRoom)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    network.addUnit (0x100001, "6240A");
    startRoom (2);
    controller->setupLoaded = true;
    settings().setValue ("keyboardshortcutsenabled", true);
    commandManager->registerAllCommandsForTarget (app.get());

    auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  keys");
    ASSERT_TRUE (mainComponent->mainPanelShown());
    ASSERT_TRUE (dispatchUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    ASSERT_TRUE (XInput::focus (window->getWindowHandle()));
    ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->getCurrentPage()->hasKeyboardFocus (true); }))
        << "the panel takes the focus when the window becomes active";

    ASSERT_TRUE (XInput::chord ({ "Control_L", "m" }));
    // The mute is stored, then sent: both are waited for.
    EXPECT_TRUE (dispatchUntil ([&] { return MUTED.load() && lastGain() == vrkVNetEngine::levelToGain (-120.0f); }))
        << "muted " << MUTED.load() << ", last gain " << lastGain();
    XInput::chord ({ "Control_L", "space" });
    EXPECT_TRUE (dispatchUntil ([&] { return ! MUTED.load(); }));

    XInput::chord ({ "Control_L", "Up" });
    EXPECT_TRUE (dispatchUntil ([&] { return level() == -29.5f; }));
    XInput::chord ({ "Control_L", "Right" });
    EXPECT_TRUE (dispatchUntil ([&] { return group() == 2; }));
    XInput::chord ({ "Control_L", "1" });
    EXPECT_TRUE (dispatchUntil ([&] { return group() == 1; }));

    // Without the modifier a key is not a shortcut: a shortcut typed after
    // it acts after it would have, and the mute is still off then.
    XInput::chord ({ "m" });
    XInput::chord ({ "Control_L", "Right" });
    EXPECT_TRUE (dispatchUntil ([&] { return group() == 2; }));
    EXPECT_FALSE (MUTED.load());
    EXPECT_EQ (logger.count ("Command ID: 1 triggered"), 2);

    window.reset();
}

TEST_F (CommandsTest, TheSettingsMenuTurnsShortcutsOnAndOffAndHelpOpensAbout)
{
    startRoom();
    controller->setupLoaded = true;
    commandManager->registerAllCommandsForTarget (app.get());
    auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  menus");

    mainComponent->menuItemSelected (19, AppMenus::settings);   // Keyboard shortcuts > Enabled
    EXPECT_TRUE (settings().getBoolValue ("keyboardshortcutsenabled"));
    EXPECT_EQ (commandManager->getNumCommands(), 22);
    EXPECT_TRUE (press ({ 'D', cmd, 0 }));
    EXPECT_TRUE (dispatchUntil ([] { return DIMMED.load(); }));   // on the task thread

    mainComponent->menuItemSelected (20, AppMenus::settings);   // Disabled
    EXPECT_FALSE (settings().getBoolValue ("keyboardshortcutsenabled", true));
    EXPECT_FALSE (press ({ 'D', cmd, 0 }));

    mainComponent->menuItemSelected (4, AppMenus::help);
    RNXAbout* about = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && about == nullptr; ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                about = dynamic_cast<RNXAbout*> (w->getContentComponent());
        return about != nullptr;
    }));
    EXPECT_EQ (about->getTopLevelComponent()->getName(), "About RNX");
    // The cloud of the test's controller is a closed local port: no answer.
    ASSERT_TRUE (dispatchUntil ([&] { return about->answered; }, 10000));
    EXPECT_TRUE (about->version.getText().endsWith ("(No cloud connection)"));
    delete about->getTopLevelComponent();
    window.reset();
}
