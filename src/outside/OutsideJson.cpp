#include "OutsideJson.h"
#include "OutsideNumber.h"

#include "OutsideFile.h"

#include <cstring>
#include <vector>

namespace
{
using Chars = juce::String::CharPointerType;

// The framework's parser (juce::JSON) followed step for step, with the same
// character primitives, without building anything: how deep it nests on a
// text before it stops (at the end of the outermost value, or at the first
// thing it refuses). Only an exact walk agrees with the parser on where its
// strings are: it also reads '...' strings, takes any character after a "-"
// as the first digit of a number (so "-]" is a number and "-\"1," is one too),
// and decodes malformed UTF-8 (an overlong "[" is a bracket to it).
class ParserWalk
{
public:
    ParserWalk (Chars text, int stopAbove) : p (text), limit (stopAbove) {}

    int deepest = 0;
    bool readsPastEnd = false;   // the parser would read beyond the text
    bool overlongExponent = false;   // the parser would overflow reading a number

    void run()
    {
        skipWhitespace();
        if (matchIf ('{'))
            step = enter ('{') ? Step::member : Step::stop;
        else if (matchIf ('['))
            step = enter ('[') ? Step::item : Step::stop;
        else
            return;   // nothing, or no object or array: the parser stops here

        while (step != Step::stop)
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

    void skipWhitespace() { p = p.findEndOfWhitespace(); }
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
                ok = ! readsPastEnd && skipNumber();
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

    // Whether the characters a double is read from, at `from`, hold an
    // exponent too long for the framework's reading.
    static bool overlongExponentFrom (Chars from)
    {
        const char* begin = from.getAddress();
        const char* end = begin;
        while (*end != 0 && (juce::CharacterFunctions::isDigit (*end) || *end == '.' || *end == '-'
                             || *end == '+' || *end == 'e' || *end == 'E'))
            ++end;
        return OutsideNumber::hasOverlongExponent (begin, end);
    }

    // The parser's number: its first character taken unread, digits, and at
    // an "e", "E" or "." the framework's reading of a double from the start.
    bool skipNumber()
    {
        const auto start = p;
        readChar();
        for (;;)
        {
            const auto last = p;
            const auto c = readChar();
            if (juce::isPositiveAndBelow (((int) c) - '0', 10))
                continue;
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
            if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                p = last;
                return true;
            }
            return false;
        }
    }
};

// Whether the text ends inside a multi-byte character: the framework steps
// over a character by the length its first byte announces, so there it
// would step past the terminator.
bool endsInsideACharacter (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const auto size = (int) std::strlen (bytes);
    for (int i = juce::jmax (0, size - 3); i < size; ++i)
    {
        const auto b = (juce::uint8) bytes[i];
        const int length = b < 0xc0 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        if (i + length > size)
            return true;
    }
    return false;
}
} // namespace

juce::Result OutsideJson::check (const juce::String& text, Limits limits)
{
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    if (bytes > limits.maxBytes)
        return juce::Result::fail ("JSON text of " + juce::String (bytes) + " bytes, more than "
                                   + juce::String (limits.maxBytes) + " allowed");
    if (endsInsideACharacter (text))
        return juce::Result::fail ("JSON text ends inside a character");
    ParserWalk walk (text.getCharPointer(), limits.maxDepth);
    walk.run();
    if (walk.deepest > limits.maxDepth)
        return juce::Result::fail ("JSON nested deeper than " + juce::String (limits.maxDepth) + " levels");
    if (walk.readsPastEnd)
        return juce::Result::fail ("JSON text ends after a minus sign");
    if (walk.overlongExponent)
        return juce::Result::fail ("JSON number with an exponent of more than nine digits");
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
