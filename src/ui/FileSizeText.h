#pragma once

#include <juce_core/juce_core.h>

// A file's size as the file dialog's size column shows it: bytes below one
// KB, then KB, MB, GB or TB (of 1024) with one decimal below ten ("1.5 KB")
// and whole numbers from ten on ("12 MB"); a value that rounds to 1024 of
// its unit is shown in the next ("1.0 MB", never "1024 KB").
struct FileSizeText
{
    static juce::String of (juce::int64 bytes);
};
