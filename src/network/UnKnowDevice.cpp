/*
 * Saves and restores a section holding only the shared fields of a unit, leaving its framing to
 * the inherited section helpers.
 */
#include "UnKnowDevice.h"
#include "network/SetupText.h"

UnKnowDevice::UnKnowDevice()
{
    className = "UnKnowDevice";
}

UnKnowDevice::UnKnowDevice (const DeviceModel& other, bool full) : InertDeviceModel (other, full)
{
    className = "UnKnowDevice";
}

bool UnKnowDevice::write (juce::OutputStream* out)
{
    bool ok = writeSectionStart (out);
    // The call stands before && ok, so later lines are still written after a failure.
    ok = writeTo (out, "Group_ON:", groupOn ? "1" : "0") && ok;
    return writeSectionEnd (out) && ok;
}

bool UnKnowDevice::read (juce::InputStream* in)
{
    return readSection (in, [this] (const SetupField& key, const SetupField& value) {
        if (SetupText::isKey (key, "Serial") || SetupText::isKey (key, "Group_ON"))
            readSharedKey (key, value);
    });
}
