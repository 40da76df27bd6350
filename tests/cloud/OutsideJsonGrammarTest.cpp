#include "outside/OutsideJson.h"
#include "outside/OutsideText.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// The JSON guard must agree with the framework's parser about every text it
// lets through: where the parser's strings are, where its numbers end, where
// it stops. Any disagreement lets a text past the depth check that then
// overflows the parser's stack.
namespace
{
using Chars = juce::String::CharPointerType;

// A text of exactly these bytes: the readers of files and replies keep
// malformed UTF-8 as it came.
juce::String bytes (const std::string& b)
{
    return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size()));
}

std::string repeated (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

TEST (OutsideJson, TextsThatTheParserReadsAsDeepAreRefused)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* refusal;
    };
    const Case cases[] = {
        { "a double quote inside single quotes", "['\"', " + repeated ("[", 100000), "nested deeper" },
        { "single-quoted brackets", repeated ("[']',", 100000) + "1" + repeated ("]", 100000), "nested deeper" },
        { "a minus takes a bracket as its digit", repeated ("[-],", 100000), "nested deeper" },
        { "a minus takes a quote as its digit", "[-\"1," + repeated ("[", 100000), "nested deeper" },
        { "an overlong bracket", repeated ("\xc1\x9b", 100000), "not well-formed UTF-8" },
        { "a cut character read as a closing quote", "[\"\xe0\xa2," + repeated ("[", 100000), "not well-formed UTF-8" },
        { "a cut character read as a comma swallows a quote", "[1\xe0\xac\"" + repeated ("[", 100000), "not well-formed UTF-8" },
        { "a minus at the end", "[1, - ", "after a minus sign" },
        { "a cut character at the end", "[1,\xe0", "not well-formed UTF-8" },
        { "a cut character before an embedded terminator", std::string ("[ \xe0\xa0\0[[[[", 9), "not well-formed UTF-8" },
        { "a space of a UTF-8 locale", "[\xe3\x80\x80" + repeated ("[", 100000), "between tokens" },
        { "a minus takes a tilde as its digit", "[-~999999999999999999]", "64-bit" },
    };
    for (const auto& c : cases)
    {
        const auto text = bytes (c.text);
        const auto checked = OutsideJson::check (text);
        EXPECT_TRUE (checked.getErrorMessage().contains (c.refusal)) << c.what << ": " << checked.getErrorMessage();

        juce::var v { 1 };
        EXPECT_TRUE (OutsideJson::parse (text, v).failed()) << c.what;
        EXPECT_TRUE (v.isVoid()) << c.what;
        juce::MemoryInputStream in (c.text.data(), c.text.size(), false);
        EXPECT_TRUE (OutsideJson::parseStream (in, v).failed()) << c.what;
    }

    // What the parser reads as flat stays readable, however it looks.
    const std::pair<const char*, std::string> flat[] = {
        { "brackets in single quotes", "['[[[[', '\\'[[', \"'\"]" },
        { "an error before the brackets", "[x" + repeated ("[", 100000) },
        { "text after the outermost value", "{}" + repeated ("[", 100000) },
        { "a minus before a number", "[- 1, -2.5e3]" },
    };
    for (const auto& [what, text] : flat)
        EXPECT_TRUE (OutsideJson::check (bytes (text)).wasOk()) << what;
}

// ---------------------------------------------------------------------------
// The reference: the framework's parser transcribed as it stands (recursion
// included) with a depth count. It gives up once deeper than kCap, so it is
// safe on any input, and says whether the parser would succeed, how deep it
// went and whether it would read past the end of the text.

constexpr int kCap = 8;

class ReferenceParser
{
public:
    explicit ReferenceParser (const juce::String& text) : p (text.getCharPointer()) {}

    bool ok = false;
    bool pastEnd = false;
    bool overflow = false;   // gathering a whole number beyond 64 bits
    bool overlongExponent = false;   // the double's reading gathers an exponent of ten or more digits
    bool foreignSpace = false;   // a character other than ASCII white space where white space is skipped
    int deepest = 0;

    void run()
    {
        try
        {
            parseObjectOrArray();
            ok = true;
        }
        catch (const Stop&)
        {
        }
    }

private:
    struct Stop
    {
    };

    Chars p;
    int depth = 0;

    [[noreturn]] static void fail() { throw Stop {}; }

    // Whether the character may be white space in some locale though it is
    // not one of the six ASCII spaces (the guard refuses the text there).
    static bool foreign (juce::juce_wchar c)
    {
        return c != 0 && c != ' ' && ! (c >= 9 && c <= 13) && (c < 0x20 || c >= 0x7f);
    }

