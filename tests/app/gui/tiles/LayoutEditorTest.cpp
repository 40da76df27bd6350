#include "TileFixture.h"

#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "app/QuitSteps.h"
#include "ui/AlertWindowAlerts.h"
#include "../XInput.h"
#include "controller/LevelState.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "controller/TileDrop.h"
#include "TestLogger.h"
#include "StepAtBroadcast.h"

#include <atomic>
#include <future>
#include "controller/SetupFileOwner.h"

namespace
{
struct LayoutEditorTest : TileFixture
{
    void SetUp() override
    {
        TileFixture::SetUp();
        installShellAlerts (&alerts);
    }
    void TearDown() override
    {
        installShellAlerts (nullptr);
        TileFixture::TearDown();
    }

    // The last master-level broadcast since the log was cleared (empty when none).
    sim::Bytes lastLevelFrame()
    {
        const auto log = sentLog();
        for (auto e = log.rbegin(); e != log.rend(); ++e)
            if (e->frame.size() >= 2 && e->frame[0] == 0xFF && e->frame[1] == 0x1F)
                return e->frame;
        return {};
    }

    // Positions of every unit, for "nothing moved" checks.
    std::vector<std::tuple<int, int, int>> positions()
    {
        std::vector<std::tuple<int, int, int>> p;
        for (auto& d : setup().devices)
            p.emplace_back (d->XPos, d->YPos, d->ZPos);
        return p;
    }
};
} // namespace

TEST (TileDropRules, IdentifyLevelByModelClass)
{
    EXPECT_EQ (TileDrop::identifyLevel ("TwowayGen2"), -18.0f);
    EXPECT_EQ (TileDrop::identifyLevel ("WooferExtensionGen2"), -18.0f);
    EXPECT_EQ (TileDrop::identifyLevel ("KXMonitorGen1"), -30.0f);
    EXPECT_EQ (TileDrop::identifyLevel ("SubwooferGen2"), -10.0f);
    EXPECT_EQ (TileDrop::identifyLevel ("SubwooferGen1"), -20.0f);
    EXPECT_EQ (TileDrop::identifyLevel ("ThreewayGen1_1"), -50.0f);
    EXPECT_FALSE (TileDrop::identifyLevel ("AesEbuDev").has_value());
}

TEST_F (LayoutEditorTest, DragKeysTellUnitsWithTheSameBarcodeApart)
{
    startRoom ("CreateLayout");
    dev (monA).barcode = dev (monB).barcode = "";
    auto list = controller->getDevices();
    EXPECT_NE (TileDrop::keyFor (dev (monA)), TileDrop::keyFor (dev (monB)));
    EXPECT_EQ (TileDrop::find (list, TileDrop::keyFor (dev (monB))), &dev (monB));
    EXPECT_EQ (TileDrop::find (list, ""), nullptr);
    EXPECT_EQ (TileDrop::find (list, "2"), nullptr);   // a layer chip's drag names no unit
}

TEST_F (LayoutEditorTest, DropCases)
{
    startRoom ("CreateLayout");
    Device *A = &dev (monA), *B = &dev (monB), *S = &dev (sub);
    auto& s = setup();
    std::lock_guard<std::mutex> g (controller->controllerMutex);

    // New layout, empty cell: placed with Z 0.
    A->setPosition (-1, -1, -1, 0, false);
    int ring = 2, index = 5;
    EXPECT_EQ (TileDrop::apply (s, nullptr, *A, ring, index, false), TileDrop::Result::moved);
    EXPECT_EQ (std::make_tuple (A->XPos, A->YPos, A->ZPos), std::make_tuple (2, 5, 0));

    // New layout, occupied cell: the two swap, both with Z 0.
    B->setPosition (1, 1, 3, 0, false);
    ring = 1, index = 1;
    EXPECT_EQ (TileDrop::apply (s, B, *A, ring, index, false), TileDrop::Result::moved);
    EXPECT_EQ (std::make_tuple (A->XPos, A->YPos, A->ZPos), std::make_tuple (1, 1, 0));
    EXPECT_EQ (std::make_tuple (B->XPos, B->YPos, B->ZPos), std::make_tuple (2, 5, 0));

    // The UnPlaced cell shows B: A takes B's place there.
    B->setPosition (-1, -1, -1, 0, false);
    ring = -1, index = -1;
    TileDrop::apply (s, B, *A, ring, index, false);
    EXPECT_EQ (A->XPos, -1);

    // The empty Not Used cell.
    ring = -10, index = -10;
    TileDrop::apply (s, nullptr, *S, ring, index, false);
    EXPECT_EQ (std::make_tuple (S->XPos, S->YPos, S->ZPos), std::make_tuple (-10, -10, 0));

    // Editing: onto an online unit or the unit itself nothing moves; the
    // replacement of an offline unit needs its data swap.
    A->setPosition (1, 2, 0, 0, false);
    B->setPosition (1, 3, 0, 0, false);
    ring = 1, index = 3;
    EXPECT_EQ (TileDrop::apply (s, B, *A, ring, index, true), TileDrop::Result::refused);
    EXPECT_EQ (std::make_tuple (A->XPos, A->YPos), std::make_tuple (1, 2));
    EXPECT_EQ (TileDrop::apply (s, A, *A, ring, index, true), TileDrop::Result::refused);
}

