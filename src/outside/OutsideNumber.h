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
    // gives the same infinity or zero either way. A text that is not
    // well-formed UTF-8 is read a byte a character (OutsideText::wellFormed),
    // so that no malformed sequence reads as a digit, a sign or an "e". Only
    // the six ASCII spaces are skipped before the number (the framework's
    // white space depends on the locale): a text beginning with any other
    // space reads 0 in every locale.
    static double readDouble (const juce::String& text);

    // A JSON value as a number: a string read by readDouble (with "," read
    // as "." when `commaIsPoint`), a number or a bool as it is, anything else
    // 0. The framework's own conversion of a string would overflow the same
    // way readDouble does not.
    static double readVar (const juce::var& value, bool commaIsPoint = false);

    // The leading whole number of a text as the framework reads one (white
    // space, a minus sign, digits), but saturated at the ends of int instead
    // of wrapped around: the framework negates its result in int, undefined
    // for -2147483648. White space is the six ASCII spaces, as for readDouble.
    static int readInt (const char* bytes, size_t size);
    static int readInt (const juce::String& text);

    // True when an exponent of more than nine significant digits stands in
    // [begin, end): an "e" or "E", an optional sign, then the digits.
    static bool hasOverlongExponent (const char* begin, const char* end);
};
