#include "OutsideNumber.h"
#include "OutsideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <limits>

bool OutsideNumber::toFloat (double value, float& out)
{
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return false;
    out = (float) value;
    return true;
}

namespace
{
constexpr int kExponentDigits = 9;

// The end of the exponent's digits that start at `digits`, and how many of
// them count (leading zeros do not).
const char* exponentDigits (const char* digits, const char* end, int& significant)
{
    significant = 0;
    auto* q = digits;
    for (; q < end && *q >= '0' && *q <= '9'; ++q)
        if (significant > 0 || *q != '0')
            ++significant;
    return q;
}

// White space before a number is the six ASCII spaces alone, as the JSON
// guard takes it: the framework's is iswspace, which depends on the locale
// (U+3000 is a space in C.UTF-8 and not in C), so a field beginning with such
// a character would read the number in one locale and 0 in the other.
const char* afterAsciiSpaces (const char* p, const char* end)
{
    while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13)))
        ++p;
    return p;
}

const char* afterSign (const char* q, const char* end)
{
    return q < end && (*q == '+' || *q == '-') ? q + 1 : q;
}

// An optional minus sign and the digits from p on, saturated at the ends of int.
int signedDigits (const char* p, const char* end)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    constexpr juce::int64 beyond = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        n = std::min<juce::int64> (n * 10 + (*p - '0'), beyond);
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                            negative ? -n : n);
}
}

bool OutsideNumber::hasOverlongExponent (const char* begin, const char* end)
{
    for (auto* q = begin; q < end; ++q)
    {
        if (*q != 'e' && *q != 'E')
            continue;
        int significant = 0;
        exponentDigits (afterSign (q + 1, end), end, significant);
        if (significant > kExponentDigits)
            return true;
    }
    return false;
}

double OutsideNumber::readDouble (const juce::String& outside)
{
    const auto text = OutsideText::wellFormed (outside);
    const char* const start = text.toRawUTF8();
    const char* const end = start + std::strlen (start);
    const char* const begin = afterAsciiSpaces (start, end);
    // Anything else beyond ASCII starts no number; the framework would skip it
    // where its locale takes it for a space.
    if (begin < end && (juce::uint8) *begin >= 0x80)
        return 0.0;
    if (! hasOverlongExponent (begin, end))
        return juce::CharPointer_UTF8 (begin).getDoubleValue();

    std::string bounded;
    bounded.reserve ((size_t) (end - begin));
    for (auto* q = begin; q < end;)
    {
        const char c = *q++;
        bounded += c;
        if (c != 'e' && c != 'E')
            continue;
        const auto* digits = afterSign (q, end);
        bounded.append (q, digits);
        int significant = 0;
        const auto* after = exponentDigits (digits, end, significant);
        if (significant > kExponentDigits)
            bounded.append ((size_t) kExponentDigits, '9');
        else
            bounded.append (digits, after);
        q = after;
    }
    return juce::String::fromUTF8 (bounded.data(), (int) bounded.size()).getDoubleValue();
}

double OutsideNumber::readVar (const juce::var& value, bool commaIsPoint)
{
    if (value.isString())
        return readDouble (commaIsPoint ? value.toString().replaceCharacter (',', '.') : value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return (double) value;
    return 0.0;
}

int OutsideNumber::readInt (const char* bytes, size_t size)
{
    // Only ASCII bytes make the number, so malformed UTF-8 needs no decoding.
    const char* const end = bytes + size;
    return signedDigits (afterAsciiSpaces (bytes, end), end);
}

int OutsideNumber::readInt (const juce::String& text)
{
    const char* const bytes = text.toRawUTF8();
    return readInt (bytes, std::strlen (bytes));
}
