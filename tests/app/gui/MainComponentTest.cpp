#include "app/DURe4Zododovuded.h"
#include "GuiFixture.h"
#include "OpenAlertWindows.h"
#include "XInput.h"
#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "ui/WindowWrapper.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"
#include "jobs/JobControl.h"

#include <iostream>
#include <sstream>

namespace
{
struct MainComponentTest : GuiFixture
{
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    void TearDown() override
    {
        JobWindow::endAll();
        closeAllSecondaryWindows();
        window.reset();
        GuiFixture::TearDown();
    }

    void openWindow()
    {
        window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  test");
        ASSERT_NE (mainComponent, nullptr);
    }

    bool enabled (int menu, int id)
    {
        const auto built = mainComponent->getMenuForIndex (menu, {});
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no item " << id;
        return false;
    }

    // How many pixels of the bottom band have this colour.
    int logoPixels (juce::Colour colour)
    {
        const auto band = mainComponent->getLocalBounds().removeFromBottom (MainComponent::logoBandHeight);
        const auto image = mainComponent->createComponentSnapshot (band, true, 1.0f);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (MainComponentTest, WithoutASetupTheLayoutEditorIsShownAndThePanelItemsAreOff)
{
    openWindow();
    auto* page = mainComponent->getCurrentPage();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getName(), "CreateLayout");
    EXPECT_EQ (mainComponent->getWidth(), 900);
    EXPECT_EQ (mainComponent->getHeight(), 650);

    // The menu bar takes the top, the logo band the bottom 40 pixels.
    const auto menuHeight = mainComponent->getLookAndFeel().getDefaultMenuBarHeight();
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, menuHeight, 900, 650 - 40 - menuHeight));
    EXPECT_FALSE (mainComponent->mainPanelShown());
    EXPECT_FALSE (enabled (0, 1));  // New
    EXPECT_TRUE (enabled (0, 2));   // Open...
    EXPECT_FALSE (enabled (5, 3));  // Export Setup to Desktop

    juce::Component::SafePointer<juce::Component> old (page);
    mainComponent->setCurrentDisplayedComponent (new MonitorControllerComponent());
    EXPECT_EQ (old.getComponent(), nullptr) << "the previous page is deleted";
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_EQ (mainComponent->getCurrentPage()->getName(), "MonitorController");
    EXPECT_TRUE (enabled (0, 1));
    EXPECT_TRUE (enabled (5, 3));
}

TEST_F (MainComponentTest, LoadClosesWindowsAndCallOutsBeforeReplacingThePage)
{
    openWindow();
    openInNewWindow (new juce::Component(), "Editor", 300, 200);
    juce::Component::SafePointer<juce::Component> secondary (windows.getFirst());
    auto content = std::make_unique<juce::Label> (juce::String(), "device panel");
    content->setSize (100, 40);
    juce::Component::SafePointer<juce::Component> panel (content.get());
    juce::Component::SafePointer<juce::CallOutBox> box (&openCallOut (std::move (content), *window, { 10, 10, 20, 20 }));
    ASSERT_NE (secondary.getComponent(), nullptr);
    ASSERT_NE (box.getComponent(), nullptr);
    ASSERT_TRUE (box->isCurrentlyModal());

    juce::Component::SafePointer<juce::Component> old (mainComponent->getCurrentPage());
    mainComponent->Load();

    EXPECT_EQ (secondary.getComponent(), nullptr);
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_EQ (panel.getComponent(), nullptr) << "gone before the setup is replaced, not later";
    EXPECT_TRUE (windows.isEmpty());
    EXPECT_EQ (old.getComponent(), nullptr);
    EXPECT_EQ (mainComponent->getCurrentPage()->getName(), "CreateLayout");
}

