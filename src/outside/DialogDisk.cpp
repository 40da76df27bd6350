/*
 * Answers a dialog's questions about files and folders through an implementation that can be
 * replaced. `current` gives the installed replacement, or the real disk when there is none.
 */
#include "DialogDisk.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class RealDisk : public DialogDisk
{
public:
    FolderListing list (const juce::File& folder) override { return FolderListing::of (folder); }

    Kind kindOf (const juce::File& path) override
    {
        struct stat s {};
        // `stat` follows links, so a link to a folder counts as a folder and a dangling one as
        // missing.
        if (::stat (FolderListing::pathOf (path).c_str(), &s) != 0)
            return errno == EACCES ? Kind::unreachable : Kind::missing;
        if (S_ISREG (s.st_mode))
            return Kind::file;
        if (S_ISDIR (s.st_mode))
            return Kind::folder;
        return Kind::other;
    }

    Look look (const juce::File& path) override
    {
        struct stat s {};
        if (::stat (FolderListing::pathOf (path).c_str(), &s) != 0)
            return { errno == EACCES ? Kind::unreachable : Kind::missing, {} };
        if (! S_ISDIR (s.st_mode))
            return { S_ISREG (s.st_mode) ? Kind::file : Kind::other, {} };
        const auto ns = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; };
        // Device and inode tell a folder replaced under the same path; the times tell changed
        // entries.
        return { Kind::folder, { (juce::int64) s.st_dev, (juce::int64) s.st_ino, ns (s.st_ctim), ns (s.st_mtim) } };
    }

    bool canWriteIn (const juce::File& folder) override
    {
        // As a file would be made: by the effective user and its powers.
        return ::faccessat (AT_FDCWD, FolderListing::pathOf (folder).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
};

// Installed by a test before a dialog opens, read by the dialog's worker.
std::atomic<DialogDisk*> installed { nullptr };
} // namespace

DialogDisk::Look DialogDisk::look (const juce::File& path)
{
    // A replacement that overrides only `kindOf` decides the kind, while the stamp still comes
    // from the real disk. This cannot recurse, as the real disk has its own `look`.
    const auto kind = kindOf (path);
    return { kind, kind == Kind::folder ? system().look (path).stamp : Stamp {} };
}

DialogDisk& DialogDisk::system()
{
    static RealDisk real;
    return real;
}

DialogDisk& DialogDisk::current()
{
    // Loaded once, so the pointer tested is the one used.
    auto* d = installed.load();
    return d != nullptr ? *d : system();
}

void DialogDisk::install (DialogDisk* replacement)
{
    // Ownership stays with the caller; null brings the real disk back.
    installed.store (replacement);
}
