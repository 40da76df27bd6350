#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

// One key or one value of a setup-file line. It shows the bytes where they
// lie in the buffer the file was read into, or keeps a copy of its own when
// the line came from a stream without such a buffer (or a key lost its tabs).
// A setup of a few hundred thousand lines is then read without making a
// string per line: a text becomes a juce::String only where a reader keeps it
// (a name, a version). Copies keep their own bytes only when the original did.
//
// A juce::String converts to a field that views its UTF-8 (valid while the
// string lives unchanged), so the readers serve strings from other sources
// (the optimisers' result files) too.
class SetupField
{
public:
    SetupField() = default;
    explicit SetupField (const char* text) : data (text), length (std::strlen (text)) {}
    SetupField (const char* bytes, size_t size) : data (bytes), length (size) {}
    SetupField (const juce::String& text) : data (text.toRawUTF8()), length (text.getNumBytesAsUTF8()) {}
    SetupField (const SetupField& other) { *this = other; }
    SetupField& operator= (const SetupField& other);

    // Shows bytes kept elsewhere.
    void view (const char* bytes, size_t size)
    {
        data = bytes;
        length = size;
    }
    // Keeps a copy of the bytes.
    void copy (const char* bytes, size_t size);
    // Keeps the bytes without any tab.
    void copyWithoutTabs (const char* bytes, size_t size);

    const char* bytes() const { return data; }
    size_t size() const { return length; }
    bool isEmpty() const { return length == 0; }

    bool equals (const char* text, size_t size) const { return length == size && std::memcmp (data, text, size) == 0; }
    bool operator== (const char* literal) const { return equals (literal, std::strlen (literal)); }
    bool operator!= (const char* literal) const { return ! operator== (literal); }

    // The text as UTF-8, or a byte a character when the bytes are not valid
    // UTF-8 (a damaged or foreign file is not decoded past its end).
    juce::String toString() const;
    operator juce::String() const { return toString(); }

    // The leading whole number, as every outside whole number is read
    // (OutsideNumber::readInt).
    int getIntValue() const;

private:
    const char* data = "";
    size_t length = 0;
    std::string own;
};
