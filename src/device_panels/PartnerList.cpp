/*
 * Lists possible partner units in a combo and writes a chosen pairing into the models. fill
 * records each item's serial by id, serialOf turns the selected id back into that serial, and pair
 * takes the serial.
 */
#include "PartnerList.h"

#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

int PartnerList::fill (juce::ComboBox& combo, RNXSetup& setup, const std::function<bool (Device&)>& listed,
                       const juce::String& separator, int firstId, const juce::String& ownSerial)
{
    serials.clear();
    int id = firstId, match = -1;
    for (auto& d : setup.devices)
    {
        if (d->model == nullptr || ! listed (*d))
            continue;
        const juce::String serial = d->getSerialString();
        combo.addItem (d->name + separator + serial, id);
        serials[id] = serial;
        // The result is an index, not an id: with one item already in the combo and firstId 2, the
        // first unit listed has id 2 but index 1.
        if (d->model->getSubwooferPhaseWith().equalsIgnoreCase (ownSerial))
            match = combo.getNumItems() - 1;
        ++id;
    }
    return match;
}

juce::String PartnerList::serialOf (int itemId) const
{
    auto it = serials.find (itemId);
    return it != serials.end() ? it->second : juce::String();
}

void PartnerList::pair (RNXSetup& setup, DeviceModel& own, const juce::String& selected, bool keepOwnOnNone)
{
    const juce::String ownSerial = own.getSerialString();
    bool paired = false;
    for (auto& d : setup.devices)
    {
        DeviceModel* m = d->model;
        if (m == nullptr || ! m->groupOn || m == &own)
            continue;
        // Cleared before the test below, so a selected unit that already named own is set again
        // rather than left at "0".
        if (m->getSubwooferPhaseWith().equalsIgnoreCase (ownSerial))
            m->setSubwooferPhaseWith ("0", false);
        if (selected.isNotEmpty() && d->getSerialString().equalsIgnoreCase (selected))
        {
            m->setSubwooferPhaseWith (ownSerial, false);
            own.setSubwooferPhaseWith (selected, false);
            paired = true;
        }
    }
    // A selected serial that no in-group unit carries leaves own's partner unchanged.
    if (selected.isEmpty() && ! paired && ! keepOwnOnNone)
        own.setSubwooferPhaseWith ("0", false);
}
