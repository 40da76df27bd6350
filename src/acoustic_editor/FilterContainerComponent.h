#pragma once

#include "FilterControlComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class Device;
class GroupModel;

// The scrolling body of the acoustic editor (device mode: the filters of one
// unit, and a woofer extension's partner handed to every row) and of the
// tone-profile page (group mode: the group's two shelves). It decides which
// filters get a row and in which order, and sizes itself to its rows.
class FilterContainerComponent : public juce::Component
{
public:
    // Device mode: rows for filters, the filters of device's model.
    FilterContainerComponent (Device* device, Device* partner, std::vector<Filter> filters);
    // Group mode: rows for the group's shelves (low, then high).
    FilterContainerComponent (GroupModel* group, std::vector<Filter> shelves);
    ~FilterContainerComponent() override;

    // Builds the rows once; every row reports its edits to onRowEdit.
    void createFilterControls();
    std::function<void (FilterControlComponent&)> onRowEdit;

    // The row of a filter id, or nullptr.
    FilterControlComponent* rowFor (int id) const;

    void paint (juce::Graphics&) override {}
    void resized() override;

    Device* const device;
    Device* const partner;
    GroupModel* group = nullptr;
    std::vector<std::unique_ptr<FilterControlComponent>> rows;
    juce::Label frequencyCaption, gainColumnCaption, qCaption;

private:
    void addRow (std::unique_ptr<FilterControlComponent> row);
    std::vector<Filter> filters;
};
