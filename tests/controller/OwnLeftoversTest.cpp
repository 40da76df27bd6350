#include "calibration/CalibrationFileOps.h"
#include "cloud/CloudSetupArchive.h"
#include "optimisation/CloudResultArchive.h"
#include "outside/FolderListing.h"
#include "outside/OwnFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// The working folders the program makes in folders others write into, and
// the clearing of what one of them left: only a folder that carries the
// program's mark goes, never through a link, and never a name of someone
// else's put inside it.
namespace
{
struct Room
{
    Room()
    {
        EXPECT_TRUE (root.createDirectory());
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (outside.createDirectory());
    }
    ~Room() { root.deleteRecursively (false); }

    juce::File root = juce::File::createTempFile ("own-leftovers");
    juce::File folder = root.getChildFile ("folder");     // where the working folders go
    juce::File outside = root.getChildFile ("outside");   // someone else's, reached only by links
};

void put (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// Every name below, with its content (a link by what it says), never
// through a link.
std::map<std::string, std::string> treeOf (const std::string& path, const std::string& prefix = {})
{
    std::map<std::string, std::string> tree;
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
        return tree;
    if (S_ISLNK (st.st_mode))
    {
        char target[4096];
        const auto n = ::readlink (path.c_str(), target, sizeof (target));
        tree[prefix] = "link:" + std::string (target, n > 0 ? (size_t) n : 0);
    }
    else if (S_ISDIR (st.st_mode))
    {
        tree[prefix] = "folder";
        for (const auto& e : FolderListing::of (path).entries)
            for (auto& [name, content] : treeOf (FolderListing::child (path, e.raw), prefix + "/" + e.raw))
                tree[name] = content;
    }
    else
        tree[prefix] = juce::File (path).loadFileAsString().toStdString();
    return tree;
}

// A working folder as the program leaves it: marked, its names noted
// before they are written.
std::string leftByTheProgram (const juce::File& parent, const char* base, const std::vector<std::string>& names)
{
    const auto path = OwnFolder::make (parent, base);
    EXPECT_FALSE (path.empty());
    for (const auto& name : names)
    {
        EXPECT_TRUE (OwnFolder::note (path, name));
        put (juce::File (path).getChildFile (name + "/inside.txt"), "the program's");
    }
    return path;
}

struct Recovery
{
    const char* what;
    const char* base;
    std::function<void (const Room&)> run;
};

const Recovery recoveries[] {
    { "the cloud unpack's", CloudSetupArchive::kUnpackFolderName,
      [] (const Room& room) { CloudSetupArchive::recover (room.folder); } },
    { "the result archive's", CloudResultArchive::kExtractFolderName,
      [] (const Room& room) { CloudResultArchive::removeLeftovers (room.folder); } },
    { "the results copy's", CalibrationFileOps::kStagedResultsName,
      [] (const Room& room) {
          // Its leftovers are cleared by the next copy of results.
          const auto work = room.root.getChildFile ("work");
          put (work.getChildFile ("615.tt"), "result");
          EXPECT_TRUE (CalibrationFileOps::copyResults (work, room.folder, room.folder.getChildFile ("Group 2")).placed);
          room.folder.getChildFile ("Group 2").deleteRecursively (false);
      } },
};
} // namespace

TEST (OwnLeftovers, OnlyWhatCarriesTheProgramsMarkGoesAndNeverThroughALink)
{
    for (const auto& r : recoveries)
    {
        SCOPED_TRACE (r.what);
        Room room;
        const auto at = [&room, &r] (const std::string& suffix) {
            return FolderListing::child (FolderListing::pathOf (room.folder), r.base + suffix);
        };

        // Made by the program: gone, whatever it held.
        leftByTheProgram (room.folder, r.base, { "Studio.kvo", "_Studio" });
        ASSERT_EQ (FolderListing::of (at ("")).entries.size(), 3u);
        // Of the same name form, without the mark: kept byte for byte.
        put (juce::File (at ("2")).getChildFile ("mine.txt"), "the user's");
        put (juce::File (at ("2")).getChildFile ("_Studio/take.wav"), "a take");
        // A link at the name form, to a folder that carries a mark.
        leftByTheProgram (room.outside, "marked", { "Studio.kvo" });
        ASSERT_EQ (::symlink (FolderListing::pathOf (room.outside.getChildFile ("marked")).c_str(), at ("3").c_str()), 0);
        // Marked, a noted name in it a link to someone else's folder.
        const auto linkBelow = leftByTheProgram (room.folder, r.base, {});
        put (room.outside.getChildFile ("take/take.wav"), "someone else's take");
        ASSERT_TRUE (OwnFolder::note (linkBelow, "_Studio"));
        ASSERT_EQ (::symlink (FolderListing::pathOf (room.outside.getChildFile ("take")).c_str(),
                              FolderListing::child (linkBelow, "_Studio").c_str()), 0);
        // Marked, a user's file put inside beside the program's own.
        const auto withUsers = leftByTheProgram (room.folder, r.base, { "Studio.kvo" });
        put (juce::File (withUsers).getChildFile ("notes.txt"), "the user's notes");

        const auto lookAlike = treeOf (at ("2"));
        const auto outsideBefore = treeOf (FolderListing::pathOf (room.outside));
        r.run (room);

        EXPECT_TRUE (treeOf (at ("")).empty());
        EXPECT_EQ (treeOf (at ("2")), lookAlike);
        EXPECT_EQ (treeOf (at ("3")), (std::map<std::string, std::string> {
                                          { "", "link:" + FolderListing::pathOf (room.outside.getChildFile ("marked")) } }));
        EXPECT_EQ (treeOf (FolderListing::pathOf (room.outside)), outsideBefore);
        EXPECT_TRUE (treeOf (linkBelow).empty());
        const auto kept = treeOf (withUsers);
        EXPECT_EQ (kept.count ("/notes.txt"), 1u);
        EXPECT_EQ (kept.count ("/Studio.kvo"), 0u);
    }
}

// A file of the user's that bears the mark's name is never taken for the
// mark: the results copy stops rather than write over it or drop it with
// the mark, and the group folder stays as it was.
TEST (OwnLeftovers, AUsersFileNamedLikeTheMarkStaysInItsGroupFolder)
{
    Room room;
    const auto group = room.folder.getChildFile ("Group 2");
    put (group.getChildFile (OwnFolder::kMarkName), "the user's own");
    put (group.getChildFile ("615.wav"), "a take");
    const auto work = room.root.getChildFile ("work");
    put (work.getChildFile ("615.tt"), "result");
    const auto before = treeOf (FolderListing::pathOf (group));

    const auto copy = CalibrationFileOps::copyResults (work, room.folder, group);

    EXPECT_FALSE (copy.placed);
    EXPECT_EQ (copy.stoppedAt, group.getChildFile (OwnFolder::kMarkName).getFullPathName());
    EXPECT_EQ (treeOf (FolderListing::pathOf (group)), before);
    EXPECT_EQ (FolderListing::of (room.folder).entries.size(), 1u) << "nothing of the stopped copy stays";
}

// An unpack folder without the mark (an earlier version's) that holds a
// setup put aside is neither rolled back nor moved: it is told as kept
// where it stands, and every byte stays.
TEST (OwnLeftovers, AnUnmarkedUnpackFolderWithASetupAsideIsToldAndLeftAsItStands)
{
    Room room;
    const auto unpacked = room.folder.getChildFile (CloudSetupArchive::kUnpackFolderName);
    put (unpacked.getChildFile (CloudSetupArchive::kReplacingName), "Studio\nnone\nfile\nnofolder\n");
    put (unpacked.getChildFile (CloudSetupArchive::kAsideSetupName), "the user's setup");
    const auto before = treeOf (FolderListing::pathOf (room.folder));

    const auto found = CloudSetupArchive::recover (room.folder);

    EXPECT_EQ (treeOf (FolderListing::pathOf (room.folder)), before);
    EXPECT_EQ (found.kept, juce::StringArray ({ unpacked.getFullPathName() }));
    EXPECT_TRUE (found.restored.isEmpty());
}
