// The application on the simulated network: the real program whose HID seam is
// a small simulated room (tests/sim SimRoom) instead of the USB adapter. Built
// for end-to-end runs and pictures only; never installed.
//
// "rnx_sim_app --write-setup FILE [GROUP...]" writes the room's setup, which
// places every unit on the grid, for a manual run (make it the last used
// setup), with the group presets named (one, "Mix", without).
// "rnx_sim_app --check-setup FILE" reads a setup file as the program does
// and tells whether it is whole: read, with a group, and written again to
// the same lines (a file cut short reads, but is not written back so); only
// the values the running program fills in (its version, the units' sample
// rate) may differ.
//
// The room has the adapter's microphone, which hears the units and the
// measurement sweeps, and a local optimiser of our own (tests/sim
// FakeOptimiser) in a temporary data folder put first in XDG_DATA_DIRS, so
// the whole calibration wizard can be walked in it.
//
// While it runs it writes "sim-status.txt" in $HOME every 200 ms: the units
// on line, the units shown on the main page's grid, and the last master-level
// gain the units received, the current setup file, the page's name, whether
// the adapter reports the microphone and whether the local optimiser is
// found, and whether the start-up installed the hand-over of X events read
// past the framework, so that a test driving it from outside can check what
// the network saw. The units on line are counted only while the controller's
// lock is free, so the message thread never waits for a measurement's capture.
//
// When it ends (also through a lost display's shutdown) it writes
// "sim-end.txt" in $HOME: each unit's power state and the newest frames the
// network saw (see writeTheEnd).
//
// Once a file "hold-lock" appears in $HOME it writes "holding 1" and then, on
// the message thread, holds the controller's lock while it asks the X server
// about the main window again and again, until the display is lost (at most
// a minute): a test ends the server there, to see that a loss met with the
// lock held still ends the program through its shutdown.
//
// Once a file "hold-events" appears in $HOME it writes "holding 1" and then
// holds the message thread until the file is gone (at most a minute), handing
// no event on: when a file "flooded" appears meanwhile, it asks the server
// about its main window once, which reads every event sent before the answer
// into Xlib's queue, and writes "queued 1". A test floods the window with
// events, has them queued so and ends the server: the framework then acts on
// the queue with the connection lost.
//
// For the benchmark of the program on a slow disk it also beats every 5 ms
// on the message thread and writes the longest time between two beats
// ("longestgap", in ms) since the last act it took: a file "act" in $HOME
// names one ("menu <menu index> <item id>": the menu bar's item; "rename
// <name>": the group page's name typed and its Confirm clicked), which it
// takes (the file goes, "acts" counts up) and runs from a message of its own;
// for the wizard, "place" puts every unit of a new layout on the grid, as
// drops would, "confirm" clicks the layout or group page's Confirm and
// "cancel" the page's Cancel; "start" clicks the reference-level page's
// Start Calibration, whose run on the room leaves a result waiting for its
// Confirm ("unconfirmed 1": the page on display holds what the user has not
// confirmed). The status written last is written once more as the program
// ends, so a quit's wait is counted in the longest gap.
//
// For the benchmark of a toggle's press beside a group change (bench/
// group_press_bench.sh) it has a USB knob behind its HID seam, unplugged
// until "sources" switches on every source of a press as a user does: MIDI
// (the settings' switch), the keyboard shortcuts (the Settings menu's item),
// the knob (plugged, the setup's switch on) and the tray's level panel (made
// as the tray makes it, kept up). "states <alike|differing> <bypass|mute|
// dim>" clears the three stored states of every group, has the second group
// store the toggle on when differing, puts the first group in place and the
// level at -30 dB with the three off, on the task thread as a press's turn
// runs. "press <after|before> <gap ms> <midi|knob|key|tray|panel> <bypass|
// mute|dim>" clicks the main panel's second group button and, gap ms later
// (before: first the press, then the click), presses the toggle at the
// source's own entry: a MIDI control change into the MIDI handler's input
// callback on a thread of its own, as a port's thread delivers it; the
// knob's reports (a press: mute, a long press: bypass) handed to its reader;
// the key to the main page's key mappings; the tray panel's and the main
// panel's button clicked (a mouse press and release, acted on at once). The gap is timed on that thread; what belongs on
// the message thread is posted from it. The status then has the active group
// ("group"), each of the first two groups' stored bypass, mute and dim
// ("stored1", "stored2"), those in effect ("effect"), what the units got
// ("units": the subwoofers' bypass, 0, 1, mixed or none, and the master
// gain as plain, dim, mute or its value), whether the knob's reader is
// connected ("knob"), the presses delivered ("delivered") and whether all
// is settled ("settled": the setup read, nothing of a press still timed,
// queued on the task thread, at the knob's reader or in a bypass's turn).
//
// For the benchmark of a scene recalled from a MIDI controller (bench/
// midi_scene_bench.sh) its MIDI devices are one made-up pad, an input and an
// output, behind the MIDI seam. "scenestart <mute|dim> <0|1> <0|1>" turns
// MIDI on with the pad as both devices, sets the function's message type
// (0 on/off, 1 momentary) and puts the start back as "states" does, the
// second group storing the function on when the last word is 1. "scene
// <mute|dim> <group|own> <value>" forgets what was sent to the pad and
// delivers, from the pad's own thread and one right after the other, the
// change to the second group (control change 32, 127) and the function's
// own control change with that value, the group's first or the function's.
// The status then has the last value sent back to the pad for the mute
// (control 23) and the dim (24), or none ("echo").
//
// For the benchmark of a press refused while a measurement runs (bench/
// refused_press_bench.sh): "refusedstart <bypass|mute|dim>" turns MIDI on
// with the pad, the mute, dim and bypass keys on/off, and puts the start back
// as "states" does, all off; "refused <midi|knob|tray> <toggle>" forgets what
// was sent to the pad and presses the toggle from that source (the pad's key
// sends 127 once). The status has the last value sent back for the bypass
// (control 27, "echobypass") and whether a measurement holds the level
// ("measuring").
//
// With a file "sigterm-at-start" in $HOME it sends itself SIGTERM as soon as
// its signal handling is in place, before the framework starts: a logout
// met at the earliest moment the program can answer it.

