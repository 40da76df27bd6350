#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The disks a user plugs in, as the system's mount table lists them: the
// mount points under /media, /run/media and /mnt (where desktops and users
// mount a USB disk), in the table's order, each once.
//
// The table is outside bytes (a disk's label becomes its mount point's
// name): it is read up to a bound, each mount point's escapes (\040 for a
// space, \011, \012, \134) decoded, and only a point whose bytes are strict
// UTF-8 and of a sane length, with no "." or ".." step and no control
// character (a decoded tab or line break), becomes a path. Reading is linear
// in the bytes, lines without a space included.
class MountTable
{
public:
    // The system's own table.
    static constexpr const char* systemTable = "/proc/self/mounts";
    // At most this much of a table is read, and this many disks listed.
    static constexpr size_t maxBytes = 1 << 20;
    static constexpr int maxDisks = 32;

    // The disks of the table at this path (empty when it cannot be read).
    static juce::StringArray userDisks (const std::string& tablePath = systemTable);
    // The same for a table's text.
    static juce::StringArray userDisksIn (const std::string& table);
};
