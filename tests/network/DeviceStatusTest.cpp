/*
 * Drives a Device against a simulated network and checks the frames it sends, the place state it
 * ends in and the answers it gives. A typical test puts a unit on the network with unitAt, ties a
 * Device and its model to the same address with linkedDevice, changes a few fields and calls the
 * operation under test. The network log, the values held by the unit and the calls recorded by the
 * model then show the result. Address ownership is kept in engine->ridTable, which some tests
 * alter to see whether the device still transmits. Loops that compare group mode codes clear the
 * shared log for each case.
 */
#include "DeviceFixture.h"

using sim::Bytes;

class DeviceStatus : public DeviceFixture
{
};

// updateStatus picks the codes from the place state, group membership and LED setting, and may
// move the state on: "normal" out of the group becomes "groupoff", sending 9 with the LEDs off or
// 7 with them on. Some states need two codes in a fixed order, as "groupoff" out of the group
// sends 5 and then 7.
TEST_F (DeviceStatus, PlaceStateMachineSendsItsGroupModeCodes)
{
    struct Case
    {
        const char* state;
        bool inGroup;
        bool ledOff;
        std::vector<int> codes;
        const char* after;
    };
    const Case cases[] = {
        { "notplaced", true, false, { 7 }, "notplaced" },
        { "", true, false, { 7 }, "" },
        { "layout", true, false, { 5 }, "layout" },
        { "layout_flashing", true, false, { 13, 12 }, "layout_flashing" },
        { "layout_flashing_mute", false, false, { 13 }, "layout_flashing_mute" },
        { "normal", false, true, { 9 }, "groupoff" },
        { "normal", false, false, { 7 }, "groupoff" },
        { "normal", true, true, { 8 }, "normal" },
        { "normal", true, false, { 4 }, "normal" },
        { "normal_flashing", false, false, { 12 }, "normal_flashing" },
        { "muted", true, false, { 3 }, "muted" },
        { "muted", false, false, {}, "muted" },
        { "soloed", true, false, { 4 }, "soloed" },
        { "soloed", false, false, {}, "soloed" },
        { "ingroup", true, false, { 5 }, "ingroup" },
        { "ingroup", false, false, { 7 }, "groupoff" },
        { "ingroup_flashing", true, false, { 13 }, "ingroup_flashing" },
        { "ingroup_flashing", false, false, { 15 }, "groupoff_flashing" },
        { "groupoff", false, true, { 9 }, "groupoff" },
        { "groupoff", false, false, { 5, 7 }, "groupoff" },
        { "groupoff_flashing", true, false, { 15 }, "groupoff_flashing" },
        { "Normal", true, false, {}, "Normal" },   // any other text sends nothing
    };
    auto& unit = unitAt (12, 0x0C0C0C, "6240A");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.state) + (c.inGroup ? " in group" : " out of group")
                      + (c.ledOff ? " LEDs off" : ""));
        // The unit and the log outlive a case, so without this the previous row's codes would be
        // counted again.
        network.clearLog();
        auto d = linkedDevice (12, 0x0C0C0C, "6240A", "TwowayGen1");
        d->placeState = c.state;
        d->ledOff = c.ledOff ? 1 : 0;
        d->model->groupOn = c.inGroup;
        d->updateStatus();
        EXPECT_EQ (groupModeCodes (12), c.codes);
        EXPECT_EQ (d->placeState, c.after);
        // A row without codes leaves the unit as the previous row set it, so there is nothing to
        // compare, and back() on an empty vector is undefined.
        if (! c.codes.empty())
        {
            // The last code stays in force: after 5 and 7 the unit holds 7.
            EXPECT_EQ (unit.value ("groupMode"), c.codes.back());
            // The lowest bit of the code decides silence: 13 followed by 12 ends with silent at 0,
            // while a final 15 gives 1.
            EXPECT_EQ (unit.value ("silent"), c.codes.back() & 1);
        }
    }
}

