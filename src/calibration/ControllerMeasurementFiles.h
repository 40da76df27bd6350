/*
 * Binds the hand-over calls to one MainController, chosen at construction.
 */
#pragma once

#include "MeasurementFiles.h"

class MainController;

// The product's hand-over: the controller's clean-ups and exchange writers.
class ControllerMeasurementFiles : public MeasurementFiles
{
public:
    explicit ControllerMeasurementFiles (MainController& c) : controller (c) {}

    void clearWorkFolder() override;
    bool writeSymmetricalEQFile (Device* device, int position, float level, bool cloud) override;
    bool writeWEConfigFile() override;

private:
    // Held by reference and not owned, so the controller must outlive this object.
    MainController& controller;
};
