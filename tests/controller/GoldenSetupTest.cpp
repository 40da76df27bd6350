#include "SetupFixture.h"

// Setup files kept under tests/controller/golden: each reads, writes back the
// same bytes (but for the day it was modified) and reads again equal.
namespace
{
juce::File golden (const char* name)
{
    return juce::File (RNX_TESTS_DIR).getChildFile ("controller/golden").getChildFile (name);
}

juce::String withoutModified (const juce::String& text)
{
    juce::StringArray ls;
    ls.addLines (text);
    for (auto& l : ls)
        if (l.startsWith ("Modified: "))
            l = "Modified: ";
    return ls.joinIntoString ("\n");
}
} // namespace

using GoldenSetup = SetupFixture;

TEST_F (GoldenSetup, CurrentFilesRoundTripByteForByte)
{
    for (const char* name : { "second_generation.kvo", "first_generation.kvo" })
    {
        const juce::String original = golden (name).loadFileAsString();
        ASSERT_TRUE (original.isNotEmpty()) << name;
        bool ok = false;
        auto s = readText (original, &ok);
        ASSERT_TRUE (ok) << name;
        s->RNX_Version = "4.0.0";
        const juce::String written = writeText (*s);
        EXPECT_EQ (withoutModified (written), withoutModified (original)) << name;
        EXPECT_EQ (written.length(), original.length()) << name;

        auto again = readText (written, &ok);
        ASSERT_TRUE (ok) << name;
        again->RNX_Version = "4.0.0";
        EXPECT_EQ (writeText (*again), written) << name;
    }
}

TEST_F (GoldenSetup, CurrentFilesHoldWhatTheyShould)
{
    auto s = readText (golden ("second_generation.kvo").loadFileAsString());
    ASSERT_EQ (s->devices.size(), 5u);
    ASSERT_EQ (s->groups.size(), 2u);
    EXPECT_EQ (s->groups[1]->Group_Name, "Group_2");
    std::vector<juce::String> classes;
    for (auto& m : s->groups[0]->models)
        classes.push_back (m->className);
    EXPECT_EQ (classes, (std::vector<juce::String> { "TwowayGen2", "ThreewayGen2", "SubwooferGen2",
                                                      "WooferExtensionGen2", "AesEbuDevGen2" }));
    EXPECT_EQ (s->groups[0]->models[0]->levelSensitivity, -3.25);
    for (auto& d : s->devices)
        EXPECT_EQ (d->model->getSerialString(), d->getSerialString()) << "linked into the active group";

    auto t = readText (golden ("first_generation.kvo").loadFileAsString());
    classes.clear();
    for (auto& m : t->groups[0]->models)
        classes.push_back (m->className);
    EXPECT_EQ (classes, (std::vector<juce::String> { "TwowayGen1", "ThreewayGen1_1", "ThreewayGen1", "SubwooferGen1",
                                                      "AesEbuDev", "UnKnowDevice" }));
}

TEST_F (GoldenSetup, PreviousVersionLayoutIsConverted)
{
    bool ok = false;
    auto s = readText (golden ("previous_version.kvo").loadFileAsString(), &ok);
    ASSERT_TRUE (ok);
    EXPECT_DOUBLE_EQ (s->RoomWidth, 4.5);
    ASSERT_TRUE (s->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (s->devices[0]->XPos, 4);
    EXPECT_EQ (s->devices[0]->YPos, 0);
    EXPECT_EQ (s->devices[1]->XPos, 4);
    EXPECT_EQ (s->devices[1]->YPos, 9);
    EXPECT_EQ (s->devices[2]->XPos, 4) << "a kept centre cell";
    EXPECT_EQ (s->GridSize, 5);
    EXPECT_EQ (s->layoutStyleName, "large");

    // Written back, it is a current file and is not converted again.
    auto t = readText (writeText (*s), &ok);
    ASSERT_TRUE (ok);
    EXPECT_EQ (t->Magic, "RNX4_v2");
    EXPECT_FALSE (t->layoutStyleFromRNX3toRNX4());
    EXPECT_EQ (t->devices[1]->YPos, 9);
}
