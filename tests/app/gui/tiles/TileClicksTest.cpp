#include "TileFixture.h"
#include "TilePress.h"

#include "ui/AlertWindowAlerts.h"

#include "controller/TilePairing.h"
#include "controller/LevelState.h"
#include "HeldLock.h"
#include "HeldTasks.h"
#include "setup_pages/TileStatus.h"

using TileActions::Action;

TEST (TileClickRules, ModeAndPlaceStateChooseTheAction)
{
    struct Row
    {
        const char* mode;
        const char* place;
        bool exclusive;
        Action expected;
    };
    const Row rows[] {
        { "select", "normal", true, Action::repaint },      { "SELECT", "soloed", true, Action::repaint },
        { "mute", "normal", true, Action::muteDevice },     { "mute", "muted", true, Action::clearSoloMutes },
        { "solo", "normal", true, Action::soloDevice },     { "solo", "normal", false, Action::soloAdd },
        { "solo-x", "soloed", true, Action::clearSoloMutes }, { "Solo", "muted", true, Action::soloDevice },
        { "info", "normal", true, Action::openInfo },       { "edit", "normal", true, Action::openEditor },
        { "layout", "normal", true, Action::none },
    };
    for (auto& r : rows)
        EXPECT_EQ (TileActions::actionFor (r.mode, r.place, r.exclusive), r.expected) << r.mode << " " << r.place;
}

TEST (TileClickRules, ContextMenuEnablesByPlaceStateAndLeavesTheMissingEditorDisabled)
{
    struct Row
    {
        const char* place;
        bool soloEnabled, muteEnabled;
    };
    for (auto r : { Row { "soloed", false, true }, Row { "muted", true, false }, Row { "normal", true, true } })
    {
        auto menu = TileActions::buildContextMenu (r.place);
        std::map<int, juce::PopupMenu::Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items[it.getItem().itemID] = it.getItem();
        ASSERT_EQ (items.size(), 7u);
        EXPECT_EQ (items[1].isEnabled, r.soloEnabled) << r.place;
        EXPECT_EQ (items[2].isEnabled, r.muteEnabled) << r.place;
        EXPECT_TRUE (items[3].isEnabled && items[4].isEnabled && items[5].isEnabled && items[7].isEnabled);
        EXPECT_EQ (items[6].isEnabled, TileActions::acousticEditorOpener != nullptr);
        EXPECT_FALSE (items[1].isTicked || items[2].isTicked);
    }
}

struct TileClicksTest : TileFixture
{
};

TEST_F (TileClicksTest, SoloOnTheMainPanelUnmutesTheMasterThenSolosAloneOrAdds)
{
    startRoom ("MonitorController");
    controller->level().setMute (true, false);
    TileActions::soloXDevice (tileOf (monA), true);
    waitForTasks();
    EXPECT_FALSE (MUTED.load());
    EXPECT_EQ (place (monA), "soloed");
    EXPECT_EQ (place (monB), "muted");

    // Command-click: added to the solos.
    TileActions::soloXDevice (tileOf (monB), false);
    waitForTasks();
    EXPECT_EQ (place (monA), "soloed");
    EXPECT_EQ (place (monB), "soloed");

    // A click on a soloed unit clears every solo and mute.
    TileActions::soloXDevice (tileOf (monB), true);
    waitForTasks();
    EXPECT_NE (place (monA), "soloed");
    EXPECT_NE (place (monB), "soloed");
    EXPECT_NE (place (monB), "muted");
    controller->level().setMute (false, false);
}

