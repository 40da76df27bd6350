#include "OutsideJson.h"
#include "OutsideNumber.h"

#include "OutsideFile.h"
#include "OutsideText.h"

#include <cstring>
#include <vector>

namespace
{
using Chars = juce::String::CharPointerType;

// The framework's parser (juce::JSON) followed step for step, with the same
// character primitives, without building anything: how deep it nests on a
// text before it stops (at the end of the outermost value, or at the first
// thing it refuses). Only an exact walk agrees with the parser on where its
// strings are: it also reads '...' strings and takes any character after a
// "-" as the first digit of a number (so "-]" is a number and "-\"1," is one
// too). The text is well-formed UTF-8 by then (the parser would read an
// overlong "[" as a bracket). The walk also stops where the parser would go
// wrong: a whole number its 64-bit gathering cannot hold, an exponent too long
// for the framework's reading, white space that depends on the locale.
class ParserWalk
{
public:
    ParserWalk (Chars text, int stopAbove) : p (text), limit (stopAbove) {}

    int deepest = 0;
    bool readsPastEnd = false;   // the parser would read beyond the text
    bool overlongExponent = false;   // the parser would overflow reading a number
    bool bigInteger = false;   // the parser would overflow gathering a whole number
    bool foreignSpace = false;   // a character whose being white space depends on the locale

    void run()
    {
        skipWhitespace();
        if (matchIf ('{'))
            step = enter ('{') ? Step::member : Step::stop;
        else if (matchIf ('['))
            step = enter ('[') ? Step::item : Step::stop;
        else
            return;   // nothing, or no object or array: the parser stops here

        while (step != Step::stop && ! foreignSpace)
        {
            switch (step)
            {
                case Step::item: arrayItem(); break;
                case Step::member: objectMember(); break;
                case Step::value: value(); break;
                case Step::afterValue: afterValue(); break;
                case Step::stop: break;
            }
        }
    }

private:
    // Where the parser is: at the top of its array loop or object loop, about
    // to read a value, or back in a container after one.
    enum class Step { item, member, value, afterValue, stop };

    Chars p;
    const int limit;
    Step step = Step::stop;
    std::vector<char> open;   // '[' or '{', innermost last

    // The parser's white space is iswspace, which depends on the process's
    // locale (and the framework's key handling changes the locale): U+3000
    // is a space in a UTF-8 locale, not in the C locale. The six ASCII
    // spaces are white space in every locale, printable ASCII in none; at a
    // place where the parser skips white space any other character (a
    // control character, DEL, anything beyond ASCII) refuses the text, so
    // that the verdict holds in every locale. No such character may start a
    // token there anyway.
    static bool isAsciiSpace (juce::juce_wchar c) { return c == ' ' || (c >= 9 && c <= 13); }
    static bool mayBeSpaceSomewhere (juce::juce_wchar c) { return c != 0 && (c < 0x20 || c >= 0x7f) && ! isAsciiSpace (c); }

    void skipWhitespace()
    {
        while (isAsciiSpace (*p))
            ++p;
        if (mayBeSpaceSomewhere (*p))
            foreignSpace = true;
    }
    juce::juce_wchar readChar() { return p.getAndAdvance(); }

    bool matchIf (char c)
    {
        if (*p != (juce::juce_wchar) c)
            return false;
        ++p;
        return true;
    }

    bool matchString (const char* t)
    {
        while (*t != 0)
            if (! matchIf (*t++))
                return false;
        return true;
    }

    bool enter (char kind)
    {
        open.push_back (kind);
        deepest = juce::jmax (deepest, (int) open.size());
        return deepest <= limit;
    }

    void leave()
    {
        open.pop_back();
        // The outermost value ends the parse; what follows it is not read.
        step = open.empty() ? Step::stop : Step::afterValue;
    }

    void arrayItem()
    {
        skipWhitespace();
        if (matchIf (']'))
            leave();
        else
            step = *p == 0 ? Step::stop : Step::value;
    }

    void objectMember()
    {
        skipWhitespace();
        const auto c = readChar();
        if (c == '}')
        {
            leave();
            return;
        }
        bool empty = true;
        step = Step::stop;
        if (c != '"' || ! skipString ('"', empty) || empty)
            return;   // no name in double quotes, or an empty one
        skipWhitespace();
        if (readChar() == ':')
            step = Step::value;
    }

    void value()
    {
        skipWhitespace();
        const auto start = p;
        bool ok = false, empty = true;
        switch (readChar())
        {
            case '{': step = enter ('{') ? Step::member : Step::stop; return;
            case '[': step = enter ('[') ? Step::item : Step::stop; return;
            case '"': ok = skipString ('"', empty); break;
            case '\'': ok = skipString ('\'', empty); break;
            case '-':
                skipWhitespace();
                // The parser takes the next character as a digit unread: at
                // the end of the text it steps past the terminator.
                readsPastEnd = p.isEmpty();
                ok = ! readsPastEnd && ! foreignSpace && skipNumber();
                break;
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                p = start;
                ok = skipNumber();
                break;
            case 't': ok = matchString ("rue"); break;
            case 'f': ok = matchString ("alse"); break;
            case 'n': ok = matchString ("ull"); break;
            default: break;
        }
        step = ok ? Step::afterValue : Step::stop;
    }

    void afterValue()
    {
        skipWhitespace();
        const bool array = open.back() == '[';
        if (matchIf (','))
            step = array ? Step::item : Step::member;
        else if (matchIf (array ? ']' : '}'))
            leave();
        else
            step = Step::stop;
    }

