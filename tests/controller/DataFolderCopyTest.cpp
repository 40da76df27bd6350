// The copy of a data folder: durable in a few syncs, with no name in the
// target taken before its file is whole on the disk, and a Cancel that leaves
// nothing of it.
#include "ControllerFixture.h"

#include "NamesBelow.h"
#include "RecordingCopyDisk.h"
#include "RecordingProgress.h"
#include "SmallDisk.h"
#include "TestLogger.h"
#include "WithoutPermissionBypass.h"
#include "controller/AtomicFile.h"
#include "controller/DataFolderCopy.h"
#include "controller/SetupArchive.h"
#include "outside/FolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Kind = RecordingCopyDisk::Kind;

void writeFile (const juce::File& file, const std::string& content)
{
    file.getParentDirectory().createDirectory();
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << content;
}

using sim::namesBelow;

// A data folder as a setup has one: files at the top, a group's folder with
// measurements, and a link to a folder elsewhere.
struct DataFolderCopyTest : ::testing::Test
{
    TempFolder temp;
    juce::File from = temp.get().getChildFile ("_a");
    juce::File elsewhere = temp.get().getChildFile ("elsewhere");

    void SetUp() override
    {
        writeFile (from.getChildFile ("notes.txt"), "notes");
        writeFile (from.getChildFile ("a.wav"), "new a");
        for (int i = 0; i < 3; ++i)
            writeFile (from.getChildFile ("Group_1/m" + juce::String (i) + ".wav"), "measurement " + std::to_string (i));
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                              from.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);
    }
};

// Stops the copy once it has reported `after` files written (a Cancel at that
// moment); the hand-over is refused once stopped, as the job window's is.
struct StoppingProgress : JobProgress
{
    explicit StoppingProgress (int a) : after (a) {}
    void setProgress (double) override { ++reported; }
    void setStatusMessage (const juce::String&) override {}
    bool wait (int) override { return ! stopRequested(); }
    bool stopRequested() const override { return reported >= after; }
    int after, reported = 0;
};
} // namespace

// Every name is taken only once the data of every file is on the disk, and
// each folder is synced after its names were taken (its own subfolders
// first): a crash at any point leaves each name either its previous file or
// the whole copy. An existing file of the same name is replaced, the link
// stays a link, the progress reaches its end, and no temporary file stays.
TEST_F (DataFolderCopyTest, EveryNameIsTakenOnlyAfterTheDataIsOnTheDiskAndEachFolderIsSyncedAtItsEnd)
{
    const auto to = temp.get().getChildFile ("_b");
    writeFile (to.getChildFile ("a.wav"), "old a");
    writeFile (to.getChildFile ("own.txt"), "own");

    RecordingCopyDisk disk;
    std::vector<std::string> seenAtDataSync;
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == Kind::syncData)
        {
            seenAtDataSync = namesBelow (to);
            EXPECT_EQ (to.getChildFile ("a.wav").loadFileAsString(), "old a") << "not replaced before the sync";
        }
    };
    RecordingProgress progress;
    const auto copy = DataFolderCopy::run (from, to, &progress);
    ASSERT_TRUE (copy.all) << copy.notCarried.joinIntoString (", ");

    // At the data's sync only the folder made and temporary names were there.
    for (const auto& n : seenAtDataSync)
        EXPECT_TRUE (n == "a.wav" || n == "own.txt" || n == "Group_1" || n.find ("/.") != std::string::npos
                     || n.rfind (".", 0) == 0)
            << n;

    const auto steps = disk.steps();
    ASSERT_FALSE (steps.empty());
    EXPECT_EQ (steps.front().kind, Kind::syncData);
    std::vector<std::string> renamed, synced;
    for (size_t i = 1; i < steps.size(); ++i)
        (steps[i].kind == Kind::rename ? renamed : synced).push_back (steps[i].path);
    EXPECT_EQ (renamed.size(), 6u) << "five files and the link";
    const auto firstFolderSync = std::find_if (steps.begin(), steps.end(),
                                               [] (const auto& s) { return s.kind == Kind::syncFolder; });
    EXPECT_TRUE (std::all_of (firstFolderSync, steps.end(), [] (const auto& s) { return s.kind == Kind::syncFolder; }))
        << "every folder is synced after the last name was taken";
    const std::vector<std::string> expectedSyncs { FolderListing::pathOf (to.getChildFile ("Group_1")),
                                                   FolderListing::pathOf (to) };
    EXPECT_EQ (synced, expectedSyncs);

    EXPECT_EQ (to.getChildFile ("a.wav").loadFileAsString(), "new a");
    EXPECT_EQ (to.getChildFile ("Group_1/m2.wav").loadFileAsString(), "measurement 2");
    EXPECT_TRUE (to.getChildFile ("linked").isSymbolicLink());
    EXPECT_EQ (to.getChildFile ("linked").getLinkedTarget(), elsewhere);
    const std::vector<std::string> expectedNames { "Group_1", "Group_1/m0.wav", "Group_1/m1.wav", "Group_1/m2.wav",
                                                   "a.wav",   "linked",         "notes.txt",      "own.txt" };
    EXPECT_EQ (namesBelow (to), expectedNames) << "no temporary file stays";

    ASSERT_FALSE (progress.progress.empty());
    EXPECT_TRUE (std::is_sorted (progress.progress.begin(), progress.progress.end()));
    EXPECT_EQ (progress.progress.back(), 1.0);
}

