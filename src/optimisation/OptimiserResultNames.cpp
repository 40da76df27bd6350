/*
 * Builds lists of file names from the serials of the setup's units. Each function walks the device
 * list, skips null entries and filters by import state or by group membership and class name. The
 * lists hold bare names without a folder.
 */
#include "OptimiserResultNames.h"

#include "calibration/CalibrationImport.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace OptimiserResultNames
{
juce::StringArray tuneFit (RNXSetup& setup)
{
    juce::StringArray names;
    for (auto& d : setup.devices)
        if (d != nullptr && CalibrationImport::isImported (*d))
            names.add (d->getSerialString() + ".txt");
    return names;
}

juce::StringArray wooferSystem (RNXSetup& setup)
{
    juce::StringArray names;
    for (auto& d : setup.devices)
        if (d != nullptr && d->model != nullptr && d->model->groupOn && d->model->className == "WooferExtensionGen2")
            names.add (d->getSerialString() + "_WS.txt");
    return names;
}
juce::StringArray companions (RNXSetup& setup)
{
    juce::StringArray names;
    for (auto& d : setup.devices)
    {
        if (d == nullptr || d->model == nullptr || ! d->model->groupOn)
            continue;
        const bool extension = d->model->className == "WooferExtensionGen2";
        names.add (d->getSerialString() + (extension ? "_we.tt" : ".tt"));
        // Two extensions may name the same main unit, so its file is listed once: if both give
        // 123, one "123_Main.txt" results.
        if (extension && d->model->getSubwooferPhaseWith().isNotEmpty())
            names.addIfNotAlreadyThere (d->model->getSubwooferPhaseWith() + "_Main.txt");
    }
    return names;
}
} // namespace OptimiserResultNames
