#pragma once

#include "ui/TextProgressComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CustomHexLayoutComponent;

// The subwoofer phase-alignment page, step 4 of the setup wizard: the user
// pairs every subwoofer of the group with a monitor on the room grid (the
// tiles number the pairs "[1]", ...) and starts the phase search. Start runs
// the pair check, then the hardware checks beside the message thread (the
// page says it is checking and stays responsive), then asks to start and
// opens the measuring window. Skip (Confirm after a search) goes on to the
// woofer-system page when the setup needs it, else ends the wizard (copying
// no calibration files: see WizardRoute); Previous goes back to TuneFit; Cancel
// reads the last setup again. Its component ID is "SubAlign", which the tiles
// look for.
class SubAlignComponent : public juce::Component, public juce::ChangeListener, public juce::Button::Listener
{
public:
    SubAlignComponent();
    ~SubAlignComponent() override;

    // The search ended (message thread): the grid shows the solos and mutes
    // its end steps cleared; after a completed one Skip becomes Confirm.
    void searchEnded (bool completed);
    bool isChecking() const { return checking; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<CustomHexLayoutComponent> grid;
    std::unique_ptr<TextProgressComponent> header;
    juce::Label groupNameLabel, separator, pairingInstructions, startInstructions, checkingLabel;
    juce::TextButton startButton, skipButton, previousButton, cancelButton;

    // The tile of a unit, for tests.
    class HexTestComponent* tileOf (const class Device* unit) const;

private:
    void startSearch();
    void checked (bool pairsReady, int hardware, bool passed);
    void setChecking (bool on);
    void refreshGrid();
    // The grid at the setup's rings: the one shown, or a new one when they differ.
    CustomHexLayoutComponent& gridFor (int rings);
    std::function<CustomHexLayoutComponent& (int rings)> sizedGrid();


    bool checking = false;
    bool leaving = false;   // Skip's next page being looked up
};
