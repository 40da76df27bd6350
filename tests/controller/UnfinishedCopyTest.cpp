// What a data folder's copy the user asked for leaves when the program is
// stopped during it (killed, ended at once by a second request to quit): the
// next start clears it wherever the copy was going and tells the user.
#include "ControllerFixture.h"

#include "CopyHold.h"
#include "NamesBelow.h"
#include "RecordingCopyDisk.h"
#include "SingleThreaded.h"
#include "WaitWithin.h"
#include "controller/AtomicFile.h"
#include "controller/CopyClearing.h"
#include "controller/DataCopyJournal.h"
#include "controller/DataFolderCopy.h"
#include "outside/FolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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

// Where a child's copy is killed: at a disk step (the `nth` of its kind),
// after the copy returned, or after what it was for was written (its note
// told so) but before the note went.
struct Stop
{
    enum class When { atStep, afterCopy, afterFollowUp } when;
    Kind kind = Kind::syncData;
    int nth = 1;
};

Stop at (Kind kind, int nth) { return { Stop::When::atStep, kind, nth }; }

class UnfinishedCopy : public ControllerFixture
{
protected:
    juce::File setupFiles() const { return folders().setupFiles(); }

    // Runs `body` in a child process with the copies' journal, and gives
    // back how it ended. A child that has not ended within the hang limit
    // (its copy waiting for a start's clearing that never ended, say) is
    // killed, and the test fails with `hung`.
    void inChild (const std::function<void()>& body, int& status, const char* hung)
    {
        // The child starts threads (a task thread): those the last run
        // ended must have gone first.
        waitWithin (readyToForkAChildThatMakesThreads, "the other threads of the test to end before the fork");
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            DataCopyJournal::install (folders().copyJournal());
            body();
            std::_Exit (1);
        }
        pid_t ended = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
        while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (ended == 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            FAIL() << hung << " within " << kHangLimitMs << " ms";
        }
        ASSERT_EQ (ended, child);
    }

    // Runs `body` in a child process, which must end by SIGKILL.
    void inKilledChild (const std::function<void()>& body)
    {
        int status = 0;
        ASSERT_NO_FATAL_FAILURE (inChild (body, status, "the copy had not reached its step"));
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the copy never reached its step";
    }

    // A copy of `from` into `to` for `purpose` in a child process killed
    // with SIGKILL where `stop` says.
    void killedCopy (const juce::File& from, const juce::File& to, DataCopyJournal::Purpose purpose, Stop stop)
    {
        inKilledChild ([&] {
            RecordingCopyDisk disk;
            int seen = 0;
            disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
                if (stop.when == Stop::When::atStep && step.kind == stop.kind && ++seen == stop.nth)
                    ::kill (::getpid(), SIGKILL);
            };
            DataCopyJournal::Entry entry (FolderListing::pathOf (to), purpose);
            DataFolderCopy::run (from, to, nullptr, &entry);
            if (stop.when == Stop::When::afterFollowUp)
                entry.followed();
            if (stop.when != Stop::When::atStep)
                ::kill (::getpid(), SIGKILL);
        });
    }

    void killedCopy (const juce::File& from, const juce::File& to, DataCopyJournal::Purpose purpose, Kind kind, int nth)
    {
        killedCopy (from, to, purpose, at (kind, nth));
    }

    // The start, and its clearing beside the message thread to its end (what
    // it told delivered, and the notes it told of removed on the task thread).
    void startAndClear()
    {
        start();
        controller->waitForCopyClearing();
        // Posted after what the clearing posted: delivered after it.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        ASSERT_TRUE (waitFor ([delivered] { return delivered->load(); }));
        ControllerTasks::endShared();
    }

    // The program's quit and end, as the shell runs them.
    void quit()
    {
        ControllerTasks::endShared();
        controller->endCopyClearing();
        controller->prepareForQuit();
        controller.reset();
    }

    std::vector<ScriptedAlerts::Shown> toldAboutCopies() const
    {
        std::vector<ScriptedAlerts::Shown> told;
        for (const auto& a : alerts.shown())
            if (a.title == "Copy not finished" || a.title == "Copy finished")
                told.push_back (a);
        return told;
    }
};
} // namespace

