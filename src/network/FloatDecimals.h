#pragma once

#include <cstddef>

// Decimal text of values that are exactly single-precision numbers (most of
// what a setup file holds), made with integer arithmetic: the general
// formatter costs several times more, and a setup has tens of thousands of
// numbers. Each function gives 0 when the value is not one it handles
// exactly; the caller then takes the general formatter, whose bytes these
// match in every case they accept.
namespace FloatDecimals
{
// Six significant digits, %g style, for zero and 1e-4 <= |value| < 1e6 with
// exactly one way of rounding (no tie): "-90", "2.5", "0.000123457", "-0".
size_t general6 (double value, char* text);
// Fifteen decimals, %.15f style (ties to even), for |value| < 16384.
size_t fixed15 (double value, char* text);
} // namespace FloatDecimals
