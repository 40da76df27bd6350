#pragma once

#include "MenuBarState.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The six menus of the menu bar, built fresh from the current state each time
// one opens. Item ids are those the menu actions dispatch on.
namespace AppMenus
{
enum Index { file, groupPreset, setup, settings, user, help, count };

juce::StringArray names();

// An index outside 0..5 gives an empty menu.
juce::PopupMenu build (int index, const MenuBarState& state, juce::PropertySet& settings,
                       const juce::StringPairArray& languageList);

// The first id of the "Open Recent" items and of the language items.
constexpr int firstRecentId = 20;
constexpr int maxRecent = 10;
constexpr int firstLanguageId = 21;
} // namespace AppMenus
