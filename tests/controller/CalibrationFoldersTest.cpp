#include "CalibrationFixture.h"

#include "calibration/CalibrationFileOps.h"
#include "controller/SetupPaths.h"
#include "outside/OwnFolder.h"
#include "HeldLock.h"
#include "SmallDisk.h"
#include "WithoutPermissionBypass.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "controller/SetupFileOwner.h"

namespace
{
using CalibrationFolders = CalibrationFixture;

// Every file below the folder, as paths relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

void put (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}
} // namespace

TEST_F (CalibrationFolders, GroupNamesNeverReachOutsideTheSetupsDataFolder)
{
    // Something outside for a link to lead to.
    const auto outside = home.get().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (setupData().createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (setupData().getChildFile ("Linked"), true));
    put (work().getChildFile ("615.wav"), "recording");

    struct Case { const char* name; const char* landsIn; };   // landsIn relative to the setup's data folder
    const Case cases[] {
        { "Group 2", "Group 2" },
        { "Group_1", "Group_1" },
        { "../x", nullptr },
        { "..", nullptr },
        { "/abs", nullptr },
        { "a/b", nullptr },
        { " padded ", nullptr },
        { "", nullptr },
        { "Linked", nullptr },   // a link leads anywhere: nothing goes through it
    };
    for (const auto& c : cases)
    {
        activeGroup().Group_Name = c.name;
        const auto expected = c.landsIn != nullptr ? setupData().getChildFile (c.landsIn).getFullPathName() : juce::String();
        EXPECT_EQ (calibration().GroupDataPath(), expected) << "\"" << c.name << "\"";
        EXPECT_EQ (calibration().CopyTuneFitFiles(), c.landsIn != nullptr) << "\"" << c.name << "\"";
    }
    EXPECT_EQ (filesBelow (setupData()), juce::StringArray ({ "Group 2/615.wav", "Group_1/615.wav" }));
    EXPECT_TRUE (filesBelow (outside).isEmpty());
    EXPECT_FALSE (home.get().getChildFile ("x").exists());
    EXPECT_FALSE (rooms.getChildFile ("x").exists());
    EXPECT_FALSE (juce::File ("/abs").exists());

    controller->CreateNewSetup();
    EXPECT_EQ (calibration().GroupDataPath(), "") << "no setup file, no group data folder";
    EXPECT_FALSE (calibration().CopyTuneFitFiles());
}

TEST_F (CalibrationFolders, TheRunsResultsAreKeptBesideTheSetup)
{
    for (const char* name : { "615.wav", "615_1.wav", "tornx.json", "we_cal_progress.txt", "615.tt", "615.gra",
                              "615.gtd", "615.mat", "615.zip" })
        put (work().getChildFile (name), name);
    put (work().getChildFile ("Microphones/Varkelo6800A000001.txt"), "correction");
    activeGroup().Group_Name = "Group 2";
    const auto group = setupData().getChildFile ("Group 2");
    put (group.getChildFile ("older.txt"), "kept");

    // A link in the group's folder is replaced, never written through.
    const auto elsewhere = home.get().getChildFile ("elsewhere.txt");
    put (elsewhere, "untouched");
    ASSERT_TRUE (elsewhere.createSymbolicLink (group.getChildFile ("615.tt"), true));

    ASSERT_TRUE (calibration().CopyTuneFitFiles());
    put (work().getChildFile ("615.wav"), "second run");
    ASSERT_TRUE (calibration().CopyTuneFitFiles());

    EXPECT_EQ (filesBelow (group), juce::StringArray ({ "615.gra", "615.gtd", "615.tt", "615.wav", "615_1.wav",
                                                        "older.txt", "tornx.json", "we_cal_progress.txt" }));
    EXPECT_EQ (group.getChildFile ("615.wav").loadFileAsString(), "second run");
    EXPECT_FALSE (group.getChildFile ("615.tt").isSymbolicLink());
    EXPECT_EQ (group.getChildFile ("615.tt").loadFileAsString(), "615.tt");
    EXPECT_EQ (elsewhere.loadFileAsString(), "untouched");
    EXPECT_EQ (logger.count ("CopyTuneFitFiles START"), 2);
    EXPECT_EQ (logger.count ("\tCopy data from  " + work().getFullPathName() + " to " + group.getFullPathName()), 2);
}

