#include "OutsideNumber.h"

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

const char* afterSign (const char* q, const char* end)
{
    return q < end && (*q == '+' || *q == '-') ? q + 1 : q;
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

double OutsideNumber::readDouble (const juce::String& text)
{
    const char* begin = text.toRawUTF8();
    const char* end = begin + std::strlen (begin);
    if (! hasOverlongExponent (begin, end))
        return text.getDoubleValue();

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
