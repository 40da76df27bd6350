/*
 * Checks what the settings pop-ups of the device panels share: the component class and size each
 * model gets, opening in a call-out box, the name field, the group status combo, the disabled
 * state without an active group, and the background. The tests work on one simulated network
 * through PanelFixture's helpers. A test builds a pop-up through DevicePanels or directly, usually
 * waits with untilRead until it has read its unit, changes a control, and then looks at the
 * Device, its model or the frames sent. Controls hand some of their work to the task thread, so
 * settleTasks has to run before such a result is read.
 */
#include "PanelFixture.h"

#include "HeldLock.h"

#include "device_panels/D5540SettingsComponent.h"
#include "device_panels/DevicePanels.h"
#include "device_panels/MonGen1SettingsComponent.h"
#include "device_panels/MonKXSettingsComponent.h"
#include "device_panels/MonitorSettingsComponent.h"
#include "device_panels/SubGen1SettingsComponent.h"
#include "device_panels/SubGen2SettingsComponent.h"
#include "ui/WindowWrapper.h"
#include "device_panels/WooferSettingsComponent.h"

#include <typeinfo>

namespace
{
// One unit of every family on one network.
struct SettingsPopupFrameTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { 0x100001, "6240A" }, { 0x100002, "6251B" }, { 0x100003, "6150A" }, { 0x100004, "6160A" },
                 { 0x100005, "6251A" }, { 0x100006, "3270A" }, { 0x100007, "3160A" }, { 0x100008, "KX3161A" },
                 { 0x100009, "R550A" }, { 0x10000A, "5540A" }, { 0x10000B, "5540B" } });
    }

    // A KX monitor has no id in the list given to start(), so it is found among the setup's
    // devices by its model string and output number. The setup keeps ownership of the device; an
    // output nobody has gives nullptr, which the tests rule out before they use the pointer.
    Device* kxMonitor (int output)
    {
        for (auto& d : setup().devices)
            if (d->modelString == "KX Monitor" && d->kxOutput == output)
                return d.get();
        return nullptr;
    }
};

TEST_F (SettingsPopupFrameTest, EachModelClassGetsItsPopupAtItsSize)
{
    struct Row
    {
        uint32_t id;
        // A reference is enough, as a type_info object lives until the program ends.
        const std::type_info& type;
        int height;
    };
    const Row rows[] = {
        { 0x100001, typeid (MonitorSettingsComponent), 240 }, { 0x100002, typeid (MonitorSettingsComponent), 240 },
        { 0x100003, typeid (MonGen1SettingsComponent), 230 }, { 0x100004, typeid (MonGen1SettingsComponent), 230 },
        { 0x100005, typeid (MonGen1SettingsComponent), 230 }, { 0x100006, typeid (SubGen2SettingsComponent), 400 },
        { 0x100007, typeid (SubGen1SettingsComponent), 360 }, { 0x100008, typeid (SubGen1SettingsComponent), 360 },
        { 0x100009, typeid (WooferSettingsComponent), 240 },  { 0x10000A, typeid (D5540SettingsComponent), 360 },
        { 0x10000B, typeid (D5540SettingsComponent), 360 },
    };
    for (auto& row : rows)
    {
        auto popup = DevicePanels::createSettings (dev (row.id), &tile);
        // Has to stop the test here: typeid on a dereferenced null pointer throws std::bad_typeid.
        ASSERT_NE (popup, nullptr) << dev (row.id).modelString;
        // The typeid of the dereferenced pointer is that of the class really built, since JUCE
        // components are polymorphic; the pointer's own type would tell nothing.
        EXPECT_EQ (typeid (*popup), row.type) << dev (row.id).modelString;
        EXPECT_EQ (popup->getWidth(), 300);
        EXPECT_EQ (popup->getHeight(), row.height) << dev (row.id).modelString;
    }
    ASSERT_NE (kxMonitor (1), nullptr);
    auto kx = DevicePanels::createSettings (*kxMonitor (1), &tile);
    EXPECT_EQ (typeid (*kx), typeid (MonKXSettingsComponent));
    EXPECT_EQ (kx->getHeight(), 260);

    // A Device that was never filled in belongs to no family and gets a null pointer, not some
    // default pop-up.
    Device bare;
    EXPECT_EQ (DevicePanels::createSettings (bare, &tile), nullptr);
}

TEST_F (SettingsPopupFrameTest, OpenedInACallOutBoxThatClosingTheWindowsDeletes)
{
    // The tile gets bounds and a desktop window of its own, so it has a real place on screen while
    // the box opens. It is a fixture member and outlives this body, which is why the last line
    // takes it off the desktop again.
    tile.setBounds (100, 100, 60, 60);
    tile.addToDesktop (0);
    tile.setVisible (true);
    EXPECT_TRUE (DevicePanels::openSettings (dev (0x100001), tile));
    // Counts the call-out boxes among the desktop's top-level components. The tile is one of those
    // components too, but the cast passes over it.
    auto boxes = [] {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                ++n;
        return n;
    };
    EXPECT_EQ (boxes(), 1);
    Device bare;
    EXPECT_FALSE (DevicePanels::openSettings (bare, tile));
    closeAllSecondaryWindows();
    // Messages are delivered before the count, so that a deletion which is only posted has taken
    // place.
    dispatch();
    EXPECT_EQ (boxes(), 0);
    tile.removeFromDesktop();
}

