#include "MidiHandler.h"

#include "MidiMessageText.h"
#include "controller/Alerts.h"
#include "controller/MainController.h"
#include "controller/SettingsFile.h"
#include "jobs/ControllerTasks.h"

MidiHandler* midiHandler = nullptr;

namespace
{
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

MidiHandler::MidiHandler (MidiPorts& p, SettingsFile& s, MainController& c, Alerts* a)
    : ports (p), settings (s), controller (c), alerts (a), startTime (nowSeconds())
{
    settings.addChangeListener (this);
    initialize();
}

MidiHandler::~MidiHandler()
{
    settings.removeChangeListener (this);
    midiInput.reset();
    std::lock_guard<std::mutex> g (outputMutex);
    midiOutput.reset();
}

// ---- settings and ports ----

MidiMapping MidiHandler::mapping() const
{
    std::lock_guard<std::mutex> g (mappingMutex);
    return current;
}

void MidiHandler::initialize()
{
    const auto m = MidiMapping::read (settings);
    {
        std::lock_guard<std::mutex> g (mappingMutex);
        current = m;
    }

    // A settings write of anything else (window bounds, a dialog slider)
    // leaves the open ports alone.
    const bool inputChanged = ! portsKnown || m.enabled != openedEnabled || m.inputDevice != openedInput;
    const bool outputChanged = ! portsKnown || m.enabled != openedEnabled || m.outputDevice != openedOutput;
    portsKnown = true;
    openedEnabled = m.enabled;
    openedInput = m.inputDevice;
    openedOutput = m.outputDevice;

    if (inputChanged)
        setMidiInput (m.enabled ? m.inputDevice : juce::String());
    if (outputChanged)
        openOutput (m);
}

void MidiHandler::openOutput (const MidiMapping& m)
{
    std::unique_ptr<MidiOutputPort> next;
    if (m.enabled && m.outputDevice.isNotEmpty())
        for (const auto& d : ports.outputs())
            if (d.identifier == m.outputDevice)
            {
                next = ports.openOutput (d.identifier);
                break;
            }

    std::unique_ptr<MidiOutputPort> previous;
    {
        std::lock_guard<std::mutex> g (outputMutex);
        previous = std::move (midiOutput);
        midiOutput = std::move (next);
    }
}

void MidiHandler::setMidiInput (const juce::String& identifier)
{
    midiInput.reset();
    if (identifier.isEmpty())
        return;
    for (const auto& d : ports.inputs())
        if (d.identifier.equalsIgnoreCase (identifier))
        {
            midiInput = ports.openInput (d.identifier, *this);
            if (midiInput == nullptr)
            {
                const auto message = TRANS ("Failed to open midi input device: ") + d.name;
                juce::Logger::writeToLog (message);
                if (alerts != nullptr)
                    alerts->showWarning (TRANS ("Error"), message);
            }
            return;
        }
}

void MidiHandler::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &settings)
        initialize();
}

// ---- incoming messages ----

void MidiHandler::received (const juce::MidiMessage& message, const juce::String& sourceName)
{
    const bool wasAdding = addingFromMidiInput.exchange (true);
    keyboardState.processNextMidiEvent (message);
    addingFromMidiInput = wasAdding;

    // The controller's echo of our own group feedback is not a command.
    if (! sendingGroupFeedback)
        post (message, sourceName);
}

void MidiHandler::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (addingFromMidiInput)
        return;
    auto m = juce::MidiMessage::noteOn (channel, note, (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f)));
    m.setTimeStamp (nowSeconds());
    post (m, "On-Screen Keyboard");
}

void MidiHandler::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (addingFromMidiInput)
        return;
    auto m = juce::MidiMessage::noteOff (channel, note);
    m.setTimeStamp (nowSeconds());
    post (m, "On-Screen Keyboard");
}

void MidiHandler::post (const juce::MidiMessage& message, const juce::String& source)
{
    std::weak_ptr<int> token = alive;
    juce::MessageManager::callAsync ([this, token, message, source] {
        if (token.lock() != nullptr)
            handleMessage (message, source);
    });
}

