#pragma once

#include "Gen1Monitor.h"

// First-generation two-way monitor: four notches; it asks its unit for a low
// shelf's slot rate on every change of that shelf.
class TwowayGen1 : public Gen1Monitor
{
public:
    TwowayGen1();
    TwowayGen1 (const TwowayGen1& other, bool full) : Gen1Monitor (other, full) {}
};