#include "ui/AppGlobals.h"
#include "app/ControllerLink.h"
#include "app/DURe4Zododovuded.h"
#include "app/InstanceChannel.h"
#include "app/LostDisplay.h"
#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "app/QueuedXEvents.h"
#include "app/ShellSignals.h"
#include "app/XServerAtoms.h"
#include "FakeMidiPorts.h"
#include "FakeOptimiser.h"
#include "Heartbeat.h"
#include "PressDelivery.h"
#include "SimKnob.h"
#include "SimRoom.h"
#include "app/AppMenus.h"
#include "app/InfoPanel.h"
#include "control/MidiHandler.h"
#include "control/MidiMapping.h"
#include "control/UsbKnobSwitch.h"
#include "control/vrkPowerMateUSB.h"
#include "controller/LevelState.h"
#include "jobs/ControllerTasks.h"
#include "network/vrkVNetEngine.h"
#include "network/Adapter.h"
#include "controller/MainController.h"
#include "controller/RNXSetup.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"
#include "calibration/Calibration.h"
#include "ui/HoldsUnconfirmed.h"
#include "ui/RNXSettings.h"

#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
sim::SimRoom* simRoom = nullptr;
sim::SimKnob* simKnob = nullptr;
sim::FakeMidiPorts* simMidi = nullptr;
const juce::String padId ("made-up-pad");
PressDelivery* delivery = nullptr;   // the status writer's, while it is there
juce::Component::SafePointer<InfoPanel> trayPanel;

MonitorControllerComponent* mainPanel()
{
    return mainComponent != nullptr ? dynamic_cast<MonitorControllerComponent*> (mainComponent->getCurrentPage()) : nullptr;
}

// A click as the window hands a mouse press and its release to the button:
// acted on within this message (triggerClick would post it once more, behind
// whatever another source posted meanwhile).
void clickNow (juce::Button& button)
{
    if (! button.isShowing() || ! button.isEnabled())
        return;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    const auto at = juce::Time::getCurrentTime();
    const auto event = [&] (juce::ModifierKeys mods) {
        return juce::MouseEvent (source, centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, at, centre, at, 1, false);
    };
    auto& component = static_cast<juce::Component&> (button);
    component.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    component.mouseUp (event (juce::ModifierKeys()));
}

// ---- a toggle's press beside a group change ----
enum class Toggle { bypass, mute, dim, none };

Toggle toggleNamed (const juce::String& word)
{
    return word == "bypass" ? Toggle::bypass : word == "mute" ? Toggle::mute : word == "dim" ? Toggle::dim : Toggle::none;
}