// Three copies killed midway, each going elsewhere: a Save As to a new name
// in a folder that did not exist (killed with every file and the source's
// link to a folder under a temporary name), a Save As over a setup's data
// folder that holds the user's own files (killed after two names were
// taken), and a group's rename (killed before any name). The next start
// removes their temporary files and links and the folders they made, leaves
// every file of the user's (look-alikes and an empty folder included) and
// what a copy had already put under its names, tells the user once what did
// not end, and finds nothing the start after.
TEST_F (UnfinishedCopy, WhatAStoppedCopyLeftIsClearedAtTheNextStartWhereverItWentAndTold)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (source.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (source.getChildFile ("notes.txt").replaceWithText ("notes"));
    ASSERT_TRUE (source.getChildFile ("a.wav").replaceWithText ("a"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (source.getChildFile ("Group_1/m" + juce::String (i) + ".wav").replaceWithText ("m" + juce::String (i)));
    // A link to a folder is copied as a link.
    const auto shared = home.get().getChildFile ("Shared takes");
    ASSERT_TRUE (shared.getChildFile ("take.wav").create());
    ASSERT_TRUE (shared.createSymbolicLink (source.getChildFile ("Shared"), true));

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
    const auto saveAsNewLeft = FolderListing::of (saveAsNew).entries;
    ASSERT_TRUE (std::any_of (saveAsNewLeft.begin(), saveAsNewLeft.end(), [] (const FolderListing::Entry& e) {
        return e.link && AtomicFile::isTemporaryName (e.raw);
    })) << "the link was left under a temporary name";
    ASSERT_TRUE (anyTemporary (namesBelow (existing)));
    ASSERT_TRUE (anyTemporary (namesBelow (renamed)));
    const auto sourceBefore = namesBelow (source.getChildFile ("Group_1"));

    startAndClear();
    EXPECT_FALSE (anyTemporary (namesBelow (newPlace)));
    EXPECT_TRUE (shared.getChildFile ("take.wav").existsAsFile());
    // The folders it made above its target are no part of what the start
    // may remove: they stay, empty.
    EXPECT_FALSE (saveAsNew.exists()) << "the folder the Save As made stays: " << namesBelow (saveAsNew).size();
    EXPECT_TRUE (namesBelow (newPlace) == std::vector<std::string> { "deep" });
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

    const auto told = toldAboutCopies();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].title, "Copy not finished");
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
    startAndClear();
    EXPECT_EQ (toldAboutCopies().size(), 1u);
}

// A copy that ended removes its note: nothing is told or cleared at the next
// start, and a note that cannot be read (an earlier format's included) is
// dropped without touching anything.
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

    // A note naming a relative path, one naming "..", one of nonsense, and
    // two of the earlier format, without a mark (the target alone, and the
    // target with a folder it made): whatever has the temporary form there
    // could be the user's.
    const auto decoy = home.get().getChildFile ("decoy");
    ASSERT_TRUE (decoy.getChildFile ("Group_1").createDirectory());
    const auto temporary = decoy.getChildFile (".x.tmp0123abcd");
    ASSERT_TRUE (temporary.replaceWithText ("not the copy's"));
    ASSERT_TRUE (AtomicFile::isTemporaryName (".x.tmp0123abcd"));
    const std::string nul (1, '\0');
    const auto decoyPath = FolderListing::pathOf (decoy);
    const std::string notes[] = { std::string ("save-as\0decoy\0", 14),
                                  "save-as" + nul + decoyPath + "/../decoy" + nul,
                                  "nonsense",
                                  "save-as" + nul + decoyPath + nul,
                                  "duplicate" + nul + decoyPath + nul + decoyPath + "/Group_1" + nul };
    int n = 0;
    for (const auto& note : notes)
        ASSERT_TRUE (folders().copyJournal().getChildFile ("copy-" + juce::String (n++)).replaceWithData (note.data(), note.size()));
    // And a copy still running here (the entry held) into the same folder.
    auto running = std::make_unique<DataCopyJournal::Entry> (FolderListing::pathOf (decoy), DataCopyJournal::Purpose::saveAs);
    startAndClear();
    EXPECT_EQ (temporary.loadFileAsString(), "not the copy's");
    EXPECT_TRUE (decoy.getChildFile ("Group_1").isDirectory());
    EXPECT_EQ (namesBelow (folders().copyJournal()).size(), 1u) << "the running copy's note stays";
    running.reset();
    EXPECT_EQ (target.getChildFile ("a.wav").loadFileAsString(), "a");
    EXPECT_TRUE (toldAboutCopies().empty());
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}

namespace
{
using Purpose = DataCopyJournal::Purpose;

// A file with its text, its folders made.
bool put (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}

bool isTemporary (const std::string& relative)
{
    return AtomicFile::isTemporaryName (relative.substr (relative.rfind ('/') == std::string::npos ? 0 : relative.rfind ('/') + 1));
}

// Every name below a folder (not through links) with a file's content.
std::map<std::string, std::string> contentBelow (const juce::File& folder)
{
    std::map<std::string, std::string> content;
    for (const auto& n : namesBelow (folder))
    {
        const auto f = folder.getChildFile (n);
        content[n] = f.isDirectory() ? std::string ("/") : f.loadFileAsString().toStdString();
    }
    return content;
}

// The names of a target that a stopped copy's clearing takes: its temporary
// names that are not `users`, and the folders not `users` that hold no file
// of another name (the copy's folders it wrote nothing into under a name).
std::map<std::string, std::string> afterClearing (const std::map<std::string, std::string>& before,
                                                  const std::set<std::string>& users)
{
    std::map<std::string, std::string> after;
    for (const auto& [name, content] : before)
    {
        if (users.count (name) != 0)
        {
            after[name] = content;
            continue;
        }
        if (isTemporary (name))
            continue;
        bool holdsData = content != "/";
        for (auto below = before.upper_bound (name + "/"); ! holdsData && below != before.end()
                                                           && below->first.rfind (name + "/", 0) == 0;
             ++below)
            holdsData = (below->second != "/" && ! isTemporary (below->first)) || users.count (below->first) != 0;
        if (holdsData)
            after[name] = content;
    }
    return after;
}
} // namespace

