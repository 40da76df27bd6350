// The order of names in the file dialog: digit runs by value, then by
// length; letters without case and accents, per code point, not by bytes.
#include "ui/ComposedName.h"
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
        utf8 ("U\xcc\x88" "bungen"),                                                     // decomposed: among the u's too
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

    // The keys made once for a large sort give every pair the same order
    // (the names above, and names alike but for case, accents and zeros).
    auto names = ordered;
    for (const char* more : { "Take_9", "take_9", "TAKE_009", "Setup 10.kvo", "setup 10.KVO", "\xc3\xbc" "bung", "Ubung",
                              "u\xcc\x88" "bung", "a1b2", "a01b2", "a1b02", "1", "01", "", "0", "00", "x0", "x" })
        names.push_back (utf8 (more));
    for (const auto& a : names)
        for (const auto& b : names)
            EXPECT_EQ (NameOrder::compare (NameOrder::keyOf (a), a, NameOrder::keyOf (b), b), NameOrder::compare (a, b))
                << a << " against " << b;
}

TEST (NameOrder, CaseIsFoldedPerCodePoint)
{
    const std::pair<const char*, const char*> alike[] = {
        { "Take_9", "take_9" },
        { "\xc3\x9c" "BUNG", "\xc3\xbc" "bung" },                // ÜBUNG, übung
        { "\xc5\x81\xc3\xb3" "dz", "\xc5\x82\xc3\x93" "DZ" },    // Łódz, łÓDZ
        { "\xce\xa9" "mega", "\xcf\x89" "MEGA" },                // Ωmega, ωMEGA
        { "\xd0\x96" "uk", "\xd0\xb6" "UK" },                    // Жuk, жUK
        // Written decomposed, a letter and its combining accent: the composed letter.
        { "U\xcc\x88" "bung", "\xc3\x9c" "bung" },               // Übung
        { "u\xcc\x88" "BUNG", "\xc3\x9c" "bung" },
        { "e\xcc\x81" "clair", "\xc3\x89" "clair" },             // Éclair
        { "\xd0\x98\xcc\x86" "a", "\xd0\xb9" "A" },               // Йa, йA
        { "\xce\xb9\xcc\x88\xcc\x81", "\xce\x90" },              // ΐ, two marks
    };
    for (const auto& [a, b] : alike)
        EXPECT_EQ (NameOrder::compare (utf8 (a), utf8 (b)), 0) << a << " and " << b;
}

// A name written decomposed is shown composed: each letter and the accents
// after it that compose, in their order, and a mark that composes with
// nothing kept where it was.
TEST (ComposedName, ALetterAndItsCombiningAccentsBecomeTheComposedLetter)
{
    const std::pair<const char*, const char*> cases[] = {
        { "U\xcc\x88" "bung", "\xc3\x9c" "bung" },                             // Übung
        { "Mu\xcc\x88nchen Ro\xcc\x88hre", "M\xc3\xbcnchen R\xc3\xb6hre" },    // two in one name
        { "Ko\xcc\x81" "dz\xcc\x87", "K\xc3\xb3" "d\xc5\xbc" },                 // Kódż: Latin Extended-A
        { "\xd0\x95\xcc\x88\xd0\xb6", "\xd0\x81\xd0\xb6" },                     // Ёж
        { "\xce\xb9\xcc\x88\xcc\x81", "\xce\x90" },                             // ΐ: two marks in turn
        { "c\xcc\xa7\xcc\x81", "\xc3\xa7\xcc\x81" },                            // ç and an acute: the letter with both lies beyond these ranges
        { "a\xcc\x81\xcc\x81", "\xc3\xa1\xcc\x81" },                            // á, and an acute with nothing to compose
        { "c\xcc\x88\xcc\x81", "c\xcc\x88\xcc\x81" },                            // an umlaut left blocks the acute (one class)
        { "q\xcc\x88", "q\xcc\x88" },                                           // no such letter
        { "\xcc\x88" "a", "\xcc\x88" "a" },                                     // a mark at the start
        { "plain name.kvo", "plain name.kvo" },
        { "\xc3\x9c" "bung", "\xc3\x9c" "bung" },                               // composed already
    };
    for (const auto& [written, composed] : cases)
        EXPECT_EQ (ComposedName::of (utf8 (written)), utf8 (composed)) << written;

    // Linear: a long name of letters and accents is composed at once.
    const auto longName = juce::String::repeatedString (utf8 ("o\xcc\x88"), 100000);
    EXPECT_EQ (ComposedName::of (longName), juce::String::repeatedString (utf8 ("\xc3\xb6"), 100000));
}
