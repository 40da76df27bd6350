#include "DURe4Zododovuded.h"

#include "EndWatch.h"
#include "ShellSignals.h"

#include "AppCommands.h"
#include "ui/AppGlobals.h"
#include "BinaryData.h"
#include "ControllerLink.h"
#include "ui/AlertWindowAlerts.h"
#include "jobs/ControllerTasks.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "BesideLog.h"
#include "HeldStart.h"
#include "InfoPanel.h"
#include "InstanceChannel.h"
#include "ui/Language.h"
#include "LogFile.h"
#include "LostDisplay.h"
#include "MainComponent.h"
#include "MessageLoopWake.h"
#include "QueuedXEvents.h"
#include "QuitSteps.h"
#include "ui/RNXSettings.h"
#include "SystemTrayComponent.h"
#include "cloud/UpdateCheck.h"
#include "controller/MainController.h"
#include "controller/Folders.h"
#include "WindowPlacement.h"
#include "ui/WindowWrapper.h"

#include <iostream>

namespace
{
void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

// How long the end waits for the settings' last writes.
constexpr int kSettingsEndMs = 2000;
// The whole shutdown's bound: well past its steps' own bounds together (the
// setup's last write, the update check, the settings' writes, the cloud's
// last request), so it only ever ends a step that has none.
constexpr int kShutdownBoundMs = 60000;

juce::PropertySet* userSettings()
{
    return applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr;
}

} // namespace

//==============================================================================
DURe4Zododovuded::DURe4Zododovuded() = default;
DURe4Zododovuded::~DURe4Zododovuded() = default;

const juce::String DURe4Zododovuded::getApplicationName()    { return "RNXv4"; }
const juce::String DURe4Zododovuded::getApplicationVersion() { return RNX_VERSION_TEXT; }

// One copy per user is enforced before the framework starts (Main.cpp,
// InstanceChannel): the framework's own lock on Linux is one file for the
// whole machine and never reaches the running copy.
bool DURe4Zododovuded::moreThanOneInstanceAllowed() { return true; }

