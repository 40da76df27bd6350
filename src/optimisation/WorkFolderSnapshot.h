#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The files directly inside a folder with their size and modification time,
// taken before an optimiser runs, so that what the run wrote can be told from
// what an earlier run left behind.
class WorkFolderSnapshot
{
public:
    WorkFolderSnapshot() = default;
    static WorkFolderSnapshot of (const juce::File& folder);

    // True when the file exists now and did not exist, or differed in size or
    // modification time, when the snapshot was taken.
    bool writtenSince (const juce::File& file) const;

private:
    struct Stamp
    {
        juce::int64 size = 0, modified = 0;
    };
    std::map<juce::String, Stamp> files;
};
