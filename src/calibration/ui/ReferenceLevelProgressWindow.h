#pragma once

#include "calibration/ReferenceLevelRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

class RefCalComponent;

// The reference-level measurement in the job window: "Measuring", a bar, the
// status line and Cancel. The worker runs ReferenceLevelRun (its end steps
// put the noise, the solos and the user's level back however it ends);
// Cancel asks it to stop and the window waits for it, never killing it. When
// it ends an alert reports the outcome, and a success enables the page's
// Confirm (when the page is still shown). The run measures the setup and
// group where the user pressed Start.
namespace ReferenceLevelProgressWindow
{
void launch (RefCalComponent& page, unsigned generation, GroupModel* group);

// The window's content while the loop runs (nothing runs): for pictures.
std::unique_ptr<juce::Component> picture();
} // namespace ReferenceLevelProgressWindow