void DURe4Zododovuded::initialise (const juce::String&)
{
    // Without a display no window can be made: say so and end with an error
    // instead of failing inside the first window.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "RNX4: no display is available (cannot open display \""
                  << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\")." << std::endl;
        noDisplay = true;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Events an Xlib call of the start-up (or any later one) reads past the
    // framework are handed on at once, not left until the server's next byte.
    QueuedXEvents::install();
    // A quit asked from under a nested loop ends the loop by itself.
    MessageLoopWake::install();

    // A later start of the program reaches this copy from the start on: a
    // question or message of the start-up waits in a loop that runs the
    // request, which brings it forward (the later start would otherwise wait
    // out its limit and call this copy unanswering).
    if (instanceChannel != nullptr)
        instanceChannel->startListening ([]
        {
            juce::MessageManager::callAsync ([]
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->anotherInstanceStarted ({});
            });
        });

    // The data copies the controller asks for (a converted setup's on open)
    // run as the menus' do: in the job window when they may take long.
    DataCopier::install (&DataCopyWindow::copier());

    // A SIGTERM that came before (or comes during) the start-up is answered
    // as soon as the loop runs, also inside a question the start-up asks, and
    // so is one that comes while no main window exists (hidden in kiosk mode).
    terminationWatch.startTimer (100);
    // Ctrl+C as a logout's SIGTERM: the framework's own answer quits at
    // once, before a copy the user asked for has ended, and a second one
    // would not end a quit that waits.
    ShellSignals::answerInterrupts();

    const auto version = getApplicationVersion();

    const auto splashImage = juce::ImageCache::getFromMemory (BinaryData::splash_png, BinaryData::splash_pngSize);
    splash = new juce::SplashScreen ("Welcome to my app!", splashImage, true);

    // The log and the settings (and the folders that hold them) may be on a
    // home that does not answer (a network mount): they are opened and read
    // beside the message thread, which meanwhile runs its loop: the splash
    // paints, and a SIGTERM ends the start (HeldStart).
    const Folders folders;
    logfile = folders.logFile();
    const auto ownFolders = juce::StringArray { folders.logFolder().getFullPathName(),
                                                folders.settingsFile().getParentDirectory().getFullPathName() }
                                .joinIntoString ("\n");
    const auto waitingFor = TRANS ("Waiting for the program's own folders, which do not answer:");
    std::unique_ptr<juce::FileLogger> opened;
    HeldStart::run ([&opened, file = logfile] { opened = LogFile::open (file); }, ownFolders, waitingFor);
    // Its lines from here on are written beside whichever thread logs them.
    logger = new BesideLog (std::move (opened));
    juce::Logger::setCurrentLogger (logger);

    std::unique_ptr<RNXSettings> settings;
    HeldStart::run ([&settings, folders] {
        settings = std::make_unique<RNXSettings> (folders.settingsFile(), folders.systemSettingsFile());
        settings->markCreatedIfNew (juce::Time::getCurrentTime());
    }, ownFolders, waitingFor);
    applicationProperties = settings.release();
    // From here each change of a setting is written beside, on a thread of its own.
    applicationProperties->getUserSettings()->writeBeside();

    log ("Using RNX version: " + version);
    log ("Using config file: " + applicationProperties->getUserFile().getFullPathName());


    applyLanguage();

    // What the start-up tells the user (a last setup not opened) comes up
    // over the main window, not under it.
    AlertWindowAlerts::holdMessages();
    ControllerLink::create();
    ControllerLink::createMidiHandler();
    ControllerLink::initialize (version);

    // The manager exists before the first page, which takes its key
    // mappings; the commands are registered below, after the window.
    commandManager = new juce::ApplicationCommandManager();

    mainWindowTitle = "RNX4  " + version;
    mainWindow = std::make_unique<MainWindow> (mainWindowTitle);
    AlertWindowAlerts::releaseMessages();

    // Desktops without a tray get no icon: a tray window of its own would
    // float loose on the screen.
    if (SystemTrayComponent::desktopHasTray())
        trayIcon = std::make_unique<SystemTrayComponent>();
    else
        log ("No system tray on this desktop: running without a tray icon");

    startTimer (3000);

    commandManager->registerAllCommandsForTarget (this);

    ControllerLink::syncMidi();

    // A last used setup of the previous version has its data folder copied
    // now, beside the message thread, its progress in the job window over the
    // main window; a quit meanwhile waits for it as for any copy asked for.
    ControllerLink::convertAtStart();

    // From here on a lost display ends the program through its shutdown.
    LostDisplay::install ([this] { shutdown(); });
}

void DURe4Zododovuded::shutdown()
{
    if (noDisplay)
        return;
    endWatch = std::make_unique<EndWatch> (kShutdownBoundMs);
    LostDisplay::shutdownBegun();
    terminationWatch.stopTimer();
    if (instanceChannel != nullptr)
        instanceChannel->stopListening();
    stopTimer();

    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->storeBounds();

    // The start's clearing of a stopped copy is cut short, never waited for
    // (its disk may not answer): what it has not cleared and told is cleared
    // and told at the next start.
    ControllerLink::endCopyClearing();

    // Running jobs (a firmware update, a measurement, a cloud run) end first,
    // with their own end steps, before any of the quit's frames. Then the windows close: an editor forced to close puts back
    // what was not confirmed, so the setup written next holds only confirmed
    // settings and nothing reaches the units after their standby. A modal
    // dialog still open (MIDI settings, the group summary, About) goes now
    // too: left to the framework's own teardown, it would go after the
    // settings it reverts into. A setup that could not be written then (the
    // reason is in the log; a quit the user asked for was told and chose)
    // ends the program with an error.
    endWatch->step ("the running jobs, the windows and the setup's last write");
    if (! QuitSteps::prepare ([this] {
            closeAllSecondaryWindows();
            closeDialogWindows();
        }))
        setApplicationReturnValue (1);
    mainWindow = nullptr;

    // Level panels and the tray listen to the controller: they go before it.
    InfoPanel::deleteAll();
    trayIcon = nullptr;
    endWatch->step ("the update check");
    UpdateCheck::waitForRunning (11000);
    // A job a closing window started after the first step ends too, before
    // the controller it works on goes.
    endWatch->step ("the jobs a closing window started");
    JobWindow::endAll();

    // Work the views handed to the task thread (group switch, export) uses the
    // controller: what is queued runs and the thread ends before the
    // controller goes.
    endWatch->step ("the task thread's queued work");
    ControllerTasks::endShared();
    // The settings' writes queued there (the window's place stored above)
    // land, within a bound: a settings folder that stopped answering after
    // the quit's wait is logged with its path and left, and the program ends.
    // A change from here on (none is expected) is written where it is made,
    // the last one when the settings go below, unless the folder did not
    // answer.
    endWatch->step ("the settings' writes");
    if (applicationProperties != nullptr)
        applicationProperties->getUserSettings()->writeInPlaceFromNow (kSettingsEndMs);

    // The controller thread and the start-up worker (a new setup's bass
    // management, which echoes to MIDI) call into the MIDI handler, and the
    // worker reads the settings: both end before either goes.
    endWatch->step ("the controller's thread and the start-up worker");
    ControllerLink::stopControllerThread();
    ControllerLink::waitForStartupWork();
    ControllerLink::deleteMidiHandler();
    delete applicationProperties; // saves pending changes
    applicationProperties = nullptr;

    endWatch->step ("the controller and the cloud client");
    ControllerLink::destroy();
    DataCopier::install (nullptr);

    // A splash still up (a quit within its first seconds) goes with the rest.
    if (splash != nullptr)
        delete splash;
    splash = nullptr;
    if (auto* s = fadingSplash.getComponent())
        delete s;

    // A message still up (the program's own stay until their OK) goes
    // before the framework's timers and windows do.
    AlertWindowAlerts::endAll();

    delete commandManager;
    commandManager = nullptr;
    // Every step has ended: the log goes next.
    endWatch = nullptr;

    log ("shutdown at: " + LogFile::timeText (juce::Time::getCurrentTime()));

    juce::Logger::setCurrentLogger (nullptr);
    delete logger;
    logger = nullptr;
}

