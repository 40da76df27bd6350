#pragma once

#include "PanelWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Device;

// The test-signal panel of one unit: off, band-limited pink noise or a sine
// tone at the slider's frequency, and the driver mutes the unit's family has.
// Every change sends the panel's whole state to the unit's model; the sends
// run on the panel's worker, and a send not yet started is replaced by the
// next (a drag of the slider costs one exchange for its latest value). When
// the panel goes, the unit's generator is switched off, unless another panel
// of the same unit is still open: that one's state is sent again instead.
class TestControlContainer : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             private juce::Timer
{
public:
    explicit TestControlContainer (Device* unit);
    ~TestControlContainer() override;

    // What the panel sends: the signal, the frequency in Hz and the three mutes.
    struct State
    {
        bool pink = false, sine = false;
        bool woofer = false, middle = false, tweeter = false;
        int frequency = 20;
    };

    // Which mute toggles a class of model gets; a woofer extension's first two
    // mute its rear and front woofers and it has no tweeter toggle.
    struct Mutes
    {
        bool woofer = false, middle = false, tweeter = false;
        bool wooferExtension = false;
    };
    static Mutes mutesFor (const juce::String& className);

    // The mute toggles the unit's class has (read under the controller's
    // lock; none offered while it is busy, read again shortly).
    void enableControls();
    void setSignalGenerator();
    State state() const;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    juce::ToggleButton& offToggle() { return off; }
    juce::ToggleButton& pinkToggle() { return pink; }
    juce::ToggleButton& sineToggle() { return sine; }
    juce::ToggleButton& wooferToggle() { return woofer; }
    juce::ToggleButton& middleToggle() { return middle; }
    juce::ToggleButton& tweeterToggle() { return tweeter; }
    juce::Slider& frequencySlider() { return frequency; }
    PanelWorker& worker() { return *background; }
    Device* unit() const { return device; }

private:
    void send (const State& s);
    void timerCallback() override { enableControls(); }

    Device* device;
    const unsigned generation;   // the setup the unit came with
    juce::Label title, muteTitle;
    juce::ToggleButton off, pink, sine, woofer, middle, tweeter;
    juce::Slider frequency;
    std::unique_ptr<PanelWorker> background;
};
