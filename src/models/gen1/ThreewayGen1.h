#pragma once

#include "Gen1Monitor.h"

// First-generation three-way monitor: six notches.
class ThreewayGen1 : public Gen1Monitor
{
public:
    ThreewayGen1();
    ThreewayGen1 (const ThreewayGen1& other, bool full) : Gen1Monitor (other, full) {}
};
