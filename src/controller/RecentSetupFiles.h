#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

// The ten most recently opened or saved setup files, most recent first;
// filled entries always come before empty ones. Kept in "recentfileslist.txt",
// one path and CR LF per filled entry.
class RecentSetupFiles
{
public:
    static constexpr int kSize = 10;

    // Empties every entry.
    void clear();
    // The first ten lines of the list file (LF, CR or CR LF); only lines that
    // name an existing file (not a folder) by its full path are kept, in order,
    // and those whose disk did not answer within kLookWaitMs (beside the
    // message thread: it waits for the disk).
    // `look` says whether a path names a file (a test's stand-in for a disk
    // that does not answer; the disk itself when empty); it may outlive the
    // read on its thread.
    using Look = std::function<bool (const juce::String& path)>;
    void read (const juce::File& listFile, Look look = {});
    static constexpr int kLookWaitMs = 1000;
    // Puts the path in front: a path already in the list moves up, others move
    // down one place, the tenth drops out. An empty path changes nothing.
    void put (const juce::String& path);
    // Rewrites the list file; false when it could not be written.
    bool write (const juce::File& listFile) const;

    const juce::String& operator[] (int i) const { return entries[(size_t) i]; }
    int filled() const;

private:
    std::array<juce::String, kSize> entries;
};
