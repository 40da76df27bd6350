#include "WithoutPermissionBypass.h"
#include "ZipBytes.h"
#include "controller/ControllerFixture.h"

#include "cloud/CloudSetupArchive.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What an unpack of a setup from the cloud leaves when the program ends at
// any of its steps, and what the next start or the next unpack makes of it:
// the user's own setup back in its place, or kept and told, never lost.
namespace
{
using Step = CloudSetupArchive::Step;
using Files = std::map<juce::String, juce::String>;

// Every entry below the folder, hidden ones included, by relative path:
// a file with its text, a folder as "/".
Files contents (const juce::File& folder)
{
    Files files;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        files[e.getFile().getRelativePathFrom (folder)] = e.isDirectory() ? "/" : e.getFile().loadFileAsString();
    return files;
}

void put (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

const Files kLocal { { "Studio.kvo", "local setup" }, { "_Studio", "/" }, { "_Studio/Group 1", "/" },
                     { "_Studio/Group 1/take.wav", "local take" } };
const Files kCloud { { "Studio.kvo", "cloud setup" }, { "_Studio", "/" }, { "_Studio/Group 1", "/" },
                     { "_Studio/Group 1/cloud.txt", "cloud" } };

// "Setup Files" with the user's setup "Studio", and the cloud's archive of
// "Studio" (and of "Other", for a next unpack) beside it.
struct Room
{
    Room()
    {
        for (const auto& [path, text] : kLocal)
            if (text != "/")
                put (setups.getChildFile (path), text);
        write (archive, { sim::ZipBytes::file ("Studio.kvo", "cloud setup"),
                          sim::ZipBytes::file ("_Studio/Group 1/cloud.txt", "cloud") });
        write (other, { sim::ZipBytes::file ("Other.kvo", "other setup") });
    }

    static void write (const juce::File& file, const std::vector<sim::ZipBytes::Entry>& entries)
    {
        const auto zip = sim::ZipBytes::make (entries);
        ASSERT_TRUE (file.replaceWithData (zip.getData(), zip.getSize()));
    }

    // The unpack of "Studio" in a child process killed at `step`, as a
    // program that ends there: nothing after it runs.
    void unpackKilledAt (Step step) const
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            CloudSetupArchive::unpack (archive, "Studio", setups, {}, nullptr, [step] (Step reached) {
                if (reached == step)
                    ::kill (::getpid(), SIGKILL);
            });
            std::_Exit (3);   // the step never came
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the unpack never reached the step";
    }

    // "Setup Files" without the other setup a next unpack brings.
    Files studio() const
    {
        auto files = contents (setups);
        files.erase ("Other.kvo");
        return files;
    }

    TempFolder t;
    juce::File setups = t.get().getChildFile ("Setup Files");
    juce::File archive = t.get().getChildFile ("#Studio.zip");
    juce::File other = t.get().getChildFile ("#Other.zip");
};

// How the next start or the next unpack (of another setup) finds it.
struct Next
{
    const char* what;
    std::function<CloudSetupArchive::Leftovers (const Room&)> run;
};
const Next kNext[] {
    { "the next start", [] (const Room& room) { return CloudSetupArchive::recover (room.setups); } },
    { "the next unpack",
      [] (const Room& room) {
          CloudSetupArchive::Leftovers found;
          EXPECT_EQ (CloudSetupArchive::unpack (room.other, "Other", room.setups, {}, &found),
                     CloudSetupArchive::Outcome::unpacked);
          EXPECT_EQ (room.setups.getChildFile ("Other.kvo").loadFileAsString(), "other setup");
          return found;
      } },
};
} // namespace

