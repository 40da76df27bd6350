#pragma once

#include "calibration/Calibration.h"

namespace juce
{
class Component;
}

// The end of the setup wizard, shared by its calibration pages: the setup is
// saved (to its file, or under a name the user chooses) beside the message
// thread, the page disabled meanwhile, then a new main control panel applies
// the active group. With `copyCalibrationFiles` the work folder's calibration
// files are first copied to the group's data folder, beside too. A cancelled
// chooser, a refused name or a failed write keep the page, nothing changed.
namespace WizardEnding
{
// Message thread; the page may be deleted before the write has ended.
void finish (juce::Component& page, bool copyCalibrationFiles);
// Logs and tells the user that the calibration files did not reach the
// group's data folder (message thread); an optimisation's completion says
// the same, and that its result was not kept. The text says why (another
// setup opened, or the copy failed and the path that stopped it).
void warnCopyFailed (Calibration::CopyOutcome outcome, const juce::String& stoppedAt = {}, const juce::String& reason = {});
} // namespace WizardEnding