TEST_F (LayoutEditorTest, NewSetupOpensOnStereoWithEveryUnitUnplaced)
{
    startRoom ("none");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto& d : setup().devices)
            d->setPosition (-1, -1, -1, 0, false);
        setup().layoutStyleName = "";
    }
    CreateLayoutComponent p (false);
    EXPECT_EQ (p.styleBox.getText(), "Stereo");
    waitForTasks();   // the style is written beside
    EXPECT_EQ (setup().GridSize, 3);
    EXPECT_EQ (p.unplacedCount.getText(), juce::String ((int) setup().devices.size()));
    EXPECT_EQ (p.notUsedCount.getText(), "0");
    EXPECT_NE (p.unplacedCell.getDevice(), nullptr);
    EXPECT_FALSE (p.cancelButton.isVisible());   // no setup file yet
    EXPECT_FALSE (p.helpButton.isVisible());
    EXPECT_EQ (p.getName(), "CreateLayout");
    EXPECT_EQ (p.header->titleLabel().getText(), "Define KVO System Layout");

    // Nothing placed: Confirm only tells the user.
    GuiFixture::click (p.confirmButton);
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Monitors need to be placed!");
}

// A style changes the grid only: no unit moves, whether its place has a cell
// in the smaller grid (the frame ring's included) or not.
TEST_F (LayoutEditorTest, StyleChoiceSetsGridSizeAndMovesNoUnit)
{
    startRoom ("none");
    CreateLayoutComponent p (true);
    struct Row
    {
        const char* style;
        int rings;
    };
    for (auto r : { Row { "Sony 360RA", 5 }, Row { "Auro 3D", 4 }, Row { "Stereo with sub", 3 }, Row { "Huge", 6 } })
    {
        p.styleBox.setText (r.style, juce::sendNotificationSync);
        waitForTasks();
        EXPECT_EQ (setup().GridSize, r.rings) << r.style;
        EXPECT_EQ (setup().layoutStyleName, r.style);
    }
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        setup().devices[0]->setPosition (5, 3, 0, 0, false);
        setup().devices[1]->setPosition (3, 2, 0, 0, false);
    }
    const auto before = positions();
    p.styleBox.setText ("stereo", juce::sendNotificationSync);
    waitForTasks();
    p.updateLists();
    EXPECT_EQ (positions(), before);
    EXPECT_EQ (p.unplacedCount.getText(), "0");
    EXPECT_EQ (setup().layoutStyleName, "Stereo");
    auto* grid3 = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
    ASSERT_NE (grid3, nullptr);
    EXPECT_TRUE (dispatchUntil ([&] { grid3->refresh(); return grid3->cellAt (3, 2)->getDevice() == setup().devices[1].get(); }))
        << "a unit on the frame ring shows in its frame cell";
}

// Opening the new-layout page (Previous on the group page) keeps every place.
TEST_F (LayoutEditorTest, OpeningTheNewLayoutPageMovesNoUnit)
{
    startRoom ("none");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        setup().devices[0]->setPosition (5, 3, 0, 0, false);
    }
    const auto before = positions();
    CreateLayoutComponent p (false);
    EXPECT_EQ (positions(), before);
    EXPECT_EQ (p.unplacedCount.getText(), "0");
}

TEST_F (LayoutEditorTest, EditingOpensOnTheGridSizesStyle)
{
    startRoom ("none");
    struct Row
    {
        int size;
        const char* style;
    };
    for (auto r : { Row { 3, "Stereo" }, Row { 4, "Medium" }, Row { 5, "Large" }, Row { 7, "Huge" } })
    {
        // The previous page's style is written on the task thread: it comes
        // first, and the row's header is written under the lock as the page does.
        waitForTasks();
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            setup().layoutStyleName = "";
            setup().GridSize = r.size;
        }
        CreateLayoutComponent p (true);
        EXPECT_EQ (p.styleBox.getText(), r.style) << r.size;
    }
}

TEST_F (LayoutEditorTest, ResetAsksAndOnYesUnplacesEveryUnit)
{
    startRoom ("none");
    CreateLayoutComponent p (true);
    alerts.answers = { Alerts::Answer::no };
    const auto before = positions();
    GuiFixture::click (p.resetButton);
    waitForTasks();
    EXPECT_EQ (positions(), before);

    alerts.answers = { Alerts::Answer::yes };
    GuiFixture::click (p.resetButton);
    waitForTasks();
    EXPECT_TRUE (dispatchUntil ([&] { return p.unplacedCount.getText() == juce::String ((int) setup().devices.size()); }));
    for (auto& d : setup().devices)
        EXPECT_EQ (d->XPos, -1);
}

