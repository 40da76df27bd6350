#include "TextProgressComponent.h"

#include <mutex>

#include "controller/MainController.h"

namespace
{
const char* const stepNames[5] { "Layout", "Group", "TuneFit", "SubAlign", "LowReach" };
const char* const stepTitles[5] { "Define KVO System Layout", "Define KVO Group", "TuneFit - Acoustic Calibration of the Group",
                                  "SubAlign - Phase Calibration of the Group",
                                  "LowReach - Woofer System Calibration of the Group" };

juce::Font regular (float h)
{
    juce::Font f (h);
    f.setTypefaceStyle ("Regular");
    return f;
}
} // namespace

TextProgressComponent::TextProgressComponent (int s) : step (s)
{
    title.setText (TRANS ("Tunefit - Acoustic Calibration of the Group"), juce::dontSendNotification);
    juce::Font bold (18.0f);
    bold.setTypefaceStyle ("Bold");
    title.setFont (bold);
    title.setJustificationType (juce::Justification::centredTop);
    title.setEditable (false, false, false);
    title.setBounds (0, 6, 448, 24);
    addAndMakeVisible (title);

    for (int i = 0; i < 5; ++i)
    {
        auto& l = steps[i];
        l.setText (TRANS (stepNames[i]), juce::dontSendNotification);
        l.setFont (regular (15.0f));
        l.setJustificationType (juce::Justification::centredBottom);
        l.setEditable (false, false, false);
        l.setBounds (90 * i, 28, 90, 20);
        addAndMakeVisible (l);
    }

    setSize (450, 50);
    updateTextStatus (step);
}

TextProgressComponent::~TextProgressComponent() = default;

void TextProgressComponent::updateTextStatus (int s)
{
    if (s >= 1 && s <= 5)
    {
        title.setText (TRANS (stepTitles[s - 1]), juce::dontSendNotification);
        steps[s - 1].setFont (juce::Font (16.0f, juce::Font::bold));
    }

    if (myController == nullptr)
        return;
    // The poll adds units to the setup under the controller's lock: read the
    // setup under it too, and when the poll holds it, look again shortly
    // rather than hold up the message thread.
    std::unique_lock<std::mutex> g (myController->controllerMutex, std::try_to_lock);
    if (! g.owns_lock())
    {
        // Owned by the header: dropped with it, and nothing is left behind
        // when the program quits before it comes.
        retry.start (100, [this] { updateTextStatus (step); });
        return;
    }
    auto* setup = myController->setup.get();
    if (setup == nullptr)
        return;
    if (! setup->getNeedBassManagement())
        steps[3].setFont (juce::Font (15.0f, juce::Font::italic));
    if (! setup->getNeedWECalibration())
        steps[4].setFont (juce::Font (15.0f, juce::Font::italic));
}

void TextProgressComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const int id = juce::ResizableWindow::backgroundColourId;
    g.fillAll (lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black);
}

void TextProgressComponent::lookAndFeelChanged()
{
    updateTextStatus (step);
    repaint();
}
