#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class GroupModel;

// The Group Preset menu's actions (add, duplicate, edit, calibrate, delete,
// tone profile, store, reference-level calibration, preset levels, summary).
namespace GroupPresetMenu
{
// Runs the item `itemId` of the Group Preset menu; false for an id it does not know.
bool handle (int itemId);

// Each calibration page's item stays disabled until its opener is installed.
bool calibrationAvailable();
bool referenceLevelAvailable();

// Openers of the pages of other subsystems; empty until those are connected.
// The page makers return a new page (owned by the caller), or nullptr; the
// tone profile opens its own window (or brings it to the front).
extern std::function<juce::Component*()> makeCalibrationPage;
extern std::function<juce::Component*()> makeReferenceLevelPage;
extern std::function<void()> openToneProfileWindow;

// True when opening the tone-profile window must warn that the profile now
// works through the first low and high shelves: a profile is set and both
// group shelves are at exactly 0 dB.
bool toneProfileNeedsWarning (const GroupModel& group);
} // namespace GroupPresetMenu