// A coordinate of -1 marks the device as not placed. updateStatus then clears groupOn in the model
// and sends 7, the code the table above gives for "notplaced".
TEST_F (DeviceStatus, UnplacedUnitLeavesTheGroup)
{
    unitAt (3, 0x030303, "6240A");
    auto d = linkedDevice (3, 0x030303, "6240A", "TwowayGen1");
    d->XPos = -1;
    d->rid = 0;   // the command goes to the address the model holds and has checked
    d->updateStatus();
    EXPECT_FALSE (d->model->groupOn);
    EXPECT_EQ (groupModeCodes (3), std::vector<int> ({ 7 }));
}

// The same muted device is refreshed twice. Only the change of unitState to 1 between the calls
// lets the group mode code out, here 3, as for "muted" in the group above.
TEST_F (DeviceStatus, SecondGenerationFollowsGroupModeOnlyWhenActive)
{
    unitAt (4, 0x040404, "6240A");
    auto d = linkedDevice (4, 0x040404, "6240A", "TwowayGen2");
    d->placeState = "muted";
    d->typeCode = "2";
    d->updateStatus();
    EXPECT_TRUE (groupModeCodes (4).empty());
    EXPECT_EQ (d->pictureKey, "Twoway6900");   // the picture is chosen all the same

    d->unitState = 1;
    d->updateStatus();
    EXPECT_EQ (groupModeCodes (4), std::vector<int> ({ 3 }));
}

// The model's address counts as valid only while ridTable still maps it to the model's own unit.
// On a mismatch updateStatus sets the model's rid to 0 and sends nothing, but still chooses the
// picture.
TEST_F (DeviceStatus, ModelThatLostItsAddressGetsNothing)
{
    unitAt (5, 0x050505, "6240A");
    auto d = linkedDevice (5, 0x050505, "6240A", "TwowayGen1");
    d->typeCode = "2";
    engine->ridTable[5] = 0x777777;   // the address now belongs to another unit

    d->updateStatus();
    EXPECT_EQ (d->model->rid, 0);
    EXPECT_EQ (d->pictureKey, "Twoway6900");
    // The model's address is already 0 here, so a direct call must stay silent as well.
    d->GroupMode (true, false, false, false, false);
    EXPECT_TRUE (network.sentFrames().empty());
}

// Each operation has to cope with a null model: setters leave the device unchanged, and getters
// answer with their "no reading" values, -999 or false.
TEST_F (DeviceStatus, WithoutAModelNothingHappens)
{
    Device d;
    d.engine = engine.get();
    d.typeCode = "2";
    d.placeState = "normal";
    // Both flags are set so that the false answers below come from the absent model and not from
    // cleared flags.
    d.clipOn = true;
    d.protectionOn = true;
    d.updateStatus();
    d.GroupMode (false, true, true, true, false);
    d.setGroupAudio (1);
    d.setPosition (1, 1, 0, 0, false);
    EXPECT_TRUE (d.pictureKey.isEmpty());
    EXPECT_EQ (d.XPos, -1);
    EXPECT_EQ (d.getDAPeak(), -999);
    EXPECT_FALSE (d.getClipON());
    EXPECT_FALSE (d.getProtectionON());
    EXPECT_TRUE (network.sentFrames().empty());
}

// For these models muting is a level change: "muted" sends -120 and "normal" sends the model's own
// sensitivity again.
TEST_F (DeviceStatus, KXUnitsAreSilencedThroughTheirLevel)
{
    unitAt (8, 0x080808, "KX3161A");
    for (const char* m : { "KX Monitor", "KX3161A" })
    {
        SCOPED_TRACE (m);
        auto d = linkedDevice (8, 0x080808, m, "KXMonitorGen1");
        auto& model = modelOf (*d);
        model.levelSensitivity = -6.5;

        d->placeState = "muted";
        d->updateStatus();
        d->placeState = "normal";
        d->updateStatus();
        EXPECT_EQ (model.callsTo ("setLevelSensitivity"),
                   std::vector<std::string> ({ "setLevelSensitivity -120 1", "setLevelSensitivity -6.5 1" }));
        // The level to return to is read from this field, so muting must not overwrite it with
        // -120.
        EXPECT_EQ (model.levelSensitivity, -6.5);
    }
    EXPECT_TRUE (network.sentFrames (8, 0x2B).empty());
}