TEST_F (MainComponentTest, CloseButtonReturnsToTheMainPageOrStoresTheBounds)
{
    openWindow();
    juce::Component::SafePointer<juce::Component> layout (mainComponent->getCurrentPage());
    window->closeButtonPressed();
    EXPECT_EQ (layout.getComponent(), nullptr) << "the layout page was replaced through Load";
    EXPECT_FALSE (settings().containsKey ("Window_Width")) << "no quit from the layout editor";

    mainComponent->setCurrentDisplayedComponent (new MonitorControllerComponent());
    window->setBounds (40, 50, 910, 660);
    window->closeButtonPressed();
    EXPECT_EQ (settings().getIntValue ("Window_Width"), 910);
    EXPECT_EQ (settings().getIntValue ("Window_Height"), 660);
    EXPECT_EQ (settings().getIntValue ("Window_X"), 40);
    EXPECT_EQ (settings().getIntValue ("Window_Y"), 50);
}

// The close button on a page other than the main panel reads the last setup
// again, but not under what the page still runs: a measurement (a job) is
// asked to end and the page goes once it has, the message thread never
// waiting for it; an open question of the page is answered with its Cancel
// (its No where it has none), and the page goes only once the question's
// code has gone on.
TEST_F (MainComponentTest, TheCloseButtonOnAPageEndsItsJobAndCancelsItsQuestionBeforeReloading)
{
    openWindow();
    std::atomic<bool> stopped { false };
    JobWindow::Options options;
    options.title = "Measuring";
    JobWindow::launch (options, [&stopped] (JobControl& job) {
        while (job.wait (10)) {}
        stopped = true;
        return juce::String();
    }, [] (const juce::String&) { ADD_FAILURE() << "the job's done ran for a page being left"; });
    juce::Component::SafePointer<juce::Component> measuring (mainComponent->getCurrentPage());
    window->closeButtonPressed();
    EXPECT_NE (measuring.getComponent(), nullptr) << "the page stays until its job has ended";
    EXPECT_TRUE (dispatchUntil ([&] { return measuring == nullptr; })) << "then the last setup was read again";
    EXPECT_TRUE (stopped);
    EXPECT_EQ (JobWindow::latest(), nullptr);

    // A page whose question is open when the close button comes. Were the
    // question left open, the user's later answer with its first button
    // (Save, Yes) is simulated, which must then not be what the page got.
    using Kind = Alerts::Question::Kind;
    struct Row
    {
        const char* kind;
        Alerts::Question question;
    };
    const Row rows[] {
        { "Ok/Cancel", { Kind::okCancel, "Calibration Completed", "Save acoustic settings to the Group preset?", "Save", "Cancel", {} } },
        { "Yes/No", { Kind::yesNo, "Group Preset", "Remove the reference level calibration?", {}, {}, {} } },
        { "Yes/No/Cancel", { Kind::yesNoCancel, "Layout", "Save the layout?", {}, {}, {} } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.kind);
        juce::Component::SafePointer<juce::Component> asking (mainComponent->getCurrentPage());
        ASSERT_NE (asking.getComponent(), nullptr);
        AlertWindowAlerts alerts;
        std::optional<Alerts::Answer> answer;
        bool pageThere = false;
        alerts.ask (r.question, [&] (Alerts::Answer a) {
            answer = a;
            pageThere = asking != nullptr;
        });
        ASSERT_TRUE (dispatchUntil ([&] { return AlertWindowAlerts::questionsOpen() == 1 && OpenAlertWindows::titled (r.question.title) != nullptr; }));
        window->closeButtonPressed();
        juce::MessageManager::callAsync ([] {
            auto& modal = *juce::ModalComponentManager::getInstance();
            for (int i = modal.getNumModalComponents(); --i >= 0;)
                if (auto* question = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                    question->exitModalState (1);
        });
        ASSERT_TRUE (dispatchUntil ([&] { return answer.has_value(); }));
        EXPECT_EQ (*answer, Alerts::Answer::cancel) << "the open question was answered with its Cancel";
        EXPECT_TRUE (pageThere) << "the page stays until its question's code has gone on";
        EXPECT_TRUE (dispatchUntil ([&] { return asking == nullptr; })) << "then the last setup was read again";
        EXPECT_EQ (AlertWindowAlerts::questionsOpen(), 0);
    }

    // A quit while the close button's end is on its way: the shutdown's
    // first step waits for the job, and the page is not read again after it
    // (the quit goes on with the page it drops).
    stopped = false;
    JobWindow::launch (options, [&stopped] (JobControl& job) {
        while (job.wait (10)) {}
        stopped = true;
        return juce::String();
    }, [] (const juce::String&) { ADD_FAILURE() << "the job's done ran at a quit"; });
    juce::Component::SafePointer<juce::Component> quitting (mainComponent->getCurrentPage());
    window->closeButtonPressed();
    JobWindow::endAll();
    EXPECT_TRUE (stopped) << "the quit's first step ended the job";
    EXPECT_EQ (JobWindow::latest(), nullptr);
    ASSERT_TRUE (deliverPosted());
    EXPECT_EQ (quitting.getComponent(), mainComponent->getCurrentPage()) << "the page was read again during the quit";
}

// The close button's Cancel is for the questions only: a message shown
// before the question stays, unless it is the page's own, which goes with
// the page (also while it waits for its turn); the program's own (a setup
// not saved, say) stays on the screen.
TEST_F (MainComponentTest, TheCloseButtonsCancelOfAQuestionLeavesTheProgramsMessageOpen)
{
    openWindow();
    struct ClosedAtTheEnd
    {
        ~ClosedAtTheEnd()
        {
            OpenAlertWindows::closeAll();
            dispatch (50);
        }
    } closedAtTheEnd;
    AlertWindowAlerts pageAlerts, programAlerts (AlertWindowAlerts::Owner::program);
    programAlerts.showWarning ("Setup not saved", "The setup could not be saved.");
    pageAlerts.showWarning ("Layout", "The layout could not be saved.");
    const auto programs = OpenAlertWindows::titled ("Setup not saved");
    ASSERT_TRUE (OpenAlertWindows::open (programs));
    EXPECT_EQ (OpenAlertWindows::titled ("Layout"), nullptr) << "the page's warning waits for its turn";

    juce::Component::SafePointer<juce::Component> asking (mainComponent->getCurrentPage());
    std::optional<bool> firstButton;
    pageAlerts.askYesNo ("Save layout", "Save the layout?", [&] (bool yes) { firstButton = yes; });
    juce::MessageManager::callAsync ([this] {
        window->closeButtonPressed();
        // Were the question left open, the user's later Yes is simulated,
        // which must then not be what the page got.
        juce::MessageManager::callAsync ([] {
            if (auto question = OpenAlertWindows::titled ("Save layout"))
                question->exitModalState (1);
        });
    });
    ASSERT_TRUE (dispatchUntil ([&] { return firstButton.has_value(); }));
    EXPECT_FALSE (*firstButton) << "the open question was answered with its Cancel";
    EXPECT_TRUE (dispatchUntil ([&] { return asking == nullptr; })) << "then the last setup was read again";
    ASSERT_TRUE (deliverPosted());
    EXPECT_TRUE (OpenAlertWindows::open (programs)) << "the program's own warning went with the question";
    programs->exitModalState (0);
    ASSERT_TRUE (dispatchUntil ([&] { return programs == nullptr; }));
    ASSERT_TRUE (deliverPosted());
    EXPECT_EQ (OpenAlertWindows::titled ("Layout"), nullptr) << "the page's warning went with the page";
}

// The main window's native window is made once, already whole (its title
// bar, its resize frame): one changed after it is on the desktop is
// replaced, and the framework shows each replacement at once, so the window
// a user or a script saw went and came back under a new id.
TEST_F (MainComponentTest, TheMainWindowIsMadeOnceOnTheScreen)
{
    XInput::TopLevelWatch watch;
    openWindow();
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (watch.waitUntilShown (peer->getNativeHandle(), kHangLimitMs));
    EXPECT_EQ (watch.made(), 1) << "native windows made";
    EXPECT_EQ (watch.shown(), 1) << "native windows shown";
}

TEST_F (MainComponentTest, SavedBoundsPlaceTheWindowOrCentreIt)
{
    settings().setValue ("Window_X", 120);
    settings().setValue ("Window_Y", 80);
    settings().setValue ("Window_Width", 1000);
    settings().setValue ("Window_Height", 700);
    openWindow();
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (120, 80, 1000, 700));

    settings().setValue ("Window_X", 5000); // a screen that is gone
    window->handleSizing();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window->getBounds().getCentre(), screen.getCentre());
    EXPECT_EQ (window->getWidth(), 1000);
}

