#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class Device;
class DeviceModel;
class RNXSetup;

// A list of the units a subwoofer or woofer system can be paired with. Each
// item keeps the unit's serial text by its item id, so a name that holds the
// item's separator still pairs the right unit.
class PartnerList
{
public:
    // Appends, in setup order, one item "<name><separator><serial>" per device
    // that `listed` accepts, with ids from firstId. Returns the combo index of
    // the last item whose unit names ownSerial as its partner, -1 when none
    // does. Selects nothing and notifies nothing.
    int fill (juce::ComboBox& combo, RNXSetup& setup, const std::function<bool (Device&)>& listed,
              const juce::String& separator, int firstId, const juce::String& ownSerial);

    // The serial text of the unit behind an item id; empty for any other id.
    juce::String serialOf (int itemId) const;

    // Pairs `own` (serial ownSerial) with the in-group unit whose serial text
    // is `selected`: every in-group unit that named `own` is cleared to "0",
    // then the selected unit and `own` name each other. With no unit selected
    // (empty text) `own` is cleared to "0" as well, unless keepOwnOnNone.
    static void pair (RNXSetup& setup, DeviceModel& own, const juce::String& selected, bool keepOwnOnNone = false);

private:
    std::map<int, juce::String> serials;
};
