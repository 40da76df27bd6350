/*
 * Copies a field while keeping its pointer on the right bytes, either a buffer held elsewhere or
 * its own string, and converts those bytes on request.
 */
#include "SetupField.h"

#include "outside/OutsideNumber.h"
#include "outside/OutsideText.h"

SetupField& SetupField::operator= (const SetupField& other)
{
    if (this == &other)
        return *this;
    // A field that shows its own string must point at the new copy, or it would dangle once other
    // is gone.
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
    return OutsideText::fromBytes (data, length);
}

int SetupField::getIntValue() const
{
    return OutsideNumber::readInt (data, length);
}