bool GroupModel::*storedField (Toggle t)
{
    return t == Toggle::bypass ? &GroupModel::SubwooferBypass : t == Toggle::mute ? &GroupModel::VolumeMute : &GroupModel::VolumeDim;
}

// Every source of a press on, each through its own switch.
void switchSourcesOn()
{
    if (myController == nullptr || applicationProperties == nullptr)
        return;
    applicationProperties->getUserSettings()->setValue (MidiMapping::enabledKey, true);
    mainComponent->menuItemSelected (19, AppMenus::settings);   // keyboard shortcuts on
    simKnob->plugged = true;
    auto* c = myController;
    ControllerTasks::shared().post ([c] { UsbKnobSwitch::setEnabled (*c, true); });
    if (trayPanel == nullptr)
    {
        // As the tray puts it up; it deletes itself when its time has
        // passed, or at the shutdown.
        auto* panel = new InfoPanel (3600);
        panel->setBounds (900, 40, 260, 200);
        panel->setAlwaysOnTop (true);
        panel->setVisible (true);
        panel->addToDesktop (0);
        trayPanel = panel;
    }
}

// The groups' stored states and the states in effect put back to a start.
void putStates (bool differing, Toggle toggle)
{
    if (myController == nullptr || toggle == Toggle::none)
        return;
    auto* c = myController;
    ControllerTasks::shared().post ([c, differing, field = storedField (toggle)] {
        {
            const std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setup == nullptr || c->setup->groups.size() < 2)
                return;
            for (auto& group : c->setup->groups)
            {
                group->SubwooferBypass = false;
                group->VolumeMute = false;
                group->VolumeDim = false;
            }
            c->setup->groups[1].get()->*field = differing;
        }
        c->changeGroup (1, true);
        c->level().set (-30.0f, true);
        c->level().setMute (false, true);
        c->level().setDim (false, true);
        if (BM_BYPASSED.load())
            c->setBypassBM (false);
    });
}

// The press at the source's own entry, run on the delivery's thread.
PressDelivery::Step pressFrom (const juce::String& source, Toggle toggle)
{
    const auto button = [toggle] (auto& owner) -> juce::Button& {
        if constexpr (std::is_same_v<std::decay_t<decltype (owner)>, InfoPanel>)
            return toggle == Toggle::bypass ? owner.bmButton : toggle == Toggle::mute ? owner.muteButton : owner.dimButton;
        else
            return toggle == Toggle::bypass ? owner.bassManagementButton
                                            : toggle == Toggle::mute ? owner.muteButton : owner.dimButton;
    };
    if (source == "midi")
    {
        const int number = toggle == Toggle::bypass ? 27 : toggle == Toggle::mute ? 23 : 24;
        return [number] {
            if (auto* handler = midiHandler)
                for (const int value : { 127, 0 })
                {
                    auto message = juce::MidiMessage::controllerEvent (1, number, value);
                    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                    handler->received (message, "Made-up Pad");
                }
        };
    }
    if (source == "knob" && toggle != Toggle::dim)
        return [reports = toggle == Toggle::bypass ? 8 : 2] { simKnob->hold (reports); };
    if (source == "key")
    {
        const juce::juce_wchar key = toggle == Toggle::bypass ? 'B' : toggle == Toggle::mute ? 'M' : 'D';
        return [key] {
            delivery->onMessageThread ([key] {
                if (auto* page = mainPanel(); page != nullptr && commandManager != nullptr)
                    commandManager->getKeyMappings()->keyPressed (juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0), page);
            });
        };
    }
    if (source == "tray")
        return [button] {
            delivery->onMessageThread ([button] {
                if (trayPanel != nullptr)
                    clickNow (button (*trayPanel));
            });
        };
    if (source == "panel")
        return [button] {
            delivery->onMessageThread ([button] {
                if (auto* page = mainPanel())
                    clickNow (button (*page));
            });
        };
    return {};
}

// ---- a scene recalled from the MIDI pad ----
constexpr int kGroup2Control = 32;

int controlOf (Toggle t) { return t == Toggle::dim ? 24 : 23; }

// "scenestart <mute|dim> <type> <stored>"
void startAScene (const juce::StringArray& words)
{
    const auto toggle = toggleNamed (words[1]);
    if (applicationProperties == nullptr || (toggle != Toggle::mute && toggle != Toggle::dim))
        return;
    auto* settings = applicationProperties->getUserSettings();
    settings->setValue (MidiMapping::inputKey, padId);
    settings->setValue (MidiMapping::outputKey, padId);
    settings->setValue (MidiMapping::channelKey, 1);
    settings->setValue (toggle == Toggle::dim ? "dimMessageType" : "muteMessageType", words[2].getIntValue());
    settings->setValue (MidiMapping::enabledKey, true);
    putStates (words[3] == "1", toggle);
}

