#pragma once

#include "Gen1Monitor.h"

// First-generation three-way monitor: six notches.
class ThreewayGen1 : public Gen1Monitor
{
public:
    ThreewayGen1();
};
