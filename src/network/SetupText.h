#pragma once

#include "SetupField.h"

#include <juce_core/juce_core.h>

#include <cstring>

// The line format shared by the setup file, its group blocks, the device-model
// sections and the optimiser's result files: "key" + "value" + CR LF on
// writing; on reading, a line split at its first colon, and the lenient number
// conversions the files have always been read with.
namespace SetupText
{
// Writes key, value and CR LF as UTF-8; false when the stream refused.
bool writeLine (juce::OutputStream* out, const juce::String& key, const juce::String& value);
// The line forms below take the key as bytes (a literal's length is known
// when compiled: the forms without a length are inline for that), so no
// string is made of it.
bool writeLine (juce::OutputStream* out, const char* key, size_t keyLength, const juce::String& value);
// A line whose value is a number in the file's format (six significant
// digits) or a whole number, formatted without making a string. Infinity
// becomes the largest single-precision number of its sign, NaN becomes 0.
bool writeNumberLine (juce::OutputStream* out, const char* key, size_t keyLength, double value);
bool writeIntegerLine (juce::OutputStream* out, const char* key, size_t keyLength, juce::int64 value);
// A line whose value is given as bytes (already formatted by the caller).
bool writeRawLine (juce::OutputStream* out, const char* key, size_t keyLength, const char* value, size_t length);

inline bool writeLine (juce::OutputStream* out, const char* key, const juce::String& value)
{
    return writeLine (out, key, std::strlen (key), value);
}
inline bool writeNumberLine (juce::OutputStream* out, const char* key, double value)
{
    return writeNumberLine (out, key, std::strlen (key), value);
}
inline bool writeIntegerLine (juce::OutputStream* out, const char* key, juce::int64 value)
{
    return writeIntegerLine (out, key, std::strlen (key), value);
}
inline bool writeRawLine (juce::OutputStream* out, const char* key, const char* value, size_t length)
{
    return writeRawLine (out, key, std::strlen (key), value, length);
}

// value with six significant digits, %g style, whatever the locale, into
// text (at least kGeneral6Size bytes), not finite values as writeNumberLine
// writes them; returns the number of bytes written.
constexpr size_t kGeneral6Size = 32;
size_t general6 (double value, char* text);
// value with fifteen decimals, %.15f style, whatever the locale, into text
// (at least kFixed15Size bytes); returns the number of bytes written.
constexpr size_t kFixed15Size = 352;
size_t fixed15 (double value, char* text);

// True when the key read from a line is exactly the literal: lengths first,
// then the bytes (the readers test every line against dozens of keys).
inline bool isKey (const SetupField& key, const char* literal)
{
    return key == literal;
}

// Reads one line (ends at LF, CR, CR LF, a zero byte or the end of the stream).
juce::String readLine (juce::InputStream& in);

// Splits the next line at its first colon: the key loses its tabs, the value its
// leading white space. A line without a colon gives the key " " and an empty value.
// From a stream over memory (how setup files are read) both show the bytes
// where they lie, valid while that memory is; otherwise they keep copies.
bool splitLine (juce::InputStream* in, SetupField* key, SetupField* value);

// True when nothing is left to read.
bool atEnd (juce::InputStream* in);

// Leading characters 9..13 and blanks removed.
juce::String trimLeading (const juce::String& s);

// The parts of a value between separators, empty parts kept ("a;;b;" has four).
juce::StringArray splitAt (const juce::String& value, juce::juce_wchar separator);

// Six significant digits, %g style (-90, 2.5, 1e-05, 1.5e+06); a value that
// is not finite is written as a number (see writeNumberLine).
juce::String number (double value);
// One decimal with a point, whatever the locale.
juce::String oneDecimal (double value);
// A value that must stay on its line: CR, LF and other control characters
// become blanks, so a name can never start a forged line of its own.
juce::String singleLine (const juce::String& value);

// The leading decimal integer (optional sign); 0 when there is none; a number
// beyond the range of int gives the nearest end of it.
int toInt (const SetupField& value);
// "," read as ".", the leading decimal number at single precision; 0 when none.
float toDecimal (const SetupField& value);
// The leading decimal number of a text in UTF-8, exactly as the framework's
// getDoubleValue reads it (leading white space, sign, digits, one point, an
// exponent, "nan", "inf"), with "," read as "." when commaIsPoint; the
// common plain number is parsed where it lies, without making a string.
double decimalValue (const char* text, bool commaIsPoint);
double decimalValue (const SetupField& text, bool commaIsPoint);
// False only for exactly "0".
bool toBool (const SetupField& value);
} // namespace SetupText