// The group's folder takes a run's results whole or not at all: a copy that
// fails part way (here a folder stands at one result's name) leaves it as it
// was, the files copied before the failure included, and nothing beside it.
// Once the copy can go through, the folder holds the new results and keeps
// what the run did not bring.
TEST_F (CalibrationFolders, TheGroupFolderTakesARunsResultsWholeOrNotAtAll)
{
    for (const char* name : { "615.tt", "615.wav", "616.txt", "tornx.json" })
        put (work().getChildFile (name), juce::String ("new ") + name);
    activeGroup().Group_Name = "Group 2";
    const auto group = setupData().getChildFile ("Group 2");
    put (group.getChildFile ("615.wav"), "accepted");
    put (group.getChildFile ("older.txt"), "kept");
    put (group.getChildFile ("616.txt/inside"), "in the way");
    const auto heldBefore = filesBelow (group);

    EXPECT_FALSE (calibration().CopyTuneFitFiles());
    EXPECT_EQ (filesBelow (group), heldBefore);
    EXPECT_EQ (group.getChildFile ("615.wav").loadFileAsString(), "accepted");
    EXPECT_EQ (setupData().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "nothing left beside the group's folder";

    ASSERT_TRUE (group.getChildFile ("616.txt").deleteRecursively());
    const auto older = group.getChildFile ("older.txt");
    EXPECT_TRUE (calibration().CopyTuneFitFiles());
    EXPECT_EQ (filesBelow (group), juce::StringArray ({ "615.tt", "615.wav", "616.txt", "older.txt", "tornx.json" }));
    EXPECT_EQ (group.getChildFile ("615.wav").loadFileAsString(), "new 615.wav");
    EXPECT_EQ (older.loadFileAsString(), "kept");
    EXPECT_EQ (setupData().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

// A name of a result in the work folder that leads to no file (a FIFO, a
// link that leads nowhere) is a result that cannot be copied, not one the run
// did not make: the run's results are not whole, and the group's folder
// stays as it was.
TEST_F (CalibrationFolders, AResultThatIsNoFileKeepsTheGroupFolderAsItWas)
{
    struct Row
    {
        const char* what;
        std::function<int (const char* path)> make;
    };
    const Row rows[] {
        { "a FIFO", [] (const char* path) { return ::mkfifo (path, 0600); } },
        { "a link that leads nowhere", [] (const char* path) { return ::symlink ("missing.txt", path); } },
    };
    put (work().getChildFile ("615.wav"), "new 615.wav");
    activeGroup().Group_Name = "Group 2";
    const auto group = setupData().getChildFile ("Group 2");
    put (group.getChildFile ("615.wav"), "accepted");
    const auto inWork = work().getChildFile ("616.txt").getFullPathName();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ASSERT_EQ (row.make (inWork.toRawUTF8()), 0);
        CalibrationFileOps::ResultsCopy copy;
        const auto outcome = calibration().CopyTuneFitFiles (calibration().resultsFolder(), &copy);
        EXPECT_EQ (outcome, Calibration::CopyOutcome::failed);
        EXPECT_EQ (copy.stoppedAt, inWork) << "the result that could not be copied is named";
        EXPECT_TRUE (Calibration::copyFailureText (outcome, copy.stoppedAt).endsWith ("left as it was:\n" + inWork));
        EXPECT_EQ (filesBelow (group), juce::StringArray ({ "615.wav" }));
        EXPECT_EQ (group.getChildFile ("615.wav").loadFileAsString(), "accepted");
        EXPECT_EQ (setupData().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
        ASSERT_EQ (::unlink (inWork.toRawUTF8()), 0);
    }
}

// A run's results are gathered in a folder beside the group folders and the
// old folder is put aside there; both can stay behind: a run killed while it
// copies, an old folder that cannot all be removed. Such a leftover is never
// a group preset's folder: no group preset can take its name.
TEST (CalibrationLeftovers, WhatARunLeavesBesideTheGroupFoldersIsNoGroupsFolder)
{
    struct Row
    {
        const char* what;
        std::function<void (const juce::File& work, const juce::File& group)> prepare;
        std::function<void()> inChild;   // before the copy, in the child that runs it
        std::function<bool (int status)> ended;
    };
    const Row rows[] {
        { "a run killed while it copies a result",
          [] (const juce::File& work, const juce::File&) {
              ASSERT_TRUE (work.getChildFile ("615.wav").replaceWithText (juce::String::repeatedString ("r", 65536)));
          },
          [] {
              const rlimit small { 4096, 4096 };
              ::signal (SIGXFSZ, SIG_DFL);
              ::setrlimit (RLIMIT_FSIZE, &small);
          },
          [] (int status) { return WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ; } },
        { "an old folder that cannot all be removed",
          [] (const juce::File& work, const juce::File& group) {
              ASSERT_TRUE (work.getChildFile ("615.wav").replaceWithText ("new"));
              ASSERT_TRUE (group.getChildFile ("kept/older.txt").create());
              ASSERT_EQ (::chmod (group.getChildFile ("kept").getFullPathName().toRawUTF8(), 0555), 0);
          },
          [] {
              // The child's one thread stays an ordinary user until it ends.
              if (! (new WithoutPermissionBypass)->active())
                  std::_Exit (2);
          },
          [] (int status) { return WIFEXITED (status) && WEXITSTATUS (status) == 0; } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempFolder t;
        const auto setup = t.get().getChildFile ("Room.kvo");
        const juce::File data (SetupPaths::dataFolderOf (setup.getFullPathName()));
        const auto work = t.get().getChildFile ("work"), group = data.getChildFile ("Group_1");
        ASSERT_TRUE (work.createDirectory());
        ASSERT_TRUE (group.getChildFile ("615.wav").create());
        row.prepare (work, group);

        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            row.inChild();
            std::_Exit (CalibrationFileOps::copyResults (work, data, group) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (row.ended (status)) << "status " << status;

        juce::StringArray leftovers;
        for (const auto& f : data.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f != group)
                leftovers.add (f.getFileName());
        EXPECT_FALSE (leftovers.isEmpty()) << "the run left nothing beside the group folder";
        for (const auto& name : leftovers)
            EXPECT_EQ (SetupPaths::groupDataFolder (setup.getFullPathName(), name).getFullPathName(), "") << name;
        for (const auto& f : data.findChildFiles (juce::File::findDirectories, true, "kept"))
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }
}

// A folder of the group's that cannot be read is not an empty folder: the
// copy cannot carry what it holds, so it fails whole, leaves the group's
// folder as it was (the unreadable folder with everything in it), leaves
// nothing beside it, and names the folder that stopped it in the user's
// words. Run as an ordinary user would: root reads past the permission.
TEST_F (CalibrationFolders, AGroupFolderThatCannotBeReadStopsTheCopyAndIsNamed)
{
    put (work().getChildFile ("615.tt"), "new result");
    activeGroup().Group_Name = "Group 2";
    const auto group = setupData().getChildFile ("Group 2");
    put (group.getChildFile ("older.txt"), "kept");
    put (group.getChildFile ("Sessions/take 1.wav"), "a take");
    const auto locked = group.getChildFile ("Sessions");
    const auto heldBefore = filesBelow (group);

    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0300), 0);   // write and search, no listing
    CalibrationFileOps::ResultsCopy copy;
    Calibration::CopyOutcome outcome;
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
        {
            ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that read past it could not be dropped";
        }
        outcome = calibration().CopyTuneFitFiles (calibration().resultsFolder(), &copy);
    }
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0755), 0);

    EXPECT_EQ (outcome, Calibration::CopyOutcome::failed);
    EXPECT_FALSE (copy.placed);
    EXPECT_EQ (copy.stoppedAt, locked.getFullPathName());
    EXPECT_EQ (filesBelow (group), heldBefore);
    EXPECT_EQ (group.getChildFile ("Sessions/take 1.wav").loadFileAsString(), "a take");
    EXPECT_FALSE (group.getChildFile ("615.tt").exists());
    EXPECT_EQ (setupData().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "nothing left beside the group's folder";
    EXPECT_TRUE (Calibration::copyFailureText (outcome, copy.stoppedAt).contains (locked.getFullPathName()));
    EXPECT_EQ (logger.count ("\tThe copy stopped at " + locked.getFullPathName()
                             + "; the group data folder is as it was."), 1);
}

// The old group folder put aside is deleted once the new one is in place;
// one that cannot be deleted entirely (a subfolder the user may read but not
// write) is logged with what stayed and reported as left behind, while the
// copy itself is whole. A staged folder a failed copy left behind goes at the
// next copy.
TEST_F (CalibrationFolders, AnOldGroupFolderThatStaysIsToldAndAStagedOneGoesAtTheNextCopy)
{
    put (work().getChildFile ("615.tt"), "new result");
    activeGroup().Group_Name = "Group 2";
    const auto group = setupData().getChildFile ("Group 2");
    put (group.getChildFile ("Sessions/take 1.wav"), "a take");
    // Left as the copy leaves them: marked as the program's, each name noted.
    ASSERT_TRUE (setupData().createDirectory());
    for (int i = 0; i < 2; ++i)
    {
        const auto staged = OwnFolder::make (setupData(), CalibrationFileOps::kStagedResultsName);
        ASSERT_TRUE (OwnFolder::note (staged, "615.tt"));
        put (juce::File (staged).getChildFile ("615.tt"), "left");
    }
    const auto sessions = group.getChildFile ("Sessions");
    ASSERT_EQ (::chmod (sessions.getFullPathName().toRawUTF8(), 0555), 0);

    CalibrationFileOps::ResultsCopy copy;
    Calibration::CopyOutcome outcome;
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
        {
            ::chmod (sessions.getFullPathName().toRawUTF8(), 0755);
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that read past it could not be dropped";
        }
        outcome = calibration().CopyTuneFitFiles (calibration().resultsFolder(), &copy);
    }
    const auto aside = setupData().getChildFile (juce::String (CalibrationFileOps::kPreviousResultsName) + "#Group 2");
    ::chmod (aside.getChildFile ("Sessions").getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (outcome, Calibration::CopyOutcome::copied);
    EXPECT_EQ (group.getChildFile ("615.tt").loadFileAsString(), "new result");
    EXPECT_EQ (group.getChildFile ("Sessions/take 1.wav").loadFileAsString(), "a take");
    EXPECT_EQ (copy.leftBehind, aside.getFullPathName());
    EXPECT_TRUE (Calibration::leftBehindText (copy.leftBehind).contains (aside.getFullPathName()));
    EXPECT_EQ (logger.count ("\tThe previous group folder could not be removed entirely; these stay: "
                             + aside.getChildFile ("Sessions/take 1.wav").getFullPathName()), 1);
    EXPECT_EQ (setupData().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2)
        << "the group's folder and the old one that stayed; the staged ones are gone";
}

TEST_F (CalibrationFolders, CopyReplacesTheTargetOnlyWithACompleteCopy)
{
    const auto target = home.get().getChildFile ("target.txt");
    put (target, "old");
    juce::String from = home.get().getChildFile ("missing.txt").getFullPathName(), to = target.getFullPathName();
    EXPECT_FALSE (calibration().copyFile (&from, &to));
    from = home.get().getFullPathName();   // a folder is no file to copy
    EXPECT_FALSE (calibration().copyFile (&from, &to));
    EXPECT_EQ (target.loadFileAsString(), "old");
    // The copy's temporary lies beside its target (the program's own files
    // below, such as the recent list written on the task thread, are not
    // the copy's).
    juce::StringArray nextToTarget;
    for (const auto& f : home.get().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        nextToTarget.add (f.getFileName());
    EXPECT_FALSE (nextToTarget.joinIntoString ("|").contains (".tmp")) << "no temporary left behind: " << nextToTarget.joinIntoString ("|");

    put (home.get().getChildFile ("new.txt"), "new");
    from = home.get().getChildFile ("new.txt").getFullPathName();
    EXPECT_TRUE (calibration().copyFile (&from, &to));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A folder already there is left alone; a new one comes with its parents.
    juce::String folder = home.get().getChildFile ("a/b/c").getFullPathName();
    calibration().createFolder (&folder);
    EXPECT_TRUE (juce::File (folder).isDirectory());
    calibration().createFolder (&to);
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST_F (CalibrationFolders, FirstLineOfATextFile)
{
    const auto folder = home.get().getChildFile ("lines");
    struct Case { const char* name; const char* content; const char* line; };
    const Case cases[] {
        { "crlf.txt", "Server error\r\nmore text", "Server error" },
        { "lf.txt", "Server error\nmore", "Server error" },
        { "cr.txt", "first\rsecond", "first" },
        { "one.txt", "only line", "only line" },
        { "empty.txt", "", "" },
    };
    for (const auto& c : cases)
    {
        put (folder.getChildFile (c.name), c.content);
        EXPECT_EQ (calibration().ReadTextFileLine (folder.getChildFile (c.name)), c.line) << c.name;
    }
    EXPECT_EQ (calibration().ReadTextFileLine (folder), "");
    EXPECT_EQ (calibration().ReadTextFileLine (folder.getChildFile ("missing.txt")), "");
}

TEST_F (CalibrationFolders, CleanUpsBeforeARun)
{
    const auto fill = [this] {
        for (const char* name : { "615.wav", "615.gra", "615.grr", "615.grs", "615.gtd", "run.mat", "615.tt",
                                  "stereo.txt", "totunefit.json", "cloud.zip", "keep.log" })
            put (work().getChildFile (name), "x");
    };
    const auto microphone = work().getChildFile ("Microphones/Varkelo6800A000001.txt");
    put (microphone, "correction");

    fill();
    calibration().pairWritten.set (3, true);
    calibration().removeTunefitFiles();
    EXPECT_EQ (filesBelow (work()).joinIntoString ("|"), "Microphones/Varkelo6800A000001.txt|cloud.zip|keep.log");
    EXPECT_FALSE (calibration().pairWritten.get (3));

    fill();
    calibration().pairWritten.set (3, true);
    calibration().removeTunefitFiles_cloud();
    EXPECT_EQ (filesBelow (work()).joinIntoString ("|"),
               "Microphones/Varkelo6800A000001.txt|keep.log|run.mat|totunefit.json");
    EXPECT_TRUE (calibration().pairWritten.get (3));

    fill();
    calibration().removeTunefitFiles_cloud();
    calibration().removeTunefitFiles();
    EXPECT_EQ (filesBelow (work()).joinIntoString ("|"), "Microphones/Varkelo6800A000001.txt|keep.log");

    controller->workFolder = home.get().getChildFile ("no such folder");
    calibration().removeTunefitFiles();   // nothing to delete, nothing happens
}

TEST_F (CalibrationFolders, LocalOptimiserIsInstalledWhenItsScriptIsAFile)
{
    const auto package = home.get().getChildFile ("package");
    calibration().optimiserFolder = package;
    EXPECT_FALSE (calibration().isLocalTunefitInstalled());
    ASSERT_TRUE (package.getChildFile ("run_stereo.sh").createDirectory());
    EXPECT_FALSE (calibration().isLocalTunefitInstalled());
    ASSERT_TRUE (package.getChildFile ("run_stereo.sh").deleteRecursively());
    put (package.getChildFile ("run_stereo.sh"), "#!/bin/sh\n");
    EXPECT_TRUE (calibration().isLocalTunefitInstalled());
}

TEST_F (CalibrationFolders, ResultsGoToTheFolderOfTheSetupTheCopyWasAskedForOrNowhere)
{
    put (work().getChildFile ("615.wav"), "recording");
    activeGroup().Group_Name = "Group 2";
    // Another setup of its own file and group, to be opened while a copy waits.
    const auto other = rooms.getChildFile ("Beta.kvo");
    {
        activeGroup().Group_Name = "Other";
        ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
        ASSERT_TRUE (controller->files().ReadSetup (rooms.getChildFile ("My Room.kvo").getFullPathName()));
        activeGroup().Group_Name = "Group 2";
    }
    const auto mine = setupData().getChildFile ("Group 2");
    const auto theirs = rooms.getChildFile ("_Beta/Other");

    // The folder decided where the copy is asked for; the setup replaced
    // before the copy runs (an open queued ahead of it), or not.
    struct Case { const char* what; bool openFirst; Calibration::CopyOutcome outcome; bool inMine; };
    const Case cases[] {
        { "same setup", false, Calibration::CopyOutcome::copied, true },
        { "another setup opened meanwhile", true, Calibration::CopyOutcome::setupChanged, false },
    };
    for (const auto& c : cases)
    {
        mine.deleteRecursively();
        theirs.deleteRecursively();
        logger.clear();
        const auto target = calibration().resultsFolder();
        EXPECT_EQ (target.groupPath, mine.getFullPathName()) << c.what;
        if (c.openFirst)
        {
            ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName())) << c.what;
        }
        EXPECT_EQ (calibration().CopyTuneFitFiles (target), c.outcome) << c.what;
        EXPECT_EQ (mine.getChildFile ("615.wav").existsAsFile(), c.inMine) << c.what;
        EXPECT_FALSE (theirs.getChildFile ("615.wav").exists()) << c.what;
        EXPECT_EQ (logger.count ("\tAnother setup was opened since the results were made: nothing copied."),
                   c.openFirst ? 1 : 0) << c.what;
        if (c.openFirst)
        {
            ASSERT_TRUE (controller->files().ReadSetup (rooms.getChildFile ("My Room.kvo").getFullPathName()));
        }
    }
    EXPECT_EQ (Calibration::copyFailureText (Calibration::CopyOutcome::setupChanged),
               "Another setup was opened before the calibration files were copied, so they were not copied to any group data folder.");
}

// A results copy stopped by a full disk says so, with the name the result
// would have had in the group's folder (not the work folder's file it read,
// nor the folder being filled); the group's folder is as it was.
TEST (CalibrationResultsCopy, AFullDiskIsSaidWithThePathInTheGroupFolder)
{
    TempFolder t;
    const auto work = t.get().getChildFile ("work");
    const auto data = t.get().getChildFile ("_Room");
    const auto group = data.getChildFile ("Group_1");
    ASSERT_TRUE (work.createDirectory());
    ASSERT_TRUE (data.createDirectory());
    ASSERT_TRUE (work.getChildFile ("615.tt").replaceWithText (juce::String::repeatedString ("x", 256 * 1024)));
    const auto result = t.get().getChildFile ("result.txt");
    const int ended = sim::inChildWithSmallDisk (data, 64, [&] {
        const auto copy = CalibrationFileOps::copyResults (work, data, group);
        result.replaceWithText (copy.stoppedAt + "\n--\n"
                                    + Calibration::copyFailureText (Calibration::CopyOutcome::failed, copy.stoppedAt, copy.reason),
                                false, false, "\n");
        return copy.placed ? 1 : 0;
    });
    if (ended == sim::kCannotMount)
        GTEST_SKIP() << "no mount namespace to be had here (neither root nor user namespaces): no small disk to fill";
    ASSERT_EQ (ended, 0);
    const auto at = group.getChildFile ("615.tt").getFullPathName();
    EXPECT_EQ (result.loadFileAsString(),
               at + "\n--\nThe calibration files could not be copied to the group data folder.\n"
                    "There is no room left on the disk (No space left on device):\n"
                   + at + "\nThe group data folder was left as it was.");
}

namespace
{
// A group's folder "Group 2" with an older measurement, a run's result in
// the work folder, and the setup's data folder they meet in.
struct ResultsRoom
{
    ResultsRoom()
    {
        put (group.getChildFile ("615.wav"), "older");
        put (work.getChildFile ("615.tt"), "first run");
    }

    // The copy in a child process killed at `step`, as a program that ends there.
    void copyKilledAt (CalibrationFileOps::ResultsStep step) const
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            CalibrationFileOps::copyResults (work, data, group, [step] (CalibrationFileOps::ResultsStep reached) {
                if (reached == step)
                    ::kill (::getpid(), SIGKILL);
            });
            std::_Exit (3);   // the step never came
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the copy never reached the step";
    }

    // The names in the setup's data folder beside the group's.
    juce::StringArray beside() const
    {
        juce::StringArray names;
        for (const auto& f : data.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f != group)
                names.add (f.getFileName());
        return names;
    }

    TempFolder t;
    juce::File data = t.get().getChildFile ("_Room");
    juce::File group = data.getChildFile ("Group 2");
    juce::File work = t.get().getChildFile ("work");
};
} // namespace