// A copy of each kind stopped at each step, into a new folder and over a
// setup's data folder that holds the user's own files: names of exactly the
// temporary form (at the top, in a folder the copy writes into, in one it
// never touches; one with a mark of the copies' form that is none of
// theirs), an empty folder, a link to a folder elsewhere holding one
// more. The next start removes exactly what each copy left under its own
// temporary names and the empty folders it made inside its target; a copy
// that had ended keeps all it made (an empty folder of the source's
// included); no file of the user's changes; and each copy is told as what
// happened to it.
TEST_F (UnfinishedCopy, EachStoppedCopyIsClearedOfItsOwnLeftoversOnlyAndToldTruly)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (source.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (source.getChildFile ("Group_2").createDirectory());   // empty in the source
    ASSERT_TRUE (put (source.getChildFile ("notes.txt"), "notes"));
    ASSERT_TRUE (put (source.getChildFile ("a.wav"), "a"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (put (source.getChildFile ("Group_1/m" + juce::String (i) + ".wav"), "m" + juce::String (i)));
    const auto elsewhere = home.get().getChildFile ("Linked elsewhere");
    ASSERT_TRUE (put (elsewhere.getChildFile (".x.wav.tmp0123abcd"), "the user's, behind a link"));

    const std::map<std::string, std::string> users {
        { "own.wav", "the user's" },
        { ".own.wav.tmp0123abcd", "the user's exact look-alike" },
        // Of the marked form, with a mark no copy here has.
        { ".own.wav.0123456789abcdef.tmp0123abcd", "the user's, with another copy's mark" },
        { "Group_1/.keep.tmpdeadbeef", "the user's, where the copy writes" },
        { "Group_9/.keep.tmpdeadbeef", "the user's, where the copy never goes" },
    };
    std::set<std::string> userNames { "Empty", "Group_1", "Group_9", "Linked" };
    for (const auto& [name, content] : users)
        userNames.insert (name);

    // Where the copy goes: a new folder, one holding the user's files, or a
    // name where a link to a folder stands (the copy writes nothing through
    // it, and what it was for is written all the same).
    enum class Target { fresh, existing, linked };
    struct Case
    {
        const char* name;
        Purpose purpose;
        Target where;
        Stop stop;
        DataCopyJournal::Stage told;
    };
    using Stage = DataCopyJournal::Stage;
    const auto fresh = Target::fresh, existing = Target::existing, linked = Target::linked;
    const Stop afterCopy { Stop::When::afterCopy };
    const Stop afterFollowUp { Stop::When::afterFollowUp };
    const Case cases[] = {
        { "every file under a temporary name", Purpose::saveAs, fresh, at (Kind::syncData, 1), Stage::stopped },
        { "every file under a temporary name", Purpose::saveAs, existing, at (Kind::syncData, 1), Stage::stopped },
        { "three names taken, one in a made folder", Purpose::saveAs, fresh, at (Kind::rename, 4), Stage::stopped },
        { "three names taken", Purpose::duplicate, existing, at (Kind::rename, 4), Stage::stopped },
        { "no name taken", Purpose::rename, existing, at (Kind::rename, 1), Stage::stopped },
        { "every name taken", Purpose::conversion, fresh, at (Kind::syncFolder, 1), Stage::stopped },
        { "after the copy", Purpose::rename, fresh, afterCopy, Stage::copied },
        { "after the copy", Purpose::conversion, existing, afterCopy, Stage::copied },
        { "after the copy over a linked data folder", Purpose::saveAs, linked, afterCopy, Stage::copied },
        { "after the follow-up", Purpose::saveAs, existing, afterFollowUp, Stage::followed },
        { "after the follow-up", Purpose::duplicate, fresh, afterFollowUp, Stage::followed },
        { "after the follow-up over a linked data folder", Purpose::saveAs, linked, afterFollowUp, Stage::followed },
    };

    std::vector<juce::File> targets;
    std::vector<std::map<std::string, std::string>> expected;
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = c.where != fresh ? setupFiles().getChildFile ("_b" + juce::String (n))
                                             : home.get().getChildFile ("Elsewhere" + juce::String (n) + "/_copy");
        if (c.where == linked)
        {
            const auto linkedTo = home.get().getChildFile ("Linked data " + juce::String (n));
            ASSERT_TRUE (put (linkedTo.getChildFile ("own.wav"), "the user's, where the link leads"));
            ASSERT_TRUE (linkedTo.createSymbolicLink (target, true));
        }
        ++n;
        if (c.where == existing)
        {
            for (const auto& [name, content] : users)
                ASSERT_TRUE (put (target.getChildFile (name), content));
            ASSERT_TRUE (target.getChildFile ("Empty").createDirectory());
            ASSERT_TRUE (elsewhere.createSymbolicLink (target.getChildFile ("Linked"), true));
        }
        ASSERT_NO_FATAL_FAILURE (killedCopy (source, target, c.purpose, c.stop));
        const auto before = contentBelow (target);
        if (c.stop.when == Stop::When::atStep && c.stop.kind != Kind::syncFolder)
        {
            ASSERT_TRUE (std::any_of (before.begin(), before.end(), [] (const auto& e) { return isTemporary (e.first); }));
        }
        expected.push_back (c.told == Stage::stopped ? afterClearing (before, c.where == existing ? userNames : std::set<std::string>())
                                                     : before);
        targets.push_back (target);
    }
    const auto sourceBefore = contentBelow (source);

    ASSERT_NO_FATAL_FAILURE (startAndClear());
    const auto told = toldAboutCopies();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].title, "Copy not finished");
    juce::StringArray paragraphs;
    for (auto rest = told[0].message; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf ("\n\n", false, false))
        paragraphs.add (rest.upToFirstOccurrenceOf ("\n\n", false, false));
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (juce::String (c.name) + " " + targets[i].getFullPathName());
        EXPECT_EQ (contentBelow (targets[i]), expected[i]);
        if (c.where == linked)
        {
            EXPECT_TRUE (targets[i].isSymbolicLink());
            EXPECT_EQ (targets[i].getChildFile ("own.wav").loadFileAsString(), "the user's, where the link leads");
        }
        if (c.where == existing)
        {
            for (const auto& [name, content] : users)
                EXPECT_EQ (targets[i].getChildFile (name).loadFileAsString().toStdString(), content) << name;
        }
        if (c.told != Stage::stopped && c.where != linked)
        {
            EXPECT_TRUE (targets[i].getChildFile ("Group_2").isDirectory()) << "the finished copy's empty folder went";
        }
        const char* opening = c.told == Stage::stopped  ? "The program was stopped while it copied a data folder"
                              : c.told == Stage::copied ? "The program was stopped after it had copied a data folder"
                                                        : "The program was stopped just after a data folder had been copied";
        const juce::String what = c.purpose == Purpose::saveAs      ? "Save As..."
                                  : c.purpose == Purpose::duplicate ? "Duplicate"
                                  : c.purpose == Purpose::rename    ? "Rename Group"
                                                                    : "Opening a setup";
        int found = 0;
        for (const auto& p : paragraphs)
            if (p.contains ("\n" + what + " " + targets[i].getFullPathName() + "\n")
                || p.endsWith ("\n" + what + " " + targets[i].getFullPathName()))
            {
                ++found;
                EXPECT_TRUE (p.startsWith (opening)) << p;
            }
        EXPECT_EQ (found, 1) << told[0].message;
    }
    EXPECT_EQ (elsewhere.getChildFile (".x.wav.tmp0123abcd").loadFileAsString(), "the user's, behind a link");
    EXPECT_EQ (contentBelow (source), sourceBefore);
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}

