// The setup file's numbers are read and written without making strings; the
// values and bytes must stay exactly those of the framework's parse and of
// printf, or a file would change on a round trip.
#include "network/SetupText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
// Bitwise, so a lost minus sign on zero or a last-bit difference shows.
bool sameBits (double a, double b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

double framework (const char* text, bool commaIsPoint)
{
    const juce::String s (juce::CharPointer_UTF8 { text });
    return (commaIsPoint ? s.replaceCharacter (',', '.') : s).getDoubleValue();
}

void expectSameAsFramework (const char* text)
{
    for (const bool comma : { false, true })
    {
        const double ours = SetupText::decimalValue (text, comma);
        const double theirs = framework (text, comma);
        EXPECT_TRUE (sameBits (ours, theirs)) << "\"" << text << "\" comma " << comma << ": " << ours << " vs " << theirs;
    }
}
} // namespace

TEST (SetupNumberText, DecimalValueReadsEveryFormAsTheFrameworkDoes)
{
    const char* const cases[] = {
        "0", "-0", "+0", "0.0", "-0.0", "-.0", "-0.", "00.00", "-00.000", ".", "-", "+", "", "abc", " ",
        "1", "-1", "+7", "12.5", "-40", "2.5e3", "1e-05", "1.5e+06", "1E5", "3e", "3e+", "-1e-400", "1e400",
        "0,5", "-1,25", "1,2,3", "1.5,3", "1,5.3", "  \t-12.25xyz", "\n5", "5.", ".5", "-.5", "+.25",
        "0.999876543210987", "-1.987654321098765", "12.12345678901234", "123456789012345678",
        "1234567890.1234567890123", "0.000000000000000012345", "00000000000000000001.5",
        "99999999999999999", "340282346638528859811704183484516925440", "nan", "-nan", "NaN", "inf", "-inf", "Infinity",
        "n", "-i", "1;2", " 0.5; 0.25", "\xC2\xA0" "5", "7\xC2\xA0", "1.0000000000000002", "4.9406564584124654e-324",
    };
    for (const char* text : cases)
        expectSameAsFramework (text);
}

TEST (SetupNumberText, DecimalValueMatchesTheFrameworkOnWrittenNumbers)
{
    // What the writers produce: six significant digits and fifteen decimals,
    // of single-precision values of every size and sign.
    std::mt19937 random (12345);
    std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent (-30, 30);
    for (int i = 0; i < 20000; ++i)
    {
        const double v = (double) std::ldexp (mantissa (random), exponent (random));
        char text[SetupText::kFixed15Size + 1];
        text[SetupText::fixed15 (v, text)] = 0;
        expectSameAsFramework (text);
        const auto general = SetupText::number (v);
        expectSameAsFramework (general.toRawUTF8());
    }
}

TEST (SetupNumberText, DecimalValueMatchesTheFrameworkOnPlainDigitStrings)
{
    // Up to seventeen digits with the point anywhere: whole numbers up to
    // 2^53 and beyond it, up to 22 decimals and beyond, around the halfway
    // points where a last bit is decided.
    std::mt19937 random (99);
    for (int i = 0; i < 200000; ++i)
    {
        const int digits = 1 + (int) (random() % 17);
        std::string text = random() % 2 ? "-" : "";
        const int point = (int) (random() % (unsigned) (digits + 1));
        for (int d = 0; d < digits; ++d)
        {
            if (d == point)
                text += random() % 4 == 0 ? ',' : '.';
            text += (char) ('0' + (i % 3 == 0 && d > 0 ? (d == digits - 1 ? 5 : 0) : random() % 10));
        }
        expectSameAsFramework (text.c_str());
    }
    for (const char* text : { "9007199254740992", "9007199254740993", "9007199254740991.5", "0.9007199254740993",
                              "0.0000000000000000000001", "0.00000000000000000000001", "4503599627370496.5",
                              "1.7976931348623157", "0.30000000000000004", "123456789012345678" })
        expectSameAsFramework (text);
}

TEST (SetupNumberText, FifteenDecimalsAreWhatPrintfWrites)
{
    std::vector<double> values = { 0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3.0, -2.0 / 3.0, 1e-16, 5e-16, -5e-16, 1e300,
                                   -1.7976931348623157e308, 123456.000000000000500, 0.0000000000000005 };
    // Exact ties at the sixteenth decimal (k / 2^16 and 2^-16 multiples) and
    // values of every size.
    for (int k = -70000; k <= 70000; k += 7)
        values.push_back (std::ldexp ((double) k, -16));
    std::mt19937 random (7);
    std::uniform_real_distribution<double> any (-4.0, 4.0);
    for (int i = 0; i < 20000; ++i)
        values.push_back ((double) (float) any (random));

    for (double v : values)
    {
        char ours[SetupText::kFixed15Size + 1];
        ours[SetupText::fixed15 (v, ours)] = 0;
        char theirs[SetupText::kFixed15Size + 1];
        std::snprintf (theirs, sizeof (theirs), "%.15f", v);
        ASSERT_STREQ (ours, theirs) << v;
    }
}

namespace
{
// Both formats of v (and of -v) against the general formatter, whose bytes
// the fast paths must match; counts the differences and reports the first few.
struct FormatCheck
{
    int failures = 0;

