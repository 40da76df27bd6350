/*
 * Sets up Gen1Monitor with two-way traits: four notches and their cloud order.
 */
#include "TwowayGen1.h"

namespace
{
Gen1Monitor::Traits twowayTraits()
{
    Gen1Monitor::Traits t;
    t.notchCount = 4;
    t.cloudNotchOrder = { 1, 3, 0, 2, 0, 0 };
    return t;
}
} // namespace

TwowayGen1::TwowayGen1() : Gen1Monitor ("TwowayGen1", twowayTraits()) {}
