#include "SetupField.h"

SetupField& SetupField::operator= (const SetupField& other)
{
    if (this == &other)
        return *this;
    if (other.data == other.own.data())
    {
        own = other.own;
        data = own.data();
    }
    else
        data = other.data;
    length = other.length;
    return *this;
}

void SetupField::copy (const char* bytes, size_t size)
{
    own.assign (bytes, size);
    data = own.data();
    length = size;
}

void SetupField::copyWithoutTabs (const char* bytes, size_t size)
{
    own.clear();
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != '\t')
            own.push_back (bytes[i]);
    data = own.data();
    length = own.size();
}

juce::String SetupField::toString() const
{
    if (length == 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString (data, (int) length))
        return juce::String::fromUTF8 (data, (int) length);
    juce::String latin1;
    latin1.preallocateBytes (length * 2);
    for (size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) (uint8_t) data[i]);
    return latin1;
}

int SetupField::getIntValue() const
{
    // The framework skips white space, takes a minus sign and digits, and
    // wraps around beyond the range of int; a text that starts with a
    // character beyond ASCII (maybe a space of its own) is left to it.
    size_t i = 0;
    while (i < length && (data[i] == ' ' || (data[i] >= 9 && data[i] <= 13)))
        ++i;
    if (i < length && (uint8_t) data[i] >= 0x80)
        return toString().getIntValue();
    const bool negative = i < length && data[i] == '-';
    if (negative)
        ++i;
    unsigned int v = 0;
    for (; i < length && data[i] >= '0' && data[i] <= '9'; ++i)
        v = v * 10 + (unsigned int) (data[i] - '0');
    return negative ? - (int) v : (int) v;
}
