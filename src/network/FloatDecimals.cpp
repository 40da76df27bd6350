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

// "00" to "99": two digits a step, so a number of 15 digits is eight
// dependent steps instead of fifteen.
constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                          "8081828384858687888990919293949596979899";

// The decimal digits of n (below 10^count), exactly `count` of them with
// leading zeros, at text.
void digits (std::uint32_t n, int count, char* text)
{
    while (count >= 2)
    {
        const std::uint32_t pair = n % 100;
        n /= 100;
        count -= 2;
        std::memcpy (text + count, kPairs + 2 * pair, 2);
    }
    if (count == 1)
        text[0] = (char) ('0' + n);
}

int digitCount (std::uint32_t n)
{
    int count = 1;
    while (n >= 10)
    {
        n /= 10;
        ++count;
    }
    return count;
}

constexpr double kPowersOfTenExact[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10 };
constexpr std::uint32_t kPowersOfTen[] = { 1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
                                            1000000000u };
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
    if (magnitude >= 1.0e6 || magnitude < 9.0e-5)
        return 0;
    // k puts the value's six digits before the point: scaled in [1e5, 1e6).
    // The binary exponent tells the decade or the one below it
    // (floor ((e - 1) * log10 2), 78913 / 2^18 standing for log10 2).
    std::uint64_t bits = 0;
    std::memcpy (&bits, &magnitude, sizeof (bits));
    const int e = (int) ((bits >> 52) & 0x7FF) - 1022;   // magnitude in [2^(e-1), 2^e)
    int k = 5 - (((e - 1) * 78913) >> 18);
    double scaled = magnitude * kPowersOfTenExact[k];
    if (scaled >= 1.0e6)
        scaled = magnitude * kPowersOfTenExact[--k];
    auto whole = (std::uint32_t) scaled;   // below 10^6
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
    const std::uint32_t unit = kPowersOfTen[k];
    const auto integer = (std::uint32_t) whole / unit;
    auto fraction = (std::uint32_t) whole % unit;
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
    const auto integer = (std::uint32_t) (scaled / kUnit);   // below 16384
    const std::uint64_t fraction = scaled % kUnit;
    const int integerDigits = digitCount (integer);
    digits (integer, integerDigits, text + n);
    n += (size_t) integerDigits;
    text[n++] = '.';
    // The fifteen decimals in groups of 3, 4, 4 and 4 digits, within 32 bits
    // and independent of each other.
    const auto high = (std::uint32_t) (fraction / 100000000u);
    const auto low = (std::uint32_t) (fraction % 100000000u);
    digits (high / 10000u, 3, text + n);
    digits (high % 10000u, 4, text + n + 3);
    digits (low / 10000u, 4, text + n + 7);
    digits (low % 10000u, 4, text + n + 11);
    return n + 15;
}
} // namespace FloatDecimals