// A copy killed at each step leaves the group's folder in place, or (between
// its two renames) missing with the old folder aside: the next copy, or the
// next start, puts the old folder back when the group's is missing, and
// otherwise (the new folder was in place) keeps the old one and says where.
// No measurement is lost, and nothing is deleted unasked.
TEST (CalibrationLeftovers, ACopyKilledBetweenItsRenamesLeavesTheGroupFolderBackAtTheNextCopyOrStart)
{
    using Step = CalibrationFileOps::ResultsStep;
    const auto previous = juce::String (CalibrationFileOps::kPreviousResultsName) + "#Group 2";
    struct Row
    {
        Step step;
        const char* groupAfter;   // the group's "615.tt" before the next copy: none, or the first run's
        bool keptAside;           // the old folder stays aside, told
    };
    const Row rows[] { { Step::filled, nullptr, false }, { Step::oldAside, nullptr, false }, { Step::newPlaced, "first run", true } };
    for (const bool atStart : { false, true })
        for (const auto& row : rows)
        {
            SCOPED_TRACE ((atStart ? "the next start, step " : "the next copy, step ") + juce::String ((int) row.step));
            ResultsRoom room;
            room.copyKilledAt (row.step);
            const auto aside = room.data.getChildFile (previous).getFullPathName();

            juce::StringArray kept;
            if (atStart)
            {
                kept = CalibrationFileOps::recoverPrevious (room.data).kept;
                EXPECT_EQ (room.group.getChildFile ("615.wav").loadFileAsString(), "older");
                EXPECT_EQ (room.group.getChildFile ("615.tt").existsAsFile(), row.groupAfter != nullptr);
            }
            else
            {
                put (room.work.getChildFile ("615.tt"), "second run");
                const auto copy = CalibrationFileOps::copyResults (room.work, room.data, room.group);
                EXPECT_TRUE (copy.placed);
                kept = copy.previousKept;
                EXPECT_EQ (filesBelow (room.group), juce::StringArray ({ "615.tt", "615.wav" }));
                EXPECT_EQ (room.group.getChildFile ("615.wav").loadFileAsString(), "older");
                EXPECT_EQ (room.group.getChildFile ("615.tt").loadFileAsString(), "second run");
            }
            EXPECT_EQ (kept, row.keptAside ? juce::StringArray ({ aside }) : juce::StringArray());
            if (row.keptAside)
            {
                EXPECT_EQ (room.data.getChildFile (previous + "/615.wav").loadFileAsString(), "older");
            }
            // A staged folder is no one's only copy; it goes at the next copy.
            auto expected = row.keptAside ? juce::StringArray ({ previous }) : juce::StringArray();
            if (atStart && row.step != Step::newPlaced)
                expected.add (CalibrationFileOps::kStagedResultsName);
            EXPECT_EQ (room.beside(), expected);
        }
}

