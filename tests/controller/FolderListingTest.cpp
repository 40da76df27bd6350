// Folders the user and other programs write into hold names that are not
// UTF-8 (a Windows-1252 euro sign, Latin-1 letters, names from archives made
// on other systems). The framework's listing writes past its buffer on such
// a name; every listing of the program takes raw names instead, and every
// copy carries such a file by its raw name.
#include "ControllerFixture.h"

#include "calibration/CalibrationFileOps.h"
#include "controller/SetupArchive.h"
#include "controller/SetupPaths.h"
#include "optimisation/WorkFolderSnapshot.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "outside/OutsideText.h"
#include "WithoutPermissionBypass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Names as other systems write them, none strict UTF-8.
const std::vector<std::string> kForeignNames = {
    "Regie 100\x80 Studio Aufstellung.kvo",   // Windows-1252 euro sign
    "Messung \xE9t\xE9.wav",                   // Latin-1 letters
    "\xC0\xAE\xC0\xAE.txt",                    // ".." in overlong letters
    "cut \xE2\x82.json",                       // a character cut short
};

std::string rawPath (const juce::File& folder, const std::string& name)
{
    return FolderListing::child (FolderListing::pathOf (folder), name);
}

void writeRaw (const std::string& path, const std::string& content)
{
    std::ofstream (path, std::ios::binary) << content;
}

std::string readRaw (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool existsRaw (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0;
}

// A folder as a user leaves it: each foreign name beside a plain one, the
// same in a group's folder, and a subfolder whose own name is foreign.
void fill (const juce::File& folder)
{
    folder.getChildFile ("Group_1").createDirectory();
    for (const auto& name : kForeignNames)
    {
        writeRaw (rawPath (folder, name), "top " + name);
        writeRaw (rawPath (folder.getChildFile ("Group_1"), name), "group " + name);
    }
    folder.getChildFile ("plain.wav").replaceWithText ("plain");
    ::mkdir (rawPath (folder, "Ordner \xFC").c_str(), 0777);
    writeRaw (rawPath (folder, "Ordner \xFC") + "/inner.txt", "inner");
}
} // namespace

TEST (FolderListing, ANameIsTextOnlyWhenItIsStrictUtf8AndEveryEntryIsListed)
{
    TempFolder t;
    fill (t.get());
    ::symlink ("plain.wav", rawPath (t.get(), "link \x80").c_str());

    const auto listing = FolderListing::of (t.get());
    ASSERT_TRUE (listing.opened);
    ASSERT_EQ (listing.entries.size(), kForeignNames.size() + 4);
    for (size_t i = 1; i < listing.entries.size(); ++i)
        EXPECT_LT (listing.entries[i - 1].raw, listing.entries[i].raw) << "sorted by raw bytes";
    for (const auto& e : listing.entries)
    {
        const bool foreign = std::find (kForeignNames.begin(), kForeignNames.end(), e.raw) != kForeignNames.end();
        if (foreign || e.raw == "Ordner \xFC" || e.raw == "link \x80")
        {
            EXPECT_FALSE (e.named()) << e.raw;
            EXPECT_TRUE (OutsideText::isStrictUtf8 (e.shown())) << "shown with U+FFFD: " << e.raw;
        }
        else
            EXPECT_EQ (e.name.toStdString(), e.raw);
        const auto expected = e.raw == "Group_1" || e.raw == "Ordner \xFC" ? FolderListing::Kind::folder
                                                                            : FolderListing::Kind::file;
        EXPECT_EQ (e.kind, expected) << e.raw;
        EXPECT_EQ (e.link, e.raw == "link \x80") << e.raw;
    }
    EXPECT_EQ (listing.named (t.get(), FolderListing::Kind::file, "*.wav"), juce::Array<juce::File> { t.get().getChildFile ("plain.wav") });
    EXPECT_EQ (std::count_if (listing.entries.begin(), listing.entries.end(),
                              [] (const auto& e) { return FolderListing::matches (e.raw, "*.wav;*.json"); }),
               3);
    EXPECT_FALSE (FolderListing::of (t.get().getChildFile ("plain.wav")).opened);
}

