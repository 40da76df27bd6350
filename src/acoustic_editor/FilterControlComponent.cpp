/*
 * Holds one filter's values and the three sliders that edit them. build sets the ranges, then the
 * values, then the listeners; from then on a slider move runs sliderValueChanged, which writes all
 * three values into filter and calls onEdit. showValues goes the other way, from the owner to the
 * sliders, without that call.
 */
#include "FilterControlComponent.h"

#include "network/Device.h"

namespace
{
// The coefficients and the sample rate are not copied, so a row's filter carries settings only and
// cannot serve for computing a curve.
Filter keptFields (const Filter& from)
{
    Filter f;
    f.id = from.id;
    f.type = from.type;
    f.frequency = from.frequency;
    f.gain = from.gain;
    f.q = from.q;
    return f;
}

void setUpSlider (juce::Slider& s, const juce::String& tooltip, FilterRowRules::Range range, double step)
{
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 40);
    s.setTooltip (tooltip);
    s.setRange (range.min, range.max, step);
    s.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
    // With the wheel off, scrolling over a row cannot change a value.
    s.setScrollWheelEnabled (false);
}
} // namespace

FilterControlComponent::FilterControlComponent (Device* d, Device* p, Filter f)
    : filter (keptFields (f)), device (d), partner (p),
      className (d != nullptr ? d->modelClass() : juce::String())
{
    build (FilterRowRules::editorRow (className, filter), 350);
}

FilterControlComponent::FilterControlComponent (Filter f)
    : filter (keptFields (f)), device (nullptr), partner (nullptr)
{
    build (FilterRowRules::toneRow (filter), 650);
}

FilterControlComponent::~FilterControlComponent() = default;

void FilterControlComponent::build (const FilterRowRules::Rules& rules, int width)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setText (rules.label, juce::dontSendNotification);
    addAndMakeVisible (label);

    setUpSlider (frequencySlider, TRANS ("Filter frequency."), rules.frequency, 0.1);
    setUpSlider (gainSlider, TRANS ("Filter gain."), rules.gain, 0.1);
    setUpSlider (qSlider, TRANS ("Filter Q-value."), rules.q, 0.1);
    for (auto* s : { &frequencySlider, &gainSlider, &qSlider })
    {
        s->setName ("new slider");
        addAndMakeVisible (*s);
    }
    // Must follow addAndMakeVisible, which would show the slider again.
    qSlider.setVisible (rules.showQ);

    // A slider limits what it is given to its range and step: a gain of 5 in a range that ends at
    // 0 shows 0, while filter.gain stays 5 until the next edit.
    gainSlider.setValue (filter.gain, juce::dontSendNotification);
    frequencySlider.setValue (filter.frequency, juce::dontSendNotification);
    qSlider.setValue (filter.q, juce::dontSendNotification);
    for (auto* s : { &frequencySlider, &gainSlider, &qSlider })
        s->addListener (this);

    setSize (width, 25);
}

void FilterControlComponent::showValues (double frequency, double gain)
{
    filter.frequency = frequency;
    filter.gain = gain;
    frequencySlider.setValue (frequency, juce::dontSendNotification);
    gainSlider.setValue (gain, juce::dontSendNotification);
}

void FilterControlComponent::setControlled (bool c)
{
    controlled = c;
    frequencySlider.setEnabled (! c);
    gainSlider.setEnabled (! c);
    repaint();
}

void FilterControlComponent::sliderValueChanged (juce::Slider*)
{
    // All three are read whichever slider moved, so values the sliders had limited, the hidden Q
    // among them, enter the filter too.
    filter.frequency = (float) frequencySlider.getValue();
    filter.gain = (float) gainSlider.getValue();
    filter.q = (float) qSlider.getValue();
    if (onEdit)
        onEdit (*this);
}

void FilterControlComponent::paint (juce::Graphics& g)
{
    if (! controlled)
        return;
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (15.0f);
    auto area = getLocalBounds();
    // In a row 650 wide the note takes 350 to 650, just right of the gain slider, which ends at
    // 350.
    if (area.getWidth() > 300)
        area = area.removeFromRight (300);
    g.drawFittedText (TRANS ("Filter is controlled by TCS."), area, juce::Justification::centred, 1);
}

void FilterControlComponent::resized()
{
    const int h = getHeight();
    label.setBounds (0, 0, 100, h);
    frequencySlider.setBounds (100, 0, 120, h);
    gainSlider.setBounds (230, 0, 120, h);
    qSlider.setBounds (360, 0, 120, h);
}
