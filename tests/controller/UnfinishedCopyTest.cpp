// What a data folder's copy the user asked for leaves when the program is
// stopped during it (killed, ended at once by a second request to quit): the
// next start clears it wherever the copy was going and tells the user.
#include "ControllerFixture.h"

#include "NamesBelow.h"
#include "RecordingCopyDisk.h"
#include "controller/AtomicFile.h"
#include "controller/DataCopyJournal.h"
#include "controller/DataFolderCopy.h"
#include "outside/FolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Kind = RecordingCopyDisk::Kind;

using sim::namesBelow;

bool anyTemporary (const std::vector<std::string>& names)
{
    return std::any_of (names.begin(), names.end(), [] (const std::string& n) {
        return AtomicFile::isTemporaryName (n.substr (n.rfind ('/') == std::string::npos ? 0 : n.rfind ('/') + 1));
    });
}

class UnfinishedCopy : public ControllerFixture
{
protected:
    juce::File setupFiles() const { return folders().setupFiles(); }

    // A copy of `from` into `to` for `purpose` in a child process killed
    // with SIGKILL at the disk step `at` (the `nth` of its kind).
    void killedCopy (const juce::File& from, const juce::File& to, DataCopyJournal::Purpose purpose, Kind at, int nth)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            DataCopyJournal::install (folders().copyJournal());
            RecordingCopyDisk disk;
            int seen = 0;
            disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
                if (step.kind == at && ++seen == nth)
                    ::kill (::getpid(), SIGKILL);
            };
            DataCopyJournal::Entry entry (FolderListing::pathOf (to), purpose);
            DataFolderCopy::run (from, to, nullptr, &entry);
            std::_Exit (1);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the copy never reached its step";
    }
};
} // namespace

