#include "SetupText.h"

#include "FloatDecimals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <cstdio>
#include <string>
#include <memory>
#include <typeinfo>

namespace SetupText
{
namespace
{
// One line as one write: a setup file has a few hundred thousand short lines,
// and each write is a call through the stream. A long line goes in parts.
constexpr size_t kLineSize = 256;

bool writeParts (juce::OutputStream* out, const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (out == nullptr)
        return false;
    char line[kLineSize];
    if (keyLength + valueLength + 2 <= sizeof (line))
    {
        std::memcpy (line, key, keyLength);
        std::memcpy (line + keyLength, value, valueLength);
        std::memcpy (line + keyLength + valueLength, "\r\n", 2);
        return out->write (line, keyLength + valueLength + 2);
    }
    const bool keyOk = out->write (key, keyLength);
    const bool valueOk = out->write (value, valueLength);
    return out->write ("\r\n", 2) && keyOk && valueOk;
}

// A line whose value format (text) writes at most valueSize bytes: formatted
// straight after the key.
template <typename Format>
bool writeFormattedLine (juce::OutputStream* out, const char* key, size_t keyLength, size_t valueSize, Format format)
{
    if (out == nullptr)
        return false;
    char line[kLineSize];
    if (keyLength + valueSize + 2 > sizeof (line))
    {
        std::string text (valueSize, '\0');
        return writeParts (out, key, keyLength, text.data(), format (text.data()));
    }
    std::memcpy (line, key, keyLength);
    size_t n = keyLength + format (line + keyLength);
    line[n++] = '\r';
    line[n++] = '\n';
    return out->write (line, n);
}
} // namespace

bool writeLine (juce::OutputStream* out, const juce::String& key, const juce::String& value)
{
    return writeParts (out, key.toRawUTF8(), key.getNumBytesAsUTF8(), value.toRawUTF8(), value.getNumBytesAsUTF8());
}

bool writeLine (juce::OutputStream* out, const char* key, size_t keyLength, const juce::String& value)
{
    return writeParts (out, key, keyLength, value.toRawUTF8(), value.getNumBytesAsUTF8());
}

bool writeRawLine (juce::OutputStream* out, const char* key, size_t keyLength, const char* value, size_t length)
{
    return writeParts (out, key, keyLength, value, length);
}

size_t fixed15 (double value, char* text)
{
    if (const size_t n = FloatDecimals::fixed15 (value, text))
        return n;
    // Exactly rounded (ties to even), as printf's %.15f; the largest double
    // needs 309 digits before the point.
    const auto result = std::to_chars (text, text + kFixed15Size, value, std::chars_format::fixed, 15);
    if (result.ec != std::errc())
        return (size_t) std::snprintf (text, kFixed15Size, "%.15f", value);
    return (size_t) (result.ptr - text);
}

namespace
{
// The file has no words for infinity or "not a number": an infinite value is
// written as the largest single-precision number of its sign (what the
// readers, which parse at single precision, can still hold), and a value
// that is not a number as 0.
double writable (double value)
{
    if (std::isnan (value))
        return 0.0;
    return juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), value);
}
} // namespace

size_t general6 (double value, char* text)
{
    value = writable (value);
    if (const size_t n = FloatDecimals::general6 (value, text))
        return n;
    const auto result = std::to_chars (text, text + kGeneral6Size, value, std::chars_format::general, 6);
    return (size_t) (result.ptr - text);
}

bool writeNumberLine (juce::OutputStream* out, const char* key, size_t keyLength, double value)
{
    return writeFormattedLine (out, key, keyLength, kGeneral6Size, [value] (char* text) { return general6 (value, text); });
}

bool writeIntegerLine (juce::OutputStream* out, const char* key, size_t keyLength, juce::int64 value)
{
    constexpr size_t kSize = 24;   // 19 digits and a sign
    return writeFormattedLine (out, key, keyLength, kSize, [value] (char* text) {
        return (size_t) (std::to_chars (text, text + kSize, (long long) value).ptr - text);
    });
}