    // False where the parser refuses the string; `empty` when it read no character.
    bool skipString (juce::juce_wchar quote, bool& empty)
    {
        for (;;)
        {
            auto c = readChar();
            if (c == quote)
                return true;
            if (c == '\\')
            {
                c = readChar();
                if (c == 'u')
                {
                    c = 0;
                    for (int i = 4; --i >= 0;)
                    {
                        const auto digit = juce::CharacterFunctions::getHexDigitValue (readChar());
                        if (digit < 0)
                            return false;
                        c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                    }
                }
                // Any other escaped character stands for a character that is not 0.
            }
            if (c == 0)
                return false;
            empty = false;
        }
    }

    // Whether the framework's reading of a double from `from` (a sign, digits
    // with one point, then an exponent only when it found a digit) meets an
    // exponent too long for it. The text is well-formed UTF-8, so its ASCII
    // characters are its bytes.
    static bool overlongExponentFrom (Chars from)
    {
        const char* q = from.getAddress();
        if (*q == '-' || *q == '+')
            ++q;
        bool digits = false, point = false;
        for (;; ++q)
        {
            if (*q >= '0' && *q <= '9')
                digits = true;
            else if (*q == '.' && ! point)
                point = true;
            else
                break;
        }
        if (! digits || (*q != 'e' && *q != 'E'))
            return false;
        const char* end = q + 1;
        if (*end == '-' || *end == '+')
            ++end;
        while (*end >= '0' && *end <= '9')
            ++end;
        return OutsideNumber::hasOverlongExponent (q, end);
    }

    // The parser's number: its first character taken unread, digits, and at
    // an "e", "E" or "." the framework's reading of a double from the start.
    // Until then the parser gathers the digits in 64 bits (the first
    // character's code less '0', then ten times that plus each digit): a
    // number that overflows it is refused.
    bool skipNumber()
    {
        const auto start = p;
        juce::int64 gathered = (juce::int64) readChar() - '0';
        for (;;)
        {
            const auto last = p;
            const auto c = readChar();
            if (const int digit = ((int) c) - '0'; juce::isPositiveAndBelow (digit, 10))
            {
                if (__builtin_mul_overflow (gathered, (juce::int64) 10, &gathered)
                    || __builtin_add_overflow (gathered, (juce::int64) digit, &gathered))
                {
                    bigInteger = true;
                    return false;
                }
                continue;
            }
            if (c == 'e' || c == 'E' || c == '.')
            {
                // The framework gathers an exponent in an int: one of ten or
                // more significant digits overflows it in the parser, so the
                // text is refused before the parser (or this walk) reads it.
                if (overlongExponentFrom (start))
                {
                    overlongExponent = true;
                    return false;
                }
                p = start;
                juce::CharacterFunctions::readDoubleValue (p);
                return true;
            }
            if (mayBeSpaceSomewhere (c))
            {
                foreignSpace = true;
                return false;
            }
            if (isAsciiSpace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                p = last;
                return true;
            }
            return false;
        }
    }
};

} // namespace

juce::Result OutsideJson::check (const juce::String& text, Limits limits)
{
    // The bytes as they are (the framework would count a malformed text's
    // bytes by decoding it).
    const auto bytes = (juce::int64) std::strlen (text.toRawUTF8());
    if (bytes > limits.maxBytes)
        return juce::Result::fail ("JSON text of " + juce::String (bytes) + " bytes, more than "
                                   + juce::String (limits.maxBytes) + " allowed");
    // A malformed sequence would read as some other character to the parser
    // (an overlong "e" as an exponent), and a cut one at the end would take
    // it past the text's end.
    if (! OutsideText::isStrictUtf8 (text))
        return juce::Result::fail ("JSON text that is not well-formed UTF-8");
    ParserWalk walk (text.getCharPointer(), limits.maxDepth);
    walk.run();
    if (walk.deepest > limits.maxDepth)
        return juce::Result::fail ("JSON nested deeper than " + juce::String (limits.maxDepth) + " levels");
    if (walk.readsPastEnd)
        return juce::Result::fail ("JSON text ends after a minus sign");
    if (walk.overlongExponent)
        return juce::Result::fail ("JSON number with an exponent of more than nine digits");
    if (walk.bigInteger)
        return juce::Result::fail ("JSON number with more digits than a 64-bit integer holds");
    if (walk.foreignSpace)
        return juce::Result::fail ("JSON text with a control character or one beyond ASCII between tokens");
    return juce::Result::ok();
}

juce::Result OutsideJson::parse (const juce::String& text, juce::var& result, Limits limits)
{
    result = juce::var();
    if (auto checked = check (text, limits); checked.failed())
        return checked;
    auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}

namespace
{
juce::Result parseContent (juce::Result read, const juce::MemoryBlock& content, juce::var& result,
                           OutsideJson::Limits limits)
{
    if (read.failed())
        return read;
    return OutsideJson::parse (content.toString(), result, limits);
}
} // namespace

juce::Result OutsideJson::parseStream (juce::InputStream& in, juce::var& result, Limits limits)
{
    result = juce::var();
    juce::MemoryBlock content;
    const auto read = OutsideFile::read (in, content, limits.maxBytes);
    return parseContent (read, content, result, limits);
}

juce::Result OutsideJson::parseFile (const juce::File& file, juce::var& result, Limits limits)
{
    result = juce::var();
    juce::MemoryBlock content;
    const auto read = OutsideFile::read (file, content, limits.maxBytes);
    return parseContent (read, content, result, limits);
}

juce::var OutsideJson::parseOrVoid (const juce::String& text, const juce::String& what)
{
    juce::var result;
    if (auto checked = check (text, {}); checked.failed())
    {
        juce::Logger::writeToLog ("Refusing " + what + ": " + checked.getErrorMessage());
        return result;
    }
    parse (text, result);
    return result;
}
