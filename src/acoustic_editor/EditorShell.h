#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the acoustic editor and the tone-profile page need of the main
// window's page host, in one place: which page it shows, the main panel's
// tooltips, and the secondary windows they open in.
namespace EditorShell
{
// The page on display, or nullptr without a main window.
juce::Component* displayedPage();
// The displayed page's component ID equals id (case ignored).
bool pageShown (const juce::String& id);
// The calibration page is shown and has completed a calibration
// (PageIds::isLiveCalibration): results are read live.
bool liveCalibrationShown();
// After confirmed edits or a tone-profile close: the main panel, when it is
// the page on display, refreshes its group and bypass tooltips.
void groupEdited();
// Shows content (owned from now on) in a secondary window.
void openWindow (juce::Component* content, const juce::String& title, int width, int height);
// The open secondary window whose content satisfies test, or nullptr.
juce::Component* findWindow (const std::function<bool (juce::Component& content)>& test);
} // namespace EditorShell