TEST_F (LayoutEditorTest, ConfirmSetsTheGroupCrossoverBySubwooferPresence)
{
    startRoom ("none");
    setup().activeGroup()->Group_Crossover = 50;
    CreateLayoutComponent p (false);
    p.confirmButton.triggerClick();   // no host: the page stays
    waitForTasks();
    EXPECT_TRUE (setup().activeGroup()->Group_Crossover_GlobalMode);
    EXPECT_EQ (setup().activeGroup()->Group_Crossover, setup().getSubwoofersInGroup() ? 85 : 1);
}

TEST_F (LayoutEditorTest, StepHeaderMarksUnneededStepsInItalic)
{
    startRoom ("none");
    CreateLayoutComponent p (false);
    auto& h = *p.header;
    EXPECT_TRUE (h.stepLabel (1).getFont().isBold());
    EXPECT_FALSE (h.stepLabel (2).getFont().isBold() || h.stepLabel (2).getFont().isItalic());
    EXPECT_EQ (h.stepLabel (4).getFont().isItalic(), ! setup().getNeedBassManagement());
    EXPECT_EQ (h.stepLabel (5).getFont().isItalic(), ! setup().getNeedWECalibration());
    TextProgressComponent outside (9);
    EXPECT_EQ (outside.titleLabel().getText(), "Tunefit - Acoustic Calibration of the Group");
}

// A real drag through the X server: a unit from UnPlaced onto an empty cell
// of the grid identifies itself while dragged, lands there, and the master
// level is the user's again once the drop is done.
TEST_F (LayoutEditorTest, DraggingAUnitFromUnplacedPlacesItAndRestoresTheLevel)
{
    if (! XInput::available())
        GTEST_SKIP() << "no X server";
    startRoom ("none");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto& d : setup().devices)
            d->setPosition (-1, -1, -1, 0, false);
    }
    controller->level().set (-40.0f, false);
    // What the framework has handled of the hand so far: the live pointer is
    // the server's, ahead of the events still to be read, and the task
    // thread's settling says nothing of those.
    struct Handled : juce::MouseListener
    {
        juce::Point<int> at { -1, -1 };
        bool down = false;
        void mouseMove (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
        void mouseDrag (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
        void mouseDown (const juce::MouseEvent& e) override { at = e.getScreenPosition(), down = true; }
        void mouseUp (const juce::MouseEvent& e) override { at = e.getScreenPosition(), down = false; }
    } handled;   // outlives the editor that calls it
    auto editor = std::make_unique<CreateLayoutComponent> (false);
    editor->setSize (900, 548);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (20, 20);
    editor->setVisible (true);
    editor->addMouseListener (&handled, true);
    auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (editor->grid.get());
    ASSERT_NE (editorGrid, nullptr);
    auto* target = editorGrid->cellAt (1, 0);
    auto* unit = editor->unplacedCell.getDevice();
    ASSERT_NE (unit, nullptr);

    const auto from = editor->unplacedCell.getScreenBounds().getCentre();
    const auto to = target->getScreenBounds().getCentre();
    // The pointer's input reaches the window the server shows on top at its
    // place: the editor once the server has mapped it, and only while no
    // other window lies over the drag's way.
    const auto editorWindow = (unsigned long) (juce::pointer_sized_int) editor->getWindowHandle();
    ASSERT_TRUE (dispatchUntil ([&] { return XInput::topWindowAt (from.x, from.y) == editorWindow
                                             && XInput::topWindowAt (to.x, to.y) == editorWindow; }))
        << "another window over the drag's way: " << XInput::topWindowAt (from.x, from.y) << ", "
        << XInput::topWindowAt (to.x, to.y) << " (the editor's is " << editorWindow << ")";
    ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a modal window takes the editor's input";

    // Each step of the hand is given once the framework has handled the last.
    XInput::move (from.x, from.y);
    ASSERT_TRUE (dispatchUntil ([&] { return handled.at == from; })) << "the move onto the unit was never handled";
    // However the test ends, the button goes up again: a button left down
    // would drag through every later test.
    struct Hand
    {
        bool down = false;
        ~Hand()
        {
            if (down)
                XInput::button (false);
        }
    } hand;
    hand.down = XInput::button (true);
    ASSERT_TRUE (dispatchUntil ([&] { return handled.down; })) << "the press was never handled";
    auto* pressed = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    ASSERT_TRUE (pressed == &editor->unplacedCell || editor->unplacedCell.isParentOf (pressed));
    for (int step = 1; step <= 10; ++step)
    {
        const juce::Point<int> at (from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10);
        XInput::move (at.x, at.y);
        ASSERT_TRUE (dispatchUntil ([&] { return handled.at == at; })) << "step " << step << " was never handled";
    }
    ASSERT_TRUE (editor->isDragAndDropActive()) << "the drag never started";
    ASSERT_NO_FATAL_FAILURE (waitForTasks());
    EXPECT_EQ (unit->placeState.get(), "layout_flashing");
    const auto identify = TileDrop::identifyLevel (unit->modelClass());
    EXPECT_EQ (lastLevelFrame(), levelFrame (identify ? *identify : -130.0f)) << "the room plays the identify level";
    EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f) << "the user's level stays the master level";
    hand.down = ! XInput::button (false);
    ASSERT_TRUE (dispatchUntil ([&] { return ! handled.down; })) << "the release was never handled";
    ASSERT_TRUE (dispatchUntil ([&] { return ! editor->isDragAndDropActive(); })) << "the drag never ended";
    ASSERT_NO_FATAL_FAILURE (waitForTasks());
    ASSERT_TRUE (dispatchUntil ([&] { return unit->XPos == 1 && unit->YPos == 0; }));
    EXPECT_EQ (unit->ZPos, 0);
    // The level comes back on the task thread after the drag has ended,
    // which on a busy machine can be after the drop's place is seen.
    EXPECT_TRUE (dispatchUntil ([] { return MASTER_LEVEL_POSITION.load() == -40.0f; }))
        << MASTER_LEVEL_POSITION.load();
    EXPECT_EQ (editor->unplacedCount.getText(), juce::String ((int) setup().devices.size() - 1));
    editor->removeFromDesktop();
}

