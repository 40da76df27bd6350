#pragma once

#include <juce_core/juce_core.h>

#include <string>

// What stopped a write to the disk, as the system said it: its error number
// and the path being written (the target's own name, never a temporary one
// or the file read from). A copy that leaves files out tells the user this
// reason with the path, so a full disk reads as a full disk.
struct DiskFailure
{
    int error = 0;      // errno; 0 when the system gave no reason
    std::string path;   // raw bytes

    bool known() const { return error != 0; }

    // For a person: what failed ("There is no room left on the disk", "There
    // is no permission to write there", else the disk's error), the system's
    // own words for it in brackets, and the path on the next line.
    juce::String text() const;
};
