#include "Screens.h"
#include "firmware/ui/FirmwareUpdateProgressWindow.h"

namespace
{
// The update window's content as it shows while an update runs, drawn inside
// a plain holder (no worker is started).
class FirmwareWindowShot : public juce::Component
{
public:
    explicit FirmwareWindowShot (bool running)
        : content (running ? FirmwareUpdateProgressWindow::picture (0.35, "Writing flash (uC)...")
                           : FirmwareUpdateProgressWindow::picture (0.0, TRANS ("Preparing...")))
    {
        addAndMakeVisible (*content);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    }

    void resized() override { content->setCentrePosition (getLocalBounds().getCentre()); }

private:
    std::unique_ptr<juce::Component> content;
};

screens::Register firmwareWindow { { "firmware-update", 520, 220, [] (screens::Context& c) {
                                        return std::unique_ptr<juce::Component> (new FirmwareWindowShot (c.full));
                                    } } };
} // namespace