// A solo or mute click on a tile of the main panel while the master is muted
// brings the master back first: the user hears what the click asked for.
// Whether the master is muted is read in the press's own turn: muted by a
// MIDI mute queued just before the click (the task thread held), it still
// comes back; a click on an empty cell (a clear) leaves the master alone.
TEST_F (TileClicksTest, ASoloOrMuteClickOnTheMainPanelBringsAMutedMasterBackFirst)
{
    startRoom ("MonitorController");
    auto& unit = tileOf (monA);
    auto* empty = grid->cellAt (2, 0);
    ASSERT_EQ (empty->getDevice(), nullptr);
    struct Case
    {
        const char* name;
        const char* mode;   // the unit's click mode; empty: the empty cell's clear
        bool mutedInTurn;   // muted by a mute queued before the click, else before it
        const char* placed;
        bool unmuted;
    };
    const Case cases[] = {
        { "solo, muted before", "solo", false, "soloed", true },
        { "mute, muted before", "mute", false, "muted", true },
        { "solo, muted by a mute queued before it", "solo", true, "soloed", true },
        { "mute, muted by a mute queued before it", "mute", true, "muted", true },
        { "a clear, muted before", "", false, "normal", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TileActions::press (*empty, pressOn (*empty, {}));
        controller->level().setMute (false, false);
        waitForTasks();
        ASSERT_EQ (place (monA), "normal");
        ASSERT_FALSE (MUTED.load());
        const bool onUnit = juce::String (c.mode).isNotEmpty();
        auto& pressed = onUnit ? unit : *empty;
        if (onUnit)
            unit.clickMode = c.mode;
        if (c.mutedInTurn)
        {
            HeldTasks tasks;
            auto* level = &controller->level();
            ControllerTasks::shared().post ([level] { level->setMute (true, false); });
            pressed.mouseDown (pressOn (pressed, {}));
            ASSERT_TRUE (tasks.release());
        }
        else
        {
            controller->level().setMute (true, false);
            pressed.mouseDown (pressOn (pressed, {}));
        }
        waitForTasks();
        EXPECT_EQ (MUTED.load(), ! c.unmuted) << "the master's mute after the click";
        EXPECT_EQ (place (monA), c.placed);
    }
    controller->level().setMute (false, false);
}

TEST_F (TileClicksTest, MenuSoloOnASoloedUnitMutesItAndShowLevelsSwitchesTheWholeGrid)
{
    startRoom ("MonitorController");
    TileActions::runMenuItem (tileOf (monA), 1);
    waitForTasks();
    EXPECT_EQ (place (monA), "soloed");
    TileActions::runMenuItem (tileOf (monA), 1);
    waitForTasks();
    EXPECT_EQ (place (monA), "muted");
    TileActions::runMenuItem (tileOf (monA), 3);
    waitForTasks();
    EXPECT_NE (place (monA), "muted");

    TileActions::runMenuItem (tileOf (monA), 5);
    EXPECT_TRUE (settings().getBoolValue ("ShowLevelMeter", false));
    for (auto& ring : grid->cells)
        for (auto& c : ring)
            EXPECT_TRUE (c->showLevelMeter);
}

TEST_F (TileClicksTest, PagesAreFoundByTheNearestAncestor)
{
    startRoom ("EditGroup");
    EXPECT_EQ (TileActions::pageOf (tileOf (monA)), TileActions::Page::editGroup);
    page.setComponentID ("CreateLayout");
    EXPECT_EQ (TileActions::pageOf (tileOf (monA)), TileActions::Page::layout);
}

TEST_F (TileClicksTest, PhaseAlignmentPairsSubwooferAndMonitorInEitherOrder)
{
    startRoom ("SubAlign");
    auto& s = setup();
    Device *S = &dev (sub), *M = &dev (monB), *W = &dev (woofer);
    for (auto order : { 0, 1 })
    {
        model (sub).setSubwooferPhaseWith ("0", false);
        model (monB).setSubwooferPhaseWith ("0", false);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            if (order == 0)
                TilePairing::phaseAlign (s, *S), TilePairing::phaseAlign (s, *M);
            else
                TilePairing::phaseAlign (s, *M), TilePairing::phaseAlign (s, *S);
        }
        EXPECT_EQ (model (sub).getSubwooferPhaseWith(), juce::String (monB)) << order;
        EXPECT_EQ (model (monB).getSubwooferPhaseWith(), juce::String (sub)) << order;
        EXPECT_EQ (place (sub), "layout_flashing_mute");
        EXPECT_EQ (place (monB), "layout_flashing_mute");
        EXPECT_EQ (s.pairBassDevice, nullptr);
        EXPECT_EQ (s.pairMonitorDevice, nullptr);
    }

    // A subwoofer alone is only selected; a woofer system only resets the marks.
    model (sub).setSubwooferPhaseWith ("12345", false);
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    TilePairing::phaseAlign (s, *S);
    EXPECT_EQ (s.pairBassDevice, S);
    EXPECT_EQ (S->model->getSubwooferPhaseWith(), "12345");
    TilePairing::phaseAlign (s, *W);
    EXPECT_EQ (S->placeState.get(), "layout");
}

