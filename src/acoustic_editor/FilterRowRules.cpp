/*
 * Maps a model class and a filter id to what a row shows, and an edited filter to the setter and
 * slot that take it. editorRow chooses by class and id, toneRow by type alone; both start from the
 * defaults of Rules, so whatever a branch leaves unset keeps its default range. sendFilter turns
 * ids back into slots, since a monitor's ids run on through shelves and notches while the slots
 * start at 0 for each kind.
 */
#include "FilterRowRules.h"

#include "network/DeviceModel.h"

namespace FilterRowRules
{
namespace
{
bool isOneOf (const juce::String& name, std::initializer_list<const char*> keys)
{
    for (auto* k : keys)
        if (name.equalsIgnoreCase (k))
            return true;
    return false;
}

// The names arrive translated.
juce::String label (const juce::String& name, int number, bool plus = false)
{
    return name + " " + juce::String (number) + (plus ? "+" : "");
}

// Ids 0..3 of every monitor class: the shelves.
Rules shelfRow (int id, bool firstLowShelfBoosts)
{
    Rules r;
    r.frequency = { 10.0, 21000.0 };
    r.showQ = false;
    switch (id)
    {
        case 0:
            r.label = label (TRANS ("Low Shelf"), 1, firstLowShelfBoosts);
            r.gain = { -20.0, firstLowShelfBoosts ? 3.0 : 0.0 };
            break;
        case 1: r.label = label (TRANS ("Low Shelf"), 2); break;
        case 2:
            r.label = label (TRANS ("High Shelf"), 1, true);
            r.gain = { -20.0, 3.0 };
            break;
        default: r.label = label (TRANS ("High Shelf"), 2); break;
    }
    return r;
}
} // namespace

bool isFirstGenerationMonitor (const juce::String& c)
{
    return isOneOf (c, { "twowaygen1", "threewaygen1", "threewaygen1_1" });
}

bool isWooferExtension (const juce::String& c) { return c.equalsIgnoreCase ("WooferExtensionGen2"); }

bool isMonitorClass (const juce::String& c)
{
    return isFirstGenerationMonitor (c) || isOneOf (c, { "twowaygen2", "threewaygen2" }) || isWooferExtension (c);
}

bool isSubwooferClass (const juce::String& c)
{
    return c == "SubwooferGen1" || c == "KXSubwooferGen1" || c == "SubwooferGen2";
}

Rules editorRow (const juce::String& c, const Filter& filter)
{
    const int id = filter.id;
    Rules r;
    // The shelves are settled first; further down, id 0 of a second-generation class would come
    // out as notch -3.
    if (isMonitorClass (c) && id >= 0 && id < 4)
        return shelfRow (id, ! isFirstGenerationMonitor (c));

    if (isFirstGenerationMonitor (c))
    {
        if (id == 4 || id == 6)
        {
            r.label = label (TRANS ("HF Notch"), id == 4 ? 1 : 2);
            r.frequency = { 10.0, 21000.0 };
        }
        else
        {
            // Indexed by id: 5, 7, 8 and 9 become LF notches 1 to 4. The zeros at 4 and 6 are not
            // reached, as those ids are HF notches; an id outside 5 to 9 gets no label.
            static const int lfNumber[] { 0, 0, 0, 0, 0, 1, 0, 2, 3, 4 };
            if (id >= 5 && id <= 9)
                r.label = label (TRANS ("LF Notch"), lfNumber[id]);
            r.frequency = { 10.0, 1000.0 };
        }
    }
    else if (isOneOf (c, { "twowaygen2", "threewaygen2" }) && id == 4)
    {
        // Tested before the general monitor branch, which would match these classes too and end
        // the gain range at 0 dB.
        r.label = label (TRANS ("Notch"), 1, true);
        r.frequency = { 10.0, 1000.0 };
        r.gain = { -20.0, 6.0 };
        r.q = { 0.5, 10.0 };
    }
    else if (isMonitorClass (c))
    {
        r.label = label (TRANS ("Notch"), id - 3);
        r.frequency = { 10.0, 21000.0 };
    }
    else if (isOneOf (c, { "subwoofergen1", "kxsubwoofergen1", "subwoofergen2" }))
    {
        // No shelves come before the notches here, so id 0 is notch 1.
        r.label = label (TRANS ("Notch"), id + 1);
        r.frequency = { 10.0, 120.0 };
    }
    else if (c.equalsIgnoreCase ("KXMonitorGen1"))
    {
        r.label = label (TRANS ("Notch"), id + 1);
        r.frequency = { 20.0, 18000.0 };
    }
    return r;
}

Rules toneRow (const Filter& filter)
{
    Rules r;
    r.frequency = { 10.0, 21000.0 };
    const bool low = filter.type.equalsIgnoreCase ("LOWSHELF");
    if (low || filter.type.equalsIgnoreCase ("HISHELF"))
    {
        r.label = label (low ? TRANS ("Low Shelf") : TRANS ("High Shelf"), 1, true);
        r.gain = { -20.0, 3.0 };
        r.showQ = false;
    }
    return r;
}

void sendFilter (DeviceModel& model, DeviceModel* partner, const juce::String& c, int id, const juce::String& type,
                 float& frequency, float& gain, float& q, bool noStore)
{
    if (isMonitorClass (c))
    {
        if (type == "LOWSHELF")
        {
            model.setLoShelve (id, frequency, gain, noStore);
            if (partner != nullptr)
                partner->setLoShelve (id, frequency, gain, noStore);
        }
        else if (type == "HISHELF")
        {
            // The high shelves have ids 2 and 3 but slots 0 and 1.
            model.setHiShelve (id - 2, frequency, gain, noStore);
            if (partner != nullptr)
                partner->setHiShelve (id - 2, frequency, gain, noStore);
        }
        else if (type == "NOTCH")
        {
            // Id 4 goes to slot 0 here and to slot 12 of the partner. The partner's call comes
            // second because it takes the values as the first call left them.
            model.setNotch (id - 4, frequency, gain, q, noStore);
            if (partner != nullptr)
                partner->setNotch (id + 8, frequency, gain, q, noStore);
        }
        return;
    }
    if (type == "NOTCH")
        model.setNotch (id, frequency, gain, q, noStore);
}
} // namespace FilterRowRules