// What a stopped copy left behind a symbolic link stays: a link that took
// the place of a folder the copy wrote into, and one that took the place of
// its target (the folders moved elsewhere after the stop). Nothing is
// removed where they lead.
TEST_F (UnfinishedCopy, NothingIsClearedThroughALinkAtTheTargetOrBelowIt)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (put (source.getChildFile ("notes.txt"), "notes"));
    ASSERT_TRUE (put (source.getChildFile ("Group_1/m.wav"), "m"));
    const auto below = setupFiles().getChildFile ("_below");
    const auto atTarget = setupFiles().getChildFile ("_at");
    ASSERT_NO_FATAL_FAILURE (killedCopy (source, below, Purpose::saveAs, Kind::syncData, 1));
    ASSERT_NO_FATAL_FAILURE (killedCopy (source, atTarget, Purpose::duplicate, Kind::syncData, 1));

    const auto moved = home.get().getChildFile ("moved");
    ASSERT_TRUE (moved.createDirectory());
    ASSERT_TRUE (below.getChildFile ("Group_1").moveFileTo (moved.getChildFile ("Group_1")));
    ASSERT_TRUE (moved.getChildFile ("Group_1").createSymbolicLink (below.getChildFile ("Group_1"), true));
    ASSERT_TRUE (atTarget.moveFileTo (moved.getChildFile ("_at")));
    ASSERT_TRUE (moved.getChildFile ("_at").createSymbolicLink (atTarget, true));
    const auto movedBefore = namesBelow (moved);
    ASSERT_EQ (std::count_if (movedBefore.begin(), movedBefore.end(), isTemporary), 3) << movedBefore.size();

    ASSERT_NO_FATAL_FAILURE (startAndClear());
    EXPECT_EQ (namesBelow (moved), movedBefore);
    // What the first copy left in its own target goes.
    EXPECT_TRUE (namesBelow (below) == std::vector<std::string> { "Group_1" });
    EXPECT_EQ (toldAboutCopies().size(), 1u);
}

