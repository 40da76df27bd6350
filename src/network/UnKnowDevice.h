#pragma once

#include "InertDeviceModel.h"

// The model of a unit whose model string no family claims. It keeps the
// unit's id and group flag, so pairing, relinking and the setup file treat
// every unit alike, and it never sends anything.
class UnKnowDevice : public InertDeviceModel
{
public:
    UnKnowDevice();
    // The model of the same unit in another group preset: the base copy only.
    UnKnowDevice (const DeviceModel& other, bool full);

    // "Class:", dash line, "Serial:", "Group_ON:", "Data_End:", blank line.
    bool write (juce::OutputStream* out) override;
    // Takes "Serial" and "Group_ON" up to "Data_End"; false when the stream ran out first.
    bool read (juce::InputStream* in) override;
};
