// What the file dialog keeps in the settings file: per purpose its last and
// recent folders, canonical, each once, at most five; what it reads back is
// bounded and strict UTF-8, and an earlier version's keys per pattern are
// still the setup files' memory.
#include "controller/SettingsFile.h"
#include "ui/FileDialogMemory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using Purpose = SetupFileChooser::Purpose;

juce::File folderAt (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (path);
}
} // namespace

TEST (FileDialogMemory, EachPurposeKeepsItsOwnLastAndRecentFolders)
{
    juce::PropertySet settings;
    FileDialogMemory setups (&settings, Purpose::setupFiles), rnx3 (&settings, Purpose::rnx3Setup),
        picture (&settings, Purpose::supportPicture);
    setups.chosenIn (folderAt ("/home/tester/Setup Files"));
    rnx3.chosenIn (folderAt ("/home/tester/RNXv3/Setup Files"));
    picture.chosenIn (folderAt ("/home/tester/Pictures"));
    setups.chosenIn (folderAt ("/home/tester/Setup Files/Archiv"));

    EXPECT_EQ (setups.lastFolder(), folderAt ("/home/tester/Setup Files/Archiv"));
    EXPECT_EQ (setups.recentFolders(), juce::StringArray ({ "/home/tester/Setup Files/Archiv", "/home/tester/Setup Files" }));
    EXPECT_EQ (rnx3.lastFolder(), folderAt ("/home/tester/RNXv3/Setup Files"));
    EXPECT_EQ (rnx3.recentFolders(), juce::StringArray ({ "/home/tester/RNXv3/Setup Files" }));
    EXPECT_EQ (picture.lastFolder(), folderAt ("/home/tester/Pictures"));
    EXPECT_EQ (settings.getValue ("fileDialogFolder:rnx3Setup"), "/home/tester/RNXv3/Setup Files") << "the key names the purpose";

    FileDialogMemory none (nullptr, Purpose::setupFiles);
    none.chosenIn (folderAt ("/tmp"));
    EXPECT_EQ (none.lastFolder(), juce::File());
}

TEST (FileDialogMemory, RecentFoldersAreCanonicalEachOnceNewestFirstAndAtMostFive)
{
    juce::PropertySet settings;
    FileDialogMemory memory (&settings, Purpose::setupFiles);
    for (const auto* path : { "/d/1", "/d/2", "/d/1" })
        memory.chosenIn (folderAt (path));
    EXPECT_EQ (settings.getValue ("fileDialogRecent:setupFiles"), "/d/1\n/d/2") << "a folder chosen again is listed once";
    for (const auto* path : { "/d/3", "/d/1", "/d/4", "/d/5", "/d/6", "/d/x/../7/." })
        memory.chosenIn (folderAt (path));
    EXPECT_EQ (memory.recentFolders(), juce::StringArray ({ "/d/7", "/d/6", "/d/5", "/d/4", "/d/1" }));
    EXPECT_EQ (memory.lastFolder(), folderAt ("/d/7"));
    // As stored (a reader would hide a longer list or a repeat).
    EXPECT_EQ (settings.getValue ("fileDialogRecent:setupFiles"), "/d/7\n/d/6\n/d/5\n/d/4\n/d/1");

    // The same folder by another spelling is the same folder.
    memory.chosenIn (folderAt ("/d/./5/"));
    memory.chosenIn (folderAt ("/d/8/.."));
    EXPECT_EQ (memory.recentFolders(), juce::StringArray ({ "/d", "/d/5", "/d/7", "/d/6", "/d/4" }));

    // A folder whose name holds a line break cannot be one line.
    memory.chosenIn (folderAt ("/d/two\nlines"));
    EXPECT_EQ (memory.lastFolder(), folderAt ("/d"));
}

TEST (FileDialogMemory, TheKeysOfAnEarlierVersionAreTheSetupFilesMemoryOnly)
{
    juce::PropertySet settings;
    settings.setValue ("fileDialogFolder:*.kvo", "/home/tester/Archiv");
    settings.setValue ("fileDialogRecent:*.kvo", "/home/tester/Archiv\n/home/tester/Setup Files");
    settings.setValue ("fileDialogFolder:*.png;*.jpg;*.jpeg", "/home/tester/Pictures");
    FileDialogMemory setups (&settings, Purpose::setupFiles), rnx3 (&settings, Purpose::rnx3Setup),
        picture (&settings, Purpose::supportPicture);
    EXPECT_EQ (setups.lastFolder(), folderAt ("/home/tester/Archiv"));
    EXPECT_EQ (setups.recentFolders(), juce::StringArray ({ "/home/tester/Archiv", "/home/tester/Setup Files" }));
    EXPECT_EQ (rnx3.lastFolder(), juce::File()) << "the Import starts in the old version's folder";
    EXPECT_TRUE (rnx3.recentFolders().isEmpty());
    EXPECT_EQ (picture.lastFolder(), folderAt ("/home/tester/Pictures"));

    setups.chosenIn (folderAt ("/home/tester/Neu"));
    EXPECT_EQ (setups.recentFolders(), juce::StringArray ({ "/home/tester/Neu", "/home/tester/Archiv", "/home/tester/Setup Files" }))
        << "what the user had is kept";
}

// The settings file is outside text: a value written by hand or by another
// program is read bounded, strict UTF-8, absolute and each folder once.
TEST (FileDialogMemory, RecentFoldersReadFromTheSettingsFileAreBoundedAndChecked)
{
    juce::String many;
    for (int i = 0; i < 5000; ++i)
        many << "/d/" << i << "\n";
    juce::String repeated;
    for (int i = 0; i < 5000; ++i)
        repeated << "/d/same\n";
    const juce::String overLong = "/" + juce::String::repeatedString ("x", (int) FileDialogMemory::maxPathBytes);
    struct Case
    {
        const char* what;
        juce::String stored;
        juce::StringArray recent;
    };
    const Case cases[] = {
        { "5,000 lines: the first five", many, { "/d/0", "/d/1", "/d/2", "/d/3", "/d/4" } },
        { "one folder 5,000 times: once", repeated + "/d/other", { "/d/same", "/d/other" } },
        { "relative, empty and dotted lines", "Archiv\n\n~/x\n/d/a/../b\r\n/d/b/.\n/d/c", { "/d/b", "/d/c" } },
        { "a path over the bound", overLong + "\n/d/after", { "/d/after" } },
        { "past the bytes read", "/d/a\n/" + juce::String::repeatedString ("x", (int) FileDialogMemory::maxRecentBytes) + "\n/d/late",
          { "/d/a" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileDialogMemory::recentIn (c.stored), c.recent) << c.what;
}

// The same through a settings file on the disk whose bytes are not UTF-8.
TEST (FileDialogMemory, AFolderThatIsNotStrictUtf8IsNotOffered)
{
    juce::TemporaryFile file;
    std::ofstream (file.getFile().getFullPathName().toStdString(), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        << "<VALUE name=\"fileDialogRecent:setupFiles\" val=\"/d/Regie 100\x80&#10;/d/over\xc0\xaflong&#10;/d/M\xc3\xbcller\"/>\n"
        << "<VALUE name=\"fileDialogFolder:setupFiles\" val=\"/d/Regie 100\x80\"/>\n"
        << "</PROPERTIES>\n";
    SettingsFile settings (file.getFile());
    FileDialogMemory memory (&settings, Purpose::setupFiles);
    EXPECT_EQ (memory.recentFolders(), juce::StringArray ({ juce::String::fromUTF8 ("/d/M\xc3\xbcller") }));
    EXPECT_EQ (memory.lastFolder(), juce::File());
}