// Each listing of a folder the user or other programs write into, on such a
// folder: it takes every name, carries every file whole by its raw name, and
// removes every file it is meant to.
TEST (FolderListing, EveryListingOfAFolderOthersWriteIntoTakesNamesThatAreNotUtf8)
{
    struct Row
    {
        const char* what;
        std::function<void (const juce::File& folder, const juce::File& elsewhere)> runAndCheck;
    };
    const Row rows[] = {
        { "Save As's copy of the data folder",
          [] (const juce::File& from, const juce::File& to) {
              juce::StringArray notCarried;
              EXPECT_TRUE (SetupPaths::duplicateFolder (from, to, &notCarried)) << notCarried.joinIntoString (", ");
              for (const auto& name : kForeignNames)
              {
                  EXPECT_EQ (readRaw (rawPath (to, name)), "top " + name);
                  EXPECT_EQ (readRaw (rawPath (to.getChildFile ("Group_1"), name)), "group " + name);
              }
              EXPECT_EQ (readRaw (rawPath (to, "Ordner \xFC") + "/inner.txt"), "inner");
          } },
        { "a group's data folder deleted",
          [] (const juce::File& folder, const juce::File&) {
              EXPECT_TRUE (FolderRemoval::removeAll (folder));
              EXPECT_FALSE (existsRaw (FolderListing::pathOf (folder)));
          } },
        { "a run's results copied into the group's folder",
          [] (const juce::File& work, const juce::File& setupData) {
              const auto group = setupData.getChildFile ("Group_1");
              ASSERT_TRUE (group.createDirectory());
              writeRaw (rawPath (group, "alt \xE4.gra"), "kept");
              ASSERT_TRUE (CalibrationFileOps::copyResults (work, setupData, group));
              EXPECT_EQ (readRaw (rawPath (group, "alt \xE4.gra")), "kept") << "what the group held stays";
              for (const auto& name : kForeignNames)
              {
                  if (FolderListing::matches (name, "*.wav;*.txt;*.json"))
                  {
                      EXPECT_EQ (readRaw (rawPath (group, name)), "top " + name);
                  }
              }
              EXPECT_EQ (group.getChildFile ("plain.wav").loadFileAsString(), "plain");
          } },
        { "the work folder cleaned before a run",
          [] (const juce::File& work, const juce::File&) {
              CalibrationFileOps::cleanWorkFolder (work, false);
              for (const auto& name : kForeignNames)
                  EXPECT_EQ (existsRaw (rawPath (work, name)), ! FolderListing::matches (name, "*.wav;*.txt;*.json"))
                      << name;
              EXPECT_TRUE (work.getChildFile ("Group_1").isDirectory()) << "subfolders are never emptied";
          } },
        { "the work folder's snapshot before an optimiser runs",
          [] (const juce::File& work, const juce::File&) {
              const auto before = WorkFolderSnapshot::of (work);
              EXPECT_FALSE (before.writtenSince (work.getChildFile ("plain.wav")));
          } },
        { "the setup archive of the data folder",
          [] (const juce::File& data, const juce::File& elsewhere) {
              // The data folder of "s.kvo" beside it.
              const auto setupFile = data.getParentDirectory().getChildFile ("s.kvo");
              ASSERT_TRUE (data.moveFileTo (data.getParentDirectory().getChildFile ("_s")));
              setupFile.replaceWithText ("Magic: RNX4_v2\r\n");
              const auto log = elsewhere.getChildFile ("rnx4.log");
              log.replaceWithText ("a line\n");
              const auto zip = elsewhere.getChildFile ("setup.zip");
              ASSERT_TRUE (SetupArchive::write (setupFile, log, zip));
              juce::ZipFile z (zip);
              juce::StringArray names;
              for (int i = 0; i < z.getNumEntries(); ++i)
              {
                  names.add (z.getEntry (i)->filename);
                  EXPECT_TRUE (OutsideText::isStrictUtf8 (z.getEntry (i)->filename));
              }
              EXPECT_EQ (names, (juce::StringArray { "s.kvo", "_s/plain.wav", "rnx4.log" }));
          } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempFolder t;
        const auto folder = t.get().getChildFile ("folder");
        const auto elsewhere = t.get().getChildFile ("elsewhere");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());
        fill (folder);
        row.runAndCheck (folder, elsewhere);
    }
}