// "scene <mute|dim> <group|own> <value>"
void recallAScene (const juce::StringArray& words)
{
    const auto toggle = toggleNamed (words[1]);
    if (delivery == nullptr || simMidi == nullptr || (toggle != Toggle::mute && toggle != Toggle::dim))
        return;
    simMidi->clearSent();
    const PressDelivery::Step group = [] { simMidi->controlChange (padId, 1, kGroup2Control, 127); };
    const PressDelivery::Step own = [number = controlOf (toggle), value = juce::jlimit (0, 127, words[3].getIntValue())] {
        simMidi->controlChange (padId, 1, number, value);
    };
    if (words[2] == "group")
        delivery->deliver (group, 0, own);
    else
        delivery->deliver (own, 0, group);
}

// The last value sent back to the pad for that control, or none.
juce::String lastEcho (int number)
{
    juce::String last ("none");
    if (simMidi != nullptr)
        for (const auto& m : simMidi->sent (padId))
            if ((m[0] & 0xF0) == 0xB0 && m[1] == number)
                last = juce::String (m[2]);
    return last;
}

// "press <after|before> <gap ms> <source> <toggle>"
void pressBesideAGroupChange (const juce::StringArray& words)
{
    const auto press = pressFrom (words[3], toggleNamed (words[4]));
    if (press == nullptr || delivery == nullptr || (words[1] != "after" && words[1] != "before"))
    {
        std::cerr << "no such press: " << words.joinIntoString (" ") << std::endl;
        return;
    }
    const PressDelivery::Step change = [] {
        delivery->onMessageThread ([] {
            if (auto* page = mainPanel(); page != nullptr && page->groupButtons.size() > 1)
                clickNow (*page->groupButtons[1]);
        });
    };
    const int gap = juce::jlimit (0, 5000, words[2].getIntValue());
    if (words[1] == "after")
        delivery->deliver (change, gap, press);
    else
        delivery->deliver (press, gap, change);
}

// ---- a press refused while a measurement runs ----
int functionControl (Toggle t) { return t == Toggle::bypass ? 27 : controlOf (t); }

// "refusedstart <bypass|mute|dim>": the pad on (its mute, dim and bypass on/off
// keys), every group storing the three off, group 1 in place, all off in effect.
void startARefusal (const juce::StringArray& words)
{
    const auto toggle = toggleNamed (words[1]);
    if (applicationProperties == nullptr || toggle == Toggle::none)
        return;
    auto* settings = applicationProperties->getUserSettings();
    settings->setValue (MidiMapping::inputKey, padId);
    settings->setValue (MidiMapping::outputKey, padId);
    settings->setValue (MidiMapping::channelKey, 1);
    for (const char* key : { "muteMessageType", "dimMessageType", "bmBypassMessageType" })
        settings->setValue (key, juce::var (0));
    settings->setValue (MidiMapping::enabledKey, true);
    putStates (false, toggle);
}

// "refused <midi|knob|tray> <bypass|mute|dim>": the press from its source (the
// pad's key sends 127 once, as an on/off key pressed from off), the pad's
// echoes so far forgotten.
void pressARefusal (const juce::StringArray& words)
{
    const auto toggle = toggleNamed (words[2]);
    auto press = words[1] == "midi" ? PressDelivery::Step ([number = functionControl (toggle)] {
        simMidi->controlChange (padId, 1, number, 127);
    })
                                     : pressFrom (words[1], toggle);
    if (press == nullptr || delivery == nullptr || simMidi == nullptr || toggle == Toggle::none)
    {
        std::cerr << "no such press: " << words.joinIntoString (" ") << std::endl;
        return;
    }
    simMidi->clearSent();
    delivery->deliver (press, 0, [] {});
}

// An act handed over by the test; one on the group page waits until the page
// has read its group (its Confirm enabled), as a user does.
void act (const juce::StringArray& words);
void actWhenRead (const juce::StringArray& words)
{
    juce::Timer::callAfterDelay (20, [words] { act (words); });
}

