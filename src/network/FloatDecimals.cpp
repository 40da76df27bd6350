#include "FloatDecimals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace FloatDecimals
{
namespace
{
bool isSingle (double value)
{
    return std::fabs (value) <= (double) std::numeric_limits<float>::max() && (double) (float) value == value;
}

// The decimal digits of n, exactly `count` of them (leading zeros kept), at text.
void digits (std::uint64_t n, int count, char* text)
{
    for (int i = count - 1; i >= 0; --i)
    {
        text[i] = (char) ('0' + n % 10);
        n /= 10;
    }
}

int digitCount (std::uint64_t n)
{
    int count = 1;
    while (n >= 10)
    {
        n /= 10;
        ++count;
    }
    return count;
}

constexpr std::uint64_t kPowersOfTen[] = { 1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                            10000000ull, 100000000ull, 1000000000ull, 10000000000ull };
} // namespace

size_t general6 (double value, char* text)
{
    if (value == 0.0)
    {
        if (std::signbit (value))
        {
            std::memcpy (text, "-0", 2);
            return 2;
        }
        text[0] = '0';
        return 1;
    }
    if (! isSingle (value))
        return 0;

    // A single-precision value has 24 significant bits; times 10^k (k <= 10,
    // 5^10 < 2^24) it stays exact in a double, so the scaled value, its
    // integer part and its remainder below are all exact.
    const double magnitude = std::fabs (value);
    if (magnitude >= 1.0e6)
        return 0;
    int k = 0;
    double scaled = magnitude;
    while (scaled < 1.0e5)
    {
        if (++k > 10)
            return 0;
        scaled *= 10.0;
    }
    auto whole = (std::uint64_t) scaled;
    const double rest = scaled - (double) whole;
    if (rest == 0.5)
        return 0;   // a tie: left to the general formatter's own rule
    if (rest > 0.5)
        ++whole;
    if (whole == 1000000)
    {
        // Rounded up into the next decade: one decimal fewer.
        whole = 100000;
        --k;
    }
    if (k < 0 || k > 9)
        return 0;   // 1e+06 and below 0.0001 are written with an exponent

    size_t n = 0;
    if (std::signbit (value))
        text[n++] = '-';
    const std::uint64_t unit = kPowersOfTen[k];
    const std::uint64_t integer = whole / unit;
    std::uint64_t fraction = whole % unit;
    const int integerDigits = digitCount (integer);
    digits (integer, integerDigits, text + n);
    n += (size_t) integerDigits;
    if (fraction != 0)
    {
        int decimals = k;
        while (fraction % 10 == 0)
        {
            fraction /= 10;
            --decimals;
        }
        text[n++] = '.';
        digits (fraction, decimals, text + n);
        n += (size_t) decimals;
    }
    return n;
}

size_t fixed15 (double value, char* text)
{
    if (! isSingle (value) || std::fabs (value) >= 16384.0)
        return 0;

    // value = mantissa * 2^exponent with a mantissa below 2^24, so
    // value * 10^15 = mantissa * 5^15 * 2^(exponent + 15), and
    // mantissa * 5^15 < 2^24 * 2^35 fits in 64 bits.
    const float single = (float) value;
    std::uint32_t bits = 0;
    std::memcpy (&bits, &single, sizeof (bits));
    const int biased = (int) ((bits >> 23) & 0xFF);
    std::uint64_t mantissa = bits & 0x7FFFFF;
    int exponent = -149;
    if (biased != 0)
    {
        mantissa |= 0x800000;
        exponent = biased - 150;
    }
    constexpr std::uint64_t kFivePow15 = 30517578125ull;
    std::uint64_t product = mantissa * kFivePow15;
    const int shift = exponent + 15;
    std::uint64_t scaled = 0;
    if (shift >= 0)
        scaled = product << shift;   // |value| < 2^14: below 2^64
    else if (shift > -64)
    {
        const int right = -shift;
        scaled = product >> right;
        const std::uint64_t rest = product & ((std::uint64_t (1) << right) - 1);
        const std::uint64_t half = std::uint64_t (1) << (right - 1);
        if (rest > half || (rest == half && (scaled & 1) != 0))
            ++scaled;
    }

    constexpr std::uint64_t kUnit = 1000000000000000ull;
    size_t n = 0;
    if ((bits >> 31) != 0)
        text[n++] = '-';
    const std::uint64_t integer = scaled / kUnit;
    const int integerDigits = digitCount (integer);
    digits (integer, integerDigits, text + n);
    n += (size_t) integerDigits;
    text[n++] = '.';
    digits (scaled % kUnit, 15, text + n);
    return n + 15;
}
} // namespace FloatDecimals
