#pragma once

class MainController;

// The Setup menu's "Enable USB Controller": switches the current setup's knob
// on or off. The knob reader is handed over under the controller's lock, so
// the controller thread never takes events from a reader being deleted; the
// new one gets its press sink there, the old one loses it there; the old
// reader is stopped (waited for) after the lock is released.
namespace UsbKnobSwitch
{
void setEnabled (MainController& controller, bool on);
void toggle (MainController& controller);
} // namespace UsbKnobSwitch
