/*
 * Checks how one running copy of the program holds a lock in a private folder and how a later
 * start, finding the lock held, asks it over a Unix socket to come forward. A channel first claims
 * the lock and then listens; each accepted request runs the callback, which here raises an atomic
 * counter that the tests poll. Each test works in its own temporary folder, so a real running copy
 * is not disturbed. Raw clients stand in for callers that send the wrong bytes or leave early.
 */
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
struct InstanceChannelTest : ::testing::Test
{
    juce::TemporaryFile temp;
    juce::File folder;

    void SetUp() override
    {
        temp.getFile().createDirectory();
        // Only the parent exists at this point; the channel has to create this folder itself.
        folder = temp.getFile().getChildFile ("Varkelo");
    }
    void TearDown() override { temp.getFile().deleteRecursively(); }

    // Polls for at most 200 x 5 ms, one second, and returns early on a match. The test is for
    // equality, so a counter that has gone past the expected value fails too.
    static bool waitFor (const std::atomic<int>& value, int expected)
    {
        for (int i = 0; i < 200 && value.load() != expected; ++i)
            juce::Thread::sleep (5);
        return value.load() == expected;
    }

    // A client that sends its own bytes.
    void sendRaw (const std::string& bytes)
    {
        int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const auto path = folder.getChildFile ("rnx4.sock").getFullPathName().toStdString();
        std::strcpy (addr.sun_path, path.c_str());
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)), 0);
        [[maybe_unused]] auto n = ::write (fd, bytes.data(), bytes.size());
        ::shutdown (fd, SHUT_WR);
        // With the writing side shut, the other end sees the end of the input. The read then holds
        // this client until an answer or a close comes back.
        char answer;
        [[maybe_unused]] auto r = ::read (fd, &answer, 1);
        ::close (fd);
    }
};
} // namespace

TEST_F (InstanceChannelTest, OneCopyHoldsTheLockAndALaterStartResumesIt)
{
    // Declared before the channel and so destroyed after it: the callback holds a reference to
    // this counter.
    std::atomic<int> resumes { 0 };
    InstanceChannel first (folder);
    ASSERT_EQ (first.claim(), InstanceChannel::Claim::first);
    ASSERT_TRUE (first.startListening ([&] { ++resumes; }));

    struct stat st {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // Both channels live in one process, so the lock must tell holders apart even there; a lock
    // owned by the process as a whole would be granted twice.
    InstanceChannel second (folder);
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::another);
    EXPECT_TRUE (InstanceChannel::askRunningCopyToResume (folder, 1000));
    EXPECT_TRUE (waitFor (resumes, 1));

    // Anything but the fixed message is ignored.
    sendRaw ("RNX4 resume now and run /bin/sh\n");
    sendRaw ("");
    sendRaw ("RNX4 resum");
    // Polling cannot show that nothing happens, so the pause gives a wrongly accepted message time
    // to raise the count above 1.
    juce::Thread::sleep (50);
    EXPECT_EQ (resumes.load(), 1);
    EXPECT_TRUE (InstanceChannel::askRunningCopyToResume (folder, 1000));
    EXPECT_TRUE (waitFor (resumes, 2));
}

TEST_F (InstanceChannelTest, LockIsFreedWithItsHolderAndAStaleSocketIsReplaced)
{
    {
        InstanceChannel crashed (folder);
        ASSERT_EQ (crashed.claim(), InstanceChannel::Claim::first);
    }
    // A socket file left behind with nobody listening.
    folder.getChildFile ("rnx4.sock").replaceWithText ("stale");
    EXPECT_FALSE (InstanceChannel::askRunningCopyToResume (folder, 100));

    std::atomic<int> resumes { 0 };
    InstanceChannel next (folder);
    ASSERT_EQ (next.claim(), InstanceChannel::Claim::first);
    // Binding a Unix socket to a path that exists fails, so listening depends on the leftover file
    // being removed first.
    ASSERT_TRUE (next.startListening ([&] { ++resumes; }));
    EXPECT_TRUE (InstanceChannel::askRunningCopyToResume (folder, 1000));
    EXPECT_TRUE (waitFor (resumes, 1));

    next.stopListening();
    EXPECT_FALSE (folder.getChildFile ("rnx4.sock").exists());
    InstanceChannel still (folder);
    EXPECT_EQ (still.claim(), InstanceChannel::Claim::another) << "the lock outlives the listening";
}

TEST_F (InstanceChannelTest, AFolderThatCannotBeMadePrivateIsNotUsed)
{
    // An open folder of this user is closed to others.
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    EXPECT_TRUE (InstanceChannel::makePrivateFolder (folder));
    struct stat st {};
    ::stat (folder.getFullPathName().toRawUTF8(), &st);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // A symbolic link or a file in its place is refused.
    const auto link = temp.getFile().getChildFile ("link");
    // The link leads to the folder just closed to 0700, so the refusal is due to the link itself
    // and not to its target's mode.
    ASSERT_TRUE (folder.createSymbolicLink (link, true));
    InstanceChannel viaLink (link);
    EXPECT_EQ (viaLink.claim(), InstanceChannel::Claim::unguarded);

    const auto file = temp.getFile().getChildFile ("file");
    file.replaceWithText ("x");
    EXPECT_FALSE (InstanceChannel::makePrivateFolder (file));
}

TEST_F (InstanceChannelTest, AClientThatLeavesBeforeTheAnswerDoesNotEndTheRunningCopy)
{
    std::atomic<int> resumes { 0 };
    InstanceChannel running (folder);
    ASSERT_EQ (running.claim(), InstanceChannel::Claim::first);
    ASSERT_TRUE (running.startListening ([&] { ++resumes; }));

    // The whole message, then gone before the running copy answers: its
    // answer meets a closed socket, which must be an error, not a signal.
    const auto path = folder.getChildFile ("rnx4.sock").getFullPathName().toStdString();
    // Whether a close comes before the answer is a race, so it is run twenty times. Each message
    // was written whole, so all twenty must still count.
    for (int i = 0; i < 20; ++i)
    {
        int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy (addr.sun_path, path.c_str());
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)), 0);
        const auto len = std::strlen (InstanceChannel::message);
        ASSERT_EQ (::write (fd, InstanceChannel::message, len), (ssize_t) len);
        ::close (fd);
    }

    EXPECT_TRUE (waitFor (resumes, 20));
    EXPECT_TRUE (InstanceChannel::askRunningCopyToResume (folder, 1000));
    EXPECT_TRUE (waitFor (resumes, 21));
}