TEST_F (SettingsPopupFrameTest, NameFieldRenamesOnEveryNonEmptyEdit)
{
    Device& d = dev (0x100001);
    d.name = "Left";
    MonitorSettingsComponent popup (&d, &tile);
    untilRead (popup);
    EXPECT_EQ (popup.nameEditor().getText(), "Left");
    EXPECT_EQ (popup.nameEditor().getName(), "new text editor");

    // The second argument asks for the editor's change notification, so the pop-up learns of the
    // text as it would from typing.
    popup.nameEditor().setText ("Left: front", true);
    EXPECT_TRUE (settleTasks()) << "the name is stored on the task thread";
    EXPECT_EQ (d.name, "Left: front");
    // Three spaces are not an empty text: they are stored as typed, untrimmed.
    popup.nameEditor().setText ("   ", true);
    EXPECT_TRUE (settleTasks()) << "the name is stored on the task thread";
    EXPECT_EQ (d.name, "   ");
    // An empty text is ignored, so the name stays at the last one stored, here the three spaces.
    popup.nameEditor().setText ({}, true);
    EXPECT_TRUE (settleTasks()) << "the name is stored on the task thread";
    EXPECT_EQ (d.name, "   ");
}

TEST_F (SettingsPopupFrameTest, GroupStatusTogglesOnceAndShowsTheRealMembership)
{
    join (0x100001);
    MonitorSettingsComponent popup (&dev (0x100001), &tile);
    untilRead (popup);
    EXPECT_EQ (popup.groupStatusCombo().getText(), "On");
    // One choice must toggle the membership once; a handler that ran twice would leave groupOn
    // true again.
    pick (popup.groupStatusCombo(), "Off");
    EXPECT_FALSE (model (0x100001).groupOn);
    EXPECT_EQ (dev (0x100001).placeState, "groupoff");
    pick (popup.groupStatusCombo(), "On");
    EXPECT_TRUE (model (0x100001).groupOn);

    // An analog group keeps a KX monitor out; the pop-up shows so.
    ASSERT_NE (kxMonitor (2), nullptr);
    MonKXSettingsComponent kx (kxMonitor (2), &tile);
    untilRead (kx);
    EXPECT_EQ (kx.groupStatusCombo().getText(), "Off");
    pick (kx.groupStatusCombo(), "On");
    EXPECT_FALSE (kxMonitor (2)->model->groupOn);
    // A refused choice does not stay on display: the combo goes back to what the model holds.
    EXPECT_EQ (kx.groupStatusCombo().getText(), "Off");
}

TEST_F (SettingsPopupFrameTest, AChangeThatSendsWaitsBesideForAPollStepHoldingTheLock)
{
    join (0x100001);
    Device& unit = dev (0x100001);
    DeviceModel& m = *unit.model;
    MonitorSettingsComponent popup (&unit, &tile);
    untilRead (popup);
    const int before = framesTo (0x100001);
    {
        // A poll step holds the controller's lock: the choice returns at once
        // and nothing of the unit changes under the step.
        HeldLock step (controller->controllerMutex);
        // Index 1 is "Off", as the text checked at the end shows. The notification is synchronous,
        // so the handler runs inside this call with the lock held elsewhere; a handler that took
        // the lock itself would stop here.
        popup.groupStatusCombo().setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_TRUE (m.groupOn);
        EXPECT_EQ (framesTo (0x100001), before);
        EXPECT_TRUE (step.release()) << "the message thread waited for the step";
    }
    // Once the step is over, the change is made, and the pop-up shows it.
    EXPECT_TRUE (settleTasks());
    EXPECT_FALSE (m.groupOn);
    EXPECT_EQ (popup.groupStatusCombo().getText(), "Off");
}

TEST_F (SettingsPopupFrameTest, WithoutAnActiveGroupEveryControlButTheNameIsDisabled)
{
    {
        MainController::PresetsWrite w (*controller);
        // Groups are numbered from 1, so 0 means that none is active.
        setup().Active_Group = 0;
    }
    // One unit for each pop-up class in the size table above; the KX monitor, which has no id, is
    // left out.
    for (uint32_t id : { 0x100001u, 0x100003u, 0x100006u, 0x100007u, 0x100009u, 0x10000Au })
    {
        auto popup = DevicePanels::createSettings (dev (id), &tile);
        auto* frame = dynamic_cast<SettingsPopupFrame*> (popup.get());
        ASSERT_NE (frame, nullptr);
        untilRead (*frame);
        EXPECT_TRUE (frame->nameEditor().isEnabled());
        EXPECT_FALSE (frame->groupStatusCombo().isEnabled()) << dev (id).modelString;
        for (auto* child : popup->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child))
            {
                EXPECT_FALSE (b->isEnabled()) << dev (id).modelString;
                // Being disabled stops the user, not code, so the button's handler still runs here
                // with no active group. Nothing is checked afterwards: the call, like the pick
                // below, only has to get through.
                b->setToggleState (! b->getToggleState(), juce::sendNotificationSync);
            }
        pick (frame->groupStatusCombo(), "Off");
    }
    {
        MainController::PresetsWrite w (*controller);
        setup().Active_Group = 1;
    }
}

TEST_F (SettingsPopupFrameTest, BackgroundIsTheWindowBackgroundColour)
{
    MonitorSettingsComponent popup (&dev (0x100001), &tile);
    juce::LookAndFeel_V4 laf;
    laf.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff123456));
    popup.setLookAndFeel (&laf);
    // The snapshot is a single pixel near the lower left corner, at (1, 238) for a height of 240,
    // so (0, 0) is the only pixel of the image.
    auto image = popup.createComponentSnapshot (juce::Rectangle<int> (1, popup.getHeight() - 2, 1, 1));
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff123456u);
    // The look-and-feel is declared after the pop-up and is therefore destroyed before it. Without
    // this line the pop-up would still point to it at that moment.
    popup.setLookAndFeel (nullptr);
}
} // namespace