TEST_F (TileClicksTest, WooferSystemPairsOnlyItsMonitorModels)
{
    startRoom ("LowReach");
    EXPECT_TRUE (TilePairing::wooferSystemAccepts (dev (monB)));    // 6251B
    EXPECT_FALSE (TilePairing::wooferSystemAccepts (dev (monA)));   // 6240A
    EXPECT_TRUE (TilePairing::wooferSystemAccepts (dev (woofer)));
    auto& s = setup();
    Device *A = &dev (monA), *B = &dev (monB), *W = &dev (woofer);
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_FALSE (TilePairing::wooferSystem (s, *A));
    EXPECT_EQ (s.pairMonitorDevice, nullptr);
    EXPECT_TRUE (TilePairing::wooferSystem (s, *B));
    EXPECT_TRUE (TilePairing::wooferSystem (s, *W));
    EXPECT_EQ (W->model->getSubwooferPhaseWith(), juce::String (monB));
    EXPECT_EQ (B->model->getSubwooferPhaseWith(), juce::String (woofer));
    EXPECT_EQ (s.pairMonitorDevice, B);   // a pair finished on the woofer system keeps both
}

TEST_F (TileClicksTest, PressesByPage)
{
    startRoom ("EditGroup");
    const bool before = model (monB).groupOn;
    TileActions::press (tileOf (monB), pressOn (tileOf (monB), juce::ModifierKeys::commandModifier));
    waitForTasks();
    EXPECT_NE (model (monB).groupOn, before);   // moved into or out of the group, no pop-up

    // On the layout page a press on a unit does nothing; on an empty cell
    // it clears every solo and mute, on every page.
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        setup().setDeviceSolo (setup().devices[0].get(), true, true);
    }
    page.setComponentID ("CreateLayout");
    TileActions::press (tileOf (monA), pressOn (tileOf (monA), {}));
    waitForTasks();
    EXPECT_EQ (setup().devices[0]->placeState.get(), "soloed");
    auto* empty = grid->cellAt (2, 0);
    ASSERT_EQ (empty->getDevice(), nullptr);
    TileActions::press (*empty, pressOn (*empty, {}));
    waitForTasks();
    EXPECT_NE (setup().devices[0]->placeState.get(), "soloed");
}

TEST_F (TileClicksTest, WooferSystemPageRefusesOtherMonitorsWithAnAlert)
{
    startRoom ("LowReach");
    installShellAlerts (&alerts);
    TileActions::press (tileOf (monA), pressOn (tileOf (monA), {}));
    waitForTasks();
    installShellAlerts (nullptr);
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Invalid loudspeaker type selected for the calibration");
    EXPECT_EQ (setup().pairMonitorDevice, nullptr);
}

// On the reference-level page a press picks the monitor to calibrate: solos
// and mutes are cleared, then a monitor is soloed alone; a subwoofer or a
// woofer system is refused with an alert and nothing stays soloed.
TEST_F (TileClicksTest, ReferenceLevelPageSolosAMonitorAndRefusesSubwoofers)
{
    startRoom ("RefCal");
    installShellAlerts (&alerts);
    TileActions::press (tileOf (monA), pressOn (tileOf (monA), {}));
    waitForTasks();
    EXPECT_EQ (dev (monA).userPlaceState(), "soloed");
    TileActions::press (tileOf (monB), pressOn (tileOf (monB), {}));
    waitForTasks();
    EXPECT_EQ (dev (monB).userPlaceState(), "soloed");
    EXPECT_EQ (dev (monA).userPlaceState(), "muted");
    EXPECT_TRUE (alerts.shown().empty());

    for (auto id : { sub, woofer })
    {
        TileActions::press (tileOf (id), pressOn (tileOf (id), {}));
        waitForTasks();
        ASSERT_FALSE (alerts.shown().empty());
        EXPECT_EQ (alerts.last().message,
                   "Please select a monitor to calibrate the standard reference level, subwoofers not allowed.");
        EXPECT_EQ (dev (monB).userPlaceState(), "normal");
        EXPECT_NE (dev (id).userPlaceState(), "soloed");
    }
    installShellAlerts (nullptr);
}