// A stop at any moment before the names are taken (Cancel in the job window)
// leaves nothing of the copy: no temporary file, no folder it made (a missing
// target and its missing parent included), the target's own files as they were.
TEST_F (DataFolderCopyTest, AStopBeforeTheNamesAreTakenLeavesNothingOfTheCopy)
{
    for (const int after : { 0, 1, 3, 6 })
        for (const bool targetThere : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "stopped after " << after << " files, target there " << targetThere);
            const auto base = temp.get().getChildFile ("new" + juce::String (after) + (targetThere ? "t" : "m"));
            const auto to = targetThere ? base : base.getChildFile ("deeper/_b");
            if (targetThere)
                writeFile (to.getChildFile ("a.wav"), "old a");

            RecordingCopyDisk disk;
            StoppingProgress progress (after);
            const auto copy = DataFolderCopy::run (from, to, &progress);
            EXPECT_TRUE (copy.cancelled);
            EXPECT_FALSE (copy.all);
            for (const auto& step : disk.steps())
                EXPECT_NE (step.kind, Kind::rename) << step.path;
            if (targetThere)
            {
                EXPECT_EQ (namesBelow (to), std::vector<std::string> { "a.wav" });
                EXPECT_EQ (to.getChildFile ("a.wav").loadFileAsString(), "old a");
            }
            else
                EXPECT_FALSE (base.exists());
        }
}

// The disk failing to take the data: no name is taken (each previous file
// stays), every file is named as not carried, and no temporary file stays.
TEST_F (DataFolderCopyTest, AFailedSyncOfTheDataTakesNoNameAndNamesEveryFile)
{
    const auto to = temp.get().getChildFile ("_b");
    writeFile (to.getChildFile ("a.wav"), "old a");
    RecordingCopyDisk disk;
    disk.fail (Kind::syncData);
    const auto copy = DataFolderCopy::run (from, to);
    EXPECT_FALSE (copy.all);
    EXPECT_FALSE (copy.cancelled);
    for (const char* shown : { "a.wav", "notes.txt", "linked", "Group_1/m0.wav", "Group_1/m2.wav" })
        EXPECT_TRUE (copy.notCarried.contains (shown)) << shown << " in " << copy.notCarried.joinIntoString (", ");
    EXPECT_EQ (to.getChildFile ("a.wav").loadFileAsString(), "old a");
    EXPECT_EQ (namesBelow (to), (std::vector<std::string> { "Group_1", "a.wav" }));
}

// What the job window is shown for: more than a few dozen files or a few
// megabytes. The look stops at that bound.
TEST (DataFolderCopy, ACopyMayTakeLongWithManyFilesOrManyBytes)
{
    TempFolder temp;
    struct Row
    {
        const char* what;
        int files;
        size_t bytesEach;
        bool expected;
    };
    const Row rows[] = {
        { "no folder", -1, 0, false },
        { "an empty folder", 0, 0, false },
        { "ten small files", 10, 1000, false },
        { "a thousand small files", 1000, 10, true },
        { "one file of five megabytes", 1, 5u << 20, true },
    };
    int n = 0;
    for (const auto& row : rows)
    {
        const auto folder = temp.get().getChildFile ("f" + juce::String (n++));
        if (row.files >= 0)
        {
            ASSERT_TRUE (folder.createDirectory());
        }
        for (int i = 0; i < row.files; ++i)
            writeFile (folder.getChildFile ("Group_1/m" + juce::String (i)), std::string (row.bytesEach, 'x'));
        EXPECT_EQ (DataFolderCopy::mayTakeLong (folder), row.expected) << row.what;
    }
}

