// A group preset's data folder is one the user and other programs write
// into: it may hold a name that is not UTF-8. The framework's listing writes
// such a name past the end of its buffer (it sizes the buffer by the name's
// decoded characters: an overlong sequence takes four bytes for one), which
// shows only to a heap check. The delete is therefore run in a child of this
// binary under glibc's malloc check (or the build's address checker), which
// ends the child at such a write.
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "setup_pages/GroupPresetList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RNX_CHECKED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RNX_CHECKED_ALLOCATOR 1
#endif

namespace
{
constexpr const char* kChildSetting = "RNX_GROUP_DELETE_SETUP";
// A build with a checker has an allocator of its own, which glibc's debug
// allocator cannot be loaded before (the address checker, which sees the
// write itself, refuses to start): there the child runs without it.
#ifdef RNX_CHECKED_ALLOCATOR
constexpr bool kMallocCheck = false;
#else
constexpr bool kMallocCheck = true;
#endif

// Runs this test again in a child with glibc's malloc check on, the child
// deleting the group's folder of the setup; its wait status.
int deleteInCheckedChild (const std::string& setupPath)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back (*e);
    env.push_back (std::string (kChildSetting) + "=" + setupPath);
    if (kMallocCheck)
        for (const char* check : { "MALLOC_CHECK_=3", "MALLOC_PERTURB_=165", "LD_PRELOAD=libc_malloc_debug.so.0" })
            env.emplace_back (check);
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    argv = { const_cast<char*> (self.c_str()), const_cast<char*> (filter.c_str()), nullptr };
    pid_t child = 0;
    if (::posix_spawn (&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    return ::waitpid (child, &status, 0) == child ? status : -1;
}
} // namespace

TEST (GroupDataFolder, ADeleteTakesNamesThatAreNotUtf8WithoutWritingPastABuffer)
{
    if (const char* setup = std::getenv (kChildSetting))
        std::_Exit (GroupPresetList::deleteDataFolder (setup, "Group_1") ? 0 : 1);

    const auto root = juce::File::createTempFile ("group-delete");
    ASSERT_TRUE (root.createDirectory());
    const auto group = root.getChildFile ("_room/Group_1");
    ASSERT_TRUE (group.getChildFile ("Sub").createDirectory());
    // Overlong dots: four bytes each that the framework reads as one character.
    std::string overlong;
    for (int i = 0; i < 60; ++i)
        overlong += "\xF0\x80\x80\xAE";
    for (const auto& name : { overlong + ".wav", std::string ("Regie 100\x80.kvo"), std::string ("Messung \xE9t\xE9.wav") })
    {
        std::ofstream (FolderListing::child (FolderListing::pathOf (group), name), std::ios::binary) << "data";
        std::ofstream (FolderListing::child (FolderListing::pathOf (group.getChildFile ("Sub")), name), std::ios::binary)
            << "data";
    }

    const int status = deleteInCheckedChild (root.getChildFile ("room.kvo").getFullPathName().toStdString());
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;
    struct stat st {};
    EXPECT_NE (::lstat (FolderListing::pathOf (group).c_str(), &st), 0) << "the group's folder is gone";
    FolderRemoval::removeAll (root);
}