    void skipWhitespace()
    {
        p = p.findEndOfWhitespace();
        if (foreign (*p))
        {
            foreignSpace = true;
            fail();
        }
    }
    juce::juce_wchar readChar() { return p.getAndAdvance(); }
    juce::juce_wchar peekChar() const { return *p; }
    bool isEOF() const { return peekChar() == 0; }

    bool matchIf (char c)
    {
        if (peekChar() == (juce::juce_wchar) c)
        {
            ++p;
            return true;
        }
        return false;
    }

    bool matchString (const char* t)
    {
        while (*t != 0)
            if (! matchIf (*t++))
                return false;
        return true;
    }

    void deeper()
    {
        deepest = juce::jmax (deepest, ++depth);
        if (depth > kCap)
            fail();
    }

    void parseObjectOrArray()
    {
        skipWhitespace();
        if (matchIf ('{'))
            return parseObject();
        if (matchIf ('['))
            return parseArray();
        if (! isEOF())
            fail();
    }

    // The number of characters the parser's string holds.
    int parseString (const juce::juce_wchar quoteChar)
    {
        int length = 0;
        for (;;)
        {
            auto c = readChar();
            if (c == quoteChar)
                break;
            if (c == '\\')
            {
                c = readChar();
                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                    {
                        c = 0;
                        for (int i = 4; --i >= 0;)
                        {
                            auto digitValue = juce::CharacterFunctions::getHexDigitValue (readChar());
                            if (digitValue < 0)
                                fail();
                            c = (juce::juce_wchar) ((c << 4) + static_cast<juce::juce_wchar> (digitValue));
                        }
                        break;
                    }
                    default: break;
                }
            }
            if (c == 0)
                fail();
            ++length;
        }
        return length;
    }

    void parseAny()
    {
        skipWhitespace();
        auto originalLocation = p;
        switch (readChar())
        {
            case '{': return parseObject();
            case '[': return parseArray();
            case '"': parseString ('"'); return;
            case '\'': parseString ('\''); return;
            case '-':
                skipWhitespace();
                if (p.isEmpty())
                {
                    pastEnd = true;
                    fail();
                }
                return parseNumber();
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                p = originalLocation;
                return parseNumber();
            case 't': if (matchString ("rue")) return; break;
            case 'f': if (matchString ("alse")) return; break;
            case 'n': if (matchString ("ull")) return; break;
            default: break;
        }
        fail();
    }

    void parseNumber()
    {
        auto originalPos = p;
        juce::int64 intValue = readChar() - '0';
        for (;;)
        {
            auto lastPos = p;
            auto c = readChar();
            auto digit = ((int) c) - '0';
            if (juce::isPositiveAndBelow (digit, 10))
            {
                if (__builtin_mul_overflow (intValue, 10, &intValue) || __builtin_add_overflow (intValue, digit, &intValue))
                {
                    overflow = true;
                    fail();
                }
                continue;
            }
            if (c == 'e' || c == 'E' || c == '.')
            {
                p = originalPos;
                if (exponentDigitsOfDouble (p) > 9)
                {
                    overlongExponent = true;
                    fail();
                }
                juce::CharacterFunctions::readDoubleValue (p);
                return;
            }
            if (foreign (c))
            {
                foreignSpace = true;
                fail();
            }
            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                p = lastPos;
                break;
            }
            fail();
        }
    }

    // The framework's reading of a double up to its exponent, transcribed:
    // how many significant digits the exponent it gathers has (0 when it
    // reads none).
    static int exponentDigitsOfDouble (Chars text)
    {
        text = text.findEndOfWhitespace();
        if (*text == '-' || *text == '+')
            ++text;
        if (*text == 'n' || *text == 'N' || *text == 'i' || *text == 'I')
            return 0;
        int numSigFigs = 0;
        bool decimalPointFound = false, leadingZeros = false;
        for (;;)
        {
            if (text.isDigit())
            {
                const auto digit = (int) text.getAndAdvance() - '0';
                if (! decimalPointFound && numSigFigs == 0 && digit == 0)
                    leadingZeros = true;
                else
                    ++numSigFigs;
            }
            else if (! decimalPointFound && *text == '.')
            {
                ++text;
                decimalPointFound = true;
            }
            else
                break;
        }
        if (! leadingZeros && numSigFigs == 0)
            return 0;
        if (*text != 'e' && *text != 'E')
            return 0;
        ++text;
        if (*text == '-' || *text == '+')
            ++text;
        int significant = 0;
        while (text.isDigit())
            if ((int) text.getAndAdvance() != '0' || significant > 0)
                ++significant;
        return significant;
    }

    void parseObject()
    {
        deeper();
        for (;;)
        {
            skipWhitespace();
            auto c = readChar();
            if (c == '}')
                break;
            if (c == 0 || c != '"')
                fail();
            if (parseString ('"') == 0)   // not a valid identifier
                fail();
            skipWhitespace();
            if (readChar() != ':')
                fail();
            parseAny();
            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf ('}'))
                break;
            fail();
        }
        --depth;
    }

    void parseArray()
    {
        deeper();
        for (;;)
        {
            skipWhitespace();
            if (matchIf (']'))
                break;
            if (isEOF())
                fail();
            parseAny();
            skipWhitespace();
            if (matchIf (','))
                continue;
            if (matchIf (']'))
                break;
            fail();
        }
        --depth;
    }
};

