#include "NameOrder.h"

#include "ui/ComposedName.h"

namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// The letter without its accent for Latin-1 and Latin Extended-A in lower
// case (U+00E0..U+017F, upper-case letters there fold first); "ß" and the
// ligatures to their first letter.
juce::juce_wchar baseLetter (juce::juce_wchar c)
{
    static const char latin1[] = "aaaaaaaceeeeiiiidnooooo\xf7ouuuuyty";  // U+00E0..U+00FF
    static const char extendedA[] = "aaaaaaccccccccdd" "ddeeeeeeeeeegggg" "gggghhhhiiiiiiii" "iiiijjkkklllllll"
                                    "lllnnnnnnnnnoooo" "oooorrrrrrssssss" "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";
    static_assert (sizeof (latin1) == 32 + 1 && sizeof (extendedA) == 128 + 1, "one base letter per code point");
    if (c == 0xdf)
        return 's';
    if (c >= 0xe0 && c <= 0xff && c != 0xf7)
        return (juce::juce_wchar) (unsigned char) latin1[c - 0xe0];
    if (c >= 0x100 && c <= 0x17f)
        return (juce::juce_wchar) extendedA[c - 0x100];
    return c;
}

// One step of a name: a run of digits, or one other character.
struct Token
{
    bool number = false;
    juce::juce_wchar c = 0;              // the character (not a number)
    juce::String::CharPointerType digits { nullptr };   // the run's first digit past its leading zeros
    int significant = 0, length = 0;     // digits past the leading zeros, and all of them
};

struct Reader
{
    explicit Reader (const juce::String& s) : p (s.getCharPointer()) {}

    bool atEnd() const { return p.isEmpty(); }

    Token next()
    {
        Token t;
        const auto c = *p;
        if (! isDigit (c))
        {
            // A letter written with its accent after it ("U" and U+0308) is
            // the composed letter ("Ü").
            t.c = c;
            ++p;
            while (*p >= 0x300 && *p < 0x370)
            {
                const auto composed = ComposedName::compose (t.c, *p);
                if (composed == 0)
                    break;
                t.c = composed;
                ++p;
            }
            return t;
        }
        t.number = true;
        while (*p == '0')
        {
            ++p;
            ++t.length;
        }
        t.digits = p;
        while (isDigit (*p))
        {
            ++p;
            ++t.length;
            ++t.significant;
        }
        return t;
    }

    juce::String::CharPointerType p;
};

int sign (int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Digits sort as a block where '0' stands among the other characters.
juce::juce_wchar keyOf (const Token& t, bool accents)
{
    if (t.number)
        return '0';
    const auto f = NameOrder::folded (t.c);
    return accents ? f : baseLetter (f);
}

// One pass over both names: the first by values and base letters, the
// second by the digit runs' lengths and the letters with their accents.
int comparePass (const juce::String& a, const juce::String& b, bool second)
{
    Reader ra (a), rb (b);
    while (! ra.atEnd() && ! rb.atEnd())
    {
        const auto ta = ra.next(), tb = rb.next();
        if (ta.number && tb.number)
        {
            if (second)
            {
                if (ta.length != tb.length)
                    return sign (ta.length - tb.length);
                continue;
            }
            if (ta.significant != tb.significant)
                return sign (ta.significant - tb.significant);
            auto da = ta.digits, db = tb.digits;
            for (int i = 0; i < ta.significant; ++i, ++da, ++db)
                if (*da != *db)
                    return *da < *db ? -1 : 1;
            continue;
        }
        const auto ka = keyOf (ta, second), kb = keyOf (tb, second);
        // A run of digits and a character never key alike: only digits key as '0'.
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return ra.atEnd() ? (rb.atEnd() ? 0 : -1) : 1;
}
} // namespace

juce::juce_wchar NameOrder::folded (juce::juce_wchar c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xc0 && c <= 0xde && c != 0xd7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17f)
    {
        if (c == 0x130)
            return 'i';   // "İ"
        if (c == 0x178)
            return 0xff;  // "Ÿ"
        // Pairs: the upper case even up to U+0137 and from U+014A, odd between
        // and from U+0179; U+0138, U+0149 and U+017F stand alone.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17f)
            return c;
        const bool upperOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
        const bool upper = upperOdd ? (c % 2 == 1) : (c % 2 == 0);
        return upper ? c + 1 : c;
    }
    if ((c >= 0x391 && c <= 0x3a9 && c != 0x3a2) || (c >= 0x410 && c <= 0x42f))
        return c + 32;
    if (c >= 0x400 && c <= 0x40f)
        return c + 80;
    return c;
}

int NameOrder::compare (const juce::String& a, const juce::String& b)
{
    if (const int c = comparePass (a, b, false))
        return c;
    return comparePass (a, b, true);
}

NameOrder::Key NameOrder::keyOf (const juce::String& name)
{
    // A character is its key; a run of digits is '0' (as no character keys),
    // the count of its digits past the leading zeros, then those digits: a
    // longer run is the larger value, runs alike in length go by their digits.
    Key key;
    Reader r (name);
    while (! r.atEnd())
    {
        const auto t = r.next();
        key.push_back ((char32_t) ::keyOf (t, false));
        if (! t.number)
            continue;
        key.push_back ((char32_t) t.significant);
        auto d = t.digits;
        for (int i = 0; i < t.significant; ++i, ++d)
            key.push_back ((char32_t) *d);
    }
    return key;
}

int NameOrder::compare (const Key& keyA, const juce::String& a, const Key& keyB, const juce::String& b)
{
    if (const int c = keyA.compare (keyB))
        return sign (c);
    return comparePass (a, b, true);
}