// Killed at each step, the unpack is rolled back by whatever comes next
// until both of the cloud's files were in place and the marker said so: the
// user's setup file and data folder are in their places again, whole, and
// the user is told where once anything of theirs had moved. Nothing hidden
// stays in "Setup Files".
TEST (CloudUnpackLeftovers, AnUnpackKilledAtAnyStepLeavesTheUsersSetupOrTheCloudsWhole)
{
    struct Row
    {
        Step step;
        const Files& after;
        bool told;   // the user's files had moved and came back
    };
    const Row rows[] {
        { Step::written, kLocal, false },    { Step::marked, kLocal, false },
        { Step::setupAside, kLocal, true },  { Step::dataAside, kLocal, true },
        { Step::setupPlaced, kLocal, true }, { Step::dataPlaced, kLocal, true },
        { Step::finished, kCloud, false },   { Step::discarded, kCloud, false },
    };
    for (const auto& next : kNext)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (next.what) + " after a kill at step " + juce::String ((int) row.step));
            Room room;
            room.unpackKilledAt (row.step);
            const auto found = next.run (room);

            EXPECT_EQ (room.studio(), row.after);
            EXPECT_TRUE (found.kept.isEmpty());
            const auto setupFile = room.setups.getChildFile ("Studio.kvo").getFullPathName();
            EXPECT_EQ (found.restored, row.told ? juce::StringArray ({ setupFile }) : juce::StringArray());
            EXPECT_EQ (found.anyToTell (true), row.told);
            if (row.told)
            {
                EXPECT_TRUE (found.text (true).contains ("Your own setup was put back in its place")
                             && found.text (true).contains (setupFile))
                    << found.text (true);
            }
        }
}

// A local setup whose place was taken while it was aside (a setup saved
// under its name after the program ended) cannot come back: its folder is
// kept out of the leftovers' names, whole, and told at that start and at
// every unpack while it stays. What could come back did.
TEST (CloudUnpackLeftovers, ASetupThatCannotComeBackIsKeptAndToldAtEveryUnpack)
{
    Room room;
    room.unpackKilledAt (Step::dataAside);
    put (room.setups.getChildFile ("Studio.kvo"), "saved meanwhile");

    const auto found = CloudSetupArchive::recover (room.setups);
    const auto kept = room.setups.getChildFile (CloudSetupArchive::kKeptFolderName);
    EXPECT_EQ (found.kept, juce::StringArray ({ kept.getFullPathName() }));
    EXPECT_TRUE (found.restored.isEmpty());
    EXPECT_EQ (kept.getChildFile (CloudSetupArchive::kAsideSetupName).loadFileAsString(), "local setup");
    EXPECT_EQ (room.setups.getChildFile ("Studio.kvo").loadFileAsString(), "saved meanwhile");
    EXPECT_EQ (room.setups.getChildFile ("_Studio/Group 1/take.wav").loadFileAsString(), "local take");
    EXPECT_TRUE (found.text (false).contains ("Nothing of it was deleted") && found.text (false).contains (kept.getFullPathName()));

    CloudSetupArchive::Leftovers atUnpack;
    EXPECT_EQ (CloudSetupArchive::unpack (room.other, "Other", room.setups, {}, &atUnpack), CloudSetupArchive::Outcome::unpacked);
    EXPECT_EQ (atUnpack.keptBefore, juce::StringArray ({ kept.getFullPathName() }));
    EXPECT_TRUE (atUnpack.anyToTell (true)) << "never a plain success while the setup sits in a hidden folder";
    EXPECT_TRUE (atUnpack.text (true).contains (kept.getFullPathName()));
    EXPECT_EQ (kept.getChildFile (CloudSetupArchive::kAsideSetupName).loadFileAsString(), "local setup");
}

