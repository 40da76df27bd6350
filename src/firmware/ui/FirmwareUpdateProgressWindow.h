#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Adapter;
class Alerts;
class Device;

// One firmware update of a loudspeaker or of the adapter in the job window:
// the bar, the status line and Cancel. The worker runs the update
// (FirmwareUpdateJob) with the controller's poll paused; Cancel asks it to
// stop between its steps and the window waits for it (it is never killed).
// When it ends, an alert reports the outcome and names the unit when the
// update failed.
namespace FirmwareUpdateProgressWindow
{
// Asks the unit's availability, asks the user to confirm (an update for 1, a
// repeat of the same version for 0; nothing for -1) and opens the window.
// True when an update was started at once (a question answered at once). The information panel and the room grid's
// tiles call these. A unit is one of the setup of `generation` (the
// controller's `setupGeneration` the caller took it with); while the
// controller's lock is held for longer than a frame, its read runs beside the
// message thread and the question comes when it is back (false meanwhile).
bool confirmAndStart (Device& device, unsigned generation, Alerts& alerts);
// `started` follows once the adapter's update was started.
void confirmAndStart (Adapter& adapter, Alerts& alerts, std::function<void()> started = {});

// The alert that ends an update.
struct Report
{
    juce::String title, message;
};
Report reportFor (bool cancelled, bool succeeded, const juce::String& unit, const juce::String& lastStep);

// The window's content as an update shows it (nothing runs): for pictures.
std::unique_ptr<juce::Component> picture (double fraction, const juce::String& status);
} // namespace FirmwareUpdateProgressWindow