// A note is trusted with nothing it cannot show: a copy's note naming the
// home as its target (the user's names of the temporary form there stay),
// one naming as made a folder above its target and one beside it, and one
// naming a folder inside its target that is no longer the one it made (the
// user's, put at the same name): all stay, empty as they are.
TEST_F (UnfinishedCopy, ANoteRemovesNothingItsCopyCannotBeShownToHaveMade)
{
    const auto bashrc = home.get().getChildFile (".bashrc.tmp0123abcd");
    const auto thesis = home.get().getChildFile ("Documents/.thesis.odt.tmpabcdef01");
    ASSERT_TRUE (put (bashrc, "the user's"));
    ASSERT_TRUE (put (thesis, "the user's thesis"));
    const auto projects = home.get().getChildFile ("Projects");
    const auto above = projects.getChildFile ("empty");
    const auto target = above.getChildFile ("song_data");
    const auto replaced = target.getChildFile ("Group_1");
    ASSERT_TRUE (replaced.createDirectory());
    const auto besideIt = projects.getChildFile ("beside");
    ASSERT_TRUE (besideIt.createDirectory());

    ASSERT_NO_FATAL_FAILURE (inKilledChild ([&] {
        DataCopyJournal::Entry entry (FolderListing::pathOf (home.get()), Purpose::saveAs);
        ::kill (::getpid(), SIGKILL);
    }));
    ASSERT_NO_FATAL_FAILURE (inKilledChild ([&] {
        DataCopyJournal::Entry entry (FolderListing::pathOf (target), Purpose::rename);
        entry.made (FolderListing::pathOf (above));
        entry.made (FolderListing::pathOf (besideIt));
        entry.made (FolderListing::pathOf (replaced));
        ::kill (::getpid(), SIGKILL);
    }));
    // The user's own folder now stands where the copy's was.
    const auto users = target.getChildFile ("Group_1 (new)");
    ASSERT_TRUE (users.createDirectory());
    ASSERT_TRUE (replaced.deleteFile());
    ASSERT_TRUE (users.moveFileTo (replaced));

    ASSERT_NO_FATAL_FAILURE (startAndClear());
    EXPECT_EQ (bashrc.loadFileAsString(), "the user's");
    EXPECT_EQ (thesis.loadFileAsString(), "the user's thesis");
    EXPECT_TRUE (above.isDirectory());
    EXPECT_TRUE (besideIt.isDirectory());
    EXPECT_TRUE (replaced.isDirectory());
    EXPECT_EQ (toldAboutCopies().size(), 1u);
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}

// The start does not wait for a stopped copy's target: while the disk it is
// on does not answer, the start has ended (the window comes), and a copy the
// user starts meanwhile waits for the clearing; once the disk answers, the
// clearing ends and is told, and the copy goes on.
TEST_F (UnfinishedCopy, TheStartDoesNotWaitForAStoppedCopysTarget)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (put (source.getChildFile ("notes.txt"), "notes"));
    const auto target = setupFiles().getChildFile ("_b");
    ASSERT_NO_FATAL_FAILURE (killedCopy (source, target, Purpose::saveAs, Kind::syncData, 1));
    ASSERT_TRUE (anyTemporary (namesBelow (target)));

    CopyHold silentDisk;
    RecordingCopyDisk disk;
    disk.onClearing = [&] (const std::string&) { silentDisk.hold(); };
    start();
    // The start has returned; the clearing is still held on the disk.
    ASSERT_TRUE (waitFor ([&] { return silentDisk.isHeld() || silentDisk.ranOut.load(); }));
    EXPECT_TRUE (silentDisk.isHeld());
    EXPECT_FALSE (silentDisk.ranOut.load());
    EXPECT_TRUE (anyTemporary (namesBelow (target)));

    // A copy the user starts now waits for the clearing. What it shares with
    // the test is its own: a copy whose wait never ends is left waiting.
    struct UsersCopy
    {
        std::atomic<bool> noted { false }, ended { false };
    };
    const auto usersCopy = std::make_shared<UsersCopy>();
    std::thread copy ([usersCopy, source, target] {
        DataCopyJournal::Entry entry (FolderListing::pathOf (target), Purpose::duplicate);
        usersCopy->noted = true;
        DataFolderCopy::run (source, target, nullptr, &entry);
        usersCopy->ended = true;
    });
    messageLoop.dispatch (20);
    EXPECT_FALSE (usersCopy->noted.load());
    EXPECT_TRUE (toldAboutCopies().empty());

    silentDisk.release();
    EXPECT_TRUE (waitFor ([&] { return ! toldAboutCopies().empty(); }));
    // The clearing's end lets the copy go on to its own.
    if (waitFor ([&] { return usersCopy->ended.load(); }))
        copy.join();
    else
    {
        copy.detach();
        ADD_FAILURE() << "the copy started during the clearing had not ended within " << kHangLimitMs << " ms";
    }
    // The stand-in disk outlives the clearing that calls it.
    controller->waitForCopyClearing();
    EXPECT_TRUE (usersCopy->noted.load());
    EXPECT_FALSE (silentDisk.ranOut.load());
    EXPECT_FALSE (anyTemporary (namesBelow (target)));
    EXPECT_EQ (target.getChildFile ("notes.txt").loadFileAsString(), "notes");
}