// Editing a saved layout: two units dropped on the editorGrid, Confirm writes the
// setup, and reading the file again gives the same places.
TEST_F (LayoutEditorTest, ConfirmedEditKeepsThePlacesInTheFile)
{
    startRoom ("none");
    const auto file = folder.getFile().getChildFile ("Room.kvo");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto& d : setup().devices)
            d->setPosition (-1, -1, -1, 0, false);
    }
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    CreateLayoutComponent p (true);
    auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
    ASSERT_NE (editorGrid, nullptr);
    p.dropOn (*editorGrid->cellAt (1, 0), TileDrop::keyFor (dev (monA)));
    waitForTasks();
    p.dropOn (*editorGrid->cellAt (2, 3), TileDrop::keyFor (dev (sub)));
    waitForTasks();
    EXPECT_EQ (p.unplacedCount.getText(), juce::String ((int) setup().devices.size() - 2));
    GuiFixture::click (p.confirmButton);
    waitForTasks();   // written beside

    ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
    auto placeOf = [&] (uint32_t id) {
        for (auto& d : setup().devices)
            if ((uint32_t) d->deviceId == id)
                return std::make_pair (d->XPos, d->YPos);
        return std::make_pair (-100, -100);
    };
    EXPECT_EQ (placeOf (monA), std::make_pair (1, 0));
    EXPECT_EQ (placeOf (sub), std::make_pair (2, 3));
    EXPECT_EQ (placeOf (monB).first, -1);
}

namespace
{
// The frame that switches a unit's generator off, as its model builds it.
sim::Bytes generatorOffFrame (LayoutEditorTest& t, uint32_t id)
{
    auto& model = t.model (id);
    {
        std::lock_guard<std::mutex> g (t.controller->controllerMutex);
        model.setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
    }
    return t.network.unitById (id)->last (0x05);
}
} // namespace

// Every identification a drag runs: silence before the unit's generator,
// and at the end the generator off and the user's level back, whether the
// drop moved the unit, moved nothing (an online unit, an offline one) or
// never came.
TEST_F (LayoutEditorTest, EveryDragSilencesFirstAndEndsWithTheGeneratorOffAtTheUsersLevel)
{
    startRoom ("none");
    const auto off = generatorOffFrame (*this, monA);
    CreateLayoutComponent p (true);
    auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
    ASSERT_NE (editorGrid, nullptr);
    enum class Drop { none, ontoOnlineUnit, ontoOfflineUnit, ontoEmptyCell };
    for (auto drop : { Drop::none, Drop::ontoOnlineUnit, Drop::ontoOfflineUnit, Drop::ontoEmptyCell })
    {
        SCOPED_TRACE ((int) drop);
        {
            Device &a = dev (monA), &b = dev (monB);
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            a.setPosition (1, 0, 0, 0, false);
            b.setPosition (1, 1, 0, 0, false);
        }
        p.updateLists();
        controller->level().set (-40.0f, false);
        network.clearLog();
        const int before = network.unitById (monA)->count (0x05);

        p.startIdentifying (&dev (monA));
        waitForTasks();
        EXPECT_EQ (place (monA), "layout_flashing");
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f) << "the identify level is not the user's";
        // The first frame of the drag silences the system; the generator
        // follows, then the unit's identify level.
        const auto log = sentLog();
        ASSERT_FALSE (log.empty());
        EXPECT_EQ (log.front().frame[1], 0x1F);
        EXPECT_EQ (log.front().frame, levelFrame (-120.0f));
        EXPECT_EQ (lastLevelFrame(), levelFrame (*TileDrop::identifyLevel (dev (monA).modelClass())));

        const bool offline = drop == Drop::ontoOfflineUnit;
        Device& target = dev (monB);
        if (offline)
            target.initialised = false;
        if (drop == Drop::ontoOnlineUnit || offline)
            p.dropOn (*editorGrid->cellAt (1, 1), TileDrop::keyFor (dev (monA)));
        else if (drop == Drop::ontoEmptyCell)
            p.dropOn (*editorGrid->cellAt (2, 4), TileDrop::keyFor (dev (monA)));
        p.endIdentifying();
        waitForTasks();
        if (offline)
            target.initialised = true;

        EXPECT_GT (network.unitById (monA)->count (0x05), before + 1);
        EXPECT_EQ (network.unitById (monA)->last (0x05), off) << "the generator is off";
        EXPECT_EQ (place (monA), "layout");
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f);
        EXPECT_EQ (sentLog().back().frame, levelFrame (-40.0f));
        const bool moved = drop == Drop::ontoEmptyCell;
        EXPECT_EQ (std::make_pair (dev (monA).XPos, dev (monA).YPos), moved ? std::make_pair (2, 4) : std::make_pair (1, 0));
    }
}

