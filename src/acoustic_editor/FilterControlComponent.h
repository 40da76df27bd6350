#pragma once

#include "FilterRowRules.h"
#include "network/Filter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Device;

// One row of the filter list: a shelf or notch with its frequency, gain and
// (notches) Q. The class of the unit's model decides the label and the
// ranges (FilterRowRules). The row keeps its filter's values; what an edit
// does is its owner's business (onEdit), so the row sends nothing itself.
class FilterControlComponent : public juce::Component, private juce::Slider::Listener
{
public:
    // A row of the acoustic editor for one filter of device's model.
    FilterControlComponent (Device* device, Device* partner, Filter filter);
    // A row of the tone-profile page for one of the group's shelves.
    explicit FilterControlComponent (Filter filter);
    ~FilterControlComponent() override;

    // Called after any slider moved, with the row's filter holding the new values.
    std::function<void (FilterControlComponent&)> onEdit;

    // Shows values without calling onEdit.
    void showValues (double frequency, double gain);
    // A shelf controlled by the group's tone profile: frequency and gain
    // disabled, with a note.
    void setControlled (bool controlled);
    bool isControlled() const { return controlled; }

    void paint (juce::Graphics&) override;
    void resized() override;

    Filter filter;
    Device* const device;
    Device* const partner;
    const juce::String className;
    juce::Label label;
    juce::Slider frequencySlider, gainSlider, qSlider;

private:
    void build (const FilterRowRules::Rules& rules, int width);
    void sliderValueChanged (juce::Slider*) override;
    bool controlled = false;
};
