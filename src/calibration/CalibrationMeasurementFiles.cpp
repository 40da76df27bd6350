/*
 * Forwards each hand-over call straight to the Calibration object without checks of its own, so a
 * writer's false reaches the caller unchanged.
 */
#include "CalibrationMeasurementFiles.h"

#include "Calibration.h"

void CalibrationMeasurementFiles::clearWorkFolder()
{
    // Cloud clean-up runs first, the order the interface sets.
    calibration.removeTunefitFiles_cloud();
    calibration.removeTunefitFiles();
}

bool CalibrationMeasurementFiles::writeSymmetricalEQFile (Device* device, int position, float level, bool cloud,
                                                          unsigned generation)
{
    return calibration.writeSymmetricalEQFile (device, position, level, cloud, generation);
}

bool CalibrationMeasurementFiles::writeWEConfigFile (unsigned generation)
{
    return calibration.writeWEConfigFile (generation);
}
