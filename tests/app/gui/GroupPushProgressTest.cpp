/*
 * Saves a setup from six simulated units, reads it back and checks that a label in the main window
 * appears, counts and goes again with the transfer. The units must be on line before the save, and
 * the window is open before the read, so the label is seen hidden first. Waiting is done by
 * dispatching messages until a condition holds, which also lets the window paint.
 */
#include "app/DURe4Zododovuded.h"
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "GuiFixture.h"
#include "app/MainComponent.h"
#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "TestLogger.h"
#include "ui/WindowWrapper.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "jobs/ControllerTasks.h"

namespace
{
// The main window while an opened setup's group goes to units on line: the
// window keeps painting and a line at its foot counts the units.
struct GroupPushProgressTest : GuiFixture
{
    TestLogger logger;
    sim::SimNetwork network;
    sim::SimAdapterNode adapterNode { network };
    FakeHttpClient http;
    BesideController beside;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    // Order matters: the windows go first, then the shared tasks, and only then the controller.
    // The base class comes last because it deletes the settings the controller was built with.
    void TearDown() override
    {
        closeAllSecondaryWindows();
        window.reset();
        ControllerTasks::endShared();   // what views queued uses the controller
        myController = nullptr;
        controller.reset();
        beside.reset();
        GuiFixture::TearDown();
    }

    // Takes the first label among the window's direct children, so another label placed ahead of
    // it would be returned instead.
    juce::Label* progressLabel()
    {
        for (auto* child : window->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
};
} // namespace

TEST_F (GroupPushProgressTest, TheFootOfTheWindowCountsTheUnitsWhileTheGroupIsSent)
{
    const auto home = folder.getFile().getChildFile ("home");
    home.createDirectory();
    sim::installDeviceIdentity (network);
    // Ids 0x100020 to 0x100025; the count of six returns in the wait below and in the "/ 6" of the
    // label.
    for (uint32_t i = 0; i < 6; ++i)
        network.addUnit (0x100020 + i, "6230A");

    MainController::Timing timing;
    timing.cycleMs = 10;
    timing.linkReopenMs = 2;
    timing.pauseScale = 0.0;
    controller = std::make_unique<MainController> (
        MainController::Services { network, *applicationProperties->getUserSettings(), http,
                                   Folders ([home] (const juce::String& name) { return name == "HOME" ? home.getFullPathName() : juce::String(); }) },
        timing);
    myController = controller.get();
    beside.build (*controller, http, *applicationProperties->getUserSettings(), true);
    controller->initialize ("4.0.0");
    ASSERT_TRUE (dispatchUntil ([this] {
        int online = 0;
        for (auto* d : controller->getDevices())
            online += d->initialised && d->rid != 0 ? 1 : 0;
        // Recounted from zero on each pass, so all six must be on line at the same moment.
        return online == 6;
    }, 10000));
    const auto path = controller->setupFilesFolder.getChildFile ("online.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));

    window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test");
    auto* label = progressLabel();
    ASSERT_NE (label, nullptr);
    // A fixed time, as there is no event to wait for when nothing should appear.
    dispatch (150);
    EXPECT_FALSE (label->isVisible());

    // Set only now, so that finding the units above is not slowed too.
    network.setBusModel (3.0); // slow enough to watch
    ASSERT_TRUE (controller->files().ReadSetup (path));
    ASSERT_TRUE (dispatchUntil ([&] { return label->isVisible() && label->getText().contains ("/ 6"); }, 5000));
    EXPECT_TRUE (label->getText().startsWith (TRANS ("Sending the group settings to the units")));
    EXPECT_EQ (label->getBottom(), window->getHeight() - window->getContentComponentBorder().getBottom());

    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    if (auto dir = juce::SystemStats::getEnvironmentVariable ("RNX_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("group_push.png"));
        // The stream opens an existing file at its end; without these two calls a second run would
        // append its picture to the first.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    // White text on the dark band.
    const auto band = label->getBounds();
    EXPECT_EQ (shot.getPixelAt (band.getX() + 2, band.getCentreY()).getBrightness() < 0.3f, true);

    ASSERT_TRUE (dispatchUntil ([&] { return ! controller->isPushingGroup(); }, 20000));
    // Waited for separately, since the label may go a little after the push has ended.
    ASSERT_TRUE (dispatchUntil ([&] { return ! label->isVisible(); }));
}