void MidiHandler::handleMessage (const juce::MidiMessage& message, const juce::String& source)
{
    const auto m = mapping();
    if (! m.enabled)
        return;

    std::lock_guard<std::mutex> g (midiMutex);
    appendLog (MidiMessageText::timeCode (message.getTimeStamp() - startTime) + ":  " + source + ":  "
               + MidiMessageText::describe (message));

    if (message.isController() && message.getChannel() == m.channel)
        dispatch (m, message.getControllerNumber(), message.getControllerValue());
}

void MidiHandler::appendLog (const juce::String& line)
{
    {
        std::lock_guard<std::mutex> g (logMutex);
        lines.add (line);
        while (lines.size() > kLogLines)
            lines.remove (0);
    }
    logBroadcaster.sendChangeMessage();
}

juce::StringArray MidiHandler::commandLog() const
{
    std::lock_guard<std::mutex> g (logMutex);
    return lines;
}

void MidiHandler::dispatch (const MidiMapping& m, int cc, int v)
{
    using F = MidiMapping;
    const auto matches = [&m, cc] (int f) { return m.on[(size_t) f] && m.id[(size_t) f] == cc; };
    // A Toggle follows the value; a Momentary press turns over the state in
    // effect at its turn with the level's owner (not the one seen here: a
    // click or another message on its way may change it first), and its
    // release does nothing. Mute and dim, like the bypass, take their turn
    // on the task thread behind the group changes asked before them: the
    // group a change puts in place brings its own states in its turn, and a
    // message after it acts on those, never before them.
    auto* c = &controller;
    if (matches (F::mute))
    {
        if (m.isToggle (F::mute))
            ControllerTasks::shared().post ([c, on = v != 0] { c->level().setMute (on, true); });
        else if (v != 0)
            ControllerTasks::shared().post ([c] { c->level().toggleMute (true); });
    }
    else if (matches (F::bmBypass))
    {
        // For the setup in place now, carried out beside the message thread
        // after the group changes asked before it (the units' need of bass
        // management is read there under the controller's lock): a momentary
        // press turns over the bypass in effect at its turn, in the group
        // active then, not the one seen here.
        if (m.isToggle (F::bmBypass))
            controller.bypassBeside (v != 0, controller.bypassOrigin(), true);
        else if (v != 0)
            controller.bypassBeside (std::nullopt, controller.bypassOrigin(), true);
    }
    else if (matches (F::dim))
    {
        if (m.isToggle (F::dim))
            ControllerTasks::shared().post ([c, on = v != 0] { c->level().setDim (on, true); });
        else if (v != 0)
            ControllerTasks::shared().post ([c] { c->level().toggleDim(); });
    }
    else if (matches (F::volume))
        controller.level().set (v == 0 ? -130.0f : (float) (v - 127), true);
    else if (matches (F::volumeUp) || matches (F::volumeDown))
    {
        if (v != 0)
        {
            const float step = (float) m.stepSize * (matches (F::volumeUp) ? 1.0f : -1.0f);
            // Worked out in the level's turn: a level set meanwhile is the one stepped from.
            controller.level().stepBy (step, true);
            echoPresetAfterStep (m);
        }
    }
    else if (matches (F::groupByValue))
    {
        if (v >= 1 && v <= controller.groupCount())
            controller.changeGroupBeside (v, true, false);
    }
    else if (matches (F::presetLevel1) || matches (F::presetLevel2))
    {
        if (v != 0)
            if (const auto presets = controller.levelPresets())
                controller.level().set (matches (F::presetLevel1) ? presets->preset1 : presets->preset2, true);
        syncVolumeToMidi();
    }
    else
    {
        // The lowest enabled group on this number; a disabled one never acts.
        for (int g = 1; g <= 10; ++g)
            if (matches (F::group1 + g - 1))
            {
                activateGroup (g);
                break;
            }
    }
}

void MidiHandler::activateGroup (int n)
{
    // Once the change is made or refused (at once when there is no such
    // group), the keys show the group in effect: the one pressed lit only
    // when it is the group active then.
    std::weak_ptr<int> token = alive;
    auto showGroupInEffect = [this, token] {
        if (token.lock() == nullptr)
            return;
        sendingGroupFeedback = true;
        syncGroupToMidi();
        sendingGroupFeedback = false;
    };
    if (n <= controller.groupCount())
        controller.changeGroupBeside (n, true, true, std::move (showGroupInEffect));
    else
        showGroupInEffect();
}