// The identify level is the room's during a drag, never the user's: what the
// user does meanwhile (delivered on another thread at the identify frame, as
// a knob, key, slider, MIDI or the mute button would) reads and changes the
// user's level, which is also what a save writes, and the drag's end sends
// it as it is then, after the generator is off. A mute set meanwhile
// silences the identify level as well.
TEST_F (LayoutEditorTest, ADragPlaysItsIdentifyLevelApartFromTheUsersLevelAndEndsWithALevelSetMeanwhile)
{
    startRoom ("none");
    CreateLayoutComponent p (true);
    const float identify = *TileDrop::identifyLevel (dev (monA).modelClass());
    std::atomic<float> seen { 0.0f };
    struct Row
    {
        const char* name;
        std::function<void()> meanwhile;
        std::function<bool()> reached;   // the other step has read what it acts on
        float level;
        bool muted;
    };
    const Row rows[] = {
        { "nothing meanwhile", {}, {}, -40.0f, false },
        // Worked out in its turn, which the drag's send holds: it waits behind it.
        { "a knob step", [&] { controller->level().step (1.0f); },
          [&] { return controller->level().levelChangesInTurn() >= 2; }, -39.0f, false },
        { "a key or MIDI step", [&] { controller->level().stepBy (1.0f, false); },
          [&] { return controller->level().levelChangesInTurn() >= 2; }, -39.0f, false },
        { "a level set (slider, MIDI)", [&] { controller->level().set (-25.0f, true); },
          [&] { return MASTER_LEVEL_POSITION.load() == -25.0f; }, -25.0f, false },
        { "mute on", [&] { controller->level().setMute (true, false); }, [] { return MUTED.load(); }, -40.0f, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->level().setMute (false, false);
        controller->level().set (-40.0f, false);
        network.clearLog();

        // At the identify frame; the task thread waits inside its send.
        sim::StepAtBroadcast step (network, r.name, 0x1F, levelFrame (identify),
                                   [&] { seen = MASTER_LEVEL_POSITION.load(); }, r.meanwhile, r.reached);
        p.startIdentifying (&dev (monA));
        waitForTasks();
        step.finish();
        ASSERT_TRUE (step.wasDelivered());
        EXPECT_FLOAT_EQ (seen.load(), -40.0f) << "the master level at the identify frame";
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), r.level) << "the master level during the drag";
        EXPECT_FLOAT_EQ (controller->setup->Volume.load(), r.level) << "what a save during the drag writes";
        EXPECT_EQ (lastLevelFrame(), levelFrame (r.muted ? -120.0f : identify)) << "the room during the drag";

        p.endIdentifying();
        waitForTasks();
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), r.level);
        EXPECT_FLOAT_EQ (controller->setup->Volume.load(), r.level);

        // Until the generator is off the room hears only silence or the
        // identify level (silence alone once muted); then the user's level.
        const auto log = sentLog();
        const auto rid = (uint8_t) dev (monA).rid;
        int generatorOff = -1, lastLevel = -1;
        for (int i = 0; i < (int) log.size(); ++i)
        {
            const auto& f = log[(size_t) i].frame;
            if (f.size() >= 2 && f[0] == rid && f[1] == 0x05)
                generatorOff = i;
            if (f.size() >= 2 && f[0] == 0xFF && f[1] == 0x1F)
                lastLevel = i;
        }
        ASSERT_GE (generatorOff, 0);
        ASSERT_GT (lastLevel, generatorOff) << "the user's level comes back after the generator is off";
        bool mutedYet = false;
        for (int i = 0; i < generatorOff; ++i)
        {
            const auto& f = log[(size_t) i].frame;
            if (f.size() < 2 || f[0] != 0xFF || f[1] != 0x1F)
                continue;
            mutedYet |= r.muted && f == levelFrame (-120.0f) && i > 0;
            EXPECT_TRUE (f == levelFrame (-120.0f) || (f == levelFrame (identify) && ! mutedYet)) << "frame " << i;
        }
        EXPECT_EQ (log[(size_t) lastLevel].frame, levelFrame (r.muted ? -120.0f : r.level)) << "the user's level at the end";
    }
    controller->level().setMute (false, false);
}

