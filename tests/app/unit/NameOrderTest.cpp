// The order of names in the file dialog: digit runs by value, then by
// length; letters without case and accents, per code point, not by bytes.
#include "ui/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
juce::String utf8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}
} // namespace

TEST (NameOrder, NamesSortAsAPersonReadsThem)
{
    // Each name comes before the next.
    const std::vector<juce::String> ordered = {
        "2 Boxen", "10 Boxen", "a", "alpha", "Beta", "Echo", utf8 ("\xc3\x89" "clair"),   // "Éclair" among the e's
        "setup 2", "setup 10", "take_9", "take_09", "take_10", "take_010", "take_10b",
        "ubung", utf8 ("\xc3\x9c" "bung"),                                               // "Übung" after "ubung", among the u's
        "Uhr", "Zeta", utf8 ("\xce\xb1\xce\xb2"),                                        // Greek after Latin
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
    {
        EXPECT_LT (NameOrder::compare (ordered[i], ordered[i + 1]), 0) << ordered[i] << " before " << ordered[i + 1];
        EXPECT_GT (NameOrder::compare (ordered[i + 1], ordered[i]), 0) << ordered[i + 1] << " after " << ordered[i];
    }

    // A sort with it (ties broken by the raw text, as the dialog does) gives the same.
    auto shuffled = ordered;
    std::mt19937 random (7);
    std::shuffle (shuffled.begin(), shuffled.end(), random);
    std::sort (shuffled.begin(), shuffled.end(), [] (const juce::String& a, const juce::String& b) {
        const int c = NameOrder::compare (a, b);
        return c != 0 ? c < 0 : a.compare (b) < 0;
    });
    EXPECT_EQ (shuffled, ordered);
}

TEST (NameOrder, CaseIsFoldedPerCodePoint)
{
    const std::pair<const char*, const char*> alike[] = {
        { "Take_9", "take_9" },
        { "\xc3\x9c" "BUNG", "\xc3\xbc" "bung" },                // ÜBUNG, übung
        { "\xc5\x81\xc3\xb3" "dz", "\xc5\x82\xc3\x93" "DZ" },    // Łódz, łÓDZ
        { "\xce\xa9" "mega", "\xcf\x89" "MEGA" },                // Ωmega, ωMEGA
        { "\xd0\x96" "uk", "\xd0\xb6" "UK" },                    // Жuk, жUK
    };
    for (const auto& [a, b] : alike)
        EXPECT_EQ (NameOrder::compare (utf8 (a), utf8 (b)), 0) << a << " and " << b;
}