void DURe4Zododovuded::anotherInstanceStarted (const juce::String&)
{
    perform (InvocationInfo (resumeUI));
}

void DURe4Zododovuded::systemRequestedQuit()
{
    if (QuitSteps::mayQuit (shellAlerts()))
        MessageLoopWake::quitApplication();
}

void DURe4Zododovuded::resumed()
{
    if (mainWindow != nullptr)
        mainWindow->repaint();
    ControllerLink::syncMidi();
}

void DURe4Zododovuded::TerminationWatch::timerCallback()
{
    if (! ShellSignals::terminationRequested())
        return;
    stopTimer();
    // No question can be asked: a data folder's copy the user asked for
    // ends first, in its window, and the quit follows it.
    if (QuitSteps::quitNowOrAfterCopies ([] { MessageLoopWake::quitApplication(); }))
        MessageLoopWake::quitApplication();
}

void DURe4Zododovuded::timerCallback()
{
    stopTimer();
    if (splash != nullptr)
    {
        fadingSplash = splash;
        splash->deleteAfterDelay (juce::RelativeTime::seconds (2), true);
        splash = nullptr;
    }
}

//==============================================================================
juce::ApplicationCommandTarget* DURe4Zododovuded::getNextCommandTarget()
{
    return nullptr;
}

void DURe4Zododovuded::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ hideUI, resumeUI, keypressEnableDisable });

    if (auto* s = userSettings(); s != nullptr && s->getBoolValue ("keyboardshortcutsenabled", false))
        for (int id = 1; id <= 19; ++id)
            commands.add (id);
}

void DURe4Zododovuded::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    AppCommands::fillInfo (id, result);
}

bool DURe4Zododovuded::perform (const InvocationInfo& info)
{
    const int id = info.commandID;
    log ("Command ID: " + juce::String (id) + " triggered");

    switch (id)
    {
        case hideUI:
            log ("Hiding UI");
            hideUserInterface();
            return true;

        case resumeUI:
            log ("Resuming UI");
            resumeUserInterface();
            return true;

        case keypressEnableDisable:
            if (commandManager == nullptr)
                return true;
            if (auto* s = userSettings(); s != nullptr && s->getBoolValue ("keyboardshortcutsenabled", false))
            {
                log ("keypress enable called");
                commandManager->registerAllCommandsForTarget (this);
            }
            else
            {
                log ("keypress disable called");
                commandManager->clearCommands();
            }
            return true;

        default:
            return AppCommands::performControl (id, myController);
    }
}