// Where the old folder could not come back, the user is told where it is:
// at the copy and at the start of the setup whose folder it is.
TEST_F (CalibrationFolders, AnOldGroupFolderThatCannotComeBackIsToldAtTheCopyAndAtTheStart)
{
    put (work().getChildFile ("615.tt"), "result");
    activeGroup().Group_Name = "Group 2";
    put (setupData().getChildFile ("Group 2/615.wav"), "new");
    const auto aside = setupData().getChildFile (juce::String (CalibrationFileOps::kPreviousResultsName) + "#Group 2");
    put (aside.getChildFile ("615.wav"), "older");
    // An earlier version's aside name says no group.
    const auto unnamed = setupData().getChildFile (CalibrationFileOps::kPreviousResultsName);
    put (unnamed.getChildFile ("616.wav"), "oldest");

    // Told at once: the copy runs on the message thread here.
    EXPECT_EQ (calibration().CopyTuneFitFiles (calibration().resultsFolder()), Calibration::CopyOutcome::copied);
    const auto shown = alerts.shown();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Calibration files");
    EXPECT_TRUE (shown[0].warning);
    EXPECT_TRUE (shown[0].message.contains (aside.getFullPathName()) && shown[0].message.contains (unnamed.getFullPathName()))
        << shown[0].message;

    calibration().recoverLeftovers (controller->currentSetupPathSnapshot());
    ASSERT_EQ (alerts.shown().size(), 2u);
    EXPECT_EQ (alerts.at (1).message, shown[0].message);
    EXPECT_EQ (aside.getChildFile ("615.wav").loadFileAsString(), "older");
    EXPECT_EQ (unnamed.getChildFile ("616.wav").loadFileAsString(), "oldest");
}