// A removal tells what stayed: each path whose own removal failed (a file in
// a folder the user may not write, a folder that cannot be listed), never the
// folders above it that stayed only because of it; the first ten by path and
// a count of the rest. Everything else goes. Run as an ordinary user would.
TEST (FolderListing, ARemovalNamesWhatStayedAndRemovesTheRest)
{
    TempFolder t;
    const auto top = t.get().getChildFile ("Group_1");
    const auto path = [&] (const char* below) { return rawPath (top, below); };
    ASSERT_TRUE (top.getChildFile ("Unlisted/inside.wav").create());
    ASSERT_TRUE (top.getChildFile ("Unwritable").createDirectory());
    for (int i = 0; i < 12; ++i)
        writeRaw (path ("Unwritable") + "/take " + std::to_string (i + 10) + ".wav", "take");
    writeRaw (path ("loose \x80.txt"), "goes");
    ASSERT_TRUE (top.getChildFile ("Gone/deeper/file.txt").create());
    ASSERT_EQ (::chmod (path ("Unlisted").c_str(), 0300), 0);
    ASSERT_EQ (::chmod (path ("Unwritable").c_str(), 0555), 0);

    FolderRemoval::Outcome outcome;
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
        {
            ::chmod (path ("Unlisted").c_str(), 0755);
            ::chmod (path ("Unwritable").c_str(), 0755);
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that read past it could not be dropped";
        }
        outcome = FolderRemoval::remove (top);
    }
    ::chmod (path ("Unlisted").c_str(), 0755);
    ::chmod (path ("Unwritable").c_str(), 0755);

    EXPECT_FALSE (outcome.removed());
    EXPECT_EQ (outcome.stayedCount, 13u);
    std::vector<std::string> expected { path ("Unlisted") };
    for (int i = 0; i < 9; ++i)
        expected.push_back (path ("Unwritable") + "/take " + std::to_string (i + 10) + ".wav");
    EXPECT_EQ (outcome.stayed, expected);
    EXPECT_TRUE (outcome.stayedText().endsWith ("\n... and 3 more")) << outcome.stayedText();
    EXPECT_FALSE (existsRaw (path ("loose \x80.txt")));
    EXPECT_FALSE (existsRaw (path ("Gone")));
    EXPECT_TRUE (existsRaw (path ("Unlisted/inside.wav")));

    EXPECT_TRUE (FolderRemoval::remove (top).removed()) << "once the user may, all goes";
    EXPECT_FALSE (top.exists());
    EXPECT_TRUE (FolderRemoval::remove (top).removed()) << "nothing there is nothing left";
}

// A name from a listing or the name box is that name in its folder: a
// leading "~" is no home folder (the framework's getChildFile reads "~a.kvo"
// as a user's home and "~" as one's own), and a text that is no single name
// gives no file.
TEST (FolderListing, ANameIsJoinedToItsFolderAsItStands)
{
    juce::TemporaryFile t;
    ASSERT_TRUE (t.getFile().createDirectory());
    const auto folder = t.getFile();
    const auto path = folder.getFullPathName();
    struct Case
    {
        const char* name;
        juce::String joined;   // empty: no file
    };
    const Case cases[] = {
        { "~a.kvo", path + "/~a.kvo" },
        { "~", path + "/~" },
        { "~root", path + "/~root" },
        { " Regie ", path + "/ Regie " },
        { "a\\b", path + "/a\\b" },
        { "", {} },
        { ".", {} },
        { "..", {} },
        { "Archiv/inner.kvo", {} },
        { "/etc", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FolderListing::childFile (folder, juce::String::fromUTF8 (c.name)).getFullPathName(), c.joined) << c.name;
    EXPECT_EQ (FolderListing::childFile (juce::File ("/"), "~x").getFullPathName(), "/~x");

    // The file so named is the one on the disk, and the listing names it so.
    writeRaw (rawPath (folder, "~take.wav"), "tilde");
    EXPECT_TRUE (FolderListing::childFile (folder, "~take.wav").existsAsFile());
    EXPECT_EQ (FolderListing::of (folder).named (folder, FolderListing::Kind::file, "*.wav"),
               juce::Array<juce::File> { FolderListing::childFile (folder, "~take.wav") });
    FolderRemoval::removeAll (folder);
}
