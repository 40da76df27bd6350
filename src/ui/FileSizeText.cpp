/*
 * Divides by 1024 until the value, as rounded for display, fits its unit.
 */
#include "FileSizeText.h"

#include <cmath>

juce::String FileSizeText::of (juce::int64 bytes)
{
    if (bytes < 1024)
        return juce::String (bytes) + " B";
    const char* const units[] = { "KB", "MB", "GB", "TB" };
    double value = (double) bytes / 1024.0;
    for (int unit = 0;; ++unit, value /= 1024.0)
    {
        // 9.95 and above shows as "10", not "10.0".
        if (value < 9.95)
            return juce::String (value, 1) + " " + units[unit];
        // 1048064 bytes are 1023.5 KB, which would round to 1024, so the next pass gives "1.0 MB";
        // TB has no next unit.
        if (value < 1023.5 || unit == 3)
            return juce::String ((juce::int64) std::llround (value)) + " " + units[unit];
    }
}