// However a drag ends, its held level ends with it: the page closed mid-drag
// (Cancel, an open, quit close it without the drag's own end), a second drag
// that starts before the first one's end came, a setup opened during the
// drag (the page's own work on the old setup is given up, the hold's end is
// not). Afterwards a level the user sets reaches the room as it is.
TEST_F (LayoutEditorTest, EveryWayOutOfADragEndsItsHeldLevel)
{
    startRoom ("none");
    const float identify = *TileDrop::identifyLevel (dev (monA).modelClass());
    enum class Way { pageClosed, secondDragStarted, setupOpened };
    for (auto way : { Way::pageClosed, Way::secondDragStarted, Way::setupOpened })
    {
        SCOPED_TRACE ((int) way);
        controller->level().set (-40.0f, false);
        {
            CreateLayoutComponent p (true);
            p.startIdentifying (&dev (monA));
            waitForTasks();
            ASSERT_EQ (lastLevelFrame(), levelFrame (identify));
            if (way == Way::secondDragStarted)
            {
                p.startIdentifying (&dev (monB));
                p.endIdentifying();
            }
            else if (way == Way::setupOpened)
            {
                ++controller->setupGeneration;   // the swap, as the page's work sees it
                p.endIdentifying();
            }
        }
        waitForTasks();
        EXPECT_EQ (lastLevelFrame(), levelFrame (-40.0f));
        controller->level().set (-30.0f, false);
        EXPECT_EQ (lastLevelFrame(), levelFrame (-30.0f)) << "no hold left";
    }
}

// However a drag ends, the unit's generator is off before the user's level
// comes back (the user here well above the identify level): the main
// window's close button and the window manager's close, which read the
// setup again (the poll stands still, so nothing but the page turns the
// generator off), a drop, a quit.
TEST_F (LayoutEditorTest, EveryWayOutOfADragTurnsTheGeneratorOffBeforeTheUsersLevel)
{
    if (! XInput::available())
        GTEST_SKIP() << "no X server";
    startRoom ("none");
    ASSERT_TRUE (controller->files().WriteSetup (folder.getFile().getChildFile ("Room.kvo").getFullPathName(), false));
    const auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test");
    ASSERT_TRUE (dispatchUntil ([&] { return window->isShowing(); }));
    constexpr float user = -5.0f;
    enum class Way { closeButton, windowManagersClose, drop, quit };
    for (auto way : { Way::closeButton, Way::windowManagersClose, Way::drop, Way::quit })
    {
        SCOPED_TRACE ((int) way);
        if (device (monA) == nullptr)
        {
            // The setup read again: the poll finds the units once more.
            controller->startControllerThread();
            ASSERT_TRUE (dispatchUntil ([&] { return device (monA) != nullptr; }, 15000));
            stopPoll();
        }
        const auto off = generatorOffFrame (*this, monA);
        controller->level().set (user, false);
        mainComponent->setCurrentDisplayedComponent (new CreateLayoutComponent (true));
        auto* editor = dynamic_cast<CreateLayoutComponent*> (mainComponent->getCurrentPage());
        ASSERT_NE (editor, nullptr);
        juce::Component::SafePointer<juce::Component> left (editor);
        network.clearLog();
        editor->startIdentifying (&dev (monA));
        waitForTasks();
        ASSERT_EQ (lastLevelFrame(), levelFrame (*TileDrop::identifyLevel (dev (monA).modelClass())));

        switch (way)
        {
            case Way::closeButton: window->closeButtonPressed(); break;
            case Way::windowManagersClose: ASSERT_TRUE (XInput::closeWindow (window->getWindowHandle())); break;
            case Way::drop:
            {
                auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (editor->grid.get());
                ASSERT_NE (editorGrid, nullptr);
                editor->dropOn (*editorGrid->cellAt (2, 4), TileDrop::keyFor (dev (monA)));
                editor->endIdentifying();   // the drag's own end
                break;
            }
            case Way::quit: QuitSteps::prepare ({}); break;
        }
        if (way == Way::closeButton || way == Way::windowManagersClose)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return left == nullptr && mainComponent->mainPanelShown(); }))
                << "the page left through the re-read";
        }
        waitForTasks();

        const auto log = sentLog();
        int generatorOff = -1, usersLevel = -1;
        for (int i = (int) log.size(); --i >= 0;)
        {
            if (log[(size_t) i].frame == off)
                generatorOff = i;
            if (log[(size_t) i].frame == levelFrame (user))
                usersLevel = i;
        }
        EXPECT_GE (generatorOff, 0) << "the page turned the generator off";
        EXPECT_GE (usersLevel, 0) << "the user's level came back";
        if (generatorOff >= 0)
        {
            EXPECT_LT (generatorOff, usersLevel) << "the generator is off before the user's level goes out";
        }
    }
}