// The type code is looked at before the model name: type "4" gives "woofersystem" even for model
// "X", and "3260A" is only matched here under type "1".
TEST_F (DeviceStatus, PictureKeys)
{
    struct Case
    {
        const char* type;
        const char* model;
        const char* key;
    };
    const Case cases[] = {
        { "9", "5540a", "D5540" },          { "9", "5540B", "D5540B" },          { "9", "DI-unknown", "old" },
        { "1", "3260A", "Subwoofer3900" },  { "1", "3282A", "x3282" },          { "2", "4620A", "x4670" },
        { "2", "6262A", "x4670" },          { "2", "T470A", "T470" },           { "2", "2510R", "2510" },
        { "2", "6240A", "Twoway6900" },     { "3", "4650DF", "Threeway4650CF" }, { "3", "4640A", "Threeway4650CF" },
        { "3", "4630AC", "Threeway4630" },  { "3", "4650A", "Threeway4650" },   { "3", "4645A", "Threeway4600" },
        { "3", "6160A", "Threeway6160" },   { "3", "6241A", "Threeway6251" },   { "3", "6330A", "Twoway6900" },
        { "4", "X", "woofersystem" },       { "7", "R550A", "woofersystem" },   { "", "6240A", "old" },
    };
    // The third argument is the fallback key. It comes back unchanged for an empty type or for an
    // interface name that is not known, such as "DI-unknown".
    for (const auto& c : cases)
        EXPECT_EQ (Device::pictureKeyFor (c.type, c.model, "old"), c.key) << c.type << " " << c.model;
}

TEST_F (DeviceStatus, IndicatorsOnlyForSecondGeneration)
{
    struct Case
    {
        int o1, o2, o3;
        int peak;
    };
    // These rows fix which output wins. Levels -10, -5, -20 give -10, not the higher -5, so a
    // plain maximum would fail the first row; -30, -5, -20 gives -5.
    const Case cases[] = { { -10, -5, -20, -10 }, { -30, -5, -20, -5 }, { -30, -25, -20, -20 }, { -7, -9, -7, -7 } };
    RecordingDeviceModel gen2 ("AesEbuDevGen2");
    for (const auto& c : cases)
    {
        Device d;
        d.model = &gen2;
        d.outputLevel1 = c.o1;
        d.outputLevel2 = c.o2;
        d.outputLevel3 = c.o3;
        EXPECT_EQ (d.getDAPeak(), c.peak);
    }

    // The models are declared before the devices that point at them, so they are destroyed later.
    RecordingDeviceModel gen1 ("ThreewayGen1");
    Device d;
    d.clipOn = true;
    d.protectionOn = true;
    d.model = &gen2;
    EXPECT_TRUE (d.getClipON());
    EXPECT_TRUE (d.getProtectionON());
    // The flags in the device are still set; the getters consult the class of the current model on
    // each call, so swapping the model is enough to hide them.
    d.model = &gen1;
    EXPECT_FALSE (d.getClipON());
    EXPECT_FALSE (d.getProtectionON());
    EXPECT_EQ (d.getDAPeak(), -999);
}