// While a capture holds the lock the folder's names are read beside, later:
// they are those of the group active when the copy was asked for. Another
// group made active meanwhile gets nothing, nor does the group that took
// the asked one's place when that one was removed.
TEST_F (CalibrationFolders, ResultsNamedBesideAHeldLockGoToTheGroupAskedForOrNowhere)
{
    put (work().getChildFile ("615.wav"), "recording");
    const auto folderOf = [&] (const char* name) { return setupData().getChildFile (name); };
    enum class Meanwhile { nothing, anotherGroupActive, askedGroupRemoved };
    struct Case { const char* what; Meanwhile meanwhile; Calibration::CopyOutcome outcome; const char* landsIn; };
    const Case cases[] {
        { "nothing", Meanwhile::nothing, Calibration::CopyOutcome::copied, "Later" },
        { "another group made active", Meanwhile::anotherGroupActive, Calibration::CopyOutcome::noFolder, nullptr },
        { "the group removed, the next in its place", Meanwhile::askedGroupRemoved, Calibration::CopyOutcome::noFolder, nullptr },
    };
    for (const auto& c : cases)
    {
        auto& s = *controller->setup;
        while (s.groups.size() > 1)
            s.groups.pop_back();
        s.Groups = 1;
        s.Active_Group = 1;
        activeGroup().Group_Name = "Group 2";
        for (const char* name : { "Later", "Last" })
        {
            s.AddGroup();
            s.groups.back()->Group_Name = name;
        }
        s.Groups = (int) s.groups.size();
        s.Active_Group = 2;   // "Later"
        for (const char* name : { "Group 2", "Later", "Last" })
            folderOf (name).deleteRecursively();
        logger.clear();

        Calibration::FolderNaming naming;
        {
            HeldLock capture (controller->controllerMutex);
            naming = calibration().nameResultsFolder();
            EXPECT_FALSE (naming.named.has_value()) << c.what << ": named while the lock was held";
            EXPECT_TRUE (capture.release());
        }
        if (c.meanwhile == Meanwhile::anotherGroupActive)
            s.Active_Group = 3;
        else if (c.meanwhile == Meanwhile::askedGroupRemoved)
        {
            const auto taken = s.takeOutActiveGroup();   // as the group menu's Delete does
            ASSERT_EQ (taken->Group_Name, "Later");
            ASSERT_EQ (activeGroup().Group_Name, "Last") << "the next group takes the removed one's place";
        }
        auto found = calibration().namedBeside (naming);
        Calibration::findGroupFolder (found);
        EXPECT_EQ (calibration().CopyTuneFitFiles (found), c.outcome) << c.what;
        for (const char* name : { "Group 2", "Later", "Last" })
            EXPECT_EQ (folderOf (name).getChildFile ("615.wav").existsAsFile(),
                       c.landsIn != nullptr && juce::String (name) == c.landsIn)
                << c.what << ": " << name;
        EXPECT_EQ (logger.count ("\tAnother group is active since the results were asked for: nothing copied."),
                   c.landsIn == nullptr ? 1 : 0) << c.what;
    }
}
