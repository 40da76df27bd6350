/*
 * Follows a place in the room, given as a ring and a place on that ring, to the name, channel and
 * calibration group of a unit. RoomPlace is checked first by itself, as a table and by symmetry;
 * then Device::setPosition is run on linked units, where it applies those results and certain
 * models override them. The model behind modelOf records its setter calls as text in calls, and
 * the network log supplies the group mode codes sent to the address. The closing test covers the
 * line format a Device writes to a setup file.
 */
#include "DeviceFixture.h"

#include "network/RoomPlace.h"

#include <set>

class DevicePosition : public DeviceFixture
{
protected:
    // The override replaces the fixture's SetUp, so the base version has to be called explicitly,
    // before the unit is added.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        unitAt (kAddress, kId, "x");
    }

    std::unique_ptr<Device> placed (const juce::String& modelString, const juce::String& typeCode = "2")
    {
        auto d = linkedDevice (kAddress, kId, modelString, "TwowayGen1");
        d->typeCode = typeCode;
        // Lies outside the ids 0 to 40 that rings 1 to 5 can give, so a 99 found later proves that
        // setPosition left the group alone.
        d->model->calibrationGroupId = 99;
        return d;
    }

    static constexpr int kAddress = 30;
    static constexpr uint32_t kId = 0x1E1E1E;
};

TEST_F (DevicePosition, LabelsChannelsAndCalibrationGroups)
{
    struct Case
    {
        int ring, place;
        const char* label;   // nullptr: none
        int channel;
        int group;           // -1: unchanged
    };
    // A ring has 6 * ring places, with Center at 0 and Rear Center at 3 * ring. Lower places are
    // on the right with channel 2, higher ones on the left with channel 1. On ring 2, places 3 and
    // 9 are the two sides and share group 5. Label and group are decided separately: 0/3 has no
    // label but still group 0, while 7/4 and 1/6 have neither.
    const Case cases[] = {
        { 0, 0, "Center ", 1, 0 },          { 0, 3, nullptr, 0, 0 },
        { 1, 0, "Center ", 1, 0 },          { 1, 1, "Right ", 2, 1 },
        { 1, 2, "Surround Right ", 2, 2 },  { 1, 3, "Rear Center ", 1, 0 },
        { 1, 4, "Surround Left ", 1, 2 },   { 1, 5, "Left ", 1, 1 },
        { 2, 3, "Right Side ", 2, 5 },      { 2, 9, "Left Side ", 1, 5 },
        { 2, 6, "Rear Center ", 1, 0 },     { 2, 11, "Left ", 1, 3 },
        { 3, 8, "Rear Right ", 2, 15 },     { 3, 10, "Rear Left ", 1, 15 },
        { 4, 6, "Right Side ", 2, 21 },     { 4, 18, "Left Side ", 1, 21 },
        { 5, 22, "Surround Left ", 1, 34 }, { 5, 23, "Left ", 1, 33 },
        { 5, 14, "Rear Right ", 2, 40 },    { 5, 29, "Left ", 1, 27 },
        { 7, 0, "Center ", 1, 0 },          { 7, 4, nullptr, 0, -1 },
        { 1, 6, nullptr, 0, -1 },           { -3, 0, "Center ", 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.ring) + "/" + std::to_string (c.place));
        juce::String label;
        int channel = 0;
        EXPECT_EQ (RoomPlace::channelLabel (c.ring, c.place, label, channel), c.label != nullptr);
        if (c.label != nullptr)
        {
            EXPECT_EQ (label, c.label);
            EXPECT_EQ (channel, c.channel);
        }
        // Starts at a value no place gives, so -1 afterwards means the function did not touch it.
        int group = -1;
        RoomPlace::calibrationGroup (c.ring, c.place, group);
        EXPECT_EQ (group, c.group);
    }
}