    void operator() (double v)
    {
        check (v);
        check (-v);
    }

    void check (double v)
    {
        char general[SetupText::kGeneral6Size], expectedGeneral[64];
        const size_t generalLength = SetupText::general6 (v, general);
        const auto g = std::to_chars (expectedGeneral, expectedGeneral + sizeof (expectedGeneral), v,
                                      std::chars_format::general, 6);
        char fixed[SetupText::kFixed15Size], expectedFixed[SetupText::kFixed15Size];
        const size_t fixedLength = SetupText::fixed15 (v, fixed);
        const auto f = std::to_chars (expectedFixed, expectedFixed + sizeof (expectedFixed), v,
                                      std::chars_format::fixed, 15);
        const bool same = generalLength == (size_t) (g.ptr - expectedGeneral)
                          && std::memcmp (general, expectedGeneral, generalLength) == 0
                          && fixedLength == (size_t) (f.ptr - expectedFixed)
                          && std::memcmp (fixed, expectedFixed, fixedLength) == 0;
        if (! same && ++failures <= 10)
            ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << "): general \""
                          << std::string (general, generalLength) << "\" expected \""
                          << std::string (expectedGeneral, g.ptr) << "\", fixed \"" << std::string (fixed, fixedLength)
                          << "\" expected \"" << std::string (expectedFixed, f.ptr) << "\"";
    }
};

float fromBits (std::uint32_t bits)
{
    float f = 0.0f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
} // namespace

TEST (SetupNumberText, WrittenNumbersAreTheGeneralFormattersBytes)
{
    FormatCheck check;

    // Every decimal of six digits, at every scale the plain form covers and
    // beyond it, as the single-precision value a model holds.
    for (int k = -1; k <= 11; ++k)
    {
        const double scale = std::pow (10.0, k);
        for (int d = 1; d <= 999999; d += (k == 3 || k == 4) ? 1 : 7)
            check ((double) (float) (d / scale));
    }

    // Random single-precision values of every exponent, subnormals included.
    std::mt19937 random (99);
    for (int i = 0; i < 1000000; ++i)
    {
        const float f = fromBits ((std::uint32_t) random() & 0x7FFFFFFFu);
        if (std::isfinite (f))
            check (f);
    }
    for (std::uint32_t bits = 1; bits < 0x800000; bits += 997)
        check (fromBits (bits));

    // Ties: halves at the sixth digit, and at the sixteenth decimal.
    for (int n = 100000; n < 1000000; n += 3)
        check (n + 0.5);
    for (int n = 1; n < 200000; n += 2)
        check (std::ldexp ((double) n, -16));
    for (int e = -30; e <= 20; ++e)
        for (int n = 1; n <= 2049; n += 2)
            check (std::ldexp ((double) n, e));

    // Signed zero, the ends of the single-precision range, the edges of the
    // plain form and of the fast paths, powers of ten and their neighbours.
    check (0.0);
    check (-0.0);
    check (std::numeric_limits<float>::max());
    check (std::numeric_limits<float>::min());
    check (std::numeric_limits<float>::denorm_min());
    for (double edge : { 1e-4, 1e6, 16384.0, 9.99999e-5, 9.999995e-5, 999999.5, 999999.4, 999999.6, 0.000099999997 })
    {
        float f = (float) edge;
        for (int i = 0; i < 40; ++i)
            f = std::nextafter (f, 0.0f);
        for (int i = 0; i < 80; ++i, f = std::nextafter (f, 2.0f * (float) edge))
            check (f);
    }
    for (int p = -45; p <= 38; ++p)
    {
        const float f = (float) std::pow (10.0, p);
        check (f);
        check (std::nextafter (f, 0.0f));
        check (std::nextafter (f, std::numeric_limits<float>::max()));
    }

    // Values that are not single-precision take the general formatter.
    std::uniform_real_distribution<double> any (-2.0e6, 2.0e6);
    for (int i = 0; i < 20000; ++i)
        check (any (random));
    check (0.1);
    check (1.0 / 3.0);

    EXPECT_EQ (check.failures, 0);
}

TEST (SetupNumberText, NumberLinesAreKeyValueAndLineEndForKeysOfAnyLength)
{
    // Short keys are formatted with the value in one buffer; a key too long
    // for it takes another path: both must give the same line.
    for (const size_t keyLength : { (size_t) 1, (size_t) 18, (size_t) 220, (size_t) 222, (size_t) 223, (size_t) 300 })
    {
        const std::string key = std::string (keyLength - 1, 'k') + ":";
        juce::MemoryOutputStream out;
        EXPECT_TRUE (SetupText::writeNumberLine (&out, key.c_str(), -2.5));
        EXPECT_TRUE (SetupText::writeIntegerLine (&out, key.c_str(), (juce::int64) -9007199254740993LL));
        EXPECT_TRUE (SetupText::writeNumberLine (&out, key.c_str(), 1.0 / 3.0));
        EXPECT_EQ (out.toString().toStdString(),
                   key + "-2.5\r\n" + key + "-9007199254740993\r\n" + key + "0.333333\r\n")
            << keyLength;
    }
    EXPECT_FALSE (SetupText::writeNumberLine (nullptr, "Gain:", 1.0));
    EXPECT_FALSE (SetupText::writeIntegerLine (nullptr, "SR:", 1));
}
