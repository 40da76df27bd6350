#include "FolderRemoval.h"
#include "FolderListing.h"
#include "OutsideText.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void stays (FolderRemoval::Outcome& outcome, const std::string& path)
{
    if (outcome.stayed.size() < FolderRemoval::Outcome::kListed)
        outcome.stayed.push_back (path);
    ++outcome.stayedCount;
}

// True when nothing stands at the path afterwards.
bool removeInto (const std::string& path, FolderRemoval::Outcome& outcome)
{
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    }
    if (! S_ISDIR (st.st_mode))
    {
        if (::unlink (path.c_str()) == 0 || errno == ENOENT)
            return true;
        stays (outcome, path);
        return false;
    }

    // A link inside is an entry of its own: lstat above sees it as one and unlinks it.
    bool insideStayed = false;
    for (const auto& e : FolderListing::of (path).entries)
        if (! removeInto (FolderListing::child (path, e.raw), outcome))
            insideStayed = true;
    if (::rmdir (path.c_str()) == 0 || errno == ENOENT)
        return true;
    // A folder that stays only because something inside it did is told by
    // what stayed inside; one that could not be listed or removed, by itself.
    if (! insideStayed)
        stays (outcome, path);
    return false;
}
} // namespace

juce::String FolderRemoval::Outcome::stayedText() const
{
    juce::StringArray lines;
    for (const auto& path : stayed)
        lines.add (OutsideText::replacingMalformed (path.data(), path.size()));
    if (stayedCount > stayed.size())
        lines.add (TRANS ("... and %d more").replace ("%d", juce::String ((juce::int64) (stayedCount - stayed.size()))));
    return lines.joinIntoString ("\n");
}

bool FolderRemoval::Outcome::logged (const juce::String& what) const
{
    if (removed())
        return true;
    juce::Logger::writeToLog ("\t" + what + " could not be removed entirely; these stay: "
                              + OutsideText::forLog (stayedText().replace ("\n", "; "), 2000));
    return false;
}

FolderRemoval::Outcome FolderRemoval::remove (const std::string& path)
{
    Outcome outcome;
    if (path.empty())
        stays (outcome, path);
    else
        removeInto (path, outcome);
    return outcome;
}

FolderRemoval::Outcome FolderRemoval::remove (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File())
        return remove (std::string());
    return remove (FolderListing::pathOf (fileOrFolder));
}

bool FolderRemoval::removeAll (const std::string& path)
{
    return remove (path).removed();
}

bool FolderRemoval::removeAll (const juce::File& fileOrFolder)
{
    return remove (fileOrFolder).removed();
}
