#include "jobs/MessageDispatch.h"
#include "ui/AppGlobals.h"
#include "FakeMidiPorts.h"
#include "ui/RNXSettings.h"
#include "Screens.h"
#include "control/MidiHandler.h"
#include "control/ui/MidiSettingsComponent.h"

namespace
{
// The MIDI settings dialog with a handler of its own on made-up devices:
// none on the empty network; with the room online, two inputs and an
// output, MIDI on, and a few messages in the command log.
class MidiSettingsShot : public juce::Component
{
public:
    explicit MidiSettingsShot (screens::Context& c)
    {
        auto& settings = *applicationProperties->getUserSettings();
        if (c.full)
        {
            ports.addInput ("Made-up Pad", "in-a");
            ports.addInput ("Made-up Fader Box", "in-b");
            ports.addOutput ("Made-up Pad", "out-a");
            settings.setValue ("midiEnabled", true);
            settings.setValue ("midiInputDevice", "in-a");
            settings.setValue ("midiOutputDevice", "out-a");
            settings.setValue ("muteMessageType", juce::var (0));
            settings.setValue ("Group7Enabled", false);
        }
        handler = std::make_unique<MidiHandler> (ports, settings, c.controller);
        if (c.full)
        {
            ports.controlChange ("in-a", 1, 20, 100);
            ports.controlChange ("in-a", 1, 23, 127);
            ports.inject ("in-a", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
            MessageDispatch::runFor (50);
        }
        dialog = std::make_unique<MidiSettingsComponent> (*handler, settings);
        addAndMakeVisible (*dialog);
        setSize (800, 720);
    }

    void resized() override { dialog->setBounds (getLocalBounds()); }

private:
    sim::FakeMidiPorts ports;
    std::unique_ptr<MidiHandler> handler;
    std::unique_ptr<MidiSettingsComponent> dialog;
};

screens::Register midiSettings { { "midi-settings", 800, 720, [] (screens::Context& c) {
                                      return std::unique_ptr<juce::Component> (new MidiSettingsShot (c));
                                  } } };
} // namespace