// Three copies killed midway, each going elsewhere: a Save As to a new name
// in a folder that did not exist (killed with every file under a temporary
// name), a Save As over a setup's data folder that holds the user's own
// files (killed after two names were taken), and a group's rename (killed
// before any name). The next start removes their temporary files and the
// folders they made, leaves every file of the user's (look-alikes and an
// empty folder included) and what a copy had already put under its names,
// tells the user once what did not end, and finds nothing the start after.
TEST_F (UnfinishedCopy, WhatAStoppedCopyLeftIsClearedAtTheNextStartWhereverItWentAndTold)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (source.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (source.getChildFile ("notes.txt").replaceWithText ("notes"));
    ASSERT_TRUE (source.getChildFile ("a.wav").replaceWithText ("a"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (source.getChildFile ("Group_1/m" + juce::String (i) + ".wav").replaceWithText ("m" + juce::String (i)));

    const auto newPlace = home.get().getChildFile ("Elsewhere");
    const auto saveAsNew = newPlace.getChildFile ("deep/_copy1");
    const auto existing = setupFiles().getChildFile ("_b");
    ASSERT_TRUE (existing.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (existing.getChildFile ("Empty").createDirectory());
    ASSERT_TRUE (existing.getChildFile ("own.wav").replaceWithText ("the user's"));
    ASSERT_TRUE (existing.getChildFile ("own.tmp12345678").replaceWithText ("the user's look-alike"));
    ASSERT_TRUE (existing.getChildFile ("a.wav").replaceWithText ("the user's a"));
    const auto renamed = source.getChildFile ("Stage");
    const auto usersBefore = namesBelow (existing);

    ASSERT_NO_FATAL_FAILURE (killedCopy (source, saveAsNew, DataCopyJournal::Purpose::saveAs, Kind::syncData, 1));
    ASSERT_NO_FATAL_FAILURE (killedCopy (source, existing, DataCopyJournal::Purpose::saveAs, Kind::rename, 3));
    ASSERT_NO_FATAL_FAILURE (
        killedCopy (source.getChildFile ("Group_1"), renamed, DataCopyJournal::Purpose::rename, Kind::syncData, 1));
    ASSERT_TRUE (anyTemporary (namesBelow (newPlace)));
    ASSERT_TRUE (anyTemporary (namesBelow (existing)));
    ASSERT_TRUE (anyTemporary (namesBelow (renamed)));
    const auto sourceBefore = namesBelow (source.getChildFile ("Group_1"));

    start();
    EXPECT_FALSE (newPlace.exists()) << "the folders the Save As made stay: " << namesBelow (newPlace).size();
    EXPECT_FALSE (renamed.exists());
    const auto left = namesBelow (existing);
    EXPECT_FALSE (anyTemporary (left));
    // The user's names all stay (two of them now the copy's whole files).
    for (const auto& n : usersBefore)
        EXPECT_NE (std::find (left.begin(), left.end(), n), left.end()) << n;
    EXPECT_EQ (existing.getChildFile ("own.wav").loadFileAsString(), "the user's");
    EXPECT_EQ (existing.getChildFile ("own.tmp12345678").loadFileAsString(), "the user's look-alike");
    EXPECT_TRUE (existing.getChildFile ("Empty").isDirectory());
    EXPECT_EQ (namesBelow (source.getChildFile ("Group_1")), sourceBefore);
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());

    std::vector<ScriptedAlerts::Shown> told;
    for (const auto& a : alerts.shown())
        if (a.title == "Copy not finished")
            told.push_back (a);
    ASSERT_EQ (told.size(), 1u);
    const auto& text = told[0].message;
    EXPECT_TRUE (text.startsWith ("The program was stopped while it copied a data folder, so what the copy was for "
                                  "did not end and was not saved."))
        << text;
    EXPECT_TRUE (text.contains ("\nSave As... " + saveAsNew.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("\nSave As... " + existing.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("\nRename Group " + renamed.getFullPathName())) << text;

    // The start after finds nothing more to tell.
    ControllerTasks::endShared();
    controller.reset();
    beside.reset();
    const auto shownBefore = alerts.shown().size();
    start();
    for (size_t i = shownBefore; i < alerts.shown().size(); ++i)
        EXPECT_NE (alerts.at (i).title, "Copy not finished");
}

// A copy that ended removes its note: nothing is told or cleared at the next
// start, and a note that cannot be read is dropped without touching anything.
TEST_F (UnfinishedCopy, AnEndedCopyLeavesNoNoteAndAnUnreadableNoteTouchesNothing)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (source.getChildFile ("a.wav").replaceWithText ("a"));
    const auto target = setupFiles().getChildFile ("_b");
    DataCopyJournal::install (folders().copyJournal());
    {
        DataCopyJournal::Entry entry (FolderListing::pathOf (target), DataCopyJournal::Purpose::duplicate);
        EXPECT_EQ (namesBelow (folders().copyJournal()).size(), 1u);
        EXPECT_TRUE (DataFolderCopy::run (source, target, nullptr, &entry).all);
    }
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());

    // A note naming a relative path, one naming ".." and one of nonsense.
    const auto decoy = home.get().getChildFile ("decoy");
    ASSERT_TRUE (decoy.createDirectory());
    const auto temporary = decoy.getChildFile (".x.tmp0123abcd");
    ASSERT_TRUE (temporary.replaceWithText ("not the copy's"));
    ASSERT_TRUE (AtomicFile::isTemporaryName (".x.tmp0123abcd"));
    const std::string notes[] = { std::string ("save-as\0decoy\0", 14),
                                  "save-as" + std::string (1, '\0') + FolderListing::pathOf (decoy) + "/../decoy" + std::string (1, '\0'),
                                  "nonsense" };
    int n = 0;
    for (const auto& note : notes)
        ASSERT_TRUE (folders().copyJournal().getChildFile ("copy-" + juce::String (n++)).replaceWithData (note.data(), note.size()));
    // And a copy still running here (the entry held) into the same folder.
    auto running = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (decoy), DataCopyJournal::Purpose::saveAs);
    start();
    EXPECT_EQ (temporary.loadFileAsString(), "not the copy's");
    EXPECT_EQ (namesBelow (folders().copyJournal()).size(), 1u) << "the running copy's note stays";
    running.reset();
    EXPECT_EQ (target.getChildFile ("a.wav").loadFileAsString(), "a");
    for (const auto& a : alerts.shown())
        EXPECT_NE (a.title, "Copy not finished");
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}
