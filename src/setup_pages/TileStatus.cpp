/*
 * Copies a unit's state into a plain value and reduces that value to one badge and one tooltip.
 * read() fills the copy, kind() picks a single state from it without touching the unit again, and
 * badgeResource() and tooltip() each map that state to what is shown. A new Kind needs a case in
 * both maps, or it shows as normal.
 */
#include "TileStatus.h"

#include "network/Device.h"
#include "network/DeviceModel.h"

// The firmware tables' answer for the unit's info line: a pure lookup.
std::function<bool (Device&)> TileStatus::updateLookup = [] (Device& d) {
    // Only an answer of exactly 1 counts as an update; any other value reads as none.
    return d.getUpdateAvailable (nullptr) == 1;
};

TileStatus::Kind TileStatus::kind() const
{
    // Standby hides clip and protection too: unitState 2 with clip set still gives offline.
    if (! online || standby) return Kind::offline;
    if (clip)                return Kind::clip;
    if (protection)          return Kind::protection;
    if (placeState == "muted")  return Kind::muted;
    // A solo the user did not ask for falls through to update or normal.
    if (placeState == "soloed" && soloedByUser) return Kind::soloed;
    if (updateAvailable)     return Kind::update;
    return Kind::normal;
}

TileStatus TileStatus::read (Device& d)
{
    TileStatus s;
    s.online = d.initialised && d.rid != 0;
    s.standby = d.unitState == 2;
    s.clip = d.getClipON();
    s.protection = d.getProtectionON();
    s.inGroup = d.model != nullptr && d.model->groupOn;
    s.peak = d.getDAPeak();
    s.placeState = d.placeState;
    s.soloedByUser = d.soloedByUser;
    s.pictureKey = d.pictureKey;
    // Calling an empty std::function throws, so a cleared lookup reads as no update.
    s.updateAvailable = updateLookup != nullptr && updateLookup (d);
    return s;
}

const char* TileStatus::badgeResource (Kind k)
{
    switch (k)
    {
        case Kind::offline:    return "badge_offline_svg";
        case Kind::clip:       return "badge_clip_svg";
        case Kind::protection: return "badge_protected_svg";
        case Kind::muted:      return "badge_muted_svg";
        case Kind::soloed:     return "badge_soloed_svg";
        case Kind::update:     return "badge_update_svg";
        case Kind::normal:     break;
    }
    return "badge_normal_svg";
}

juce::String TileStatus::tooltip (Kind k)
{
    switch (k)
    {
        case Kind::offline:    return TRANS ("Monitor is offline!");
        case Kind::clip:       return TRANS ("Monitor has clip ON!");
        case Kind::protection: return TRANS ("Monitor has protection ON!");
        case Kind::muted:      return TRANS ("Monitor is muted");
        case Kind::soloed:     return TRANS ("Monitor is soloed");
        case Kind::update:
            return TRANS ("Firmware update available. Right click the icon in the main page, select Show Info in the menu and press Update button to update the firmware.");
        case Kind::normal:     break;
    }
    return TRANS ("Online");
}