// Whether the bytes (up to a zero byte) are UTF-8 in the strict sense, by
// decoding each sequence: the shortest form of a scalar value up to U+10FFFF
// that is no surrogate.
bool isStrictUtf8 (const std::string& b)
{
    const auto size = b.find ('\0') == std::string::npos ? b.size() : b.find ('\0');
    for (size_t i = 0; i < size;)
    {
        const auto lead = (unsigned char) b[i++];
        const int more = lead < 0x80 ? 0 : lead >= 0xc0 && lead < 0xe0 ? 1 : lead >= 0xe0 && lead < 0xf0 ? 2
                                         : lead >= 0xf0 && lead < 0xf8 ? 3 : -1;
        if (more < 0)
            return false;
        uint32_t value = more == 0 ? lead : lead & (0x3fu >> more);
        for (int k = 0; k < more; ++k, ++i)
        {
            if (i >= size || ((unsigned char) b[i] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | ((unsigned char) b[i] & 0x3fu);
        }
        const uint32_t shortest = more == 0 ? 0 : more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (value < shortest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
    }
    return true;
}

bool endsInsideACharacter (const std::string& b)
{
    const auto size = b.find ('\0') == std::string::npos ? b.size() : b.find ('\0');
    for (size_t i = size >= 3 ? size - 3 : 0; i < size; ++i)
    {
        const auto c = (unsigned char) b[i];
        if (i + (c < 0xc0 ? 1u : c < 0xe0 ? 2u : c < 0xf0 ? 3u : 4u) > size)
            return true;
    }
    return false;
}

int depthOfValue (const juce::var& v)
{
    int inner = 0;
    if (auto* a = v.getArray())
        for (const auto& e : *a)
            inner = juce::jmax (inner, depthOfValue (e));
    else if (auto* o = v.getDynamicObject())
        for (const auto& property : o->getProperties())
            inner = juce::jmax (inner, depthOfValue (property.value));
    else
        return 0;
    return inner + 1;
}

// Pieces the texts are made of: the parser's delimiters and quotes, escapes,
// its loose numbers and words, and malformed UTF-8 it decodes as ASCII.
const std::vector<std::string>& pieces()
{
    static const std::vector<std::string> all {
        "[", "]", "{", "}", "\"", "'", "\\", ",", ":", "-", " ", "\n", "0", "7", ".", "e", "E", "+", "u",
        "a", "n", "t", "x", "\"a\":", "'b'", "true", "null", "nan", "inf", "1e5", "\\u005b", "\\u0000", "\\\"",
        "\\'", "\\\\", "\xc1\x9b", "\xc1\x9d", "\xe0\xa2", "\xe0\xac", "\xe0\xa0", "\xc0", "\xc3\xa9", "\xf0",
        "99999999999", "12345678901234567890", "e1234567890", "~", "\xe3\x80\x80", "\xc2\xa0", "\x1c", "\xc1\xa5",
    };
    return all;
}

class TextMaker
{
public:
    explicit TextMaker (int64_t seed) : random (seed) {}

    std::string noise()
    {
        std::string s;
        for (int n = random.nextInt (40); --n >= 0;)
            s += piece();
        return s;
    }

    // A value as a writer of JSON (or of the parser's looser dialect) would
    // make it, then changed in a few places.
    std::string mutated()
    {
        auto s = value (random.nextInt ({ 1, kCap + 3 }));
        for (int n = random.nextInt (4); --n >= 0 && ! s.empty();)
        {
            const auto at = (size_t) random.nextInt ((int) s.size());
            switch (random.nextInt (3))
            {
                case 0: s.insert (at, piece()); break;
                case 1: s.erase (at, (size_t) random.nextInt ({ 1, 4 })); break;
                default: s.replace (at, 1, piece()); break;
            }
        }
        return s;
    }

private:
    juce::Random random;

    const std::string& piece() { return pieces()[(size_t) random.nextInt ((int) pieces().size())]; }

    std::string quoted (char quote)
    {
        std::string s (1, quote);
        for (int n = random.nextInt (6); --n >= 0;)
        {
            auto p = piece();
            if (p.find (quote) != std::string::npos || p == "\\")
                p = std::string ("\\") + quote;
            s += p;
        }
        return s + quote;
    }

    std::string value (int levels)
    {
        const int kind = levels > 0 ? random.nextInt (7) : 2 + random.nextInt (5);
        const int count = random.nextInt (4);
        std::string s;
        switch (kind)
        {
            case 0:
            case 1:
                s = "[";
                for (int i = 0; i < count; ++i)
                    s += (i > 0 ? "," : "") + value (levels - 1);
                return s + "]";
            case 2:
                if (levels > 0)
                {
                    s = "{";
                    for (int i = 0; i < count; ++i)
                        s += (i > 0 ? ", " : "") + quoted ('"') + ":" + value (levels - 1);
                    return s + "}";
                }
                return "\"\"";
            case 3: return quoted (random.nextBool() ? '"' : '\'');
            case 4: return random.nextBool() ? "-" + piece() : "- 12.5e-3";
            case 5:
                // Now and then a whole number of 19 or 20 digits, about the 64-bit bound.
                if (random.nextInt (4) == 0)
                    return (juce::String (random.nextInt64()) + juce::String (random.nextInt (10)).substring (random.nextInt (2))).toStdString();
                return juce::String (random.nextInt ({ -1000, 1000 })).toStdString();
            default: return random.nextBool() ? "true" : "null";
        }
    }
};

TEST (OutsideJson, AgreesWithTheParsersGrammarOnEveryText)
{
    // The framework's debug build asserts on many of these texts (straight to
    // the error stream); those lines would only bury a real failure.
    struct QuietErrors
    {
        std::ostringstream swallowed;
        std::streambuf* const errors = std::cerr.rdbuf (swallowed.rdbuf());
        ~QuietErrors() { std::cerr.rdbuf (errors); }
    } quiet;
    TextMaker maker (4611);
    int parsed = 0, deepOnes = 0, malformed = 0, bigNumbers = 0, localeSpaces = 0;
    for (int n = 0; n < 40000; ++n)
    {
        const auto b = n % 2 == 0 ? maker.noise() : maker.mutated();
        const auto text = bytes (b);
        ReferenceParser reference (text);
        reference.run();
        const bool cut = endsInsideACharacter (b);
        const auto shown = [&b] { return OutsideText::forLog (bytes (b), 300); };

        // The reference is the parser: same verdict, same depth where it can be run safely.
        // The reference stops early where the guard refuses for a reason of its
        // own (a number the parser overflows on, white space of a locale).
        if (! cut && ! reference.pastEnd && ! reference.overflow && ! reference.overlongExponent
            && ! reference.foreignSpace && reference.deepest <= kCap)
        {
            juce::var v;
            const bool ok = juce::JSON::parse (text, v).wasOk();
            ASSERT_EQ (ok, reference.ok) << shown();
            if (ok)
            {
                ASSERT_EQ (depthOfValue (v), reference.deepest) << shown();
                ++parsed;
            }
        }
        else
            ++deepOnes;
        malformed += isStrictUtf8 (b) ? 0 : 1;
        bigNumbers += reference.overflow || reference.overlongExponent ? 1 : 0;
        localeSpaces += reference.foreignSpace ? 1 : 0;

        for (int limit = 1; limit <= kCap - 2; ++limit)
        {
            const bool allowed = isStrictUtf8 (b) && ! reference.pastEnd && ! reference.overflow
                                 && ! reference.overlongExponent && ! reference.foreignSpace
                                 && reference.deepest <= limit;
            ASSERT_EQ (OutsideJson::check (text, { limit, 1 << 20 }).wasOk(), allowed)
                << "limit " << limit << ", the parser goes " << reference.deepest << " deep: " << shown();
        }
    }
    // The texts reach both sides of every limit ...
    EXPECT_GT (parsed, 4000);
    EXPECT_GT (deepOnes, 500);
    // ... and every other reason of the guard's.
    EXPECT_GT (malformed, 5000);
    EXPECT_GT (bigNumbers, 100);
    EXPECT_GT (localeSpaces, 1000);
}
} // namespace
