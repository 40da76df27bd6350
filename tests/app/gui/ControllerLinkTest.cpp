#include "MainPanelFixture.h"
#include "OpenAlertWindows.h"
#include "app/ControllerLink.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/WindowWrapper.h"
#include "controller/SetupFileOwner.h"

namespace
{
// The controller as the program makes it, through the link, with the
// program's real alert windows (none installed) in a home of its own.
struct ControllerLinkTest : MainPanelFixture
{
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    void TearDown() override
    {
        OpenAlertWindows::closeAll();
        dispatch (50);
        ControllerLink::deleteMidiHandler();
        ControllerLink::destroy();
        closeAllSecondaryWindows();
        window.reset();
        MainPanelFixture::TearDown();
    }
};
} // namespace

// What the controller tells the user (a setup not saved or not read, the
// busy network) belongs to no page: leaving the page on display leaves it
// on the screen, while the page's own message goes with the page.
TEST_F (ControllerLinkTest, TheControllersWarningsStayWhenThePageOnDisplayCloses)
{
    installShellAlerts (nullptr);
    window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  link");
    ASSERT_NE (mainComponent, nullptr);
    auto* page = mainComponent->getCurrentPage();
    ASSERT_NE (page, nullptr);
    ControllerLink::create();
    ControllerLink::createMidiHandler();
    ASSERT_NE (myController, nullptr);

    shellAlerts().showWarning ("Layout", "The layout could not be saved.");
    const auto missing = folder.getFile().getChildFile ("home/gone/room.kvo");
    EXPECT_FALSE (myController->files().WriteSetup (missing.getFullPathName(), false));
    const auto pages = OpenAlertWindows::titled ("Layout");
    ASSERT_TRUE (OpenAlertWindows::open (pages));
    EXPECT_EQ (OpenAlertWindows::titled ("Setup not saved"), nullptr) << "one message at a time";

    // What leaving the page does with its messages.
    AlertWindowAlerts::closeMessagesOf (page);
    ASSERT_TRUE (deliverPosted());
    EXPECT_EQ (pages.getComponent(), nullptr) << "the page's warning went with the page";
    juce::Component::SafePointer<juce::AlertWindow> programs;
    EXPECT_TRUE (dispatchUntil ([&] { return (programs = OpenAlertWindows::titled ("Setup not saved")) != nullptr; }))
        << "the controller's warning went with the page";
    EXPECT_TRUE (OpenAlertWindows::open (programs));
}
