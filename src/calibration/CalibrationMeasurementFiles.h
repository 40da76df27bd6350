/*
 * Lets code that knows only the MeasurementFiles interface reach one Calibration, chosen at
 * construction.
 */
#pragma once

#include "MeasurementFiles.h"

class Calibration;

// The product's hand-over: the calibration's clean-ups and exchange writers.
class CalibrationMeasurementFiles : public MeasurementFiles
{
public:
    explicit CalibrationMeasurementFiles (Calibration& c) : calibration (c) {}

    void clearWorkFolder() override;
    bool writeSymmetricalEQFile (Device* device, int position, float level, bool cloud, unsigned generation) override;
    bool writeWEConfigFile (unsigned generation) override;

private:
    // Not owned: the Calibration must outlive this object, since every call goes through the
    // reference.
    Calibration& calibration;
};
