#include "ControllerLink.h"

#include "AlertWindowAlerts.h"
#include "AppGlobals.h"
#include "RNXSettings.h"
#include "ShellSecondaryWindows.h"
#include "cloud/JuceHttpClient.h"
#include "controller/MainController.h"
#include "network/HidapiBackend.h"

namespace ControllerLink
{
namespace
{
JuceHttpClient http;
ShellSecondaryWindows secondaryWindows;
HidBackend* hidBackend = nullptr;

RNXSetup* setup() { return myController != nullptr ? myController->setup.get() : nullptr; }
} // namespace

void useHidBackend (HidBackend& backend)
{
    hidBackend = &backend;
}

void create()
{
    MainController::Services services { hidBackend != nullptr ? *hidBackend : HidapiBackend::instance(), *applicationProperties->getUserSettings(),
                                        http, Folders(), &shellAlerts(), nullptr, &secondaryWindows };
    myController = new MainController (services);
}

void createMidiHandler() {}
void initialize (const juce::String& version) { if (myController != nullptr) myController->initialize (version); }
void syncMidi() {}

void writeCurrentSetup()
{
    if (myController != nullptr && myController->currentSetupPath.isNotEmpty())
        myController->WriteSetup (myController->currentSetupPath, false);
}

void logoutIfNotStaying()
{
    // A local logout: the stored login is forgotten, nothing is sent.
    if (myController != nullptr && myController->cloud.loginStatus == "loggedin" && ! myController->stayLoggedIn)
        applicationProperties->getUserSettings()->setValue (CloudClient::kLoginSetting, juce::String());
}

void standbyIfAutomaticShutDown()
{
    if (auto* s = setup(); s != nullptr && s->AutomaticShutDown)
        myController->setShutdown (true);
}

void stopControllerThread()
{
    if (myController != nullptr)
        myController->stopControllerThread();
}

void deleteMidiHandler() {}

void destroy()
{
    delete myController;
    myController = nullptr;
}

bool setupLoaded() { return myController != nullptr && myController->setupLoaded; }
bool templateExists() { return Folders().templateFile().existsAsFile(); }
bool importTemplate() { return myController != nullptr && myController->importRNXTemplate(); }
void loadPrevious() { if (myController != nullptr) myController->LoadPrevious(); }
bool hasSetupFile() { return myController != nullptr && myController->currentSetupPath.isNotEmpty(); }
juce::String setupName() { return myController != nullptr ? myController->getSetupName() : juce::String(); }
float masterLevel() { return MASTER_LEVEL_POSITION.load(); }

void fillMenuState (MenuBarState& state)
{
    if (myController == nullptr)
        return;

    for (int i = 0; i < RecentSetupFiles::kSize; ++i)
        state.recentFiles.add (myController->recentSetupFiles[i]);

    state.loggedIn = myController->cloud.loggedIn;
    state.userName = myController->cloud.userName;

    if (auto* s = setup())
    {
        state.automaticPowerUp = s->AutomaticPowerUp;
        state.automaticShutDown = s->AutomaticShutDown;
        state.knobEnabled = s->PowerMateKnopEnabled;
        state.ledOff = s->LEDOFF;
        if (auto* group = s->activeGroup())
            state.presetFromLevelAllowed = group->Loudness_Calibrated_Level <= -120.0f;
    }
}
} // namespace ControllerLink