void act (const juce::StringArray& words)
{
    if (mainComponent == nullptr)
        return;
    if (words[0] == "sources")
        switchSourcesOn();
    else if (words[0] == "states" && words.size() == 3)
        putStates (words[1] == "differing", toggleNamed (words[2]));
    else if (words[0] == "press" && words.size() == 5)
        pressBesideAGroupChange (words);
    else if (words[0] == "scenestart" && words.size() == 4)
        startAScene (words);
    else if (words[0] == "scene" && words.size() == 4)
        recallAScene (words);
    else if (words[0] == "refusedstart" && words.size() == 2)
        startARefusal (words);
    else if (words[0] == "refused" && words.size() == 3)
        pressARefusal (words);
    else if (words[0] == "menu" && words.size() == 3)
        mainComponent->menuItemSelected (words[2].getIntValue(), words[1].getIntValue());
    else if (words[0] == "level" && words.size() == 2)
        myController->level().set (words[1].getFloatValue(), true);
    else if (words[0] == "rename" && words.size() >= 2)
    {
        if (auto* page = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage()))
        {
            if (! page->confirmButton.isEnabled())
                return actWhenRead (words);
            page->nameEditor.setText (words[1], true);
            page->confirmButton.triggerClick();
        }
    }
    else if (words[0] == "place")
    {
        if (auto* page = dynamic_cast<CreateLayoutComponent*> (mainComponent->getCurrentPage()))
        {
            {
                std::lock_guard<std::mutex> g (myController->controllerMutex);
                int i = 0;
                for (auto& d : myController->setup->devices)
                {
                    d->setPosition (1 + i / 6, i % 6, 0, 0, false);
                    ++i;
                }
            }
            page->updateLists();
        }
    }
    else if (words[0] == "confirm")
    {
        if (auto* layout = dynamic_cast<CreateLayoutComponent*> (mainComponent->getCurrentPage()))
            layout->confirmButton.triggerClick();
        else if (auto* group = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage()))
        {
            if (! group->confirmButton.isEnabled())
                return actWhenRead (words);
            group->confirmButton.triggerClick();
        }
    }
    else if ((words[0] == "cancel" || words[0] == "start") && mainComponent->getCurrentPage() != nullptr)
    {
        const auto text = words[0] == "cancel" ? TRANS ("Cancel") : TRANS ("Start Calibration");
        for (auto* child : mainComponent->getCurrentPage()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button->triggerClick();
    }
}

class StatusWriter : public juce::Timer
{
public:
    StatusWriter()
    {
        delivery = presses.get();
        startTimer (200);
    }
    ~StatusWriter() override
    {
        stopTimer();
        // A pair being timed still finds the delivery through the pointer.
        presses.reset();
        delivery = nullptr;
        {
            const std::lock_guard<std::mutex> g (fileLock);
            ending = true;
        }
        wake.notify_all();
        writer.join();
    }

    void timerCallback() override
    {
        takeAnAct();
        writeStatus();
        if (! holding && home().getChildFile ("hold-lock").exists())
        {
            holding = true;
            writeStatus();
            askTheServerWithTheLockHeld();
        }
        if (! holding && home().getChildFile ("hold-events").exists())
        {
            holding = true;
            writeStatus();
            const auto end = juce::Time::getMillisecondCounter() + 60000;
            while (home().getChildFile ("hold-events").exists() && juce::Time::getMillisecondCounter() < end)
            {
                if (! queued && home().getChildFile ("flooded").exists() && mainComponent != nullptr)
                {
                    mainComponent->getTopLevelComponent()->isShowing();   // a round trip
                    queued = true;
                    writeStatus();
                }
                juce::Thread::sleep (10);
            }
        }
    }

