#pragma once

#include "outside/FolderListing.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sim
{
// Every name below `folder` (never through a link to a folder), relative,
// as raw bytes, sorted; empty when it is not there.
inline std::vector<std::string> namesBelow (const juce::File& folder, const std::string& prefix = {})
{
    std::vector<std::string> names;
    for (const auto& e : FolderListing::of (folder).entries)
    {
        names.push_back (prefix + e.raw);
        if (e.kind == FolderListing::Kind::folder && ! e.link)
            for (auto& n : namesBelow (folder.getChildFile (e.name), prefix + e.raw + "/"))
                names.push_back (n);
    }
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace sim
