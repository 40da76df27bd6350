#pragma once

#include "network/DeviceModel.h"

#include <gtest/gtest.h>

#include <initializer_list>

// Setup-file text for the tests of the models' sections.

// A model's setup-file section as text; the write must report success.
inline juce::String writtenSection (DeviceModel& m)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (m.write (&out));
    return out.toString();
}

// Lets the model read a section body (the text after the "Class:" line); read's result.
inline bool readText (DeviceModel& m, const juce::String& text)
{
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    return m.read (&in);
}

// Reads a section as the setup reader hands it over: the "Class:" line is
// taken first, then the model reads on; read's result. rest: what the stream
// still held after the model's read.
inline bool readSection (DeviceModel& m, const juce::String& text, juce::String* rest = nullptr)
{
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    SetupField key, value;
    m.readFrom (&in, &key, &value);
    EXPECT_EQ (key.toString(), "Class");
    const bool ok = m.read (&in);
    if (rest != nullptr)
        *rest = in.readEntireStreamAsString();
    return ok;
}

// The lines, each ended with CR LF.
inline juce::String lines (std::initializer_list<const char*> ls)
{
    juce::String s;
    for (auto* l : ls)
        s << l << "\r\n";
    return s;
}