// An unpack that cannot put the archive's files in place, nor the local ones
// back (here "Setup Files" turns read-only once they are aside), keeps the
// folder holding the local setup and says where; the next start, with the
// folder writable again, puts the setup back. Run as an ordinary user would.
TEST (CloudUnpackLeftovers, ALocalSetupThatCouldNotBePutBackStaysAndComesBackAtTheNextStart)
{
    Room room;
    CloudSetupArchive::Leftovers found;
    CloudSetupArchive::Outcome outcome;
    const auto folder = room.setups.getFullPathName();
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that write past it could not be dropped";
        outcome = CloudSetupArchive::unpack (room.archive, "Studio", room.setups, {}, &found, [&folder] (Step s) {
            if (s == Step::dataAside)
                ::chmod (folder.toRawUTF8(), 0555);
        });
    }
    ASSERT_EQ (::chmod (folder.toRawUTF8(), 0755), 0);

    EXPECT_EQ (outcome, CloudSetupArchive::Outcome::failed);
    const auto unpacked = room.setups.getChildFile (CloudSetupArchive::kUnpackFolderName);
    EXPECT_EQ (found.kept, juce::StringArray ({ unpacked.getFullPathName() }));
    EXPECT_TRUE (found.text (true).contains (unpacked.getFullPathName()));
    EXPECT_EQ (unpacked.getChildFile (CloudSetupArchive::kAsideSetupName).loadFileAsString(), "local setup");
    EXPECT_EQ (unpacked.getChildFile (juce::String (CloudSetupArchive::kAsideDataName) + "/Group 1/take.wav").loadFileAsString(),
               "local take");

    const auto atStart = CloudSetupArchive::recover (room.setups);
    EXPECT_EQ (atStart.restored, juce::StringArray ({ room.setups.getChildFile ("Studio.kvo").getFullPathName() }));
    EXPECT_EQ (room.studio(), kLocal);
}

// A replace that failed (the archive's data folder could not be moved:
// here it lost its write permission, which a folder's move needs) puts the
// local setup back; killed right then, the marker still says a replace is
// under way, but the files in place are the user's again: the next start
// leaves them, and the cloud's half goes. Run as an ordinary user would.
TEST (CloudUnpackLeftovers, AnUnpackKilledAfterItPutTheSetupBackLeavesItInPlace)
{
    Room room;
    const auto cloudData = room.setups.getChildFile (juce::String (CloudSetupArchive::kUnpackFolderName) + "/_Studio");
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The child's one thread stays an ordinary user until it ends.
        if (! (new WithoutPermissionBypass)->active())
            std::_Exit (2);
        CloudSetupArchive::unpack (room.archive, "Studio", room.setups, {}, nullptr, [&cloudData] (Step s) {
            if (s == Step::setupPlaced)
                ::chmod (cloudData.getFullPathName().toRawUTF8(), 0555);
            if (s == Step::putBack)
                ::kill (::getpid(), SIGKILL);
        });
        std::_Exit (3);   // the step never came
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    if (WIFEXITED (status) && WEXITSTATUS (status) == 2)
        GTEST_SKIP() << "the permission cannot be tested: the capabilities that write past it could not be dropped";
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the unpack never put the setup back";
    ::chmod (cloudData.getFullPathName().toRawUTF8(), 0755);

    const auto found = CloudSetupArchive::recover (room.setups);
    EXPECT_EQ (room.studio(), kLocal);
    EXPECT_FALSE (found.anyToTell (true));
}

// A folder that took the data folder's name while the local one was aside
// (another program writing into "Setup Files") keeps the archive's from its
// place: it is not the archive's, so it stays as it is, and the local data
// folder that cannot come back is kept and told.
TEST (CloudUnpackLeftovers, AFolderThatTookTheDataFoldersPlaceStaysAndTheLocalOneIsKept)
{
    Room room;
    const auto data = room.setups.getChildFile ("_Studio");
    CloudSetupArchive::Leftovers found;
    const auto outcome = CloudSetupArchive::unpack (room.archive, "Studio", room.setups, {}, &found, [&data] (Step s) {
        if (s == Step::dataAside)
            put (data.getChildFile ("someone else's.txt"), "theirs");
    });
    EXPECT_EQ (outcome, CloudSetupArchive::Outcome::failed);
    EXPECT_EQ (data.getChildFile ("someone else's.txt").loadFileAsString(), "theirs");
    EXPECT_EQ (room.setups.getChildFile ("Studio.kvo").loadFileAsString(), "local setup");
    const auto kept = room.setups.getChildFile (CloudSetupArchive::kKeptFolderName);
    EXPECT_EQ (found.kept, juce::StringArray ({ kept.getFullPathName() }));
    EXPECT_EQ (kept.getChildFile (juce::String (CloudSetupArchive::kAsideDataName) + "/Group 1/take.wav").loadFileAsString(),
               "local take");
}