namespace
{
// The bytes of the next line, without its end.
// A stream over memory (how a setup file is read): the line is shown where it
// lies.
void lineInMemory (juce::MemoryInputStream& in, const char*& line, size_t& length)
{
    const char* data = static_cast<const char*> (in.getData());
    const auto size = (size_t) in.getDataSize();
    auto pos = std::min ((size_t) in.getPosition(), size);
    // One compare a byte: every line end (LF 10, CR 13, zero) lies at or below CR.
    size_t end = pos;
    while (end < size && ((unsigned char) data[end] > '\r' || (data[end] != '\n' && data[end] != '\r' && data[end] != 0)))
        ++end;
    line = data + pos;
    length = end - pos;
    if (end < size)
        end += data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
    in.setPosition ((juce::int64) end);
}

// The stream as one over memory, or null. Asked for every line: the exact
// type is compared first, which costs far less than the cast.
juce::MemoryInputStream* overMemory (juce::InputStream* in)
{
    if (typeid (*in) == typeid (juce::MemoryInputStream))
        return static_cast<juce::MemoryInputStream*> (in);
    return dynamic_cast<juce::MemoryInputStream*> (in);
}

void readLineBytes (juce::InputStream& in, std::string& line)
{
    if (auto* memory = overMemory (&in))
    {
        const char* bytes = nullptr;
        size_t length = 0;
        lineInMemory (*memory, bytes, length);
        line.assign (bytes, length);
        return;
    }
    // Read ahead in blocks and step back to just after the line end: a setup
    // file has a few hundred thousand short lines.
    line.clear();
    char block[256];
    for (;;)
    {
        const auto blockStart = in.getPosition();
        const int got = in.read (block, (int) sizeof (block));
        if (got <= 0)
            return;
        int i = 0;
        while (i < got && block[i] != '\n' && block[i] != '\r' && block[i] != 0)
            ++i;
        line.append (block, (size_t) i);
        if (i == got)
            continue;

        auto next = blockStart + i + 1;
        if (block[i] == '\r')
        {
            if (i + 1 < got)
                next += block[i + 1] == '\n' ? 1 : 0;
            else
            {
                in.setPosition (next);
                char after = 0;
                if (in.read (&after, 1) == 1 && after == '\n')
                    ++next;
            }
        }
        in.setPosition (next);
        return;
    }
}

bool isLeadingSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

size_t skipSpace (const char* s, size_t size, size_t from)
{
    while (from < size && isLeadingSpace (s[from]))
        ++from;
    return from;
}
} // namespace

juce::String readLine (juce::InputStream& in)
{
    std::string line;
    readLineBytes (in, line);
    return SetupField (line.data(), line.size()).toString();
}

bool splitLine (juce::InputStream* in, SetupField* key, SetupField* value)
{
    static const char* const blank = " ";
    if (in == nullptr)
    {
        key->view (blank, 1);
        value->view (blank, 1);
        return false;
    }

    // A line in memory is split where it lies; any other is read into a
    // buffer first, and key and value keep copies of their parts.
    const char* line = nullptr;
    size_t size = 0;
    auto* memory = overMemory (in);
    thread_local std::string buffer;
    if (memory != nullptr)
        lineInMemory (*memory, line, size);
    else
    {
        readLineBytes (*in, buffer);
        line = buffer.data();
        size = buffer.size();
    }

    const size_t start = skipSpace (line, size, 0);
    const auto* colon = static_cast<const char*> (std::memchr (line + start, ':', size - start));
    if (colon == nullptr)
    {
        key->view (blank, 1);
        value->view ("", 0);
        return true;
    }
    const char* keyBytes = line + start;
    const size_t keyLength = (size_t) (colon - keyBytes);
    if (std::memchr (keyBytes, '\t', keyLength) != nullptr)
        key->copyWithoutTabs (keyBytes, keyLength);
    else if (memory != nullptr)
        key->view (keyBytes, keyLength);
    else
        key->copy (keyBytes, keyLength);
    const size_t v = skipSpace (line, size, (size_t) (colon - line) + 1);
    if (memory != nullptr)
        value->view (line + v, size - v);
    else
        value->copy (line + v, size - v);
    return true;
}

juce::String trimLeading (const juce::String& s)
{
    auto p = s.getCharPointer();
    while (! p.isEmpty() && (*p == ' ' || (*p >= 9 && *p <= 13)))
        ++p;
    return juce::String (p);
}

