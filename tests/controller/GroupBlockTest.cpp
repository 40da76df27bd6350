/*
 * Feeds GroupModel::read with blocks held in memory, with no setup file around them, and checks
 * the values, the models and the returned flag. The flag tells whether the block was read to its
 * Group_End; a block cut short still leaves a group with what was read until then. Most texts are
 * written out by hand, while the first test takes its text from GroupModel::write.
 */
#include "SetupFixture.h"

// The group block of the setup file, read by GroupModel::read after its first line.
namespace
{
std::unique_ptr<GroupModel> readBlock (const juce::String& text, bool* complete = nullptr)
{
    auto g = std::make_unique<GroupModel>();
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    const bool done = g->read (&in);
    if (complete != nullptr)
        *complete = done;
    return g;
}

// One complete section with serial 5. The tests exchange its class name to get their variants,
// wrapping it in a juce::String first because two plain char pointers cannot be added.
const char* const kSection = "Class:AesEbuDevGen2\r\n----------------------------------------------\r\nSerial:5\r\n"
                             "Group_ON:1\r\nData_End:\r\n \r\n";
} // namespace

TEST (GroupBlock, WrittenBlockReadsBackWithItsPrecision)
{
    GroupModel g;
    g.Group_Name = "Live: room";
    g.Group_Sensitivity = -3.27f;
    g.VolumePreset1 = -33.33333f;
    g.Loudness_Calibrated_Level = -21.5f;
    g.Group_HP_Shelve.frequency = 8000;
    g.Group_HP_Shelve.gain = -2.5;
    g.GroupDelayCompensation = 1;
    juce::MemoryOutputStream out;
    g.write (&out);
    const juce::String text = out.toUTF8();
    // The sensitivity is written with one decimal, so -3.27 goes out as -3.3 and the finer value
    // is lost for good.
    EXPECT_TRUE (text.contains ("\r\nGroup_Sensitivity:-3.3\r\n"));

    bool complete = false;
    auto r = readBlock (text, &complete);
    EXPECT_TRUE (complete);
    EXPECT_EQ (r->Group_Name, "Live: room");
    EXPECT_FLOAT_EQ (r->Group_Sensitivity, -3.3f);
    // The preset keeps more digits than the sensitivity: -33.33333 comes back as -33.3333. The
    // tolerance of four float steps, about 0.000015 here, is narrow enough to tell the two apart.
    EXPECT_FLOAT_EQ (r->VolumePreset1, -33.3333f);
    EXPECT_EQ (r->Group_HP_Shelve.frequency, 8000.0);
    EXPECT_EQ (r->Group_HP_Shelve.gain, -2.5);
    EXPECT_EQ (r->Group_HP_Shelve.sampleRate, 96000.0);
    EXPECT_EQ (r->GroupDelayCompensation, 1);
}

TEST (GroupBlock, ValueConversions)
{
    auto g = readBlock ("Group_Sensitivity:-3,5\r\nVolumePreset1:-12,5\r\nGroup_LP_Shelve:1\r\nFrequncy:80\r\n"
                        "Gian:2,5\r\nSR:48000.7\r\nGroup_End:\r\n");
    EXPECT_EQ (g->Group_Sensitivity, -3.0f) << "no decimal comma for the group sensitivity";
    EXPECT_EQ (g->VolumePreset1, -12.5f);
    EXPECT_EQ (g->Group_LP_Shelve.frequency, 80.0) << "shelf lines count by position, whatever their keys";
    EXPECT_EQ (g->Group_LP_Shelve.gain, 2.5);
    // The fraction is cut off, not rounded: 48000.7 would otherwise give 48001.
    EXPECT_EQ (g->Group_LP_Shelve.sampleRate, 48000.0);
}

// A new group starts at 2. A block read to its end without the key is set to 1, while one whose
// Group_End is met where a section was still expected keeps the 2 it started with.
TEST (GroupBlock, PhaseLinearityOfOlderFiles)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        { "Group_Name:Old\r\nGroup_End:\r\n", 1 },                                    // no line: off
        { "GroupDelayCompensation:2\r\nGroup_End:\r\n", 2 },
        { "Group_Nodes:4\r\n \r\nGroup_End:\r\n", 2 },                                // ended inside the node list
    };
    for (const auto& c : cases)
        EXPECT_EQ (readBlock (c.text)->GroupDelayCompensation, c.expected) << c.text;
}

TEST (GroupBlock, NodeLists)
{
    bool complete = false;
    // Lower-case class names still pick the class; more nodes announced than present is fine.
    auto g = readBlock (juce::String ("Group_Nodes:3\r\n \r\n") + juce::String (kSection).replace ("AesEbuDevGen2", "aesebudevgen2")
                            + "Group_End:\r\n \r\n",
                        &complete);
    EXPECT_TRUE (complete);
    ASSERT_EQ (g->models.size(), 1u);
    // The model carries its own spelling of the class, not the lower-case one of the text.
    EXPECT_EQ (g->models[0]->className, "AesEbuDevGen2");

    // A second Group_Nodes line starts the list again.
    g = readBlock (juce::String ("Group_Nodes:1\r\n") + kSection + "Group_Nodes:1\r\n" + kSection + "Group_End:\r\n");
    EXPECT_EQ (g->models.size(), 1u);

    // No Group_Nodes: no models. Group_Nodes 0: sections are skipped up to Group_End.
    g = readBlock (juce::String ("Group_Nodes:0\r\n") + kSection + "Group_End:\r\n", &complete);
    EXPECT_TRUE (complete);
    EXPECT_TRUE (g->models.empty());

    // An unknown class reads as an unrecognised unit; a section cut short is dropped.
    g = readBlock (juce::String ("Group_Nodes:2\r\n") + juce::String (kSection).replace ("AesEbuDevGen2", "Mystery")
                       + "Class:TwowayGen2\r\nSerial:9\r\n",
                   &complete);
    // The text stops inside the second section, so Group_End is never reached and read returns
    // false; the finished first section stays in the list.
    EXPECT_FALSE (complete);
    ASSERT_EQ (g->models.size(), 1u);
    EXPECT_EQ (g->models[0]->className, "UnKnowDevice");
    EXPECT_EQ (g->models[0]->deviceId, 5);
}
