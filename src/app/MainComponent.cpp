#include "MainComponent.h"
#include "controller/WayOutTable.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/SafeAnswerFocus.h"
#include "ui/SetupFileChooser.h"
#include "ui/DataCopyWindow.h"
#include "ui/PageSettling.h"
#include "ui/JobWindow.h"
#include "ui/AppGlobals.h"
#include "AppMenus.h"
#include "BinaryData.h"
#include "ControllerLink.h"
#include "FileMenuActions.h"
#include "HelpMenuActions.h"
#include "SettingsMenuActions.h"
#include "SetupMenuActions.h"
#include "QuitSteps.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/TileActions.h"
#include "acoustic_editor/AcousticWindows.h"
#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/WizardRoute.h"
#include "optimisation/ui/TuneFit2ProgressWindow.h"
#include "optimisation/ui/OptimizationProgressWindow.h"
#include "optimisation/ui/WeCalOptimizationProgressWindow.h"
#include "ui/Language.h"
#include "MonitorControllerComponent.h"
#include "RNXAbout.h"
#include "ui/RNXSettings.h"
#include "ui/WindowWrapper.h"
#include "acoustic_editor/AcousticWindows.h"
#include "calibration/ui/RefCalComponent.h"
#include "cloud/ui/CloudPages.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"

MainComponent* mainComponent = nullptr;

namespace
{
juce::PropertySet* userSettings()
{
    return applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr;
}
} // namespace

bool MainComponent::themeIsDark()
{
    auto* s = userSettings();
    return s == nullptr || s->getValue ("theme", "dark").equalsIgnoreCase ("dark");
}

MainComponent::MainComponent()
{
    for (auto* name : { "Chinese", "English", "Finnish", "French", "German",
                        "Italian", "Japanese", "Korean", "Portuguese", "Spanish" })
        languageList.set (name, TRANS (name));

    PageHost::setCurrent (this);
    // The group menu reaches the tone-profile window through the shell.
    GroupPresetMenu::openToneProfileWindow = [] { AcousticWindows::openToneProfile(); };
    // Pages and windows of other folders reach each other through the shell.
    CreateLayoutComponent::makeMainPage = [] { return new MonitorControllerComponent(); };
    TileActions::acousticEditorOpener = [] (Device& d, const juce::String&) { AcousticWindows::openEditor (d); };
    CreateLayoutComponent::makeGroupPage = [] { return new EditGroupComponent(); };
    GroupPresetMenu::makeCalibrationPage = [] { return WizardRoute::firstPage(); };
    // The calibration wizard's route reaches the group page and the optimisation windows.
    WizardRoute::Makers outside;
    outside.groupPage = [] { return new EditGroupComponent(); };
    outside.localOptimisation = [] (CalibrateComponent& page, int positions, int count) {
        OptimizationProgressWindow::launch (&page, positions, count, OptimizationProgressWindow::localOptimiser);
    };
    outside.cloudOptimisation = [] (CalibrateComponent& page, int positions, int count) {
        TuneFit2ProgressWindow::launch (&page, positions, count, page.reportRequested);
    };
    outside.wooferSystemLocal = [] (CalibrationResultPage& page, int mode, int recordings) {
        WeCalOptimizationProgressWindow::launch (&page, mode, recordings, true);
    };
    outside.wooferSystemCloud = [] (CalibrationResultPage& page, int mode, int recordings) {
        WeCalOptimizationProgressWindow::launch (&page, mode, recordings, false);
    };
    WizardRoute::installOutside (outside);
    GroupPresetMenu::makeReferenceLevelPage = [] { return new RefCalComponent(); };
    darkLookAndFeel = std::make_unique<VarkeloLookAndFeel> (VarkeloLookAndFeel::darkScheme());
    lightLookAndFeel = std::make_unique<VarkeloLookAndFeel> (VarkeloLookAndFeel::lightScheme());

    auto* chosen = themeIsDark() ? darkLookAndFeel.get() : lightLookAndFeel.get();
    setLookAndFeel (chosen);
    juce::LookAndFeel::setDefaultLookAndFeel (chosen);

    applyLanguage();
    attachMenuBar();

    juce::Component* first = nullptr;
    if (ControllerLink::setupLoaded())
    {
        first = new MonitorControllerComponent();
    }
    else if (! ControllerLink::templateExists())
    {
        first = new CreateLayoutComponent (false);
    }
    else
    {
        // The window shows meanwhile, its page follows the answer. The
        // question is asked once the window is up and the start's messages
        // were let out, so that it and the messages before it stand over the
        // window, in the order asked. The template is copied and read beside
        // (the setup files may be on a slow disk).
        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self == nullptr)
                return;
            shellAlerts().askYesNo (
                TRANS ("Load Template RNX Setup"),
                TRANS ("No previous setup found but a templete RNX setup exists. Do you want to load it?"),
                [self] (bool load) {
                    if (self == nullptr)
                        return;
                    if (load)
                        self->importTemplateThenShowPage();
                    else
                        self->replacePage (new CreateLayoutComponent (false));
                });
        });
    }
    replacePage (first);

    loadLogo();
    setSize (900, 650);
}