bool atEnd (juce::InputStream* in)
{
    return in == nullptr || in->isExhausted();
}

juce::StringArray splitAt (const juce::String& value, juce::juce_wchar separator)
{
    juce::StringArray parts;
    auto start = value.getCharPointer();
    for (auto p = start;; ++p)
    {
        if (p.isEmpty() || *p == separator)
        {
            parts.add (juce::String (start, p));
            if (p.isEmpty())
                break;
            start = p + 1;
        }
    }
    return parts;
}

namespace
{
// A numeric locale with a decimal comma must not reach the file: the readers
// of some keys take no comma.
juce::String withPoint (char* text)
{
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    return text;
}
} // namespace

juce::String number (double value)
{
    // %g with six significant digits, independent of the C locale.
    char text[kGeneral6Size];
    return juce::String::fromUTF8 (text, (int) general6 (value, text));
}

juce::String oneDecimal (double value)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.1f", value);
    return withPoint (text);
}

juce::String singleLine (const juce::String& value)
{
    // Works on the UTF-8 bytes in one pass: control characters are single
    // bytes below 0x80, and a value may be megabytes long.
    const char* bytes = value.toRawUTF8();
    const size_t size = value.getNumBytesAsUTF8();
    const auto isControl = [] (char c) { return (unsigned char) c < 0x20 || c == 0x7F; };
    if (std::none_of (bytes, bytes + size, isControl))
        return value;
    std::string clean (bytes, size);
    std::replace_if (clean.begin(), clean.end(), isControl, ' ');
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

int toInt (const SetupField& value)
{
    // Leading white space, an optional sign and digits; a number beyond the
    // range of int saturates at its end instead of wrapping around.
    const char* p = value.bytes();
    const char* const end = p + value.size();
    while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13)))
        ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    juce::int64 n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        n = std::min<juce::int64> (n * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    n = negative ? -n : n;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n);
}

double decimalValue (const char* text, bool commaIsPoint)
{
    return decimalValue (SetupField (text, std::strlen (text)), commaIsPoint);
}

double decimalValue (const SetupField& field, bool commaIsPoint)
{
    // The plain form (sign, at most 17 digits, one point, no exponent, not all
    // zeros) is exactly what the framework hands to strtod, and from_chars
    // rounds it the same way. Any other text takes the framework's own path,
    // with its rules for long mantissas, exponents, signed zeros, "nan", "inf".
    const char* p = field.bytes();
    const char* const end = p + field.size();
    const auto at = [&p, end] { return p < end ? *p : '\0'; };
    while (at() == ' ' || (at() >= 9 && at() <= 13))
        ++p;
    char plain[24];
    size_t n = 0;
    if (at() == '-')
        plain[n++] = *p++;
    else if (at() == '+')
        ++p;
    int digits = 0;
    bool nonZero = false, point = false, digitAfterPoint = false;
    for (;; ++p)
    {
        const char c = at();
        if (c >= '0' && c <= '9')
        {
            if (++digits > 17)
                break;
            nonZero = nonZero || c != '0';
            digitAfterPoint = digitAfterPoint || point;
            plain[n++] = c;
        }
        else if (! point && (c == '.' || (commaIsPoint && c == ',')))
        {
            point = true;
            plain[n++] = '.';
        }
        else
            break;
    }
    const char next = at();
    if (digits >= 1 && digits <= 17 && ! nonZero && next != 'e' && next != 'E')
    {
        // Zeros: the framework drops those before the point, so only a zero
        // written after the point keeps its minus sign ("-0.0" but not "-0").
        return plain[0] == '-' && digitAfterPoint ? -0.0 : 0.0;
    }
    if (digits <= 17 && nonZero && next != 'e' && next != 'E')
    {
        double v = 0.0;
        const auto result = std::from_chars (plain, plain + n, v);
        if (result.ec == std::errc() && result.ptr == plain + n)
            return v;
    }
    const auto whole = field.toString();
    return (commaIsPoint ? whole.replaceCharacter (',', '.') : whole).getDoubleValue();
}

float toDecimal (const SetupField& value)
{
    return (float) decimalValue (value, true);
}

bool toBool (const SetupField& value)
{
    return value != "0";
}
} // namespace SetupText
