#include "Screens.h"
#include "calibration/ui/RefCalComponent.h"
#include "calibration/ui/ReferenceLevelProgressWindow.h"

namespace
{
screens::Register referenceLevelPage { { "reference-level", 900, 548, [] (screens::Context&) {
                                            return std::unique_ptr<juce::Component> (new RefCalComponent());
                                        }, 500 } };

// The measuring window's content while the loop runs, inside a plain holder
// (no worker is started).
class MeasuringWindowShot : public juce::Component
{
public:
    MeasuringWindowShot() : content (ReferenceLevelProgressWindow::picture()) { addAndMakeVisible (*content); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    }

    void resized() override { content->setCentrePosition (getLocalBounds().getCentre()); }

private:
    std::unique_ptr<juce::Component> content;
};

screens::Register referenceLevelMeasuring { { "reference-level-measuring", 520, 220, [] (screens::Context&) {
                                                 return std::unique_ptr<juce::Component> (new MeasuringWindowShot());
                                             } } };
} // namespace
