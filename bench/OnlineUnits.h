#pragma once

#include "controller/MainController.h"

// How many of the controller's units are on line with an address: the rigs
// wait for all of them before they measure.
inline int onlineUnits (MainController& controller)
{
    int n = 0;
    for (auto* d : controller.getDevices())
        n += d->initialised && d->rid != 0 ? 1 : 0;
    return n;
}
