/*
 * Sets up Gen1Monitor as a three-way monitor through its traits: six notches, cloud order.
 */
#include "ThreewayGen1.h"

namespace
{
Gen1Monitor::Traits threewayTraits()
{
    Gen1Monitor::Traits t;
    t.notchCount = 6;
    t.threeWay = true;
    t.cloudNotchOrder = { 1, 3, 4, 5, 0, 2 };
    return t;
}
} // namespace

ThreewayGen1::ThreewayGen1() : Gen1Monitor ("ThreewayGen1", threewayTraits()) {}