void DURe4Zododovuded::hideUserInterface()
{
    if (appMinimizedToTray)
        return;

    // Linux has no switch between a foreground application and a background
    // element: hiding the window is the whole of it.
    if (mainWindow != nullptr)
    {
        const bool kiosk = mainWindow->isKioskMode();
        mainWindow->setVisible (false);
        if (kiosk)
        {
            juce::Desktop::getInstance().setKioskModeComponent (nullptr, true);
            mainWindow = nullptr; // also clears mainComponent
        }
    }

    appMinimizedToTray = true;
}

void DURe4Zododovuded::resumeUserInterface()
{
    if (appMinimizedToTray)
    {
        if (mainWindow == nullptr)
            mainWindow = std::make_unique<MainWindow> (mainWindowTitle);
        appMinimizedToTray = false;
        mainWindow->handleSizing();
    }

    if (mainWindow != nullptr)
    {
        if (mainWindow->isMinimised())
            mainWindow->setMinimised (false);
        mainWindow->setVisible (true);
        mainWindow->toFront (true);
    }
    // What waits for the user's answer stays in front of it, with the
    // keyboard; during the start-up it is all there is (no main window yet).
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
}

//==============================================================================
DURe4Zododovuded::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, false)
{
    // The native window is made once, after everything that shapes it: a
    // title bar or resize frame changed on a window already on the desktop
    // replaces its native window, and the framework maps each replacement at
    // once, so the first window a user (or a script) saw went and came back
    // under a new id, and a click in that moment was lost. Until then no
    // window of the program stands on the screen but the splash and what the
    // start-up asks or tells.
    setUsingNativeTitleBar (true);
    mainComponent = new MainComponent();
    setContentOwned (mainComponent, true);
    setResizable (true, true);
    setResizeLimits (WindowPlacement::minWidth, WindowPlacement::minHeight, 1 << 16, 1 << 16);
    handleSizing();
    addToDesktop();

    groupPushLabel.setJustificationType (juce::Justification::centred);
    groupPushLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1c1c1c));
    groupPushLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    groupPushLabel.setInterceptsMouseClicks (false, false);
    Component::addChildComponent (groupPushLabel);
    startTimer (100);

    setVisible (true);
}

void DURe4Zododovuded::MainWindow::timerCallback()
{
    fitOnceFramed();
    int done = 0, total = 0;
    const bool opening = ControllerLink::openingSetup();
    // An open in progress first, then the group it sends to the units.
    const bool shown = opening || ControllerLink::groupPushProgress (done, total);
    if (shown)
    {
        const auto text = opening ? TRANS ("Opening the setup...")
                                  : TRANS ("Sending the group settings to the units") + "  "
                                        + (total > 0 ? juce::String (done) + " / " + juce::String (total)
                                                     : juce::String ("..."));
        if (groupPushLabel.getText() != text)
            groupPushLabel.setText (text, juce::dontSendNotification);
        groupPushLabel.toFront (false);
    }
    if (groupPushLabel.isVisible() != shown)
    {
        groupPushLabel.setVisible (shown);
        resized();
    }
}

DURe4Zododovuded::MainWindow::~MainWindow()
{
    stopTimer();
    mainComponent = nullptr;
    clearContentComponent();
}

juce::BorderSize<int> DURe4Zododovuded::MainWindow::frameNow() const
{
    // The window manager's frame, once it has told it (never without one).
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent(); known && ! known->isEmpty())
            return *known;
    return {};
}

void DURe4Zododovuded::MainWindow::handleSizing()
{
    const auto frame = frameNow();
    const auto current = getBounds();
    auto saved = frame.addedTo (current).withSize (current.getWidth(), current.getHeight());
    if (auto* s = userSettings())
        saved = { s->getIntValue ("Window_X", saved.getX()), s->getIntValue ("Window_Y", saved.getY()),
                  s->getIntValue ("Window_Width", current.getWidth()), s->getIntValue ("Window_Height", current.getHeight()) };

    // The user area of the display the kept corner lies on; none of them:
    // their union, which centres the window.
    std::vector<juce::Rectangle<int>> userAreas;
    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        userAreas.push_back (display.userArea);
    const auto area = WindowPlacement::areaFor (saved.getPosition(), userAreas);

    const auto placement = WindowPlacement::decide (saved, current, area, frame);
    if (placement.centre)
        centreWithSize (getWidth(), getHeight());
    else
        setBounds (placement.bounds);
    // Until its frame is known, the window is placed as if it had none: a
    // window manager puts the frame's corner where the window is asked to
    // go. Once it is known, a window that then reaches past the user area
    // (placed near its edge) is brought wholly onto it.
    frameCorner = getPosition() - juce::Point<int> (frame.getLeft(), frame.getTop());
    fitUntilMs = juce::Time::getMillisecondCounter() + kFitMs;
}