// A drag the framework does not start (no mouse is dragging) never ends
// either: it starts no identification, so it leaves no held level behind.
TEST_F (LayoutEditorTest, ADragThatDidNotStartIdentifiesNothing)
{
    startRoom ("none");
    {
        Device& a = dev (monA);
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        a.setPosition (-1, -1, -1, 0, false);
    }
    CreateLayoutComponent p (false);
    ASSERT_NE (p.unplacedCell.getDevice(), nullptr);
    controller->level().set (-40.0f, false);
    network.clearLog();
    p.beginDrag (p.unplacedCell);   // the framework's own check notes the missing mouse
    waitForTasks();
    EXPECT_FALSE (p.isDragAndDropActive());
    EXPECT_TRUE (lastLevelFrame().empty()) << "no silence, no identify level";
    controller->level().set (-30.0f, false);
    EXPECT_EQ (lastLevelFrame(), levelFrame (-30.0f));
}

// A second drag that starts while the first one's drop is still being worked
// on takes the user's level, not the first drag's identify level.
TEST_F (LayoutEditorTest, ADragStartedBeforeThePreviousDragsLevelCameBackKeepsTheUsersLevel)
{
    startRoom ("none");
    CreateLayoutComponent p (false);
    auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
    ASSERT_NE (editorGrid, nullptr);
    controller->level().set (-40.0f, false);

    p.startIdentifying (&dev (monA));
    p.dropOn (*editorGrid->cellAt (2, 0), TileDrop::keyFor (dev (monA)));
    waitForTasks();
    ASSERT_EQ (lastLevelFrame(), levelFrame (*TileDrop::identifyLevel (dev (monA).modelClass())));

    // The task thread is held up (as by the drop's settling pause) while the
    // first drag ends and the second begins.
    std::promise<void> release;
    auto gate = release.get_future().share();
    ControllerTasks::shared().post ([gate] { gate.wait(); });
    p.endIdentifying();
    p.startIdentifying (&dev (monB));
    release.set_value();
    p.dropOn (*editorGrid->cellAt (2, 1), TileDrop::keyFor (dev (monB)));
    p.endIdentifying();
    waitForTasks();
    EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f);
    EXPECT_EQ (lastLevelFrame(), levelFrame (-40.0f));
}

// Cancel drops what was changed on the page by reading the setup again; the
// master level was not changed there and stays the user's.
TEST_F (LayoutEditorTest, CancelReadsTheSetupAgainWithoutChangingTheUsersLevel)
{
    startRoom ("none");
    const auto file = folder.getFile().getChildFile ("Room.kvo");
    controller->level().set (-30.0f, false);
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    controller->level().set (-40.0f, false);
    {
        MainComponent host;
        host.setCurrentDisplayedComponent (new CreateLayoutComponent (true));
        auto* editor = dynamic_cast<CreateLayoutComponent*> (host.getCurrentPage());
        ASSERT_NE (editor, nullptr);
        network.clearLog();
        editor->cancelButton.triggerClick();
        ASSERT_TRUE (dispatchUntil ([&] { return host.mainPanelShown(); }));
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -40.0f);
        EXPECT_FLOAT_EQ (controller->setup->Volume, -40.0f);
        for (const auto& e : sentLog())
        {
            if (e.frame.size() >= 2 && e.frame[0] == 0xFF && e.frame[1] == 0x1F)
            {
                EXPECT_EQ (e.frame, levelFrame (-40.0f));
            }
        }
    }
    stopPoll();
}

// Editing a saved layout: a unit dropped onto an offline unit of its model
// takes over the offline unit's place, settings and calibration files.
TEST_F (LayoutEditorTest, DropOntoAnOfflineUnitHandsOverItsCalibration)
{
    startRoom ("none");
    constexpr juce::int64 gone = 0x200009;
    Device* offline = nullptr;
    Device* replacement = &dev (monA);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto d = std::make_unique<Device>();
        d->engine = controller->engine.get();
        d->deviceId = gone;
        d->modelString = replacement->modelString;
        d->barcode = "OLD-BARCODE";
        offline = d.get();
        setup().devices.push_back (std::move (d));
        setup().setGroup (setup().Active_Group);
        offline->setPosition (2, 4, 0, 0, false);
        offline->model->levelSensitivity = -6.5;
        replacement->model->levelSensitivity = 0.0;
        replacement->setPosition (-1, -1, -1, 0, false);
    }
    const auto file = folder.getFile().getChildFile ("Room.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    const juce::File group (myCalibration->GroupDataPath());
    ASSERT_TRUE (group.createDirectory());
    const juce::String a (gone), b ((juce::int64) monA);
    group.getChildFile (a + ".tt").replaceWithText ("curve of the old unit");

    CreateLayoutComponent p (true);
    auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
    ASSERT_NE (editorGrid, nullptr);
    auto* cell = editorGrid->cellAt (2, 4);
    ASSERT_EQ (cell->getDevice(), offline);
    cell->itemDropped ({ TileDrop::keyFor (*replacement), &p.unplacedCell, {} });
    waitForTasks();

    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_EQ (offline->deviceId, (juce::int64) monA) << "the place now belongs to the new unit";
    EXPECT_EQ (offline->model->levelSensitivity, -6.5) << "with the old unit's settings";
    EXPECT_EQ (std::make_pair (offline->XPos, offline->YPos), std::make_pair (2, 4));
    EXPECT_EQ (replacement->deviceId, gone);
    EXPECT_FALSE (replacement->initialised.load());
    EXPECT_EQ (replacement->barcode, "OLD-BARCODE");
    EXPECT_EQ (group.getChildFile (b + ".tt").loadFileAsString(), "curve of the old unit");
    EXPECT_TRUE (group.getChildFile (a + ".tt").existsAsFile());
    EXPECT_TRUE (controller->devicesChanged.load()) << "the poll links the unit to its new device";
}