TEST_F (DevicePosition, MirrorPlacesShareTheirGroupAndTakeTheOtherChannel)
{
    std::set<int> ids;
    for (int ring = 1; ring <= 5; ++ring)
        for (int place = 0; place < 6 * ring; ++place)
        {
            SCOPED_TRACE (std::to_string (ring) + "/" + std::to_string (place));
            // On ring 2, place 9 mirrors to 12 - 9 = 3. The modulo keeps place 0 on itself instead
            // of turning it into 12, which lies past the ring.
            const int mirror = (6 * ring - place) % (6 * ring);
            juce::String label, mirrorLabel;
            // The two groups start at different values, so they cannot match merely because
            // neither was written.
            int channel = 0, mirrorChannel = 0, group = -1, mirrorGroup = -2;
            ASSERT_TRUE (RoomPlace::channelLabel (ring, place, label, channel));
            ASSERT_TRUE (RoomPlace::channelLabel (ring, mirror, mirrorLabel, mirrorChannel));
            ASSERT_TRUE (RoomPlace::calibrationGroup (ring, place, group));
            ASSERT_TRUE (RoomPlace::calibrationGroup (ring, mirror, mirrorGroup));
            EXPECT_EQ (group, mirrorGroup);
            // Replacing the side on both labels leaves the rest to compare: "Surround Right " and
            // "Surround Left " become equal.
            EXPECT_EQ (label.replace ("Right", "Left"), mirrorLabel.replace ("Right", "Left"));
            EXPECT_EQ (channel, place > 0 && place < 3 * ring ? 2 : 1);
            EXPECT_EQ (group == 0, place == 0 || place == 3 * ring);
            ids.insert (group);
        }
    // Rings 1 to 5 use the ids 1..40 once per mirror pair, and 0 on the axis.
    EXPECT_EQ (ids.size(), 41u);
    // The set is ordered, so this is the largest id. Each ring adds 3 * ring - 1 mirror pairs, 2 +
    // 5 + 8 + 11 + 14 = 40 in all, and the shared 0 of the axis makes 41.
    EXPECT_EQ (*ids.rbegin(), 40);
}

TEST_F (DevicePosition, PlacingAMonitor)
{
    auto d = placed ("6240A");
    auto& m = modelOf (*d);
    // Cleared first, so that finding it set afterwards shows that placing on layer 0 joins the
    // group.
    m.groupOn = false;
    d->setPosition (2, 9, 0, 0, false);

    EXPECT_EQ (d->name, "Left Side 6240A");
    EXPECT_EQ (d->XPos, 2);
    EXPECT_EQ (d->YPos, 9);
    EXPECT_EQ (d->ZPos, 0);
    EXPECT_EQ (m.calibrationGroupId, 5);
    EXPECT_TRUE (m.groupOn);
    EXPECT_EQ (m.aesEbuChannels[0], 1);
    EXPECT_EQ (m.calls, std::vector<std::string> ({ "setDefaultAES_EBU_Channel 1 0 0 0 1 0",
                                                    "setTestSignal 000001000 0 0" }));
    EXPECT_EQ (d->placeState, "layout_flashing_mute");
    // Muted with the placement pattern before and after the generator is stopped.
    EXPECT_EQ (groupModeCodes (kAddress), std::vector<int> ({ 13, 13 }));

    // keepActive keeps a unit out of the group; a negative layer takes it out.
    d->setPosition (2, 3, 0, 1, false);
    EXPECT_EQ (d->name, "Right Side 6240A");
    EXPECT_EQ (m.aesEbuChannels[0], 2);
    EXPECT_TRUE (m.groupOn);
    d->setPosition (2, 3, -1, 1, false);
    EXPECT_FALSE (m.groupOn);
    // The negative layer has just taken the unit out. With keepActive set, returning to layer 0
    // keeps the flag as found and does not bring it back in.
    d->setPosition (2, 3, 0, 1, false);
    EXPECT_FALSE (m.groupOn);
}