// A start that finds only the notes of copies whose purpose had been carried
// out (the program stopped just before their notes went) tells that the
// copies finished; one that finds a copy stopped before what it was for was
// written tells that it did not.
TEST_F (UnfinishedCopy, OnlyCopiesThatHadAllEndedAreToldAsFinished)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (put (source.getChildFile ("Group_1/m.wav"), "m"));
    const Stop afterCopy { Stop::When::afterCopy };
    const Stop afterFollowUp { Stop::When::afterFollowUp };
    struct Case
    {
        const char* name;
        std::vector<Stop> stops;
        const char* title;
        const char* opening;
    };
    const Case cases[] = {
        { "two copies that had ended", { afterFollowUp, afterFollowUp }, "Copy finished",
          "The program was stopped just after a data folder had been copied" },
        { "a copy stopped after it had copied", { afterCopy }, "Copy not finished",
          "The program was stopped after it had copied a data folder" },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start before (if any) ended first, as a stopped program's is.
        ControllerTasks::endShared();
        controller.reset();
        beside.reset();
        for (const auto& stop : c.stops)
            ASSERT_NO_FATAL_FAILURE (killedCopy (source, setupFiles().getChildFile ("_b" + juce::String (n++)), Purpose::saveAs, stop));
        const auto toldBefore = toldAboutCopies().size();
        ASSERT_NO_FATAL_FAILURE (startAndClear());
        const auto told = toldAboutCopies();
        ASSERT_EQ (told.size(), toldBefore + 1);
        EXPECT_EQ (told.back().title, c.title);
        EXPECT_TRUE (told.back().message.startsWith (c.opening)) << told.back().message;
        EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
    }
}

// A quit during the start's clearing waits neither for a target's disk that
// does not answer nor for the warning to be shown: the controller's quit and
// end return with the disk still held, and nothing is told after. The note
// of a copy whose end was not shown stays: the next start clears what is
// left and tells it, and only then does the note go.
TEST_F (UnfinishedCopy, AQuitDuringTheClearingNeitherWaitsForItNorLosesWhatItHadToTell)
{
    enum class QuitWhile { heldOnTheDisk, warningNotYetShown };
    for (const auto when : { QuitWhile::heldOnTheDisk, QuitWhile::warningNotYetShown })
    {
        SCOPED_TRACE (when == QuitWhile::heldOnTheDisk ? "held on the disk" : "warning not yet shown");
        alerts.answers.clear();
        const auto source = setupFiles().getChildFile ("_a");
        ASSERT_TRUE (put (source.getChildFile ("notes.txt"), "notes"));
        const auto target = setupFiles().getChildFile ("_b");
        ASSERT_NO_FATAL_FAILURE (killedCopy (source, target, Purpose::saveAs, Kind::syncData, 1));
        const auto toldBefore = toldAboutCopies().size();
        {
            CopyHold silentDisk;
            RecordingCopyDisk disk;
            if (when == QuitWhile::heldOnTheDisk)
                disk.onClearing = [&] (const std::string&) { silentDisk.hold(); };
            start();
            if (when == QuitWhile::heldOnTheDisk)
                ASSERT_TRUE (waitFor ([&] { return silentDisk.isHeld() || silentDisk.ranOut.load(); }));
            else
                controller->waitForCopyClearing();   // ended, its warning posted and not delivered
            quit();
            EXPECT_FALSE (silentDisk.ranOut.load()) << "the quit waited for the disk";
            silentDisk.release();
            // The stand-in disk outlives the clearing that calls it.
            ASSERT_TRUE (waitFor ([] { return ! CopyClearing::anyRunning(); }));
        }
        messageLoop.dispatch (20);
        EXPECT_EQ (toldAboutCopies().size(), toldBefore) << "told after the quit";
        EXPECT_FALSE (namesBelow (folders().copyJournal()).empty()) << "the note went untold";

        ASSERT_NO_FATAL_FAILURE (startAndClear());
        ASSERT_EQ (toldAboutCopies().size(), toldBefore + 1);
        EXPECT_EQ (toldAboutCopies().back().title, "Copy not finished");
        EXPECT_FALSE (anyTemporary (namesBelow (target)));
        EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
        quit();
        FolderRemoval::removeAll (source);
        FolderRemoval::removeAll (target);
    }
}

