#include "DeviceInfoTexts.h"

#include <sstream>

namespace DeviceInfoTexts
{
namespace
{
const char* const kNotAvailable = "N/A";

juce::String levelOrNotAvailable (bool known, int value)
{
    return known && value != kNoLevel ? juce::String (value) : TRANS (kNotAvailable);
}
} // namespace

Refreshed refreshed (const Reading& r)
{
    Refreshed t;
    if (r.clipped)
        t.status = TRANS ("Clipped!");
    else if (r.protection)
        t.status = TRANS ("Protection On!");
    else
        t.status = placeState (r.placeState);

    // A switch that could not be read is not known to be off.
    if (! r.hasDips || r.storedDip < 0)
        t.storedSwitch = TRANS (kNotAvailable);
    else
        t.storedSwitch = r.storedDip == 1 ? TRANS ("On") : TRANS ("Off");

    // Only what the unit's poll reported is shown as measured: an offline unit
    // and a unit that has not reported yet (every value still at the one a new
    // unit starts with) show "N/A".
    const bool reported = r.secondGeneration && r.online
                          && ! (r.temperature == 0 && r.inputLevel == kNoLevel && r.outputPeak == kNoLevel);
    t.inputLevel = levelOrNotAvailable (reported, r.inputLevel);
    t.outputPeak = levelOrNotAvailable (reported && r.outputPeak != -999, r.outputPeak);
    t.temperature = reported ? juce::String (r.temperature) : TRANS (kNotAvailable);
    return t;
}

juce::String placeState (const juce::String& state)
{
    // The unit's place in the room and the group, in the user's words; a
    // flashing state is the unit being identified.
    if (state == "normal")        return TRANS ("Normal");
    if (state == "soloed")        return TRANS ("Soloed");
    if (state == "muted")         return TRANS ("Muted");
    if (state == "groupoff")      return TRANS ("Not in group");
    if (state == "ingroup")       return TRANS ("In group");
    if (state == "layout")        return TRANS ("Placed");
    if (state.endsWith ("_flashing") || state == "layout_flashing_mute")
        return TRANS ("Identifying");
    if (state == "notplaced" || state.isEmpty())
        return TRANS ("Not placed");
    return state;
}

juce::String inputs (int code)
{
    static const char* const texts[] = { "none", "Dig.A", "Dig.B", "Dig.A+B", "Analog", "Analog + Dig.A",
                                         "Analog + Dig.B", "Analog + Dig.A+B" };
    return code >= 0 && code <= 7 ? juce::String (texts[code]) : juce::String();
}

juce::String crossover (int code)
{
    if (code == 1)
        return "Full Band";
    if (code == 0)
        return "85Hz / A-HP";
    return juce::String (code);
}

juce::String bassExtensionCrossover (int code)
{
    return code == 1 ? juce::String ("Full Band") : juce::String (code);
}

juce::String placementMode (int mode)
{
    switch (mode)
    {
        case 0: return TRANS ("Complementary");
        case 1: return TRANS ("Directivity continous");
        case 2: return TRANS ("Directivity back");
        case 3: return TRANS ("Directivity side");
        case 4: return TRANS ("Directivity floor");
        default: return TRANS ("N/A");
    }
}

juce::String quality (float percent)
{
    std::ostringstream out;
    out << percent;
    return out.str();
}
} // namespace DeviceInfoTexts
