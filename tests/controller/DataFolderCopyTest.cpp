// The copy of a data folder: durable in a few syncs, with no name in the
// target taken before its file is whole on the disk, and a Cancel that leaves
// nothing of it.
#include "ControllerFixture.h"

#include "RecordingCopyDisk.h"
#include "RecordingProgress.h"
#include "controller/DataFolderCopy.h"
#include "outside/FolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Kind = RecordingCopyDisk::Kind;

void writeFile (const juce::File& file, const std::string& content)
{
    file.getParentDirectory().createDirectory();
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << content;
}

// Every name below `folder`, relative, sorted.
std::vector<std::string> namesBelow (const juce::File& folder, const std::string& prefix = {})
{
    std::vector<std::string> names;
    const auto listing = FolderListing::of (folder);
    for (const auto& e : listing.entries)
    {
        names.push_back (prefix + e.raw);
        if (e.kind == FolderListing::Kind::folder && ! e.link)
            for (auto& n : namesBelow (folder.getChildFile (e.name), prefix + e.raw + "/"))
                names.push_back (n);
    }
    std::sort (names.begin(), names.end());
    return names;
}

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