void MidiHandler::echoPresetAfterStep (const MidiMapping& m)
{
    const auto presets = controller.levelPresets();
    if (! presets.has_value())
        return;
    const float level = MASTER_LEVEL_POSITION;
    if (level == presets->preset1)
    {
        if (m.isToggle (MidiMapping::presetLevel1))
            sendControl (m, MidiMapping::presetLevel1, 127);
    }
    else if (level == presets->preset2 && m.isToggle (MidiMapping::presetLevel2))
        sendControl (m, MidiMapping::presetLevel2, 127);
}

// ---- feedback ----

void MidiHandler::sendControl (const MidiMapping& m, int function, int value)
{
    const auto message = juce::MidiMessage::controllerEvent (m.feedbackChannel(), m.id[(size_t) function] & 0x7F,
                                                             juce::jlimit (0, 127, value));
    std::lock_guard<std::mutex> g (outputMutex);
    if (midiOutput != nullptr)
        midiOutput->send (message);
}

void MidiHandler::sendToOutput (uint8_t status, uint8_t cc, uint8_t value)
{
    const juce::MidiMessage message (status, cc, value);
    std::lock_guard<std::mutex> g (outputMutex);
    if (midiOutput != nullptr)
        midiOutput->send (message);
}

bool MidiHandler::outputOpen() const
{
    std::lock_guard<std::mutex> g (outputMutex);
    return midiOutput != nullptr;
}

MidiEcho::Feedback MidiHandler::feedback() const
{
    const auto m = mapping();
    Feedback f;
    f.enabled = m.enabled;
    f.channel = m.channel;
    f.muteMessageId = m.id[MidiMapping::mute];
    f.dimMessageId = m.id[MidiMapping::dim];
    f.bmBypassMessageId = m.id[MidiMapping::bmBypass];
    f.muteMessageType = m.type[MidiMapping::mute];
    f.dimMessageType = m.type[MidiMapping::dim];
    f.bmBypassMessageType = m.type[MidiMapping::bmBypass];
    return f;
}

void MidiHandler::syncVolumeToMidi()
{
    const auto m = mapping();
    if (! m.enabled)
        return;
    const int value = (int) (MASTER_LEVEL_POSITION + 127.0f);   // truncated toward zero
    sendControl (m, MidiMapping::volume, juce::jmax (0, value));
    syncPresetsToMidi();
}

void MidiHandler::syncPresetsToMidi()
{
    const auto m = mapping();
    if (! m.enabled)
        return;
    const auto presets = controller.levelPresets();
    if (! presets.has_value())
        return;
    const float level = MASTER_LEVEL_POSITION;
    const bool first = level == presets->preset1;
    if (m.isToggle (MidiMapping::presetLevel1))
        sendControl (m, MidiMapping::presetLevel1, first ? 127 : 0);
    if (m.isToggle (MidiMapping::presetLevel2))
        sendControl (m, MidiMapping::presetLevel2, level == presets->preset2 && ! first ? 127 : 0);
}

void MidiHandler::syncGroupToMidi()
{
    const auto m = mapping();
    if (! m.enabled)
        return;
    const int active = controller.activeGroupNumber();
    for (int g = 1; g <= 10; ++g)
        if (g != active && m.isToggle (MidiMapping::group1 + g - 1))
            sendControl (m, MidiMapping::group1 + g - 1, 0);
    if (active >= 1 && active <= 10 && m.isToggle (MidiMapping::group1 + active - 1))
        sendControl (m, MidiMapping::group1 + active - 1, 127);
}

void MidiHandler::syncAll()
{
    const auto m = mapping();
    if (! m.enabled)
        return;
    syncGroupToMidi();
    syncPresetsToMidi();
    if (m.isToggle (MidiMapping::mute))
        sendControl (m, MidiMapping::mute, MUTED ? 127 : 0);
    if (m.isToggle (MidiMapping::bmBypass))
        sendControl (m, MidiMapping::bmBypass, BM_BYPASSED ? 127 : 0);
    syncVolumeToMidi();
}