MainComponent::~MainComponent()
{
    if (PageHost::current() == this)
        PageHost::setCurrent (nullptr);
    // An open pop-up menu (of the menu bar, a combo box, a text field) keeps
    // the look it is drawn with until the modal manager deletes its window,
    // which at a quit is after this: dismissed now, it lets go of the look.
    // The tooltip, drawn with the default look, is hidden with it.
    juce::PopupMenu::dismissAllActiveMenus();
    static_cast<juce::TooltipWindow&> (*tooltipWindow).hideTip();
    menuBar.setModel (nullptr);
    setLookAndFeel (nullptr);

    // The page goes before the looks it is drawn with; the framework's default
    // look must not point at a deleted one.
    currentPage.reset();
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    if (&current == darkLookAndFeel.get() || &current == lightLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    darkLookAndFeel.reset();
    lightLookAndFeel.reset();
    logoDrawable.reset();
}

void MainComponent::applyTheme (bool dark)
{
    auto* chosen = dark ? darkLookAndFeel.get() : lightLookAndFeel.get();
    setLookAndFeel (chosen);
    if (auto* s = userSettings())
        s->setValue ("theme", dark ? "dark" : "light");
    juce::LookAndFeel::setDefaultLookAndFeel (chosen);
    applyLanguage();
    // The logo follows the stored theme, which changed after the look.
    loadLogo();
    repaint();
}

void MainComponent::attachMenuBar()
{
    menuBar.setModel (this);
    addAndMakeVisible (menuBar);
}

void MainComponent::replacePage (juce::Component* page)
{
    // The new page is stored before the old one is deleted.
    currentPage.reset (page);
    if (currentPage != nullptr)
    {
        addAndMakeVisible (*currentPage);
        attachShortcuts();
    }
    resized();
}

void MainComponent::attachShortcuts()
{
    // The commands' keys act while the main control panel (or a child of it)
    // has the keyboard focus; the mappings go with the page.
    if (! mainPanelShown() || commandManager == nullptr)
        return;
    currentPage->addKeyListener (commandManager->getKeyMappings());
    currentPage->setWantsKeyboardFocus (true);
    if (currentPage->isShowing() && ! isCurrentlyBlockedByAnotherModalComponent())
        currentPage->grabKeyboardFocus();
}

void MainComponent::focusMainPanel()
{
    // Not while a question (or another modal window) is up: the panel would
    // take the keyboard, and the X focus with it, from under the question.
    if (mainPanelShown() && currentPage->isShowing() && ! hasKeyboardFocus (true)
        && ! isCurrentlyBlockedByAnotherModalComponent())
        currentPage->grabKeyboardFocus();
}

void MainComponent::setCurrentDisplayedComponent (juce::Component* page)
{
    replacePage (page);
    attachMenuBar();
    resized();
}

void MainComponent::closeSecondaryWindows()
{
    closeAllSecondaryWindows();
}

void MainComponent::Load()
{
    // Windows and call-out boxes may show devices of the setup that is about
    // to be replaced.
    closeAllSecondaryWindows();
    // A drag on the layout page (its close button, the window manager's
    // close, Cancel by key) ends here, while its unit is still the setup's:
    // the generator goes off, then the user's level, both queued on the task
    // thread before the read. Once the setup is replaced the page's own end
    // could no longer reach the unit, and the user's level would sound with
    // the tone.
    if (auto* layout = dynamic_cast<CreateLayoutComponent*> (currentPage.get()))
        layout->endIdentifying();

    // The file is read again beside the message thread; the page follows. A
    // setup confirmed but in no file (its Save As failed) is asked about
    // first: kept, the page stays.
    juce::Component::SafePointer<MainComponent> self (this);
    ControllerLink::loadPrevious ([self] {
        if (self == nullptr)
            return;
        const bool loaded = ControllerLink::setupLoaded();
        self->attachMenuBar();

        if (loaded)
            self->replacePage (new MonitorControllerComponent());
        else
            self->importTemplateThenShowPage();
    }, FileMenuActions::askBeforeClosingPage());
}

void MainComponent::importTemplateThenShowPage()
{
    juce::Component::SafePointer<MainComponent> self (this);
    ControllerLink::importTemplate ([self] (bool loaded) {
        if (self == nullptr)
            return;
        if (loaded)
            self->replacePage (new MonitorControllerComponent());
        else
            self->setCurrentDisplayedComponent (new CreateLayoutComponent (false));
    });
}

void MainComponent::leavePageByCloseButton()
{
    if (leavingPage)
        return;
    leavingPage = true;
    pageLeft = currentPage.get();
    // A confirmed edit still on its way (a group's rename looking at the
    // disk) is settled first: its follow-up writes it, then the page goes.
    // The page stays shown meanwhile, its buttons disabled by the edit.
    juce::Component::SafePointer<MainComponent> self (this);
    auto settled = [self] {
        if (self != nullptr)
            self->leavePageSettled();
    };
    if (WayOutTable::cell (WayOutTable::Way::pageClose, WayOutTable::Work::confirmOnItsWay)
        != WayOutTable::Cell::waitAndWrite)
        return settled();
    PageSettling::leaveWhenSettled (std::move (settled));
}

void MainComponent::leavePageSettled()
{
    // The page the user closed went meanwhile (another setup opened): there
    // is nothing left to close.
    if (pageLeft == nullptr || pageLeft.getComponent() != currentPage.get())
    {
        leavingPage = false;
        pageLeft = nullptr;
        return;
    }
    if (! DataCopyWindow::running())
        return leavePageStep();
    // A copy the user asked for (a group's rename) is carried out whole
    // before the page goes, as the quit does, or the page stays: the page's
    // going reads the setup file again, which would not name what the copy
    // was for, and the copy would stay behind.
    juce::Component::SafePointer<MainComponent> self (this);
    DataCopyWindow::leaveWhenNoneRuns (
        [] (std::function<void (bool)> answered) {
            const SafeAnswerFocus onNo;
            shellAlerts().askYesNo (TRANS ("Copy in progress"),
                                    TRANS ("A data folder is still being copied. Close the page when the copy has ended?"),
                                    std::move (answered));
        },
        [self] {
            if (self == nullptr)
                return;
            // The copy's follow-up may have shown the main panel already (an
            // open, Save As, a duplicate): the page the user closed has gone,
            // and reading the setup again would only repeat the open (an
            // older setup converted twice).
            if (self->pageLeft == nullptr || self->pageLeft.getComponent() != self->currentPage.get())
            {
                self->leavingPage = false;
                self->pageLeft = nullptr;
                return;
            }
            self->leavePageStep();
        },
        [self] {
            if (self == nullptr)
                return;
            self->leavingPage = false;
            self->pageLeft = nullptr;
        });
}

void MainComponent::leavePageStep()
{
    // Reading the setup again under a running measurement would fail its
    // captures, and a page deleted under its own open question would leave
    // the question behind and its Save with nothing to apply. A job is asked
    // to end and ends on its own (a capture in progress is waited out beside
    // the message thread, never on it); the page goes when it has.
    juce::Component::SafePointer<MainComponent> self (this);
    JobWindow::endAllThen ([self] {
        if (self == nullptr)
            return;
        // Its questions and file dialogs the user has not answered end
        // first, as if cancelled; their answers act only while what asked
        // is there. A Save As whose Save was pressed is the user's work, as
        // at the quit: its name's check on the disk and its "Replace the
        // file?" stay, its answer is carried out while the page is still
        // there, and the setup read again below waits for its write.
        AlertWindowAlerts::cancelOpenQuestions (true);
        SetupFileChooser::current().endUnansweredDialogs();
        if (AlertWindowAlerts::questionsOpen() > 0 || SetupFileChooser::current().dialogsOpen() > 0)
        {
            // A box goes a moment later and the page's code goes on with
            // Cancel (and may start or ask something more), or a pressed
            // Save As still waits for its disk or its question (one that
            // stays open unanswered after it is ended at the next look):
            // the page is replaced only after that.
            juce::Timer::callAfterDelay (20, [self] {
                if (self != nullptr)
                    self->leavePageStep();
            });
            return;
        }
        // What the page told the user goes with it: a warning naming one of
        // its buttons would stay on the main panel.
        AlertWindowAlerts::closeMessagesOf (self->pageLeft.getComponent());
        self->leavingPage = false;
        self->pageLeft = nullptr;
        self->Load();
    });
}

bool MainComponent::mainPanelShown() const
{
    return dynamic_cast<MonitorControllerComponent*> (currentPage.get()) != nullptr;
}

MainPanel* MainComponent::mainPanel() const
{
    return dynamic_cast<MonitorControllerComponent*> (currentPage.get());
}

void MainComponent::showMainPanel (bool applyGroup)
{
    auto* panel = new MonitorControllerComponent();
    setCurrentDisplayedComponent (panel);
    if (applyGroup)
        panel->changeGroup();
}

MenuBarState MainComponent::menuState() const
{
    MenuBarState state;
    ControllerLink::fillMenuState (state);
    state.panelShown = mainPanelShown();
    return state;
}

void MainComponent::loadLogo()
{
    logoDrawable = juce::Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);
    if (logoDrawable != nullptr && ! themeIsDark())
        logoDrawable->replaceColour (juce::Colours::white, juce::Colour (0xff007a53));
}