    // The status is put together here and written beside: the file's rename
    // on a busy disk would otherwise count in the beat's gaps as the
    // program's. `now` writes it at once (the program's last, as it ends).
    void writeStatus (bool now = false)
    {
        countOnline();
        int shown = 0;
        auto* page = mainComponent != nullptr ? mainComponent->getCurrentPage() : nullptr;
        if (auto* panel = dynamic_cast<MonitorControllerComponent*> (page))
            for (auto& ring : panel->layoutView->cells)
                for (auto& cell : ring)
                    shown += cell->getDevice() != nullptr && cell->status().online ? 1 : 0;
        const auto* holds = dynamic_cast<HoldsUnconfirmed*> (page);
        const auto text = "online " + juce::String (online) + "\nshown " + juce::String (shown) + "\ngain "
                          + juce::String ((juce::int64) simRoom->network().lastMasterGain()) + "\n"
                          + "queued " + juce::String (queued ? 1 : 0) + "\n"
                          + "setup " + (myController != nullptr ? myController->currentSetupPath : juce::String()) + "\n"
                          + "page " + (page != nullptr ? page->getName() : juce::String()) + "\n"
                          + "microphone " + juce::String (myController != nullptr && myController->adapter != nullptr
                                                              && myController->adapter->micCounter.load() >= 4 ? 1 : 0) + "\n"
                          + "optimiser " + juce::String (myCalibration != nullptr && myCalibration->isLocalTunefitInstalled() ? 1 : 0) + "\n"
                          + "holding " + juce::String (holding ? 1 : 0) + "\n"
                          + "xhandover " + juce::String (QueuedXEvents::isInstalled() ? 1 : 0) + "\n"
                          + "acts " + juce::String (acts) + "\n"
                          + "unconfirmed " + juce::String (holds != nullptr && holds->holdsUnconfirmed() ? 1 : 0) + "\n"
                          + "longestgap " + juce::String (juce::roundToInt (beat.longest)) + "\n"
                          + pressStatus();
        if (now)
        {
            const std::lock_guard<std::mutex> g (fileLock);
            latest.clear();
            home().getChildFile ("sim-status.txt").replaceWithText (text);
            return;
        }
        {
            const std::lock_guard<std::mutex> g (fileLock);
            latest = text;
        }
        wake.notify_all();
    }

private:
    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // The benchmark's act: taken once, the beat's longest gap counted from
    // it, run from a message of its own (a question it asks runs its own loop).
    void takeAnAct()
    {
        const auto file = home().getChildFile ("act");
        if (! file.existsAsFile())
            return;
        const auto words = juce::StringArray::fromTokens (file.loadFileAsString().trim(), " ", "");
        file.deleteFile();
        ++acts;
        beat.longest = 0.0;
        juce::MessageManager::callAsync ([words] { act (words); });
    }

    // Each look at whether the main window is showing asks the server
    // whether it is minimised: a round trip that meets a lost connection.
    void askTheServerWithTheLockHeld()
    {
        if (myController == nullptr || mainComponent == nullptr)
            return;
        auto* window = mainComponent->getTopLevelComponent();
        std::lock_guard<std::mutex> g (myController->controllerMutex);
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (! LostDisplay::lost() && juce::Time::getMillisecondCounter() < end)
            window->isShowing();
    }

    // The units on line, counted only when the controller's lock is free:
    // a measurement holds it for a whole capture, and the message thread
    // must not wait for that (the window would freeze and a Cancel would
    // come too late). A busy lock keeps the last count.
    void countOnline()
    {
        if (myController == nullptr)
        {
            online = 0;
            return;
        }
        std::unique_lock<std::mutex> held (myController->controllerMutex, std::try_to_lock);
        if (! held.owns_lock() || myController->setup == nullptr)
            return;
        online = 0;
        for (auto& d : myController->setup->devices)
            online += d->initialised && d->rid != 0 ? 1 : 0;
    }

    // What a press beside a group change left: the setup read only while
    // the controller's lock is free (else the last read, and not settled).
    juce::String pressStatus()
    {
        bool read = false, knobPending = false;
        if (myController != nullptr)
        {
            std::unique_lock<std::mutex> held (myController->controllerMutex, std::try_to_lock);
            if (held.owns_lock() && myController->setup != nullptr)
            {
                read = true;
                auto& setup = *myController->setup;
                activeGroup = setup.Active_Group.load();
                for (size_t i = 0; i < 2; ++i)
                    stored[i] = i < setup.groups.size()
                                    ? juce::String (setup.groups[i]->SubwooferBypass ? 1 : 0) + " "
                                          + juce::String (setup.groups[i]->VolumeMute ? 1 : 0) + " "
                                          + juce::String (setup.groups[i]->VolumeDim ? 1 : 0)
                                    : juce::String ("-");
                auto* reader = setup.knob.get();
                knobConnected = reader != nullptr && reader->connected.load();
                knobPending = reader != nullptr && (reader->pressed.load() > 0 || reader->longPressed.load() > 0);
            }
        }
        auto* panel = mainPanel();
        const bool settled = read && presses != nullptr && presses->idle() && ! knobPending && simKnob->reportsLeft() == 0
                             && ! ControllerTasks::sharedBusy() && (panel == nullptr || panel->controllerIdle())
                             && (myController == nullptr || myController->level().bypassesInTurn() == 0);
        return "group " + juce::String (activeGroup) + "\nstored1 " + stored[0] + "\nstored2 " + stored[1]
               + "\neffect " + juce::String (BM_BYPASSED.load() ? 1 : 0) + " " + juce::String (MUTED.load() ? 1 : 0) + " "
               + juce::String (DIMMED.load() ? 1 : 0) + "\nunits " + unitsBypass() + " " + unitsGain()
               + "\nknob " + juce::String (knobConnected ? 1 : 0) + "\ndelivered " + juce::String (presses != nullptr ? presses->delivered() : 0)
               + "\necho " + lastEcho (23) + " " + lastEcho (24) + "\nechobypass " + lastEcho (27)
               + "\nmeasuring " + juce::String (myController != nullptr && myController->level().measuringGate.isClosed() ? 1 : 0)
               + "\nsettled " + juce::String (settled ? 1 : 0) + "\n";
    }