// A copy the user starts while the start's clearing is held on a disk that
// does not answer waits for the clearing; the quit cuts the clearing short
// and the copy does not wait on: it gives up at once, writes nothing, and
// leaves its note, so the next start tells that what it was for was not done.
TEST_F (UnfinishedCopy, ACopyWaitingForAHeldClearingGivesUpAtTheQuitAndTheNextStartTellsIt)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (put (source.getChildFile ("notes.txt"), "notes"));
    const auto stopped = setupFiles().getChildFile ("_b");
    ASSERT_NO_FATAL_FAILURE (killedCopy (source, stopped, Purpose::saveAs, Kind::syncData, 1));
    const auto target = setupFiles().getChildFile ("_c");
    {
        CopyHold silentDisk;
        RecordingCopyDisk disk;
        disk.onClearing = [&] (const std::string&) { silentDisk.hold(); };
        start();
        ASSERT_TRUE (waitFor ([&] { return silentDisk.isHeld() || silentDisk.ranOut.load(); }));

        struct UsersCopy
        {
            std::atomic<bool> ended { false };
            DataFolderCopy::Outcome outcome;
        };
        const auto usersCopy = std::make_shared<UsersCopy>();
        std::thread copy ([usersCopy, source, target] {
            {
                DataCopyJournal::Entry entry (FolderListing::pathOf (target), Purpose::saveAs);
                usersCopy->outcome = DataFolderCopy::run (source, target, nullptr, &entry);
                entry.followed();
            }
            usersCopy->ended = true;
        });
        messageLoop.dispatch (20);
        EXPECT_FALSE (usersCopy->ended.load()) << "the copy did not wait for the clearing";

        // The quit's first step; the disk still does not answer.
        controller->endCopyClearing();
        const bool ended = waitFor ([&] { return usersCopy->ended.load(); });
        EXPECT_TRUE (ended) << "the copy waited for the clearing's disk after the quit";
        EXPECT_TRUE (silentDisk.isHeld());
        quit();
        silentDisk.release();
        if (ended)
            copy.join();
        else
            copy.detach();
        ASSERT_TRUE (ended);
        EXPECT_TRUE (usersCopy->outcome.cancelled);
        EXPECT_FALSE (target.exists()) << "the copy wrote after it gave up";
        // The stand-in disk outlives the clearing that calls it.
        ASSERT_TRUE (waitFor ([] { return ! CopyClearing::anyRunning(); }));
    }
    EXPECT_EQ (namesBelow (folders().copyJournal()).size(), 2u) << "the stopped copy's note and the one given up";

    ASSERT_NO_FATAL_FAILURE (startAndClear());
    const auto told = toldAboutCopies();
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].title, "Copy not finished");
    const auto stoppedParagraph = told[0].message.upToFirstOccurrenceOf ("\n\n", false, false);
    EXPECT_TRUE (stoppedParagraph.startsWith ("The program was stopped while it copied a data folder")) << told[0].message;
    EXPECT_TRUE (stoppedParagraph.contains ("Save As... " + target.getFullPathName())) << told[0].message;
    EXPECT_TRUE (stoppedParagraph.contains ("Save As... " + stopped.getFullPathName())) << told[0].message;
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}

// A copy's note that what it was for was written is queued on the task
// thread behind that write, beside the message thread; at a quit it is on
// the disk before the program ends, so the next start finds the copy ended
// and tells nothing: queued while the setup's write still runs (the quit's
// end of the task thread runs it), and queued once the quit had ended the
// task thread (a copy the shutdown followed up, whose note a task thread
// made anew takes, ended by the shutdown's last step). Each program ends at
// once after its quit, as a process does: no destructor removes the note.
TEST_F (UnfinishedCopy, ACopysNoteQueuedAtTheQuitIsOnTheDiskForTheNextStart)
{
    const auto source = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (put (source.getChildFile ("Group_1/m.wav"), "m"));
    enum class Queued { behindTheWrite, afterTheTaskThreadEnded };
    int n = 0;
    for (const auto queued : { Queued::behindTheWrite, Queued::afterTheTaskThreadEnded })
    {
        SCOPED_TRACE (queued == Queued::behindTheWrite ? "behind the write" : "after the task thread ended");
        // No task thread is carried into the child: its own is made there.
        ControllerTasks::endShared();
        controller.reset();
        beside.reset();
        const auto target = setupFiles().getChildFile ("_b" + juce::String (n++));
        int status = 0;
        ASSERT_NO_FATAL_FAILURE (inChild ([&] {
            auto entry = std::make_shared<DataCopyJournal::Entry> (FolderListing::pathOf (target), Purpose::saveAs);
            const bool copied = DataFolderCopy::run (source, target, nullptr, entry.get()).all;
            if (queued == Queued::behindTheWrite)
            {
                // The setup's write the copy was for, still on its way when
                // the note is queued and when the quit begins.
                std::promise<void> written;
                auto writing = written.get_future().share();
                ControllerTasks::shared().post ([writing] { writing.wait(); });
                DataCopyJournal::followedInTurn (std::move (entry));
                written.set_value();
                ControllerTasks::endShared();   // the quit's
            }
            else
            {
                ControllerTasks::endShared();   // the quit's, before the copies are followed up
                DataCopyJournal::followedInTurn (std::move (entry));
                ControllerTasks::endShared();   // the shutdown's last
            }
            std::_Exit (copied ? 0 : 2);
        }, status, "the quit had not ended"));
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the copy or the quit failed";

        const auto toldBefore = toldAboutCopies().size();
        ASSERT_NO_FATAL_FAILURE (startAndClear());
        EXPECT_EQ (toldAboutCopies().size(), toldBefore) << "a followed copy was told as unfinished";
        EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
        EXPECT_EQ (target.getChildFile ("Group_1/m.wav").loadFileAsString(), "m");
    }
}

