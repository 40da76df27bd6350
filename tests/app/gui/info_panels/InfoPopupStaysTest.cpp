// A unit's information pop-up, opened from its tile on the main panel's room
// grid by a real click, stays up while the user clicks its S and M through
// the X server, with and without a window manager that frames windows; a
// click outside it or Escape closes it.
#include "../MainWindowFixture.h"

#include "../FramedChildren.h"
#include "../ProgramsDisplay.h"
#include "../XInput.h"
#include "app/MonitorControllerComponent.h"
#include "device_panels/DeviceControlComponent.h"
#include "network/Device.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"

namespace
{
struct InfoPopupStays : MainWindowFixture
{
    MonitorControllerComponent* panel()
    {
        return dynamic_cast<MonitorControllerComponent*> (mainComponent->getCurrentPage());
    }

    // The first tile of the grid that shows a unit, once the grid has its units.
    HexTestComponent* tileWithAUnit()
    {
        HexTestComponent* found = nullptr;
        dispatchUntil ([&] {
            auto* grid = panel() != nullptr ? panel()->layoutView.get() : nullptr;
            if (grid == nullptr || grid->cellsPending())
                return false;
            for (auto& ring : grid->cells)
                for (auto& cell : ring)
                    if (found == nullptr && cell->getDevice() != nullptr && cell->isShowing())
                        found = cell.get();
            return found != nullptr;
        }, 20000);
        return found;
    }

    static juce::CallOutBox* shownBox()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
                if (box->isVisible() && box->isCurrentlyModal (false))
                    return box;
        return nullptr;
    }

    static DeviceControlComponent* popupIn (juce::CallOutBox* box)
    {
        if (box == nullptr)
            return nullptr;
        for (auto* c : box->getChildren())
            if (auto* p = dynamic_cast<DeviceControlComponent*> (c))
                return p;
        return nullptr;
    }

    juce::String placeOf (Device& d)
    {
        return underLock ([&d] { return d.userPlaceState(); });
    }

    // What the server, the window manager and the program have to say about
    // what was asked so far has been said and heard: the program's requests
    // done, and every event they led to read and handled.
    static void everythingSaid()
    {
        for (int round = 0; round < 5; ++round)
        {
            ProgramsDisplay::sync();
            EXPECT_TRUE (deliverPosted());
        }
    }
};
} // namespace

