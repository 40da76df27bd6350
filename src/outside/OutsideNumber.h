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

    // The leading number of `text` as the framework reads it, but an
    // exponent of more than nine significant digits is read as nine nines:
    // the framework gathers the exponent in an int, which overflows at the
    // tenth (undefined behaviour), while any exponent beyond the double range
    // gives the same infinity or zero either way.
    static double readDouble (const juce::String& text);

    // True when an exponent of more than nine significant digits stands in
    // [begin, end): an "e" or "E", an optional sign, then the digits.
    static bool hasOverlongExponent (const char* begin, const char* end);
};
