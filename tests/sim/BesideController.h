#pragma once

#include "calibration/Calibration.h"
#include "cloud/CloudClient.h"
#include "controller/MainController.h"

#include <memory>

// What the application builds beside its controller, for fixtures that build
// one: the cloud client and the calibration (which registers itself as the
// controller's hooks). Built before the controller's initialize; reset only
// once the controller has gone, since its threads use both. Where pages ran
// cloud requests, endCloud comes first (after the controller's threads), as
// in the application: its worker's job may use the controller.
struct BesideController
{
    std::unique_ptr<CloudClient> cloud;
    std::unique_ptr<Calibration> calibration;
    bool global = false;

    // With `asGlobals` also myCloud and myCalibration (as the application's
    // myController is set by the fixture).
    void build (MainController& controller, HttpClient& http, SettingsStore& settings, bool asGlobals = false)
    {
        reset();
        cloud = std::make_unique<CloudClient> (http, settings);
        calibration = std::make_unique<Calibration> (controller, *cloud);
        global = asGlobals;
        if (global)
        {
            myCloud = cloud.get();
            myCalibration = calibration.get();
        }
    }

    void endCloud()
    {
        if (global)
            myCloud = nullptr;
        cloud.reset();
    }

    void reset()
    {
        if (global)
        {
            myCalibration = nullptr;
            myCloud = nullptr;
        }
        calibration.reset();
        cloud.reset();
    }

    ~BesideController() { reset(); }
};
