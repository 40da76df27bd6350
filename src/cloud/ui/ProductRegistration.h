#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class Alerts;
class Device;

// The page that hands the serial numbers of the placed loudspeakers to the
// product-registration page of the community web site: one row per unit with
// its model, its barcode and a switch (on at first). Nothing is sent by the
// application itself and nothing is stored.
class ProductRegistration : public juce::Component, private juce::Button::Listener
{
public:
    struct Unit
    {
        juce::String model, serial;
    };

    struct Host
    {
        std::vector<Unit> units;     // the listed units, in setup order
        int deviceCount = 0;         // every device of the setup, listed or not
        Alerts& alerts;
        std::function<void()> showMainPanel;                     // replaces (and deletes) this page
        std::function<void (const juce::String&)> openWebPage;
    };

    // The units a page lists: the devices placed on the room grid, in order.
    static std::vector<Unit> placedUnits (const std::vector<Device*>& devices);

    // The community site's registration address for the units switched on;
    // empty when none is. Each serial is percent-encoded.
    static juce::String registrationAddress (const std::vector<Unit>& units, const std::vector<bool>& picked);

    explicit ProductRegistration (Host host);
    ~ProductRegistration() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Row
    {
        juce::Label model, serial;
        juce::ToggleButton picked;
    };
    std::vector<std::unique_ptr<Row>> rows;
    juce::Label introLabel, modelHeading, serialHeading;
    juce::TextButton registerButton, cancelButton;
    juce::Viewport view;

private:
    void buttonClicked (juce::Button*) override;

    Host host;
    juce::Component list;
    struct Separator : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::azure); }
    } separator;
};
