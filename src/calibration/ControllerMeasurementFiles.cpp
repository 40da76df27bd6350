/*
 * Passes each call to the MainController with its arguments unchanged and returns the writers'
 * bool as it is.
 */
#include "ControllerMeasurementFiles.h"

#include "controller/MainController.h"

void ControllerMeasurementFiles::clearWorkFolder()
{
    // Same order as the interface gives: cloud, then local.
    controller.removeTunefitFiles_cloud();
    controller.removeTunefitFiles();
}

bool ControllerMeasurementFiles::writeSymmetricalEQFile (Device* device, int position, float level, bool cloud)
{
    return controller.writeSymmetricalEQFile (device, position, level, cloud);
}

bool ControllerMeasurementFiles::writeWEConfigFile()
{
    return controller.writeWEConfigFile();
}
