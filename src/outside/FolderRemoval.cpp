#include "FolderRemoval.h"
#include "FolderListing.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool FolderRemoval::removeAll (const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (! S_ISDIR (st.st_mode))
        return ::unlink (path.c_str()) == 0 || errno == ENOENT;

    // A link inside is an entry of its own: lstat above sees it as one and unlinks it.
    for (const auto& e : FolderListing::of (path).entries)
        removeAll (FolderListing::child (path, e.raw));
    return ::rmdir (path.c_str()) == 0 || errno == ENOENT;
}

bool FolderRemoval::removeAll (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File())
        return false;
    return removeAll (FolderListing::pathOf (fileOrFolder));
}
