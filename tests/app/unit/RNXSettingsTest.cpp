/*
 * Checks settings held in two files, the user's own and a computer-wide one. A read takes the
 * user's value first, then the computer-wide one, then the caller's default, while changes go to
 * the user's file alone. The tests end a settings object's scope before looking at the disk, then
 * open a second object to see what was really stored. A user file that exists but cannot be read
 * counts as present: the run works in memory and the file stays as it was.
 */
#include "ui/RNXSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct RNXSettingsTest : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File user, common;

    void SetUp() override
    {
        // Neither folder exists yet, so a test that writes no file begins as a first start.
        user = folder.getFile().getChildFile ("config/Varkelo/RNXv4.cfg");
        common = folder.getFile().getChildFile ("etc/Varkelo/RNXv4.cfg");
    }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    void writeCommon (const juce::String& key, const juce::String& value)
    {
        // The file is put together by hand and nothing is escaped, so key and value must not hold
        // quotes, ampersands or angle brackets.
        common.getParentDirectory().createDirectory();
        common.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\""
                                + key + "\" val=\"" + value + "\"/>\n</PROPERTIES>\n");
    }
};
} // namespace

TEST_F (RNXSettingsTest, FirstStartWritesCreatedOnce)
{
    const auto now = juce::Time (2024, 2, 7, 9, 5, 3);
    {
        RNXSettings settings (user, common);
        EXPECT_TRUE (settings.userFileWasMissing());
        settings.markCreatedIfNew (now);
    }
    ASSERT_TRUE (user.existsAsFile()) << "saved, its folder created";

    auto xml = juce::parseXML (user);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute ("name", "created");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "07.03.24 09:05:03"); // juce::Time months count from 0

    // The next start keeps the first stamp.
    RNXSettings again (user, common);
    EXPECT_FALSE (again.userFileWasMissing());
    // The later time must be ignored, since the file already existed when this object was made.
    again.markCreatedIfNew (juce::Time (2030, 0, 1, 0, 0, 0));
    EXPECT_EQ (again.getUserSettings()->getValue ("created"), "07.03.24 09:05:03");
}

TEST_F (RNXSettingsTest, ComputerWideFileIsAReadOnlyFallback)
{
    writeCommon ("theme", "light");
    const auto commonBefore = common.loadFileAsString();
    {
        RNXSettings settings (user, common);
        auto* s = settings.getUserSettings();
        // The computer-wide "light" wins over the default "dark" given here; the next key is in
        // neither file, so its default of 900 comes back.
        EXPECT_EQ (s->getValue ("theme", "dark"), "light");
        EXPECT_EQ (s->getIntValue ("Window_Width", 900), 900);

        s->setValue ("theme", "dark");
        EXPECT_EQ (s->getValue ("theme"), "dark");
    }

    EXPECT_EQ (common.loadFileAsString(), commonBefore);
    // A fresh object has nothing in memory, so "dark" can only come from the user's file.
    RNXSettings settings (user, common);
    EXPECT_EQ (settings.getUserSettings()->getValue ("theme"), "dark") << "the user's value shadows";
    EXPECT_EQ (settings.getUserFile(), user);
}

TEST_F (RNXSettingsTest, UnreadableFilesGiveDefaults)
{
    user.getParentDirectory().createDirectory();
    user.replaceWithText ("not xml at all");
    // Called for the folder it creates; the next line replaces the content with broken XML.
    writeCommon ("x", "1");
    common.replaceWithText ("<PROPERTIES");

    RNXSettings settings (user, common);
    EXPECT_EQ (settings.getUserSettings()->getValue ("language", "none"), "none");
    EXPECT_EQ (settings.getUserSettings()->getIntValue ("toastPanelDelay_s", -1), -1);
}

TEST_F (RNXSettingsTest, ASettingsFileThatCannotBeReadIsLeftUntouched)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const std::vector<Case> cases {
        { "damaged", [] (const juce::File& f) { f.replaceWithText ("<PROPERTIES><VALUE name=\"LoginID\" val=\"x"); } },
        { "a link that leads nowhere readable", [] (const juce::File& f) { f.getSiblingFile ("loop").createSymbolicLink (f, true);
                                                                           // The first link makes the settings file point to
                                                                           // "loop" and the second makes "loop" point back, so
                                                                           // opening either fails. An existence check that
                                                                           // follows links would take the file for missing.
                                                                           f.createSymbolicLink (f.getSiblingFile ("loop"), true); } },
        { "not readable by its user", [] (const juce::File& f) {
              f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"LoginID\" val=\"kept\"/></PROPERTIES>\n");
              ::chmod (f.getFullPathName().toRawUTF8(), 0);
          } },
    };
    for (const auto& c : cases)
    {
        // The case is picked by its text, so the label in the table and this one must change
        // together.
        if (juce::String (c.what) == "not readable by its user" && ::geteuid() == 0)
            continue; // the super-user reads every file
        // Starts each case in an empty folder, without the earlier case's file or its "loop" link.
        user.getParentDirectory().deleteRecursively();
        user.getParentDirectory().createDirectory();
        c.make (user);
        // lstat looks at the link itself; stat would follow the loop and fail.
        struct stat before {};
        ::lstat (user.getFullPathName().toRawUTF8(), &before);

        {
            RNXSettings settings (user, common);
            // Were the file taken for missing, the next call would stamp it as new and a save
            // could overwrite the user's data.
            EXPECT_FALSE (settings.userFileWasMissing()) << c.what;
            settings.markCreatedIfNew (juce::Time::getCurrentTime());
            settings.getUserSettings()->setValue ("theme", "light");
            EXPECT_EQ (settings.getUserSettings()->getValue ("theme"), "light") << "the run goes on in memory";
        }

        struct stat after {};
        ASSERT_EQ (::lstat (user.getFullPathName().toRawUTF8(), &after), 0) << c.what;
        // Saving through a temporary file and a rename would give the path a new inode; writing in
        // place would move the modification time checked next.
        EXPECT_EQ (after.st_ino, before.st_ino) << c.what << ": never replaced";
        EXPECT_EQ (after.st_mtime, before.st_mtime) << c.what;
        // The pattern matches names that begin with a dot, so the settings file and "loop" are not
        // counted.
        EXPECT_EQ (user.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary left";
    }
}