void MainComponent::lookAndFeelChanged()
{
    loadLogo();
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, juce::Rectangle<float> (0.0f, (float) getHeight() - 32.0f, (float) getWidth(), 16.0f),
                                  juce::RectanglePlacement::centred, 1.0f);
}

void MainComponent::resized()
{
    // The menu bar sits inside the window at the top; the page has the rest
    // above the logo band.
    auto area = getLocalBounds();
    menuBar.setBounds (area.removeFromTop (getLookAndFeel().getDefaultMenuBarHeight()));
    area.removeFromBottom (juce::jmin (logoBandHeight, area.getHeight()));

    if (currentPage != nullptr)
        currentPage->setBounds (area);
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return AppMenus::names();
}

juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return {};
    return AppMenus::build (index, menuState(), *settings, languageList);
}

void MainComponent::menuItemSelected (int id, int index)
{
    if (index == AppMenus::file && id == 8)
    {
        // Exit: the application's shutdown follows; windows are closed there.
        if (QuitSteps::mayQuit (shellAlerts()))
            QuitSteps::quit();
        return;
    }

    if ((index == AppMenus::user && CloudPages::handleUserMenu (id))
        || (index == AppMenus::file && CloudPages::handleFileMenu (id, FileMenuActions::openDownloaded, FileMenuActions::settleThen)))
        return;
    if (index == AppMenus::groupPreset && GroupPresetMenu::handle (id))
        return menuItemsChanged();
    if (ControllerLink::externalControlMenuItem (index, id))
        return menuItemsChanged();

    bool refresh = true;
    if ((index == AppMenus::file && FileMenuActions::perform (id, refresh))
        || (index == AppMenus::setup && SetupMenuActions::perform (id, currentPage.get()))
        || (index == AppMenus::settings && SettingsMenuActions::perform (*this, id))
        || (index == AppMenus::help && HelpMenuActions::perform (id)))
    {
        if (refresh)
            menuItemsChanged();
        return;
    }

    if (index == AppMenus::help && id == 4)
    {
        openDialogWindow (new RNXAbout(), TRANS ("About RNX"), 484, 438);
        return;
    }

    if (index == AppMenus::settings && (id == 19 || id == 20))
    {
        // Keyboard shortcuts on or off: the setting, then the command that applies it.
        if (auto* s = userSettings())
            s->setValue ("keyboardshortcutsenabled", id == 19);
        if (auto* app = juce::JUCEApplication::getInstance())
            app->perform (juce::ApplicationCommandTarget::InvocationInfo (22));
        menuItemsChanged();
        return;
    }

    if (index >= 0 && index < AppMenus::count)
        juce::Logger::writeToLog ("Menu " + juce::String (index) + ", item " + juce::String (id)
                                  + ": not available in this version");

    menuItemsChanged();
}
