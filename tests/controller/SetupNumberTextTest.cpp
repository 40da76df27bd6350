// The setup file's numbers are read and written without making strings; the
// values and bytes must stay exactly those of the framework's parse and of
// printf, or a file would change on a round trip.
#include "network/SetupText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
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
        const int point = (int) (random() % (digits + 1));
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
