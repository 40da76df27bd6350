#include "SetupText.h"
#include "outside/OutsideNumber.h"

#include "FloatDecimals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <cstdio>
#include <string>
#include <memory>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The next line in memory with its first colon and whether a tab came
// before that colon, found in one pass (a setup file has a few hundred
// thousand short lines).
struct MemoryLine
{
    const char* line;
    size_t length;
    const char* colon;        // the first colon, or null
    bool tabBeforeColon;
};

inline bool isLineEnd (char c) { return c == '\n' || c == '\r' || c == 0; }

MemoryLine splitInMemory (juce::MemoryInputStream& in)
{
    const char* data = static_cast<const char*> (in.getData());
    const auto size = (size_t) in.getDataSize();
    const auto pos = std::min ((size_t) in.getPosition(), size);
    MemoryLine found { data + pos, 0, nullptr, false };

    size_t i = pos, end = size;
    bool ended = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: where the line ends, its first colon and any
    // tab before that colon come out of one load and a few compares.
    const __m128i zeros = _mm_setzero_si128(), lfs = _mm_set1_epi8 ('\n'), crs = _mm_set1_epi8 ('\r');
    const __m128i colons = _mm_set1_epi8 (':'), tabs = _mm_set1_epi8 ('\t');
    while (! ended && i + 16 <= size)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + i));
        const auto ends = (unsigned) _mm_movemask_epi8 (
            _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (x, zeros), _mm_cmpeq_epi8 (x, lfs)), _mm_cmpeq_epi8 (x, crs)));
        if (found.colon == nullptr)
        {
            const unsigned beforeEnd = ends != 0 ? (ends & (0u - ends)) - 1 : 0xFFFFu;
            const auto colonBits = (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (x, colons)) & beforeEnd;
            const auto tabBits = (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (x, tabs));
            const unsigned beforeColon = colonBits != 0 ? (colonBits & (0u - colonBits)) - 1 : beforeEnd;
            found.tabBeforeColon = found.tabBeforeColon || (tabBits & beforeColon) != 0;
            if (colonBits != 0)
                found.colon = data + i + __builtin_ctz (colonBits);
        }
        if (ends != 0)
        {
            end = i + (size_t) __builtin_ctz (ends);
            ended = true;
        }
        else
            i += 16;
    }
#endif
    // The rest a byte at a time (the last bytes of the buffer, or every byte
    // where there is no SSE2).
    for (; ! ended && i < size; ++i)
    {
        const char b = data[i];
        if (isLineEnd (b))
        {
            end = i;
            ended = true;
        }
        else if (b == ':')
        {
            if (found.colon == nullptr)
                found.colon = data + i;
        }
        else if (b == '\t' && found.colon == nullptr)
            found.tabBeforeColon = true;
    }
    found.length = end - pos;
    if (end < size)
        end += data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
    in.setPosition ((juce::int64) end);
    return found;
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

    // A line in memory is split where it lies, found in one pass; any other
    // is read into a buffer first, and key and value keep copies of their parts.
    const char* line = nullptr;
    size_t size = 0;
    const char* colon = nullptr;
    bool tabBeforeColon = true;   // unknown: looked for below
    auto* memory = overMemory (in);
    if (memory != nullptr)
    {
        const MemoryLine found = splitInMemory (*memory);
        line = found.line;
        size = found.length;
        colon = found.colon;
        tabBeforeColon = found.tabBeforeColon;
    }
    else
    {
        thread_local std::string buffer;
        readLineBytes (*in, buffer);
        line = buffer.data();
        size = buffer.size();
        colon = static_cast<const char*> (std::memchr (line, ':', size));
    }

    const size_t start = skipSpace (line, size, 0);
    if (colon == nullptr)
    {
        key->view (blank, 1);
        value->view ("", 0);
        return true;
    }
    const char* keyBytes = line + start;
    const size_t keyLength = (size_t) (colon - keyBytes);
    if (tabBeforeColon && std::memchr (keyBytes, '\t', keyLength) != nullptr)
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

namespace
{
// Eight ASCII digits at p as their value, or false when any byte is not a
// digit: the bytes are tested and combined as one word (a coefficient has
// sixteen digits).
bool eightDigits (const char* p, uint64_t& value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t x;
    std::memcpy (&x, p, 8);
    if (((x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4))
        != 0x3333333333333333ULL)
        return false;
    x -= 0x3030303030303030ULL;
    x = x * 10 + (x >> 8);   // neighbouring digits as two-digit numbers
    x = (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)))
         + (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))))
        >> 32;
    value = x;
    return true;
#else
    (void) p;
    (void) value;
    return false;
#endif
}

// The digits from p on, appended to mantissa (which wraps beyond 19 digits:
// the caller uses it only for at most 17); p is left after them. Returns
// their number.
int digitRun (const char*& p, const char* end, uint64_t& mantissa)
{
    const char* const start = p;
    uint64_t eight = 0;
    while (end - p >= 8 && eightDigits (p, eight))
    {
        mantissa = mantissa * 100000000ULL + eight;
        p += 8;
    }
    while (p < end && *p >= '0' && *p <= '9')
        mantissa = mantissa * 10 + (uint64_t) (*p++ - '0');
    return (int) (p - start);
}
} // namespace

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
    while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13)))
        ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* const numberStart = p;
    uint64_t mantissa = 0;   // the digits as a whole number (used when at most 17)
    const int wholeDigits = digitRun (p, end, mantissa);
    int decimals = 0;
    if (p < end && (*p == '.' || (commaIsPoint && *p == ',')))
    {
        ++p;
        decimals = digitRun (p, end, mantissa);
    }
    const int digits = wholeDigits + decimals;
    const bool exponent = p < end && (*p == 'e' || *p == 'E');
    if (digits >= 1 && digits <= 17 && mantissa == 0 && ! exponent)
    {
        // Zeros: the framework drops those before the point, so only a zero
        // written after the point keeps its minus sign ("-0.0" but not "-0").
        return negative && decimals > 0 ? -0.0 : 0.0;
    }
    if (digits <= 17 && mantissa != 0 && ! exponent)
    {
        // A whole number up to 2^53 and a power of ten up to 10^22 are both
        // exact doubles, and one division rounds correctly: the same double
        // from_chars makes of the text, without its digit-by-digit work.
        static constexpr double powersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        if (mantissa <= (uint64_t (1) << 53) && decimals <= 22)
        {
            const double v = (double) mantissa / powersOfTen[decimals];
            return negative ? -v : v;
        }
        char plain[24];
        size_t n = 0;
        if (negative)
            plain[n++] = '-';
        for (const char* q = numberStart; q < p; ++q)
            plain[n++] = (*q >= '0' && *q <= '9') ? *q : '.';
        double v = 0.0;
        const auto result = std::from_chars (plain, plain + n, v);
        if (result.ec == std::errc() && result.ptr == plain + n)
            return v;
    }
    const auto whole = field.toString();
    return OutsideNumber::readDouble (commaIsPoint ? whole.replaceCharacter (',', '.') : whole);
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
