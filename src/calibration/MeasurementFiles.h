#pragma once

class Device;

// What the measurement runners hand over to the calibration file layer: the
// clean work folder before a calibration, and the exchange records written
// after every accepted recording. The product forwards to the controller's
// file operations; tests record the calls.
class MeasurementFiles
{
public:
    virtual ~MeasurementFiles() = default;

    // Empties the work folder for a new calibration (cloud patterns first,
    // then the local ones, which also forget the pairs written).
    virtual void clearWorkFolder() = 0;
    // A loudspeaker's accepted recording at `position`, swept at `level` dB.
    virtual void writeSymmetricalEQFile (Device* device, int position, float level, bool cloud) = 0;
    // The woofer-system configuration, rewritten after each accepted recording.
    virtual void writeWEConfigFile() = 0;
};