// A setup opened while a drop waits for the task thread, or while the dropped
// unit settles with the controller's lock let go: the replaced setup is
// deleted by the controller thread, so the drop touches nothing of it (no
// unit, no list) and gives up with a log line; the page shows the setup it
// has now and the opened setup's places stay as read.
namespace
{
enum class Open { beforeTheDropRuns, duringTheSettle };

void dropAcrossAnOpen (LayoutEditorTest& t, Open when)
{
    auto& controller = t.controller;
    t.startRoom ("none");
    const auto file = t.folder.getFile().getChildFile ("Room.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    {
        CreateLayoutComponent p (true);
        auto* editorGrid = dynamic_cast<CustomHexLayoutComponent*> (p.grid.get());
        ASSERT_NE (editorGrid, nullptr);
        TestLogger logger;

        // The task thread is held, at its next task or in the drop's settle;
        // let go however the case ends.
        auto release = std::make_shared<std::promise<void>>();
        auto entered = std::make_shared<std::promise<void>>();
        auto gate = release->get_future().share();
        auto in = entered->get_future();
        const auto productSettle = CreateLayoutComponent::settle;
        struct Restore
        {
            std::function<void()> f;
            ~Restore() { f(); }
        } restore { [release, productSettle] {
            try { release->set_value(); } catch (const std::future_error&) {}
            CreateLayoutComponent::settle = productSettle;
        } };
        if (when == Open::beforeTheDropRuns)
            ControllerTasks::shared().post ([gate] { gate.wait(); });
        CreateLayoutComponent::settle = [entered, gate] (int) {
            entered->set_value();
            gate.wait();
        };
        p.dropOn (*editorGrid->cellAt (2, 4), TileDrop::keyFor (t.dev (LayoutEditorTest::monA)));
        if (when == Open::duringTheSettle)
        {
            ASSERT_EQ (in.wait_for (std::chrono::seconds (30)), std::future_status::ready);
        }

        ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
        const auto placesRead = t.positions();
        // The replaced setup stays in memory until the message thread has
        // passed the swap, so a drop that still read it would be seen here.
        std::promise<void> done;
        auto finished = done.get_future();
        ControllerTasks::shared().post ([&done] { done.set_value(); });
        release->set_value();
        ASSERT_EQ (finished.wait_for (std::chrono::seconds (30)), std::future_status::ready);
        t.waitForTasks();

        EXPECT_EQ (logger.countContaining ("the drop was given up"), 1);
        EXPECT_EQ (t.positions(), placesRead);
        const auto units = controller->getDevices();
        for (auto* list : { &p.placed, &p.unplaced, &p.notUsed })
            for (auto* d : *list)
                EXPECT_NE (std::find (units.begin(), units.end(), d), units.end()) << "a unit of the replaced setup is shown";
        EXPECT_EQ (p.placed.size() + p.unplaced.size() + p.notUsed.size(), units.size());
    }
}
} // namespace

TEST_F (LayoutEditorTest, ADropWhoseTaskRunsAfterASetupOpenGivesUp)
{
    dropAcrossAnOpen (*this, Open::beforeTheDropRuns);
}

TEST_F (LayoutEditorTest, ADropWhoseSettleIsCrossedByASetupOpenGivesUpAndTouchesNothingOfTheOldSetup)
{
    dropAcrossAnOpen (*this, Open::duringTheSettle);
}

// A setup opened after Confirm was pressed but before its sort ran: the sort
// is dropped, and the page, which stays on the setup it has now as at any
// setup change, leaves its buttons usable rather than off for good.
TEST_F (LayoutEditorTest, AConfirmCrossedByASetupOpenLeavesThePageUsable)
{
    startRoom ("none");
    const auto file = folder.getFile().getChildFile ("Room.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    CreateLayoutComponent p (true);
    waitForTasks();
    ASSERT_TRUE (p.confirmButton.isEnabled());

    // The task thread is held at its next task, so the sort comes after the open.
    auto release = std::make_shared<std::promise<void>>();
    auto gate = release->get_future().share();
    struct Release
    {
        std::shared_ptr<std::promise<void>> r;
        ~Release()
        {
            try { r->set_value(); } catch (const std::future_error&) {}
        }
    } letGo { release };
    ControllerTasks::shared().post ([gate] { gate.wait(); });
    GuiFixture::click (p.confirmButton);
    EXPECT_FALSE (p.confirmButton.isEnabled()) << "off while the sort and the write are under way";
    ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
    release->set_value();
    waitForTasks();

    for (auto* b : { &p.resetButton, &p.cancelButton, &p.confirmButton })
        EXPECT_TRUE (b->isEnabled()) << b->getButtonText();
}