// Four clicks on S and M: each acts on the unit, and the pop-up stays with
// the keyboard also when the window manager answers the main window's
// request for its place as it repaints the grid (the framework asks again
// after a pause of a few seconds; the pop-up went at that answer, after most
// S or M clicks under a window manager). A click on the grid beside it
// closes it and does nothing else; Escape closes it too, the units left as
// the clicks made them; and it goes when the main window is moved.
TEST_F (InfoPopupStays, SoloAndMuteClicksActAndThePopupStaysUntilClosed)
{
    const bool framedChild = std::getenv ("RNX_FRAMED_CHILD") != nullptr;
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow ("RNX4  pop-up");
    ASSERT_TRUE (settled());
    window->setVisible (true);
    if (framedChild)
    {
        ASSERT_TRUE (dispatchUntil ([this] {
            auto* peer = window->getPeer();
            const auto f = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
            return f && ! f->isEmpty();
        }, 20000)) << "the window manager never framed the main window";
    }
    ASSERT_TRUE (XInput::focus (window->getWindowHandle()));
    ASSERT_TRUE (dispatchUntil ([this] { return window->getPeer()->isFocused(); }));

    // The grid's click mode "Info", as the box beside the grid sets it.
    ASSERT_NE (panel(), nullptr);
    panel()->clickModeBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_TRUE (settled());
    auto* tile = tileWithAUnit();
    ASSERT_NE (tile, nullptr) << "no tile shows a unit";
    ASSERT_EQ (tile->clickMode, "info");
    Device& unit = *tile->getDevice();

    juce::Component::SafePointer<juce::CallOutBox> box;
    const auto open = [&] {
        everythingSaid();
        const auto at = tile->getScreenBounds().getCentre();
        ASSERT_TRUE (XInput::click (at.x, at.y));
        ASSERT_TRUE (dispatchUntil ([] { return popupIn (shownBox()) != nullptr && shownBox()->getPeer() != nullptr; }, 20000))
            << "the tile's click opened no pop-up";
        box = shownBox();
        everythingSaid();
    };
    const auto stillUp = [&] { return box != nullptr && box->isVisible() && box->isCurrentlyModal (false); };
    ASSERT_NO_FATAL_FAILURE (open());

    struct Click
    {
        bool solo;
        const char* place;
    };
    const Click clicks[] = { { true, "soloed" }, { false, "muted" }, { false, "normal" }, { true, "soloed" } };
    int n = 0;
    for (const auto& click : clicks)
    {
        SCOPED_TRACE ("click " + std::to_string (++n));
        auto* popup = popupIn (box.getComponent());
        ASSERT_NE (popup, nullptr) << "the pop-up went before this click";
        auto& button = click.solo ? popup->soloButton() : popup->muteButton();
        const auto at = button.getScreenBounds().getCentre();
        ASSERT_TRUE (XInput::click (at.x, at.y));
        EXPECT_TRUE (dispatchUntil ([&] { return placeOf (unit) == click.place; }, 20000))
            << "the click did not act: the unit is " << placeOf (unit);
        everythingSaid();
        EXPECT_TRUE (stillUp()) << "the pop-up went after the click";
        ASSERT_TRUE (XInput::placedAgain (window->getWindowHandle()));
        everythingSaid();
        ASSERT_TRUE (stillUp()) << "the pop-up went at the window manager's answer to the main window's place";
    }

    // The keyboard is the pop-up's: Escape reaches it.
    EXPECT_TRUE (dispatchUntil ([&] {
        ProgramsDisplay::sync();
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return box != nullptr && box->getPeer()->isFocused() && (focused == box.getComponent() || box->isParentOf (focused));
    })) << "the pop-up has not the keyboard";

    // A click on another unit's tile beside the pop-up closes it, and only that.
    HexTestComponent* other = nullptr;
    for (auto& ring : panel()->layoutView->cells)
        for (auto& cell : ring)
            if (other == nullptr && cell.get() != tile && cell->getDevice() != nullptr && cell->isShowing()
                && ! cell->getScreenBounds().intersects (box->getScreenBounds()))
                other = cell.get();
    ASSERT_NE (other, nullptr) << "no other tile beside the pop-up";
    Device& otherUnit = *other->getDevice();
    const auto otherPlace = placeOf (otherUnit);
    const auto beside = other->getScreenBounds().getCentre();
    ASSERT_TRUE (XInput::click (beside.x, beside.y));
    EXPECT_TRUE (dispatchUntil ([&] { return box == nullptr; }, 20000)) << "a click beside the pop-up left it up";
    everythingSaid();
    ASSERT_TRUE (settled());
    EXPECT_EQ (shownBox(), nullptr) << "the click that closed the pop-up went on to the tile under it";
    EXPECT_EQ (placeOf (otherUnit), otherPlace);
    EXPECT_EQ (placeOf (unit), "soloed");

    // Escape closes it; the units stay as the clicks left them.
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_TRUE (dispatchUntil ([&] {
        ProgramsDisplay::sync();
        return box != nullptr && box->getPeer()->isFocused();
    })) << "the pop-up never had the keyboard";
    ASSERT_TRUE (XInput::chord ({ "Escape" }));
    EXPECT_TRUE (dispatchUntil ([&] { return box == nullptr; }, 20000)) << "Escape left the pop-up up";
    ASSERT_TRUE (settled());
    EXPECT_EQ (placeOf (unit), "soloed");
    // The keyboard is back where the user works: the main panel's keys act.
    EXPECT_TRUE (dispatchUntil ([&] {
        ProgramsDisplay::sync();
        return window->getPeer()->isFocused() && window->isParentOf (juce::Component::getCurrentlyFocusedComponent());
    })) << "the main window did not get the keyboard back";

    // The main window moved away from under it: it goes, pointing at nothing.
    ASSERT_NO_FATAL_FAILURE (open());
    const auto before = window->getScreenBounds();
    ASSERT_TRUE (XInput::moveBy (window->getWindowHandle(), 40, 30));
    EXPECT_TRUE (dispatchUntil ([&] { return box == nullptr; }, 20000))
        << "the pop-up stayed where the main window was: " << before.toString() << " now "
        << window->getScreenBounds().toString();
    if (! framedChild)
        runFramedChildren (folder.getFile(), { { "1280x800x24", {} } });
}
