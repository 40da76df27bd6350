#pragma once

#include <juce_core/juce_core.h>

// The Help menu's manual and setup export (message thread); About is opened
// by the main window itself.
namespace HelpMenuActions
{
// Runs the item; false when the id is none of the above.
bool perform (int itemId);

constexpr int manualItem = 1, exportItem = 3;

// The manual "RNX4Manual.pdf" in the folder "RNX4" of the applications
// folder, opened with the desktop's program for it; a missing manual (or a
// folder of that name) is reported with the path it was looked for at.
void openManual (const juce::File& applicationsFolder, const juce::String& opener = "xdg-open");
// The applications folder of this system.
juce::File applicationsFolder();
} // namespace HelpMenuActions
