#pragma once

#include "HexTestComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Device;

// The hexagonal room grid: rings of cells around the listener's cell, each
// unit shown in the cell of its ring (XPos) and index (YPos). The outermost
// ring is the room's frame.
class CustomHexLayoutComponent : public juce::Component,
                                 private juce::Timer
{
public:
    // `applyTemplate` names the cells after the setup's layout style.
    CustomHexLayoutComponent (int rings, bool applyTemplate, const juce::String& layoutStyle = {});
    ~CustomHexLayoutComponent() override;

    // Gives every cell the first unit placed on it; with onlyActive, only a
    // unit whose model is active in the current group. The cells take their
    // units at this or the next refresh that can read them. `generation`
    // names the setup the units were copied from when the copy was taken
    // before (the current one by default).
    void setLoudspeakers (std::vector<Device*> devices, bool onlyActive, std::optional<unsigned> generation = {});

    // Reads every shown unit's state into its cell (with onlyActive, after
    // giving the cells the units in the group now). The units are read only
    // while the controller's lock can be had at once; otherwise the cells
    // keep what they show and the grid tries again every 50 ms until the lock
    // is free, so a change that came with no later one never stays unshown.
    // Once the setup the units came from was replaced, nothing is read (they
    // may be deleted) and no retry is left waiting, until setLoudspeakers
    // gives the grid units of the setup in place. Returns whether the units
    // were read now.
    bool refresh();
    bool cellsPending() const { return matchPending; }
    // Called each time the cells have taken their units (message thread): a
    // page that writes under the tiles writes again then.
    std::function<void()> onCellsMatched;
    bool retryPending() const { return isTimerRunning(); }

    void setClickMode (juce::String mode);

    void paint (juce::Graphics&) override {}
    void resized() override;

    HexTestComponent* cellAt (int ring, int index) const;

    const int rings;
    int cellHeight = 100;
    std::vector<std::vector<std::shared_ptr<HexTestComponent>>> cells;
    std::vector<Device*> devices;
    bool onlyActive = false;
    bool matchPending = false;
    unsigned shownGeneration = 0;   // the setup the units came from

private:
    void timerCallback() override;
    bool matchDevicesToCells();   // whether a cell took another unit (or the match was asked)
    void markPairs();
    void applyLayout (HexTestComponent* cell, int ring, int index, bool applyTemplate, const juce::String& style);
};
