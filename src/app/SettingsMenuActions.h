#pragma once

class MainComponent;

// The Settings menu's preferences: the theme, the level panel's time and
// place, the language (with the displayed page built again in it) and the
// tooltips (message thread). The MIDI dialog and the keyboard shortcuts are
// handled with the commands and the external controls.
namespace SettingsMenuActions
{
// Runs the item; false when the id is none of the above.
bool perform (MainComponent& host, int itemId);

constexpr int darkThemeItem = 2, lightThemeItem = 3;
constexpr int firstDelayItem = 4, lastDelayItem = 8;
constexpr int firstPositionItem = 10, lastPositionItem = 18;
constexpr int tooltipsOnItem = 101, tooltipsOffItem = 102;
} // namespace SettingsMenuActions