namespace
{
std::vector<std::string> sorted (std::vector<std::string> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

std::vector<std::string> namesOf (const juce::StringArray& shown)
{
    std::vector<std::string> v;
    for (const auto& s : shown)
        v.push_back (s.toStdString());
    return sorted (v);
}

// The temporary names below a folder, relative.
std::vector<std::string> temporariesBelow (const juce::File& folder)
{
    std::vector<std::string> found;
    for (const auto& n : namesBelow (folder))
        if (AtomicFile::isTemporaryName (n.substr (n.rfind ('/') == std::string::npos ? 0 : n.rfind ('/') + 1)))
            found.push_back (n);
    return found;
}

std::string pathIn (const juce::File& folder, const std::string& below = {})
{
    return FolderListing::pathOf (folder) + (below.empty() ? "" : "/" + below);
}
} // namespace

// What the copy cannot do is named, and the first reason is said with the
// path in the target where it happened: a rename refused, the disk full at
// the data's sync, a file or a symbolic link standing where a folder goes
// (the folder named with all it holds, nothing in it tried, nothing written
// where the link points), a link standing at the target itself.
TEST_F (DataFolderCopyTest, WhatTheCopyCannotDoIsNamedWithItsReasonAndThePathInTheTarget)
{
    const auto linkedAway = temp.get().getChildFile ("linked away");
    ASSERT_TRUE (linkedAway.createDirectory());
    const std::vector<std::string> everyFile { "Group_1/m0.wav", "Group_1/m1.wav", "Group_1/m2.wav",
                                               "a.wav",          "linked",         "notes.txt" };
    const std::string noRoom = "There is no room left on the disk (No space left on device):\n";
    const std::string noPermission = "There is no permission to write there (Permission denied):\n";
    const std::string aLink = "A symbolic link stands at this name in the new data folder; nothing was written where it points:\n";
    const std::string aFile = "A file stands at the name of a folder in the new data folder:\n";
    struct Row
    {
        const char* what;
        std::function<void (const juce::File& to, RecordingCopyDisk& disk)> prepare;
        std::vector<std::string> notCarried;
        std::string reason;   // its text, then the path below the target
        std::string at;
    };
    const Row rows[] = {
        { "a rename refused", [] (const juce::File&, RecordingCopyDisk& d) { d.fail (Kind::rename, EACCES); },
          everyFile, noPermission, "a.wav" },
        { "the disk full at the data's sync", [] (const juce::File&, RecordingCopyDisk& d) { d.fail (Kind::syncData, ENOSPC); },
          everyFile, noRoom, "" },
        { "a file where a folder goes",
          [] (const juce::File& to, RecordingCopyDisk&) { writeFile (to.getChildFile ("Group_1"), "a file"); },
          { "Group_1/*" }, aFile, "Group_1" },
        { "a link where a folder goes",
          [&] (const juce::File& to, RecordingCopyDisk&) {
              ASSERT_TRUE (to.createDirectory());
              ASSERT_EQ (::symlink (linkedAway.getFullPathName().toRawUTF8(), to.getChildFile ("Group_1").getFullPathName().toRawUTF8()), 0);
          },
          { "Group_1/*" }, aLink, "Group_1" },
        { "a link at the target",
          [&] (const juce::File& to, RecordingCopyDisk&) {
              ASSERT_EQ (::symlink (linkedAway.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0);
          },
          { "*" }, aLink, "" },
    };
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto to = temp.get().getChildFile ("_b" + juce::String (n++));
        RecordingCopyDisk disk;
        row.prepare (to, disk);
        const auto copy = DataFolderCopy::run (from, to);
        EXPECT_FALSE (copy.all);
        EXPECT_FALSE (copy.cancelled);
        EXPECT_EQ (namesOf (copy.notCarried), sorted (row.notCarried));
        EXPECT_EQ (copy.reason.toStdString(), row.reason + pathIn (to, row.at));
        EXPECT_TRUE (namesBelow (linkedAway).empty()) << "written where a link points";
        if (to.isDirectory() && ! to.isSymbolicLink())
        {
            EXPECT_TRUE (temporariesBelow (to).empty());
        }
        // Whatever else could go, went.
        if (row.notCarried.size() == 1 && row.notCarried[0] == "Group_1/*")
        {
            EXPECT_EQ (to.getChildFile ("notes.txt").loadFileAsString(), "notes");
        }
    }
}

// Folders the copy made above the target are synced in their parents, after
// every folder of the copy itself: the target's own name is on the disk too.
TEST_F (DataFolderCopyTest, FoldersMadeAboveTheTargetAreSyncedInTheirParents)
{
    const auto base = temp.get().getChildFile ("above");
    ASSERT_TRUE (base.createDirectory());
    const auto to = base.getChildFile ("one/two/_b");
    RecordingCopyDisk disk;
    ASSERT_TRUE (DataFolderCopy::run (from, to).all);
    std::vector<std::string> synced;
    for (const auto& step : disk.steps())
        if (step.kind == Kind::syncFolder)
            synced.push_back (step.path);
    const std::vector<std::string> expected { pathIn (to, "Group_1"), pathIn (to), pathIn (base, "one/two"),
                                              pathIn (base, "one"), pathIn (base) };
    EXPECT_EQ (synced, expected);
}

// A copy killed after some names were taken leaves the rest under their
// temporary names. The next archive of that setup and the next copy out of
// its folder carry none of them; the next copy into the folder removes no
// name it did not write: neither those (a copy without a note, whose names
// carry no mark of a note) nor a file of the user's of exactly the same
// form, nor those that merely look alike (no dot first, seven digits, a
// tail of eight that is not lowercase hexadecimal), which the archive and
// the copy out carry.
TEST_F (DataFolderCopyTest, TemporaryNamesAKilledCopyLeftAreNeverCarriedAndTheNextCopyIntoTheFolderRemovesNoName)
{
    const auto to = temp.get().getChildFile ("_b");
    writeFile (to.getChildFile ("own.tmp12345678"), "the user's");
    writeFile (to.getChildFile (".own.tmp1234567"), "the user's too");
    const std::vector<std::string> alike { ".own.tmpzzzzzzzz", ".own.tmp1234ABCD" };
    for (const auto& n : alike)
        writeFile (to.getChildFile (n), "the user's: " + n);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        RecordingCopyDisk disk;
        int renames = 0;
        disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
            if (step.kind == Kind::rename && ++renames == 3)
                ::kill (::getpid(), SIGKILL);
        };
        DataFolderCopy::run (from, to);
        std::_Exit (1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "status " << status;
    const auto left = temporariesBelow (to);
    ASSERT_EQ (left.size(), 4u) << "two names taken of six";
    EXPECT_EQ (to.getChildFile ("a.wav").loadFileAsString(), "new a");

    TestLogger logger;
    // The archive of the setup "b".
    const auto setup = temp.get().getChildFile ("b.kvo");
    ASSERT_TRUE (setup.replaceWithText ("setup"));
    const auto log = temp.get().getChildFile ("rnx4.log");
    ASSERT_TRUE (log.replaceWithText ("log"));
    const auto archive = temp.get().getChildFile ("setup.zip");
    ASSERT_TRUE (SetupArchive::write (setup, log, archive));
    juce::ZipFile zip (archive);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    EXPECT_TRUE (entries.contains ("_b/a.wav")) << entries.joinIntoString (", ");
    EXPECT_TRUE (entries.contains ("_b/own.tmp12345678"));
    for (const auto& n : alike)
        EXPECT_TRUE (entries.contains ("_b/" + n)) << n;
    for (const auto& e : entries)
        EXPECT_FALSE (AtomicFile::isTemporaryName (e.fromLastOccurrenceOf ("/", false, false).toStdString())) << e;

    // A copy out of it.
    const auto onward = temp.get().getChildFile ("_c");
    EXPECT_TRUE (DataFolderCopy::run (to, onward).all);
    EXPECT_TRUE (temporariesBelow (onward).empty());
    EXPECT_EQ (onward.getChildFile ("own.tmp12345678").loadFileAsString(), "the user's");
    for (const auto& n : alike)
        EXPECT_EQ (onward.getChildFile (n).loadFileAsString().toStdString(), "the user's: " + n);

    // The next copy into it, beside a user's file of the very form.
    writeFile (to.getChildFile (".own.wav.tmp0123abcd"), "the user's exact look-alike");
    auto before = left;
    before.push_back (".own.wav.tmp0123abcd");
    std::sort (before.begin(), before.end());
    EXPECT_TRUE (DataFolderCopy::run (from, to).all);
    auto after = temporariesBelow (to);
    std::sort (after.begin(), after.end());
    EXPECT_EQ (after, before);
    EXPECT_EQ (to.getChildFile (".own.wav.tmp0123abcd").loadFileAsString(), "the user's exact look-alike");
    EXPECT_EQ (to.getChildFile ("own.tmp12345678").loadFileAsString(), "the user's");
    EXPECT_EQ (to.getChildFile (".own.tmp1234567").loadFileAsString(), "the user's too");
    for (const auto& n : alike)
        EXPECT_EQ (to.getChildFile (n).loadFileAsString().toStdString(), "the user's: " + n);
    EXPECT_EQ (to.getChildFile ("Group_1/m2.wav").loadFileAsString(), "measurement 2");
}

// A disk that is really full, and a folder without write permission: the
// system's own errors reach the user as what failed, with the path in the
// target (not the file read).
TEST_F (DataFolderCopyTest, AFullDiskAndNoPermissionAreSaidWithThePathInTheTarget)
{
    writeFile (from.getChildFile ("big.wav"), std::string (256 * 1024, 'x'));
    const auto result = temp.get().getChildFile ("result.txt");
    const auto runAndReport = [&] (const juce::File& to) {
        const auto copy = DataFolderCopy::run (from, to);
        std::ofstream (result.getFullPathName().toStdString()) << copy.reason << "\n--\n"
                                                                << copy.notCarried.joinIntoString ("\n");
        return 0;
    };

    const auto small = temp.get().getChildFile ("small");
    ASSERT_TRUE (small.createDirectory());
    const auto full = small.getChildFile ("_b");
    const int ended = sim::inChildWithSmallDisk (small, 64, [&] { return runAndReport (full); });
    if (ended == sim::kCannotMount)
        GTEST_SKIP() << "no mount namespace to be had here (neither root nor user namespaces): no small disk to fill";
    ASSERT_EQ (ended, 0);
    auto told = result.loadFileAsString();
    EXPECT_TRUE (told.startsWith ("There is no room left on the disk (No space left on device):\n"
                                  + full.getChildFile ("big.wav").getFullPathName() + "\n--\n"))
        << told;
    EXPECT_TRUE (told.contains ("\nbig.wav")) << told;

    const auto locked = temp.get().getChildFile ("_locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        WithoutPermissionBypass asAUser;
        std::_Exit (asAUser.active() ? runAndReport (locked) : sim::kCannotMount);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    if (WIFEXITED (status) && WEXITSTATUS (status) == sim::kCannotMount)
        GTEST_SKIP() << "the capabilities that write past permissions could not be dropped";
    told = result.loadFileAsString();
    EXPECT_TRUE (told.startsWith ("There is no permission to write there (Permission denied):\n"
                                  + locked.getChildFile ("a.wav").getFullPathName() + "\n--\n"))
        << told;
    EXPECT_TRUE (told.contains ("\nGroup_1/*")) << told;
}

// A test's disk goes while a copy's thread may still be in it: the change of
// disk waits for the call under way, so the thread never runs in a disk that
// is gone.
TEST (DataFolderCopy, AChangeOfDiskWaitsForTheCallUnderWay)
{
    RecordingCopyDisk disk;
    std::promise<void> entered, letGo;
    auto leave = letGo.get_future().share();
    disk.onTouching = [&] (const std::string&) {
        entered.set_value();
        leave.wait();
    };
    std::thread caller ([] { DataFolderCopy::disk()->touching ("/nowhere"); });
    entered.get_future().wait();
    std::atomic<bool> changed { false };
    std::thread changer ([&] {
        DataFolderCopy::install (nullptr);
        changed = true;
    });
    // The changer is given every chance to go past the call under way.
    for (int i = 0; i < 50 && ! changed; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_FALSE (changed.load()) << "the disk was changed while a call was still in it";
    letGo.set_value();
    caller.join();
    changer.join();
    EXPECT_TRUE (changed.load());
}