// A note for the next start that says why (a Save As not answered, or not
// written with the disk's reason) keeps the fields an older program reads:
// its reason follows the last of them unended, so such a reader finds the
// note it knows and tells it as it did. A note of an older program, without
// a reason, is told with its older text.
TEST_F (UnfinishedCopy, ANotesReasonIsReadByOlderAndNewerStartsAlike)
{
    DataCopyJournal::install (folders().copyJournal());
    const auto notAnswered = setupFiles().getChildFile ("Copied room.kvo");
    const auto notWritten = setupFiles().getChildFile ("gone/Room.kvo");
    const auto older = setupFiles().getChildFile ("Older.kvo");
    const std::string reason = "The setup could not be saved.\nThe disk reported an error (No such file or directory):\n"
                               + FolderListing::pathOf (notWritten);
    DataCopyJournal::Entry (FolderListing::pathOf (notAnswered), Purpose::saveAsNotWritten,
                            { DataCopyJournal::Told::Why::notAnswered, {} })
        .keep();
    DataCopyJournal::Entry (FolderListing::pathOf (notWritten), Purpose::quitSave,
                            { DataCopyJournal::Told::Why::notWritten, reason })
        .keep();
    for (const auto& note : namesBelow (folders().copyJournal()))
    {
        // What an older reader takes: the purpose, the mark and the target,
        // nothing it would refuse.
        const auto fields = DataCopyJournal::readNoteFields (FolderListing::child (FolderListing::pathOf (folders().copyJournal()), note),
                                                             1 << 20);
        ASSERT_EQ (fields.size(), 3u) << note;
        EXPECT_TRUE (fields[0] == "save-as-not-written" || fields[0] == "quit-save") << fields[0];
    }
    // A note of an older program: the same fields, no reason.
    DataCopyJournal::Entry (FolderListing::pathOf (older), Purpose::saveAsNotWritten).keep();

    const auto told = DataCopyJournal::recover();
    ASSERT_EQ (told.copies.size(), 3u);
    EXPECT_EQ (told.title(), "Setup not saved");
    const auto text = told.text();
    EXPECT_TRUE (text.contains ("nobody was there to give it, so the Save As was not carried out and the setup's last "
                                "changes were not saved. The file it was saved away from was left as it was. Not saved "
                                "under:\n" + notAnswered.getFullPathName()))
        << text;
    EXPECT_TRUE (text.contains ("The setup could not be saved when the program ended, so its last changes were lost: "
                                "its file holds what was saved before.\n" + notWritten.getFullPathName() + "\n"
                                + juce::String::fromUTF8 (reason.c_str())))
        << text;
    EXPECT_TRUE (text.contains ("and the Save As could not be written, so the setup's last changes were not saved. The "
                                "file it was saved away from was left as it was. Not written:\n"
                                + older.getFullPathName()))
        << text;
    DataCopyJournal::forget (told.notes);
    EXPECT_TRUE (namesBelow (folders().copyJournal()).empty());
}

// The state folder is made by the first note (no log written before it).
// Two notes made at once, each on a thread of its own (the quit's and a
// Delete's), may both find it missing: both are made all the same. Each
// round starts both makes together on a folder three levels from one that
// is there.
TEST (NotesFolder, TwoNotesMadeAtOnceBothFindTheFolderTheyMake)
{
    const juce::TemporaryFile place;
    ASSERT_TRUE (place.getFile().createDirectory().wasOk());
    for (int round = 0; round < 200; ++round)
    {
        const auto folder = place.getFile().getChildFile (juce::String (round)).getChildFile ("state/Varkelo/copies");
        const auto raw = folder.getFullPathName().toStdString();
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        const auto make = [&] {
            ++ready;
            while (! go.load())
                std::this_thread::yield();
            return DataCopyJournal::makeFolder (raw);
        };
        auto first = std::async (std::launch::async, make);
        auto second = std::async (std::launch::async, make);
        waitWithin ([&] { return ready.load() == 2; }, "the two makes' start");
        go = true;
        const bool a = first.get(), b = second.get();
        ASSERT_TRUE (a && b) << "round " << round << ": a make found the other's folder and gave up";
        ASSERT_TRUE (folder.isDirectory());
    }
    place.getFile().deleteRecursively();
}