void DURe4Zododovuded::MainWindow::fitOnceFramed()
{
    if (fitUntilMs == 0)
        return;
    const auto frame = frameNow();
    if (frame.isEmpty())
    {
        // The wait starts when the window is on the screen; without a
        // window manager no frame ever comes.
        if (! isShowing())
            fitUntilMs = juce::Time::getMillisecondCounter() + kFitMs;
        else if (juce::Time::getMillisecondCounter() > fitUntilMs)
            fitUntilMs = 0;
        return;
    }
    fitUntilMs = 0;
    // Where the window manager put the window, reckoned from the corner it
    // was asked for rather than read back: its answer may not have come yet.
    const juce::Rectangle<int> placed (frameCorner.x + frame.getLeft(), frameCorner.y + frame.getTop(), getWidth(),
                                       getHeight());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (placed);
    if (display == nullptr)
        return;
    const auto inside = frame.subtractedFrom (display->userArea);
    if (! inside.contains (placed))
        setBounds (placed.constrainedWithin (inside));
}

juce::Rectangle<int> DURe4Zododovuded::MainWindow::placeToKeep() const
{
    // The frame's corner and the inside's size: the place the window is put
    // back at, frame included, with a window manager and without.
    const auto bounds = getBounds();
    return frameNow().addedTo (bounds).withSize (bounds.getWidth(), bounds.getHeight());
}

void DURe4Zododovuded::MainWindow::storeBounds()
{
    const auto place = LostDisplay::lost() ? placeOnDisplay : placeToKeep();
    if (place.isEmpty())
        return;
    if (auto* s = userSettings())
    {
        s->setValue ("Window_Width", place.getWidth());
        s->setValue ("Window_Height", place.getHeight());
        s->setValue ("Window_X", place.getX());
        s->setValue ("Window_Y", place.getY());
    }
}

void DURe4Zododovuded::MainWindow::notePlace()
{
    if (! LostDisplay::lost())
        placeOnDisplay = placeToKeep();
}

void DURe4Zododovuded::MainWindow::moved()
{
    juce::DocumentWindow::moved();
    notePlace();
}

void DURe4Zododovuded::MainWindow::resized()
{
    notePlace();
    if (! (isKioskMode() && isVisible()))
        juce::Desktop::getInstance().setKioskModeComponent (nullptr, true);
    juce::DocumentWindow::resized();
    const auto area = getContentComponentBorder().subtractedFrom (getLocalBounds());
    groupPushLabel.setBounds (area.withTop (area.getBottom() - MainComponent::logoBandHeight)); // over the logo band
}

void DURe4Zododovuded::MainWindow::activeWindowStatusChanged()
{
    if (isActiveWindow() && mainComponent != nullptr)
        mainComponent->focusMainPanel();
    repaint();
}

void DURe4Zododovuded::MainWindow::focusGained (FocusChangeType)
{
    // The window itself takes the focus when the desktop activates it; the
    // shortcuts listen on the main control panel, which gets it instead.
    if (mainComponent != nullptr)
        mainComponent->focusMainPanel();
}

void DURe4Zododovuded::MainWindow::closeButtonPressed()
{
    // A quit waits for a copy: the close is a second request to quit, on
    // whatever page, and ends at once.
    if (QuitSteps::waitingForCopies())
    {
        QuitSteps::endNow();
        return;
    }
    auto* page = mainComponent != nullptr ? mainComponent->getCurrentPage() : nullptr;

    if (page != nullptr && page->getName() == "MonitorController")
    {
        storeBounds();
        if (auto* app = juce::JUCEApplication::getInstance())
            app->systemRequestedQuit();
    }
    else if (mainComponent != nullptr)
    {
        mainComponent->leavePageByCloseButton();
    }
}
