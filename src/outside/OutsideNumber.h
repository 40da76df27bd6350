#pragma once

#include <juce_core/juce_core.h>

// Numbers read from outside files and replies, kept the way every reader
// keeps them.
class OutsideNumber
{
public:
    // `value` in single precision when it is finite there: false, `out`
    // untouched, for NaN, an infinity and a value beyond the float range
    // (1e300 would otherwise become an infinity).
    static bool toFloat (double value, float& out);
};