// The badges show what the user did: muting one unit marks that one alone,
// soloing it afterwards marks it soloed and the others muted.
TEST_F (TileClicksTest, BadgesFollowTheUsersSoloAndMute)
{
    startRoom ("MonitorController");
    std::map<uint32_t, HexTestComponent*> tiles;
    for (auto id : { monA, monB, sub })
        tiles[id] = &tileOf (id);
    auto kinds = [&] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        std::map<uint32_t, TileStatus::Kind> k;
        for (auto [id, shown] : tiles)
        {
            shown->refresh();
            k[id] = shown->status().kind();
        }
        return k;
    };
    using K = TileStatus::Kind;
    TileActions::runMenuItem (tileOf (monA), 3);   // Play All: every unit in its normal state
    waitForTasks();
    ASSERT_EQ (kinds()[monA], K::normal);

    TileActions::runMenuItem (tileOf (monA), 2);
    waitForTasks();
    auto k = kinds();
    EXPECT_EQ (k[monA], K::muted);
    EXPECT_EQ (k[monB], K::normal);
    EXPECT_EQ (k[sub], K::normal);

    // The Solo item of a unit left playing stays available.
    auto menu = TileActions::buildContextMenu (dev (monB).userPlaceState());
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().itemID == 1)
        {
            EXPECT_TRUE (it.getItem().isEnabled);
        }
    }

    TileActions::runMenuItem (tileOf (monA), 1);
    waitForTasks();
    k = kinds();
    EXPECT_EQ (k[monA], K::soloed);
    EXPECT_EQ (k[monB], K::muted);
    EXPECT_EQ (k[sub], K::muted);
}

namespace
{
// Records every unit a grid reads (the cells' status copy asks the firmware
// lookup of each unit it reads) until it goes.
struct ReadUnits
{
    std::vector<Device*> read;
    std::function<bool (Device&)> lookup = TileStatus::updateLookup;
    ReadUnits()
    {
        TileStatus::updateLookup = [this] (Device& d) {
            read.push_back (&d);
            return false;
        };
    }
    ~ReadUnits() { TileStatus::updateLookup = lookup; }
};
} // namespace

// The grid's units belong to the setup they came from, which the controller
// thread may delete once another came in: neither the grid's retry (waiting
// for the controller's lock when the swap came) nor a page's own refresh
// reads them again, and no retry is left running. Only the generation tells
// the setups apart here, the worst case: the old units are still in memory.
TEST_F (TileClicksTest, AGridReadsNoUnitOfASetupReplacedSinceItGotThem)
{
    startRoom ("TuneFit");
    ReadUnits units;
    for (bool retryPending : { true, false })
    {
        SCOPED_TRACE (retryPending ? "the retry waiting for the lock at the swap" : "the page's own refresh after the swap");
        grid->setLoudspeakers (controller->getDevices(), false);
        ASSERT_FALSE (grid->cellsPending());
        ASSERT_FALSE (units.read.empty()) << "the grid reads its units while the lock is free";
        units.read.clear();
        if (retryPending)
        {
            const auto list = controller->getDevices();   // a copy under the lock
            HeldLock poll (controller->controllerMutex);
            grid->setLoudspeakers (list, false);
            ASSERT_TRUE (grid->retryPending());
            ++controller->setupGeneration;   // the swap
            ASSERT_TRUE (poll.release());
            ASSERT_TRUE (dispatchUntil ([&] { return ! grid->retryPending(); }, kHangLimitMs));
            EXPECT_TRUE (grid->cellsPending()) << "the replaced setup's units were never matched";
        }
        else
        {
            ++controller->setupGeneration;
            EXPECT_FALSE (grid->refresh());
            EXPECT_FALSE (grid->retryPending());
        }
        EXPECT_TRUE (units.read.empty()) << units.read.size() << " units of the replaced setup read";
    }
}

