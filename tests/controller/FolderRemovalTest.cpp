// The program's removals of folders others write into (a group's data folder,
// the working folders of the unpacks and the results copy) reach every
// folder through the one above it without following a link, and a working
// folder's clean-up needs nothing but its own descriptors.
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OwnFolder.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{
struct TestFolder
{
    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    TestFolder() { folder.createDirectory(); }
    ~TestFolder()
    {
        FolderRemoval::onOpening (nullptr);
        FolderRemoval::removeAll (folder);
    }
    std::string path (const std::string& name) const { return FolderListing::child (FolderListing::pathOf (folder), name); }
};

bool exists (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0;
}

void write (const std::string& path, const std::string& content) { std::ofstream (path, std::ios::binary) << content; }
} // namespace

// A subfolder swapped for a link to another folder just as the removal has
// found it and is about to open it: the link goes, never what it leads to,
// through the plain removal and through a working folder's clean-up alike.
TEST (FolderRemoval, ASubfolderSwappedForALinkMeanwhileLeavesWhatTheLinkLeadsTo)
{
    for (const bool ownFolder : { false, true })
    {
        SCOPED_TRACE (ownFolder ? "a working folder's clean-up" : "the removal of a folder");
        TestFolder t;
        const auto elsewhere = t.path ("elsewhere");
        ASSERT_EQ (::mkdir (elsewhere.c_str(), 0777), 0);
        write (elsewhere + "/keep.txt", "the user's");
        ASSERT_EQ (::mkdir ((elsewhere + "/inner").c_str(), 0777), 0);
        write (elsewhere + "/inner/deep.txt", "the user's too");

        std::string top;
        if (ownFolder)
        {
            top = OwnFolder::make (t.folder, ".work");
            ASSERT_FALSE (top.empty());
            ASSERT_TRUE (OwnFolder::note (top, "sub"));
        }
        else
        {
            top = t.path ("group");
            ASSERT_EQ (::mkdir (top.c_str(), 0777), 0);
        }
        const auto sub = FolderListing::child (top, "sub");
        ASSERT_EQ (::mkdir (sub.c_str(), 0777), 0);
        write (sub + "/mine.txt", "the program's");

        int swaps = 0;
        FolderRemoval::onOpening ([&] (const std::string& path) {
            if (path.size() < 4 || path.compare (path.size() - 4, 4, "/sub") != 0 || swaps++ > 0)
                return;
            ASSERT_EQ (::rename (sub.c_str(), t.path ("moved away").c_str()), 0);
            ASSERT_EQ (::symlink (elsewhere.c_str(), sub.c_str()), 0);
        });
        if (ownFolder)
            EXPECT_TRUE (OwnFolder::remove (top, "The test's working folder").removed);
        else
            EXPECT_TRUE (FolderRemoval::remove (top).removed());
        FolderRemoval::onOpening (nullptr);

        EXPECT_EQ (swaps, 1) << "the removal never came to the subfolder";
        EXPECT_TRUE (exists (elsewhere + "/keep.txt")) << "the link was followed";
        EXPECT_TRUE (exists (elsewhere + "/inner/deep.txt")) << "the link was followed";
        EXPECT_FALSE (exists (sub)) << "the link stayed";
        EXPECT_FALSE (exists (top));
    }
}

// A working folder's clean-up where /proc is not there (a process in a
// namespace of its own, a system without it): the noted names go, a user's
// file put inside stays, and so do the mark and the folder, so that the next
// clean-up still knows the folder for the program's.
TEST (OwnFolder, TheCleanUpNeedsNoProcAndKeepsTheMarkWhileAnythingStays)
{
    TestFolder t;
    const auto work = OwnFolder::make (t.folder, ".work");
    ASSERT_FALSE (work.empty());
    for (const char* name : { "setup.kvo", "_setup" })
        ASSERT_TRUE (OwnFolder::note (work, name));
    write (work + "/setup.kvo", "the program's");
    ASSERT_EQ (::mkdir ((work + "/_setup").c_str(), 0777), 0);
    ASSERT_EQ (::mkdir ((work + "/_setup/Group_1").c_str(), 0777), 0);
    write (work + "/_setup/Group_1/m.wav", "the program's");
    write (work + "/notes.txt", "the user's");

    // The clean-up in a child with a mount namespace of its own, where an
    // empty file system covers /proc; nothing of it reaches this process.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const auto writeMap = [] (const char* file, const std::string& text) {
            const int fd = ::open (file, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
            if (fd >= 0)
                ::close (fd);
            return written;
        };
        if (uid != 0)
        {
            if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit (77);
            writeMap ("/proc/self/setgroups", "deny");
            if (! writeMap ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
                || ! writeMap ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1"))
                ::_exit (77);
        }
        else if (::unshare (CLONE_NEWNS) != 0)
            ::_exit (77);
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount ("none", "/proc", "tmpfs", 0, nullptr) != 0)
            ::_exit (77);
        if (exists ("/proc/self/fd"))
            ::_exit (78);
        OwnFolder::remove (work, "The test's working folder");
        ::_exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    if (WEXITSTATUS (status) == 77)
        GTEST_SKIP() << "no mount namespace of its own could hide /proc here";
    ASSERT_EQ (WEXITSTATUS (status), 0);

    EXPECT_FALSE (exists (work + "/setup.kvo")) << "a noted name stayed";
    EXPECT_FALSE (exists (work + "/_setup")) << "a noted name stayed";
    EXPECT_TRUE (exists (work + "/notes.txt"));
    EXPECT_TRUE (OwnFolder::carriesMark (work)) << "the mark went with the user's file still inside";

    // Once the user's file has gone, the next clean-up knows the folder.
    ASSERT_EQ (::unlink ((work + "/notes.txt").c_str()), 0);
    EXPECT_TRUE (OwnFolder::remove (work, "The test's working folder").removed);
    EXPECT_FALSE (exists (work));
}
