#pragma once

#include "controller/DataCopyDisk.h"
#include "controller/DataFolderCopy.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The disk steps of the data folder copies while it lives, in order, each
// done by the real disk after `onStep` (where a test looks at what is on the
// disk at that moment); `fail` makes steps of one kind fail instead (the
// real step not done).
class RecordingCopyDisk : public DataCopyDisk
{
public:
    enum class Kind { syncData, rename, syncFolder };
    struct Step
    {
        Kind kind;
        std::string path;   // the folder synced, or the name a rename takes
    };

    RecordingCopyDisk() { DataFolderCopy::install (this); }
    ~RecordingCopyDisk() override { DataFolderCopy::install (nullptr); }

    bool syncData (const std::string& folder) override { return step (Kind::syncData, folder, [&] { return DataCopyDisk::system().syncData (folder); }); }
    bool rename (const std::string& from, const std::string& to) override
    {
        return step (Kind::rename, to, [&] { return DataCopyDisk::system().rename (from, to); });
    }
    bool syncFolder (const std::string& folder) override
    {
        return step (Kind::syncFolder, folder, [&] { return DataCopyDisk::system().syncFolder (folder); });
    }

    // Not a disk step (not recorded): where a test holds the copy after a
    // file was written under its temporary name.
    void written (const std::string& target) override
    {
        if (onWritten)
            onWritten (target);
    }

    // Not a disk step (not recorded): where a test holds a start's clearing
    // of a stopped copy, as a disk that does not answer.
    void clearing (const std::string& target) override
    {
        if (onClearing)
            onClearing (target);
    }

    // Not a disk step either: where a test holds the look at a copy's
    // folders before it.
    void looking (const std::string& from) override
    {
        if (onLooking)
            onLooking (from);
    }

    // Not a disk step either: where a test holds a call under the setup's
    // folders outside a copy (the setup file's write, a group folder's look).
    void touching (const std::string& path) override
    {
        if (onTouching)
            onTouching (path);
    }

    std::vector<Step> steps() const
    {
        std::lock_guard<std::mutex> g (lock);
        return recorded;
    }

    std::function<void (const Step&)> onStep;
    std::function<void (const std::string& target)> onWritten;
    std::function<void (const std::string& target)> onClearing;
    std::function<void (const std::string& from)> onLooking;
    std::function<void (const std::string& path)> onTouching;
    // A failed step leaves `error` in errno, as the system's would.
    int failing[3] = { 0, 0, 0 };
    void fail (Kind kind, int error = EIO) { failing[(int) kind] = error; }

private:
    bool step (Kind kind, const std::string& path, const std::function<bool()>& real)
    {
        {
            std::lock_guard<std::mutex> g (lock);
            recorded.push_back ({ kind, path });
        }
        if (onStep)
            onStep ({ kind, path });
        if (failing[(int) kind] != 0)
        {
            errno = failing[(int) kind];
            return false;
        }
        return real();
    }

    mutable std::mutex lock;
    std::vector<Step> recorded;
};