TEST_F (MainComponentTest, AnUnusableSavedSizeGivesTheDefaultSizeAndIsNotSavedBack)
{
    settings().setValue ("Window_X", 120);
    settings().setValue ("Window_Y", 80);
    settings().setValue ("Window_Width", "not a number");
    settings().setValue ("Window_Height", juce::var (0));
    openWindow();
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (120, 80, 900, 650));
    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 600) << "the user cannot make it smaller either";
    EXPECT_EQ (limits->getMinimumHeight(), 400);
}

TEST_F (MainComponentTest, TheLogoIsWhiteOnDarkAndGreenOnLight)
{
    openWindow();
    EXPECT_GT (logoPixels (juce::Colours::white), 10);
    EXPECT_EQ (logoPixels (juce::Colour (0xff007a53)), 0);
    window.reset();

    settings().setValue ("theme", "Light");
    openWindow();
    EXPECT_EQ (mainComponent->findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xffebebebu);
    EXPECT_EQ (logoPixels (juce::Colours::white), 0);
    EXPECT_GT (logoPixels (juce::Colour (0xff007a53)), 10);
}

// A quit with a pop-up menu open (the menu bar's, or a combo box's in a window
// beside) deletes the main window and with it the looks the menu is drawn
// with: the menus are dismissed first, so no look is deleted while a menu
// still refers to it (the framework asserts so in a Debug build) and no menu
// is left on the screen or modal.
TEST_F (MainComponentTest, AQuitWithAPopUpMenuOpenDismissesItBeforeTheLooksGo)
{
    for (const bool dark : { true, false })
    {
        settings().setValue ("theme", dark ? "dark" : "light");
        openWindow();

        juce::MenuBarComponent* bar = nullptr;
        for (auto* child : mainComponent->getChildren())
            if (auto* b = dynamic_cast<juce::MenuBarComponent*> (child))
                bar = b;
        ASSERT_NE (bar, nullptr);
        bar->showMenu (0);

        auto combo = std::make_unique<juce::ComboBox>();
        combo->addItemList ({ "one", "two" }, 1);
        combo->setSize (120, 24);
        openInNewWindow (combo.release(), "Editor", 300, 200);
        auto* box = dynamic_cast<juce::ComboBox*> (dynamic_cast<juce::DocumentWindow*> (windows.getLast().getComponent())->getContentComponent());
        ASSERT_NE (box, nullptr);
        box->showPopup();

        auto& modal = *juce::ModalComponentManager::getInstance();
        ASSERT_TRUE (dispatchUntil ([&] { return modal.getNumModalComponents() == 2; })) << "both menus open";

        // The framework reports a failed assertion on standard error.
        std::ostringstream errors;
        auto* before = std::cerr.rdbuf (errors.rdbuf());
        window.reset();
        std::cerr.rdbuf (before);

        EXPECT_EQ (errors.str().find ("juce_LookAndFeel.cpp"), std::string::npos) << errors.str();
        EXPECT_EQ (modal.getNumModalComponents(), 0) << "dark " << dark;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        {
            auto* c = juce::Desktop::getInstance().getComponent (i);
            EXPECT_FALSE (c->isVisible() && dynamic_cast<juce::DocumentWindow*> (c) == nullptr)
                << "a pop-up is still up beside the editor window: " << c->getName();
        }
        closeAllSecondaryWindows();
        dispatch();
    }
}
