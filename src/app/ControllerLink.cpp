#include "ControllerLink.h"
#include "BesideLog.h"
#include "HeldStart.h"

#include "ui/AlertWindowAlerts.h"
#include "AppMenus.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"
#include "ShellSecondaryWindows.h"
#include "calibration/Calibration.h"
#include "cloud/CloudClient.h"
#include "cloud/JuceHttpClient.h"
#include "controller/SetupOpening.h"
#include "jobs/ControllerTasks.h"
#include "control/JuceMidiPorts.h"
#include "control/MidiEchoRelay.h"
#include "control/MidiHandler.h"
#include "control/UsbKnobSwitch.h"
#include "control/ui/MidiSettingsComponent.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "network/HidapiBackend.h"

#include <atomic>
#include <cstdlib>

namespace ControllerLink
{
namespace
{
JuceHttpClient http;
ShellSecondaryWindows secondaryWindows;
HidBackend* hidBackend = nullptr;
MidiPorts* midiPorts = nullptr;
// The controller exists before the MIDI handler and outlives it.
MidiEchoRelay midiRelay;
// The shared template setup file was there at the start (looked for beside).
std::atomic<bool> templateFound { false };

RNXSetup* setup() { return myController != nullptr ? myController->setup.get() : nullptr; }
} // namespace

void useHidBackend (HidBackend& backend)
{
    hidBackend = &backend;
}

void useMidiPorts (MidiPorts& ports)
{
    midiPorts = &ports;
}

void create()
{
    // What the controller tells the user belongs to no page: leaving a page
    // leaves it on the screen.
    MainController::Services services { hidBackend != nullptr ? *hidBackend : HidapiBackend::instance(),
                                        *applicationProperties->getUserSettings(),
                                        http, Folders(), &programAlerts(), &midiRelay, &secondaryWindows };
    // The cloud client and the calibration beside the controller; the
    // calibration registers itself as the controller's hooks.
    myCloud = new CloudClient (http, *applicationProperties->getUserSettings());
    myController = new MainController (services);
    myCalibration = new Calibration (*myController, *myCloud);
}

void createMidiHandler()
{
    if (myController == nullptr)
        return;
    auto* handler = new MidiHandler (midiPorts != nullptr ? *midiPorts : JuceMidiPorts::instance(), *applicationProperties->getUserSettings(),
                                     *myController, &programAlerts());
    midiRelay.setTarget (handler);
    midiHandler = handler;
}

void initialize (const juce::String& version)
{
    if (myController == nullptr)
        return;
    // The user's folders are looked at and the last setup read beside the
    // message thread, which runs its loop meanwhile (HeldStart).
    auto* controller = myController;
    auto read = controller->beginStart (version);
    // The shared template is looked for in the same wait: its folders are
    // the program's own and may be on the same silent disk.
    const auto folders = controller->folders();
    HeldStart::run ([controller, read, folders] {
        controller->files().readAtStart (*read);
        templateFound = folders.templateFile().existsAsFile();
    }, read->folders().joinIntoString ("\n"));
    controller->endStart (*read);
}
void syncMidi()
{
    if (midiHandler != nullptr)
        midiHandler->syncAll();
}

void saveBeforeQuitBeside (std::function<void (const juce::String& reason)> then)
{
    if (myController == nullptr)
        return then ({});
    myController->files().saveBeforeQuitBeside (std::move (then));
}

void watchSaveAsForQuit (bool watching)
{
    if (myController != nullptr)
        myController->files().watchSaveAsForQuit (watching);
}

bool followUpSaveAsAtQuit (const std::function<bool()>& settingsWritten, bool settingsLate)
{
    return myController != nullptr && myController->files().followUpSaveAsAtQuit (settingsWritten, settingsLate);
}

bool noteFailedSaveAsForNextStart()
{
    return myController != nullptr && myController->files().noteFailedSaveAsForNextStart();
}

void confirmOnItsWayAtShutdown()
{
    if (myController != nullptr && myController->currentSetupPath.isEmpty())
        myController->files().confirmedInNoFile();
}

bool noteSetupNotSavedForNextStart()
{
    return myController != nullptr && myController->files().noteSetupNotSavedForNextStart();
}

bool noteSaveAsNotWrittenForNextStart()
{
    return myController != nullptr && myController->files().noteSaveAsNotWrittenForNextStart();
}

void endCopyClearing()
{
    if (myController != nullptr)
        myController->endCopyClearing();
}

bool prepareForQuit (bool save, const juce::String& whyNotSaved)
{
    // Ended at once on a disk that does not answer: the log's lines on their
    // way go first, for a moment.
    return myController == nullptr || myController->prepareForQuit (save, [] {
        BesideLog::flushCurrent (500);
        std::_Exit (1);
    }, whyNotSaved);
}

void stopControllerThread()
{
    if (myController != nullptr)
        myController->stopControllerThread();
}

void waitForStartupWork()
{
    if (myController != nullptr)
        myController->waitForStartupWork();
}

void deleteMidiHandler()
{
    // The controller thread has stopped; a level change from here on echoes nothing.
    midiRelay.setTarget (nullptr);
    delete midiHandler;
    midiHandler = nullptr;
}

bool externalControlMenuItem (int menuIndex, int itemId)
{
    if (menuIndex == AppMenus::settings && itemId == 1)
    {
        MidiSettingsComponent::openDialog();
        return true;
    }
    if (menuIndex == AppMenus::setup && itemId == 5)
    {
        // The switch takes the controller's lock, which a measurement holds
        // for a whole capture, and waits for the old reader to stop: beside
        // the message thread, in the order the clicks came.
        if (auto* c = myController)
            ControllerTasks::shared().post ([c] { UsbKnobSwitch::toggle (*c); });
        return true;
    }
    return false;
}

void destroy()
{
    // The controller's threads end first (the start-up work asks the cloud);
    // then the cloud client, whose end waits for its worker's job (which may
    // use the controller and the calibration); then the controller and the
    // calibration its threads used.
    if (myController != nullptr)
    {
        myController->stopControllerThread();
        myController->waitForStartupWork();
    }
    delete myCloud;
    myCloud = nullptr;
    delete myController;
    myController = nullptr;
    delete myCalibration;
    myCalibration = nullptr;
}

bool setupLoaded() { return myController != nullptr && myController->setupLoaded; }
bool templateExists() { return templateFound; }
void importTemplate (std::function<void (bool loaded)> then)
{
    if (myController == nullptr)
    {
        if (then)
            then (false);
        return;
    }
    SetupOpening::importTemplate (*myController, std::move (then));
}
void loadPrevious (std::function<void()> then,
                   std::function<void (const juce::String& reason, std::function<void (bool goOn)> answered)> leaving)
{
    if (myController == nullptr)
    {
        // Nothing to read: no setup, at once.
        if (then)
            then();
        return;
    }
    SetupOpening::loadPrevious (
        *myController,
        [then] (const MainController::SetupOpen&, bool) {
            if (then)
                then();
        },
        std::move (leaving));
}
void convertAtStart()
{
    if (myController != nullptr)
        SetupOpening::convertAtStart (*myController);
}
bool openingSetup() { return myController != nullptr && SetupOpening::running (*myController); }
bool groupPushProgress (int& done, int& total)
{
    if (myController == nullptr || ! myController->isPushingGroup())
        return false;
    done = myController->groupPushDone;
    total = myController->groupPushTotal;
    return true;
}

juce::String setupName() { return myController != nullptr ? myController->files().getSetupName() : juce::String(); }
float masterLevel() { return MASTER_LEVEL_POSITION.load(); }

void fillMenuState (MenuBarState& state)
{
    if (myController == nullptr)
        return;

    for (int i = 0; i < RecentSetupFiles::kSize; ++i)
        state.recentFiles.add (myController->files().recentSetupFiles[i]);

    if (myCloud != nullptr)
    {
        const auto user = myCloud->identity();
        state.loggedIn = user.loggedIn;
        state.userName = user.userName;
    }

    if (auto* s = setup())
    {
        state.automaticPowerUp = s->AutomaticPowerUp;
        state.automaticShutDown = s->AutomaticShutDown;
        state.knobEnabled = s->PowerMateKnopEnabled;
        state.ledOff = s->LEDOFF;
    }
    // From the controller's copy: a reference-level run writes the group's
    // calibrated level on its worker, and the task thread may add or remove
    // groups meanwhile.
    if (const auto presets = myController->levelPresets(); presets.has_value())
        state.presetFromLevelAllowed = presets->calibratedLevel <= -120.0f;
}
} // namespace ControllerLink