// setGroupAudio turns a mode into an input number for the model, then refreshes the status. Where
// the result is input 0 the device leaves the group: "3160A" in mode 4 clears groupOn, moves to
// "groupoff" and sends 5 and 7. The KX rows change state in the same way but send no codes.
TEST_F (DeviceStatus, GroupAudioModes)
{
    struct Case
    {
        const char* model;
        int mode;
        bool groupOnBefore;
        const char* input;   // the recorded setInput call
        bool groupOnAfter;
        const char* state;
        std::vector<int> codes;   // the refresh that follows
    };
    const Case cases[] = {
        { "3160A", 4, true, "setInput 0 0 0 0 0", false, "groupoff", { 5, 7 } },
        { "5540B", 4, true, "setInput 0 0 0 0 0", false, "groupoff", { 5, 7 } },
        { "KX Monitor", 4, true, "setInput 0 0 0 0 0", false, "groupoff", {} },
        { "6240A", 4, false, "setInput 4 0 0 0 0", false, "layout", { 5 } },
        { "6220A", 1, true, "setInput 0 0 0 0 0", false, "groupoff", { 5, 7 } },
        { "3171A", 1, false, "setInput 3 0 0 0 0", true, "layout", { 5 } },
        { "KX3161A", 1, false, "setInput 3 0 0 0 0", false, "layout", {} },
        { "5540A", 1, true, "setInput 3 0 0 0 0", true, "layout", { 5 } },
        { "KX Monitor", 1, true, "setInput 2 0 0 0 0", true, "layout", {} },   // its first default channel
        { "6240A", 1, true, "setInput 1 0 0 0 0", true, "layout", { 5 } },     // the model's channel of input 1
    };
    unitAt (10, 0x0A0A0A, "x");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.model) + " mode " + std::to_string (c.mode));
        network.clearLog();
        auto d = linkedDevice (10, 0x0A0A0A, c.model, "TwowayGen1");
        auto& m = modelOf (*d);
        d->defaultChannels[0] = 2;
        // The two channel sources hold different numbers, so the recorded call shows which was
        // used: 2 from the device, 1 from the model.
        m.aesEbuChannels[0] = 1;
        m.groupOn = c.groupOnBefore;
        d->setGroupAudio (c.mode);
        EXPECT_EQ (m.callsTo ("setInput"), std::vector<std::string> ({ c.input }));
        EXPECT_EQ (m.groupOn, c.groupOnAfter);
        EXPECT_EQ (d->placeState, c.state);
        EXPECT_EQ (groupModeCodes (10), c.codes);
    }
}

// The complete call list is compared, so the input must be set before the digital mode is reset,
// with no other model call.
TEST_F (DeviceStatus, AnalogGroupResetsTheDigitalInputMode)
{
    unitAt (10, 0x0A0A0A, "x");
    auto d = linkedDevice (10, 0x0A0A0A, "3260A", "SubwooferGen2");
    d->setGroupAudio (4);
    EXPECT_EQ (modelOf (*d).calls, std::vector<std::string> ({ "setInput 4 0 0 0 0", "setDigitalInputMode 0 0" }));
}

// One negative coordinate is enough, here ZPos. Unlike updateStatus on an unplaced unit, this path
// sends no code.
TEST_F (DeviceStatus, GroupAudioOnAnUnplacedDeviceOnlyClearsGroupOn)
{
    unitAt (10, 0x0A0A0A, "x");
    for (int mode : { 1, 4 })
    {
        auto d = linkedDevice (10, 0x0A0A0A, "6240A", "TwowayGen1");
        d->ZPos = -1;
        d->setGroupAudio (mode);
        EXPECT_FALSE (d->model->groupOn);
        EXPECT_TRUE (modelOf (*d).calls.empty());
        EXPECT_EQ (d->placeState, "notplaced");
    }
    EXPECT_TRUE (network.sentFrames().empty());
}