TEST_F (DevicePosition, ModelOverrides)
{
    struct Case
    {
        const char* model;
        const char* type;
        int keepActive;
        bool groupOnBefore;
        const char* name;
        std::vector<std::string> channelCalls;
        int group;
        bool groupOnAfter;
    };
    // Place 3/2 alone would give channel 2 and group 9, so rows with other values show an
    // override. The two 3160A rows with keepActive 1 differ in the flag beforehand and keep it,
    // while keepActive 0 clears it. The 6330A gets the ordinary channel first and then 3, so that
    // order decides what it ends up with.
    const Case cases[] = {
        { "3260A", "1", 0, false, "Right 3260A", { "setDefaultAES_EBU_Channel 3 0 0 0 1 0" }, 0, true },
        { "3160A", "1", 0, true, "Right 3160A", { "setDefaultAES_EBU_Channel 3 3 3 3 1 0" }, 0, false },
        { "3160A", "1", 1, true, "Right 3160A", { "setDefaultAES_EBU_Channel 3 3 3 3 1 0" }, 0, true },
        { "3160A", "1", 1, false, "Right 3160A", { "setDefaultAES_EBU_Channel 3 3 3 3 1 0" }, 0, false },
        { "5540A", "9", 0, true, "Right 5540A", { "setDefaultAES_EBU_Channel 3 3 3 3 1 0" }, 9, false },
        { "5540B", "9", 0, true, "Right 5540B", { "setDefaultAES_EBU_Channel_24 3 3 3 3 3 3 3 3 1 0" }, 9, false },
        { "6330A", "3", 0, false, "Right 6330A",
          { "setDefaultAES_EBU_Channel 2 0 0 0 1 0", "setDefaultAES_EBU_Channel 3 0 0 0 1 0" }, 9, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.model) + " keepActive " + std::to_string (c.keepActive));
        auto d = placed (c.model, c.type);
        auto& m = modelOf (*d);
        m.groupOn = c.groupOnBefore;
        d->setPosition (3, 2, 0, c.keepActive, false);
        EXPECT_EQ (d->name, c.name);
        std::vector<std::string> channelCalls;
        // Filters out the test signal calls. The prefix also matches the _24 setter with its eight
        // channels, so both variants are compared.
        for (const auto& call : m.calls)
            if (call.rfind ("setDefaultAES_EBU_Channel", 0) == 0)
                channelCalls.push_back (call);
        EXPECT_EQ (channelCalls, c.channelCalls);
        EXPECT_EQ (m.calibrationGroupId, c.group);
        EXPECT_EQ (m.groupOn, c.groupOnAfter);
    }

    // A subwoofer of the 32xx family joins the group even with a negative layer.
    auto sub = placed ("3282A", "1");
    sub->setPosition (3, 2, -1, 0, false);
    EXPECT_TRUE (sub->model->groupOn);
}

TEST_F (DevicePosition, KXMonitorIsNamedAfterItsOutput)
{
    auto d = placed ("KX Monitor");
    auto& m = modelOf (*d);
    d->kxOutput = 4;
    d->setPosition (1, 5, 0, 0, false);
    // The output name takes the place of the model name here: output 4 is "2B", behind the label
    // "Left ".
    EXPECT_EQ (d->name, "Left 2B");
    EXPECT_TRUE (m.callsTo ("setDefaultAES_EBU_Channel").empty());
    EXPECT_EQ (m.calibrationGroupId, 1);
    EXPECT_FALSE (m.groupOn);

    d->kxOutput = 1;
    d->setPosition (1, 6, 0, 0, false);   // a place without a label
    // Without a label the model name returns, and no blank precedes "1A" because the blank belongs
    // to the label.
    EXPECT_EQ (d->name, "KX Monitor1A");
}

TEST_F (DevicePosition, UnplacingKeepsGroupMembership)
{
    for (auto spot : { std::pair<int, int> (-1, -1), std::pair<int, int> (-10, -10) })
    {
        // Both rounds use the same address; without clearing, the second would also see the codes
        // of the first and find four instead of two.
        network.clearLog();
        auto d = placed ("6240A");
        auto& m = modelOf (*d);
        d->setPosition (spot.first, spot.second, 0, 0, false);
        // Placing leaves membership alone; the refresh of an unplaced unit takes it out.
        EXPECT_FALSE (m.groupOn);
        EXPECT_EQ (m.calibrationGroupId, 99);
        EXPECT_EQ (d->placeState, "notplaced");
        EXPECT_EQ (d->name, "6240A");
        EXPECT_EQ (m.calls, std::vector<std::string> ({ "setTestSignal 000001000 0 0" }));
        EXPECT_EQ (groupModeCodes (kAddress), std::vector<int> ({ 7, 7 }));
    }
}

TEST_F (DevicePosition, PlaceWithoutLabelKeepsTheModelName)
{
    auto d = placed ("6240A");
    d->setPosition (7, 4, 0, 0, false);
    EXPECT_EQ (d->name, "6240A");
    // Place 4 on ring 7 has no group either, so the 99 from placed survives.
    EXPECT_EQ (d->model->calibrationGroupId, 99);
    EXPECT_TRUE (modelOf (*d).callsTo ("setDefaultAES_EBU_Channel").empty());
}

TEST_F (DevicePosition, SetupFileLine)
{
    Device d;
    juce::MemoryOutputStream out;
    EXPECT_TRUE (d.writeTo (&out, "XPos:", juce::String (3)));
    EXPECT_TRUE (d.writeTo (&out, "Name:", juce::String::fromUTF8 ("Left \xc3\xa9")));
    EXPECT_EQ (out.toString(), juce::String::fromUTF8 ("XPos:3\r\nName:Left \xc3\xa9\r\n"));
    // A missing stream is reported as a failed write, not dereferenced.
    EXPECT_FALSE (d.writeTo (nullptr, "XPos:", "3"));
}