    // The bass-management bypass the subwoofers last got: 0, 1, mixed, or
    // none when none got one.
    static juce::String unitsBypass()
    {
        int seen = -1;
        for (auto* u : simRoom->network().units())
        {
            const auto unit = simRoom->network().snapshot (u->id);
            const auto found = unit.state.find ("bmBypass");
            if (found == unit.state.end())
                continue;
            const int value = found->second != 0 ? 1 : 0;
            if (seen >= 0 && seen != value)
                return "mixed";
            seen = value;
        }
        return seen < 0 ? juce::String ("none") : juce::String (seen);
    }

    // The master gain the units last got, named by what it plays of the
    // user's level: plain, dim (-20 dB) or mute (-120 dB); else its value.
    static juce::String unitsGain()
    {
        const auto gain = simRoom->network().lastMasterGain();
        const float level = MASTER_LEVEL_POSITION.load();
        if (gain == vrkVNetEngine::levelToGain (-120.0f))
            return "mute";
        if (gain == vrkVNetEngine::levelToGain (level))
            return "plain";
        if (gain == vrkVNetEngine::levelToGain (level - 20.0f))
            return "dim";
        return juce::String ((juce::int64) gain);
    }

    // The newest status not yet written, and its writer.
    void writeBeside()
    {
        std::unique_lock<std::mutex> g (fileLock);
        for (;;)
        {
            wake.wait (g, [this] { return ending || latest.isNotEmpty(); });
            if (ending)
                return;
            // Written under the lock: the last status at the end waits for
            // it and comes after it.
            const auto text = std::exchange (latest, juce::String());
            home().getChildFile ("sim-status.txt").replaceWithText (text);
        }
    }

    std::mutex fileLock;
    std::condition_variable wake;
    juce::String latest;
    bool ending = false;
    std::thread writer { [this] { writeBeside(); } };

    std::unique_ptr<PressDelivery> presses = std::make_unique<PressDelivery>();
    int activeGroup = 0;
    juce::String stored[2] { "-", "-" };
    bool knobConnected = false;

    Heartbeat beat;
    int acts = 0;
    int online = 0;
    bool holding = false;
    bool queued = false;
};
void writeTheEnd (sim::SimNetwork& network);

// The application object with the status file beside it.
class SimApplication : public DURe4Zododovuded
{
public:
    void initialise (const juce::String& commandLine) override
    {
        DURe4Zododovuded::initialise (commandLine);
        status = std::make_unique<StatusWriter>();
    }

    void shutdown() override
    {
        // The last status, with the gap of a quit's wait (a lost display
        // has nothing more to tell, and may end with the lock held here).
        if (status != nullptr && ! LostDisplay::lost())
            status->writeStatus (true);
        status.reset();
        // After a loss the framework reads the window's geometry from the
        // dead connection as empty when an event of the window was still
        // queued (now and then): here it is so every time, before the
        // shutdown stores the window's place.
        if (LostDisplay::lost() && mainComponent != nullptr)
            if (auto* window = mainComponent->getTopLevelComponent())
                window->setBounds ({});
        DURe4Zododovuded::shutdown();
        // A lost display's steps end the process as soon as the shutdown
        // has run: what the network saw is written now.
        if (LostDisplay::lost())
            writeTheEnd (simRoom->network());
    }

private:
    std::unique_ptr<StatusWriter> status;
};

juce::JUCEApplicationBase* createApplication() { return new SimApplication(); }

