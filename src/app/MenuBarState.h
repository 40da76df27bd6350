#pragma once

#include <juce_core/juce_core.h>

// What the menus show besides the settings: a snapshot of the page, the
// controller and the current setup, taken each time a menu is built.
struct MenuBarState
{
    bool panelShown = false;            // the main control panel is the page
    juce::StringArray recentFiles;      // the recent-files list, in list order
    bool loggedIn = false;              // logged in to the cloud
    juce::String userName;              // shown as the User menu's header
    bool presetFromLevelAllowed = true; // the active group has no loudness calibration
    bool automaticPowerUp = false;      // setup "AutomaticPowerUp"
    bool automaticShutDown = false;     // setup "AutomaticShutDown"
    bool knobEnabled = false;           // setup "PowerMateKnopEnabled"
    int ledOff = 0;                     // setup "LEDOFF"
};
