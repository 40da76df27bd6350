#include "Screens.h"
#include "firmware/ui/FirmwareUpdateProgressWindow.h"
#include "network/Device.h"

namespace
{
// The update window as it shows while an update runs: its alert window with
// the bar, drawn inside a plain holder (the worker is not started).
class FirmwareWindowShot : public juce::Component
{
public:
    FirmwareWindowShot (Device* device, bool running)
        : window (std::make_unique<FirmwareUpdateProgressWindow> (device, nullptr))
    {
        auto* alert = window->getAlertWindow();
        if (running)
        {
            window->setProgress (0.35);
            alert->setMessage ("Writing flash (uC)...");
        }
        else
        {
            alert->setMessage (TRANS ("Preparing..."));
        }
        alert->setDropShadowEnabled (false);
        addAndMakeVisible (alert);
    }

    ~FirmwareWindowShot() override { removeChildComponent (window->getAlertWindow()); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    }

    void resized() override
    {
        auto* alert = window->getAlertWindow();
        alert->setCentrePosition (getLocalBounds().getCentre());
    }

private:
    std::unique_ptr<FirmwareUpdateProgressWindow> window;
};

screens::Register firmwareWindow { { "firmware-update", 520, 220, [] (screens::Context& c) {
                                        Device* device = nullptr;
                                        for (auto* d : c.controller.getDevices())
                                            if (device == nullptr && d->rid != 0)
                                                device = d;
                                        return std::unique_ptr<juce::Component> (
                                            new FirmwareWindowShot (device, c.full));
                                    } } };
} // namespace