// A successful poll leaves the reply in messageBuffer.rx for the caller to parse.
TEST_F (DeviceStatus, PollRetriesOnceAndLeavesTheReply)
{
    auto& u = unitAt (16, 0x101010, "6240A");   // the poll of 16 needs an escaped CRC byte
    u.pollRecords = { 0x02, 0x41, 0x1E, 0x47, 0x01 };
    auto d = linkedDevice (16, 0x101010, "6240A", "TwowayGen2");
    d->initialised = true;

    EXPECT_TRUE (d->Send_Poll());
    // The seven bytes compared are the address, 09 and the five record bytes; the received length
    // of 10 counts three more.
    EXPECT_EQ (sim::hex (Bytes (d->messageBuffer.rx.data, d->messageBuffer.rx.data + 7)),
               "10 09 02 41 1E 47 01");
    EXPECT_EQ (d->messageBuffer.rx.length, 10);

    // One unanswered poll is retried with the identical frame.
    network.clearLog();
    // The unit ignores one frame, so the first attempt fails and the second is answered, which
    // must leave the device on line.
    u.silentFrames = 1;
    EXPECT_TRUE (d->Send_Poll());
    const auto polls = network.sentFrames (16, 0x08);
    ASSERT_EQ (polls.size(), 2u);
    EXPECT_EQ (polls[0], polls[1]);
    EXPECT_EQ (d->rid, 16);
    EXPECT_TRUE (d->initialised);
}

// Two silent attempts are the limit. The device then gives up its address, clears its table entry
// and refreshes its status.
TEST_F (DeviceStatus, PollThatGoesUnansweredTwiceTakesTheUnitOffLine)
{
    auto& u = unitAt (20, 0x141414, "6240A");
    auto d = linkedDevice (20, 0x141414, "6240A", "TwowayGen1");
    d->initialised = true;
    d->unitState = 1;
    // In this state a refresh normally sends a code in or out of the group, so the empty 0x2B list
    // below shows that the lost address stopped it.
    d->placeState = "normal";
    u.silentFrames = 2;

    EXPECT_FALSE (d->Send_Poll());
    EXPECT_EQ (network.sentFrames (20, 0x08).size(), 2u);
    EXPECT_EQ (engine->ridTable[20].load(), 0u);
    EXPECT_EQ (d->rid, 0);
    EXPECT_FALSE (d->initialised);
    EXPECT_EQ (d->unitState, 0);
    // The refresh found the address gone: the model lost it and nothing was sent.
    EXPECT_EQ (d->model->rid, 0);
    EXPECT_TRUE (network.sentFrames (20, 0x2B).empty());

    // Off line already: no frame, still false.
    network.clearLog();
    EXPECT_FALSE (d->Send_Poll());
    EXPECT_TRUE (network.sentFrames().empty());
}

// The ownership check comes before transmission. The device goes inactive but, unlike after two
// silent polls, keeps its rid and must not clear an entry that belongs to another unit.
TEST_F (DeviceStatus, PollOfAnAddressTakenByAnotherUnitSendsNothing)
{
    unitAt (21, 0x151515, "6240A");
    auto d = linkedDevice (21, 0x151515, "6240A", "TwowayGen1");
    d->initialised = true;
    d->placeState = "layout";
    d->unitState = 1;
    engine->ridTable[21] = 0x999999;

    EXPECT_FALSE (d->Send_Poll());
    EXPECT_FALSE (d->initialised);
    EXPECT_EQ (d->unitState, 0);
    EXPECT_EQ (engine->ridTable[21].load(), 0x999999u);   // someone else's entry stays
    EXPECT_EQ (d->rid, 21);
    EXPECT_TRUE (network.sentFrames().empty());
}

// Send_Poll reports success for this model without any traffic, so true does not prove that the
// unit answered.
TEST_F (DeviceStatus, KXMonitorWithAnAddressIsNotPolled)
{
    unitAt (22, 0x161616, "KX3161A");
    auto d = linkedDevice (22, 0x161616, "KX Monitor", "KXMonitorGen1");
    EXPECT_TRUE (d->Send_Poll());
    EXPECT_TRUE (network.sentFrames().empty());
}