// A press while another thread holds the controller's lock acts once the
// unit is read: exactly once (a mute press on a muted unit would clear it
// again), and only on the setup the press was made on.
TEST_F (TileClicksTest, APressBesideAHeldLockActsOnceOnTheSetupItWasMadeOn)
{
    startRoom ("MonitorController");
    auto& pressed = tileOf (monA);
    pressed.clickMode = "mute";
    for (bool swapped : { true, false })
    {
        SCOPED_TRACE (swapped ? "another setup came in before the read" : "the same setup");
        const auto before = place (monA);
        ASSERT_NE (before, "muted");
        {
            HeldLock measurement (controller->controllerMutex);
            pressed.mouseDown (pressOn (pressed, {}));
            if (swapped)
                ++controller->setupGeneration;   // the swap, queued before the read
            ASSERT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        waitForTasks();
        EXPECT_EQ (place (monA), swapped ? before : "muted");
        if (swapped)
            grid->setLoudspeakers (controller->getDevices(), false);   // the panel takes the new setup's units
    }
}

// A tile menu's Solo or Mute chosen while a measurement holds the lock, then
// a press on an empty cell (every solo and mute cleared): they act in the
// order asked, so the unit is left playing as the last press asked.
TEST_F (TileClicksTest, AMenusChangeAndAPressAskedAfterItActInTheOrderAsked)
{
    startRoom ("MonitorController");
    auto& unit = tileOf (monA);
    auto* empty = grid->cellAt (2, 0);
    ASSERT_EQ (empty->getDevice(), nullptr);
    for (int item : { 1, 2 })
    {
        SCOPED_TRACE (item == 1 ? "Solo" : "Mute");
        {
            HeldLock measurement (controller->controllerMutex);
            TileActions::runMenuItem (unit, item);
            TileActions::press (*empty, pressOn (*empty, {}));
            ASSERT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        waitForTasks();
        EXPECT_EQ (place (monA), "normal") << "the menu's change ran after the press asked later";
        EXPECT_EQ (place (monB), "normal");
    }
}

// Two clicks, the first's read sent beside (a measurement held the lock),
// the second made once the lock is free while the first's read still waits
// on the task thread: they act in click order. Each solos its unit alone, so
// the unit clicked last is the one soloed.
TEST_F (TileClicksTest, ClicksActInClickOrderWhenTheFirstsReadWasSentBeside)
{
    startRoom ("MonitorController");
    auto& first = tileOf (monA);
    auto& second = tileOf (monB);
    first.clickMode = "solo";
    second.clickMode = "solo";
    {
        HeldTasks tasks;
        {
            HeldLock measurement (controller->controllerMutex);
            first.mouseDown (pressOn (first, {}));
            ASSERT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        second.mouseDown (pressOn (second, {}));
        ASSERT_TRUE (tasks.release());
    }
    waitForTasks();
    EXPECT_EQ (place (monB), "soloed") << "clicked last";
    EXPECT_EQ (place (monA), "muted");
}

// A press on a unit's tile, then a press on an empty cell (every solo and
// mute cleared) while a measurement holds the lock: the press's work is
// queued when it is made, not once its read of the unit is back, so the
// clear asked after it runs after it and every unit is left playing.
TEST_F (TileClicksTest, APressAndAClearAskedAfterItActInClickOrderWhileTheLockIsHeld)
{
    startRoom ("MonitorController");
    auto& unit = tileOf (monA);
    auto* empty = grid->cellAt (2, 0);
    ASSERT_EQ (empty->getDevice(), nullptr);
    for (const char* mode : { "solo", "mute" })
    {
        SCOPED_TRACE (mode);
        unit.clickMode = mode;
        {
            HeldLock measurement (controller->controllerMutex);
            unit.mouseDown (pressOn (unit, {}));
            empty->mouseDown (pressOn (*empty, {}));
            ASSERT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        waitForTasks();
        EXPECT_EQ (place (monA), "normal") << "the press ran after the clear asked later";
        EXPECT_EQ (place (monB), "normal");
    }
}
