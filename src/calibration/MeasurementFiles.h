#pragma once

class Device;

// What the measurement runners hand over to the calibration file layer: the
// clean work folder before a calibration, and the exchange records written
// after every accepted recording. The product forwards to the calibration's
// file operations; tests record the calls. A record that could not be
// written fails the run: an optimiser must never start on a missing one.
class MeasurementFiles
{
public:
    virtual ~MeasurementFiles() = default;

    // Empties the work folder for a new calibration (cloud patterns first,
    // then the local ones, which also forget the pairs written).
    virtual void clearWorkFolder() = 0;
    // A loudspeaker's accepted recording at `position`, swept at `level` dB;
    // `generation` is the setup generation the runner took the unit from.
    // False when its record could not be written (the unit is no longer one
    // of that setup's included).
    virtual bool writeSymmetricalEQFile (Device* device, int position, float level, bool cloud, unsigned generation) = 0;
    // The woofer-system configuration, rewritten after each accepted
    // recording from the setup of `generation` (the runner's); false when it
    // could not be written or another setup came in.
    virtual bool writeWEConfigFile (unsigned generation) = 0;
};
