#include "RNXSettings.h"

#include <gtest/gtest.h>

namespace
{
struct RNXSettingsTest : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File user, common;

    void SetUp() override
    {
        user = folder.getFile().getChildFile ("config/Varkelo/RNXv4.cfg");
        common = folder.getFile().getChildFile ("etc/Varkelo/RNXv4.cfg");
    }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    void writeCommon (const juce::String& key, const juce::String& value)
    {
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
        EXPECT_EQ (s->getValue ("theme", "dark"), "light");
        EXPECT_EQ (s->getIntValue ("Window_Width", 900), 900);

        s->setValue ("theme", "dark");
        EXPECT_EQ (s->getValue ("theme"), "dark");
    }

    EXPECT_EQ (common.loadFileAsString(), commonBefore);
    RNXSettings settings (user, common);
    EXPECT_EQ (settings.getUserSettings()->getValue ("theme"), "dark") << "the user's value shadows";
    EXPECT_EQ (settings.getUserFile(), user);
}

TEST_F (RNXSettingsTest, UnreadableFilesGiveDefaults)
{
    user.getParentDirectory().createDirectory();
    user.replaceWithText ("not xml at all");
    writeCommon ("x", "1");
    common.replaceWithText ("<PROPERTIES");

    RNXSettings settings (user, common);
    EXPECT_EQ (settings.getUserSettings()->getValue ("language", "none"), "none");
    EXPECT_EQ (settings.getUserSettings()->getIntValue ("toastPanelDelay_s", -1), -1);
}