// What the network saw, once the program has ended: each unit's power state
// ("unit <id> standby <0|1> malformed <n>") and the newest frames the host
// sent ("frame <hex bytes>"), oldest first, for a test that checks the end.
void writeTheEnd (sim::SimNetwork& network)
{
    juce::String text;
    for (auto* u : network.units())
    {
        const auto unit = network.snapshot (u->id);
        auto value = [&unit] (const char* key) {
            const auto found = unit.state.find (key);
            return found != unit.state.end() ? (int) found->second : 0;
        };
        text << "unit " << juce::String::toHexString ((int) unit.id) << " standby " << value ("standby")
             << " malformed " << value ("malformed") << "\n";
    }
    for (const auto& e : network.log())
        if (e.direction == sim::LogEntry::toNetwork)
            text << "frame " << juce::String::toHexString (e.frame.data(), (int) e.frame.size()) << "\n";
    juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sim-end.txt").replaceWithText (text);
}
// Whether a setup file is whole (see "--check-setup" above).
bool setupIsWhole (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    RNXSetup setup;
    juce::MemoryInputStream in (bytes, false);
    if (! setup.read (&in) || setup.groups.empty())
        return false;
    juce::MemoryOutputStream again;
    setup.write (&again);
    if (again.getMemoryBlock() == bytes)
        return true;
    const auto lines = juce::StringArray::fromLines (bytes.toString());
    const auto written = juce::StringArray::fromLines (again.toString());
    if (lines.size() != written.size())
        return false;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto key = lines[i].upToFirstOccurrenceOf (":", true, false);
        if (lines[i] != written[i]
            && (key != written[i].upToFirstOccurrenceOf (":", true, false) || (key != "RNX_Version:" && key != "SR:")))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    // As the program: SIGTERM runs the shutdown the application installs.
    ShellSignals::install();
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sigterm-at-start").exists())
        ::raise (SIGTERM);

    sim::SimRoom room;
    room.populate();

    // "--write-setup FILE" writes the room's setup (every unit placed) for a
    // manual run and ends.
    if (argc >= 3 && juce::String (argv[1]) == "--write-setup")
    {
        juce::StringArray groups;
        for (int i = 3; i < argc; ++i)
            groups.add (juce::String::fromUTF8 (argv[i]));
        return room.writeSetup (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), 3,
                                groups.isEmpty() ? juce::StringArray ("Mix") : groups) ? 0 : 1;
    }
    // "--check-setup FILE": 0 when the file is whole (see above).
    if (argc == 3 && juce::String (argv[1]) == "--check-setup")
        return setupIsWhole (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;

    room.listen();

    // The local optimiser: a data folder of its own, searched first.
    const juce::TemporaryFile data ("rnx-sim-data");
    if (! sim::writeFakeOptimiser (data.getFile().getChildFile ("Varkelo").getChildFile ("Tunefit")))
        std::cerr << "cannot write the local optimiser into " << data.getFile().getFullPathName() << std::endl;
    const auto* dataDirs = std::getenv ("XDG_DATA_DIRS");
    const juce::String others = dataDirs != nullptr && *dataDirs != 0 ? juce::String (dataDirs) : juce::String ("/usr/local/share:/usr/share");
    ::setenv ("XDG_DATA_DIRS", (data.getFile().getFullPathName() + ":" + others).toRawUTF8(), 1);

    // Nothing reads the simulator's frame records here: keep only the newest,
    // or they grow for as long as the program polls the room.
    room.network().keepNewestFrames (4096);
    simRoom = &room;
    sim::SimKnob knob (&room.network());
    knob.plugged = false;
    simKnob = &knob;
    ControllerLink::useHidBackend (knob);
    sim::FakeMidiPorts midi;
    midi.addInput ("Made-up Pad", padId);
    midi.addOutput ("Made-up Pad", padId);
    simMidi = &midi;
    ControllerLink::useMidiPorts (midi);

    const auto folder = InstanceChannel::defaultFolder();
    InstanceChannel channel (folder);
    switch (channel.claim())
    {
        case InstanceChannel::Claim::another:
            InstanceChannel::askRunningCopyToResume (folder, 10000);
            return 0;
        case InstanceChannel::Claim::unguarded:
            std::cerr << "cannot use " << folder.getFullPathName() << " for the single-instance lock." << std::endl;
            break;
        case InstanceChannel::Claim::first:
            instanceChannel = &channel;
            break;
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    XServerAtoms::prepare();
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    instanceChannel = nullptr;
    writeTheEnd (room.network());
    data.getFile().deleteRecursively();
    return result;
}
