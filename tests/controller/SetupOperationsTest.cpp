/*
 * Drives the controller's setup against a simulated network and checks that devices, group models
 * and sent frames stay in agreement. A test either puts devices straight into the setup with
 * addDevice, or adds units to the network and lets discover() find them. A group has to exist
 * before devices can have models, and devices added by hand get theirs from setGroup, so that call
 * comes before d->model is touched. Results are read from the devices' placeState, from the values
 * stored in the models and from the simulator's frame log.
 */
#include "SetupFixture.h"
#include "SimGen2Decoders.h"
#include "network/Adapter.h"

// Keeping the setup and the network in step: group switching, discovery,
// solo and mute, bass management, phase generators and group membership.
class SetupOperations : public SetupFixture
{
protected:
    // Discovery as the controller runs it: the race, then the matching pass.
    void discover()
    {
        // The race comes first because updateDevices matches ids against the addresses the engine
        // holds in ridTable. The other way round, the matching pass would not yet see a newly
        // found unit.
        engine->Race();
        setup->updateDevices();
    }

    // Gives the first match in list order, or null when no device has the model. The setup keeps
    // ownership, so the pointer is good as long as the entry stays in the list.
    Device* deviceWithModel (const juce::String& model)
    {
        for (auto& d : setup->devices)
            if (d->modelString == model)
                return d.get();
        return nullptr;
    }

    // Copies the states in list order, entry i belonging to devices[i], so one comparison covers
    // the whole setup, including units that should not have changed.
    static std::vector<juce::String> states (RNXSetup& s)
    {
        std::vector<juce::String> out;
        for (auto& d : s.devices)
            out.push_back (d->placeState);
        return out;
    }
};

TEST_F (SetupOperations, SetGroupNeedsAnEngineAndAGroupThatExists)
{
    setup->engine = nullptr;
    setup->AddGroup();
    setup->Active_Group = 1;
    setup->setGroup (2);
    EXPECT_EQ (setup->Active_Group, 1);

    setup->engine = engine.get();
    // Group numbers count from 1 while the vector counts from 0, so Active_Group 1 means
    // groups[0]. With one group in the list, 7 and 0 lie on either side of the valid range.
    setup->setGroup (7);
    EXPECT_EQ (setup->Active_Group, 1) << "a group number past the list changes nothing";
    setup->setGroup (0);
    EXPECT_EQ (setup->Active_Group, 1);
}

TEST_F (SetupOperations, NewUnitsBecomeDevicesOutOfTheGroup)
{
    // The group is made before discovery so that there is a model list for the new devices to be
    // linked into.
    setup->AddGroup();
    network.addUnit (0x000101, "6230A");
    network.addUnit (0x000202, "5540B");
    network.addUnit (0x000303, "3250A");
    discover();

    ASSERT_EQ (setup->devices.size(), 3u);
    // Discovery adds one model for each new unit in the order of the device list, which is why
    // models[i] can be compared with devices[i] below.
    GroupModel& g = *setup->groups[0];
    ASSERT_EQ (g.models.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        Device& d = *setup->devices[i];
        EXPECT_TRUE (d.initialised);
        // An rid of 0 stands for "no address". The number is held twice, in the device and in its
        // model, and the two have to agree after every pass.
        EXPECT_NE (d.rid.load(), 0);
        EXPECT_EQ (d.model, g.models[i].get());
        EXPECT_EQ (d.model->rid, d.rid.load());
        EXPECT_FALSE (d.model->groupOn);
        EXPECT_EQ (d.model->getSerialString(), d.getSerialString());
    }
    EXPECT_EQ (setup->devices[0]->model->className, "TwowayGen2");
    EXPECT_EQ (setup->devices[2]->model->className, "SubwooferGen2");

    // A second pass finds nothing new.
    discover();
    EXPECT_EQ (setup->devices.size(), 3u);
}

TEST_F (SetupOperations, NewKxSubwooferBringsEightMonitors)
{
    setup->AddGroup();
    network.addUnit (0x00ABCD, "KX3161A");
    discover();

    // One unit on the network yields nine entries: the subwoofer at index 0, then its eight
    // outputs at 1 to 8, so the index equals the kxOutput number.
    ASSERT_EQ (setup->devices.size(), 9u);
    EXPECT_EQ (setup->devices[0]->modelString, "KX3161A");
    for (int n = 1; n <= 8; ++n)
    {
        Device& m = *setup->devices[(size_t) n];
        EXPECT_EQ (m.modelString, "KX Monitor");
        // The monitors share the subwoofer's id, so deviceId alone does not identify an entry
        // here; kxOutput tells them apart.
        EXPECT_EQ (m.deviceId, 0x00ABCD);
        EXPECT_EQ (m.kxOutput, n);
        EXPECT_EQ (m.barcode, "KX_Cha" + juce::String (n));
        // Odd outputs take channel 1 and even ones channel 2: n = 3 gives 1, n = 4 gives 2.
        EXPECT_EQ (m.defaultChannels[0], n % 2 == 1 ? 1 : 2);
        EXPECT_LT (m.XPos, 0) << "unplaced";
        ASSERT_NE (m.model, nullptr);
        EXPECT_EQ (m.model->className, "KXMonitorGen1");
        EXPECT_FALSE (m.model->groupOn);
        EXPECT_EQ (m.model->getKXOutput(), n);
        EXPECT_EQ (m.model->getDefaultAES_EBU_Channel (0), n % 2 == 1 ? 1 : 2);
        EXPECT_EQ (m.model->getSerialString(), m.getSerialString());
    }
}

TEST_F (SetupOperations, ReturningUnitGetsItsAddressAndSettingsBack)
{
    // A device as read from a file: known, uninitialised, no address.
    setup->AddGroup();
    // The last two arguments are the position. 1, 0 counts as placed, since 0 is a valid
    // coordinate and a negative one means unplaced.
    addDevice (*setup, 0x000101, "5540B", 1, 0);
    setup->setGroup (1);
    ASSERT_NE (setup->devices[0]->model, nullptr);
    setup->devices[0]->model->groupOn = true;

    network.addUnit (0x000101, "5540B");
    // Emptying the log leaves just the frames of this discovery, so the broadcast found at the end
    // must come from it.
    network.clearLog();
    discover();

    Device& d = *setup->devices[0];
    EXPECT_EQ (setup->devices.size(), 1u) << "no new device for a known id";
    EXPECT_TRUE (d.initialised);
    EXPECT_EQ (d.rid.load(), network.unitById (0x000101)->address);
    EXPECT_EQ (d.model->rid, d.rid.load());
    EXPECT_TRUE (d.model->groupOn) << "placed and in the group: stays in";
    EXPECT_FALSE (network.sentFrames (0xFF, 0x04).empty()) << "paced by a stay-online broadcast";
}

TEST_F (SetupOperations, UnplacedReturningUnitLeavesTheGroup)
{
    setup->AddGroup();
    addDevice (*setup, 0x000101, "5540B", -1, -1);
    setup->setGroup (1);
    // The start is the same as for the placed unit in the test before, apart from the position.
    // That alone decides that discovery takes this unit out of the group and sets its placeState
    // to match.
    setup->devices[0]->model->groupOn = true;
    network.addUnit (0x000101, "5540B");
    discover();
    EXPECT_FALSE (setup->devices[0]->model->groupOn);
    EXPECT_EQ (setup->devices[0]->placeState, "groupoff");
}

TEST_F (SetupOperations, AddressTakeOverClearsOnlyItsOwnOldEntry)
{
    setup->AddGroup();
    Device& d = addDevice (*setup, 0x000101, "5540B");
    setup->setGroup (1);
    // The device still claims address 30, but the table gives 30 to id 0x777 while the unit itself
    // sits at 40. The pass must move the device to 40 without zeroing entry 30, which would cost
    // the other unit its address.
    d.rid = 30;
    engine->ridTable[30] = 0x000777;   // now another unit's
    unitAt (40, 0x000101, "5540B");
    setup->updateDevices();
    EXPECT_EQ (d.rid.load(), 40);
    EXPECT_EQ (engine->ridTable[30].load(), 0x000777u);

    // Second move, from 40 to 50, with the device marked as lost. The table names the id at 50 and
    // has 0 at 40; afterwards the device must follow to 50 and entry 40 must still be free.
    d.initialised = false;
    engine->ridTable[40] = 0;
    engine->ridTable[50] = 0x000101;
    network.unitById (0x000101)->address = 50;
    setup->updateDevices();
    EXPECT_EQ (d.rid.load(), 50);
    EXPECT_EQ (engine->ridTable[40].load(), 0u);
}

TEST_F (SetupOperations, EveryDeviceIsLinkedIntoTheActiveGroup)
{
    // Group 2 is read from a file that knew only one of the two devices.
    setup->AddGroup();
    addDevice (*setup, 0x000101, "5540B");
    addDevice (*setup, 0x000202, "5540B");
    setup->setGroup (1);
    auto g2 = std::make_unique<GroupModel>();
    // The stranger merely lends its identity to a model of group 2. It never joins setup->devices
    // and goes away with the test.
    Device stranger;
    stranger.modelString = "5540B";
    stranger.deviceId = 0x000999;
    g2->setDeviceToGroup (setup->devices[0].get());
    g2->setDeviceToGroup (&stranger);   // as many models as devices, one of another unit
    setup->groups.push_back (std::move (g2));
    // Groups is a count held beside the vector, so a group pushed or erased by hand needs the
    // count changed too.
    setup->Groups = 2;

    // Group 2 has two models for two devices, so comparing the counts would call it complete. One
    // of them belongs to 0x999 and none to 0x202, so the link has to be made unit by unit and the
    // missing model added.
    setup->setGroup (2);
    GroupModel& g = *setup->groups[1];
    for (auto& d : setup->devices)
    {
        bool inActive = false;
        // Comparing pointers and not ids shows that the device uses a model owned by this group,
        // not its equal in group 1.
        for (auto& m : g.models)
            inActive = inActive || m.get() == d->model;
        EXPECT_TRUE (inActive) << d->deviceId;
        EXPECT_EQ (d->model->getSerialString(), d->getSerialString());
    }

    // Deleting the group left behind cannot leave a device dangling.
    setup->groups.erase (setup->groups.begin());
    // The erase destroyed the first group's models and made the former group 2 number 1. A device
    // still pointing into the erased group would now hold a dead pointer, which is why the loop
    // above checks every one.
    setup->Groups = 1;
    setup->setGroup (1);
    EXPECT_EQ (setup->devices[1]->model->deviceId, 0x000202);
}

TEST_F (SetupOperations, DefaultGroupNames)
{
    setup->AddGroup();
    setup->AddGroup();
    setup->AddGroup();
    EXPECT_EQ (setup->groups[0]->Group_Name, "Group");
    EXPECT_EQ (setup->groups[1]->Group_Name, "Group_2");
    EXPECT_EQ (setup->groups[2]->Group_Name, "Group_3");
    // AddGroup also makes the new group the active one, so after three calls the third is active.
    EXPECT_EQ (setup->Active_Group, 3);

    setup->groups[0]->Group_Name = "Group_4";
    setup->groups[1]->Group_Name = "Group_3";
    // The third group is both the last and the active one here. Its position alone would give
    // Group_3, but that name and Group_4 are taken, so it has to become Group_5 and not a
    // duplicate.
    setup->AddDefaultGroupName();
    EXPECT_EQ (setup->groups[2]->Group_Name, "Group_5");
}

TEST_F (SetupOperations, OrganiseDevicesWalksTheRings)
{
    setup->AddGroup();
    addDevice (*setup, 1, "3250A", 1, 5);       // subwoofer, ring 1
    addDevice (*setup, 2, "6230A", -1, -1);     // unplaced
    addDevice (*setup, 3, "6230A", 0, 0);       // monitor, ring 0
    addDevice (*setup, 4, "6230A", 1, 3);
    addDevice (*setup, 5, "6230A", 1, 3);       // shares the place: stays behind
    setup->setGroup (1);
    setup->organizeDevices();
    std::vector<juce::int64> order;
    for (auto& d : setup->devices)
        order.push_back (d->deviceId);
    // The device at ring 0 (id 3) leads, then those at places 3 (id 4) and 5 (id 1) of ring 1. Ids
    // 2 and 5 have no place of their own, so their order is left open and the size check shows
    // that neither was dropped.
    EXPECT_EQ (order[0], 3);
    EXPECT_EQ (order[1], 4);
    EXPECT_EQ (order[2], 1);
    EXPECT_EQ (order.size(), 5u);
}

TEST_F (SetupOperations, SoloAndMute)
{
    setup->AddGroup();
    for (int i = 1; i <= 4; ++i)
        addDevice (*setup, i, "5540B", 1, i);
    setup->setGroup (1);
    for (auto& d : setup->devices)
        d->model->groupOn = true;
    // The fourth unit is the control: being outside the group, it has to read "groupoff" after
    // each solo or mute of the others.
    setup->devices[3]->model->groupOn = false;
    Device* a = setup->devices[0].get();
    Device* b = setup->devices[1].get();
    // groupOn was written by hand, so this call brings the states to a known start before the
    // first solo.
    setup->setClearSoloMutes();

    // The second argument switches the solo on or off, the third makes it exclusive. Even without
    // the third, group members in the normal state are muted by the solo.
    setup->setDeviceSolo (a, true, false);
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "soloed", "muted", "muted", "groupoff" }));
    setup->setClearSoloMutes();
    setup->setDeviceSolo (a, true, false);
    // The solo of a has muted b. Setting b to normal by hand lets the second solo start from a
    // unit that is not muted.
    setup->devices[1]->placeState = "normal";
    setup->setDeviceSolo (b, true, false);
    EXPECT_EQ (a->placeState, "soloed") << "not exclusive: the first stays soloed";
    setup->setDeviceSolo (b, true, true);
    EXPECT_EQ (a->placeState, "muted");

    // At this point a is muted, since the exclusive solo of b took it down. Switching its solo off
    // still brings it back to normal, not to the state it had before.
    setup->setDeviceSolo (a, false, false);
    EXPECT_EQ (a->placeState, "normal");

    setup->setClearSoloMutes();
    // An exclusive mute mirrors the solo: the chosen unit falls silent and the other group members
    // become "soloed".
    setup->setDeviceMute (a, true, true);
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "muted", "soloed", "soloed", "groupoff" }));
}

// Muting one unit leaves the others playing ("soloed" on the wire); those are
// not solos the user asked for. Soloing the muted unit afterwards must leave it
// the one unit playing, and only it is marked as a user's solo.
TEST_F (SetupOperations, SoloAfterMuteSilencesTheUnitsLeftPlaying)
{
    setup->AddGroup();
    for (int i = 1; i <= 3; ++i)
        addDevice (*setup, i, "5540B", 1, i);
    setup->setGroup (1);
    for (auto& d : setup->devices)
        d->model->groupOn = true;
    Device* a = setup->devices[0].get();
    Device* b = setup->devices[1].get();
    setup->setClearSoloMutes();

    setup->setDeviceMute (a, true, false);
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "muted", "soloed", "soloed" }));
    for (auto& d : setup->devices)
        EXPECT_FALSE (d->soloedByUser);

    // The state word cannot tell this case from a second solo, because units left playing and
    // units the user chose both read "soloed". The soloedByUser flag decides: the other two lack
    // it here and are silenced, while a has it in the next step and keeps playing.
    setup->setDeviceSolo (a, true, false);
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "soloed", "muted", "muted" }));
    EXPECT_TRUE (a->soloedByUser);

    // A second solo beside the user's first keeps both; muting a third keeps them.
    setup->setDeviceSolo (b, true, false);
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "soloed", "soloed", "muted" }));
    EXPECT_TRUE (a->soloedByUser && b->soloedByUser);
    // A mute takes the flag from the muted unit alone, so the solo of a survives it.
    setup->setDeviceMute (b, true, false);
    EXPECT_TRUE (a->soloedByUser);
    EXPECT_FALSE (b->soloedByUser);

    setup->setClearSoloMutes();
    setup->setDeviceSolo (a, true, true);
    setup->setDeviceMute (b, true, true);
    // The third unit goes from muted to soloed as b is muted. The state of a reads the same before
    // and after, so its lost flag is the one sign that its solo has ended.
    EXPECT_EQ (states (*setup), (std::vector<juce::String> { "soloed", "muted", "soloed" }));
    EXPECT_FALSE (a->soloedByUser) << "an exclusive mute leaves the others merely playing";
}

TEST_F (SetupOperations, SystemMute)
{
    Adapter adapter;
    adapter.engine = engine.get();
    adapter.online = true;
    setup->adapter = &adapter;
    addDevice (*setup, 1, "5540B");

    setup->ToggleMute (true);
    // sentFrames filters the log by the first two bytes: the address, 0x01 for the adapter, and
    // the command, 0x2B.
    EXPECT_TRUE (network.sentFrames (0x01, 0x2B).empty()) << "no groups: nothing at all";
    EXPECT_FALSE (setup->muted);

    setup->AddGroup();
    setup->ToggleMute (true);
    ASSERT_EQ (network.sentFrames (0x01, 0x2B).size(), 1u);
    EXPECT_EQ (sim::hex (network.sentFrames (0x01, 0x2B)[0]), "01 2B 01");
    EXPECT_EQ (setup->devices[0]->placeState, "muted");
    setup->ToggleMute (false);
    // The third byte carries the mute, 1 for on and 0 for off. The log is not cleared in between,
    // so the unmute is the second entry, index 1.
    EXPECT_EQ (sim::hex (network.sentFrames (0x01, 0x2B)[1]), "01 2B 00");
    EXPECT_EQ (setup->devices[0]->placeState, "normal");
}

TEST_F (SetupOperations, MultichannelModeFollowsTheFirstDigitalInterface)
{
    setup->AddGroup();
    addDevice (*setup, 1, "5540A");   // out of the group: ignored
    addDevice (*setup, 2, "5540B");
    addDevice (*setup, 3, "5540A");
    addDevice (*setup, 4, "3250A");
    setup->setGroup (1);
    setup->devices[0]->model->groupOn = false;
    setup->devices[1]->model->groupOn = true;
    setup->devices[2]->model->groupOn = true;
    // List order matters: entry 0 is skipped for being out of the group, so the 5540B at entry 1
    // decides ahead of the 5540A at entry 2. The result is read from the subwoofer at entry 3.
    setup->checkNeedForMultichannelMode();
    // Starting at -1 makes the check fail if the getter writes nothing.
    int mode = -1;
    setup->devices[3]->model->getDigitalInputMode (&mode);
    EXPECT_EQ (mode, 2);
}

TEST_F (SetupOperations, BassManagementFollowsThePlacedSubwoofers)
{
    setup->AddGroup();
    Device& sub = addDevice (*setup, 1, "3250A", 1, 1);
    Device& mon = addDevice (*setup, 2, "6230A", 1, 2);
    setup->setGroup (1);
    sub.model->groupOn = true;
    mon.model->groupOn = true;
    GroupModel& g = *setup->groups[0];

    sub.model->setSubwooferCrossover (1, false);
    // Two questions are kept apart here. A placed subwoofer in the group is enough for
    // getSubwoofersInGroup, while getNeedBassManagement also wants a crossover other than the
    // full-band code 1.
    EXPECT_FALSE (setup->getNeedBassManagement()) << "full band is no bass management";
    EXPECT_TRUE (setup->getSubwoofersInGroup());

    sub.model->setSubwooferCrossover (80, false);
    EXPECT_TRUE (setup->getNeedBassManagement());
    // The monitor is set to 1 first, so the 90 read back can only have come from Group_Crossover.
    mon.model->setSubwooferCrossover (1, false);
    g.Group_Crossover = 90;
    setup->updateBassManagements();
    int code = 0;
    mon.model->getSubwooferCrossover (&code);
    EXPECT_EQ (code, 90);

    // Without the global mode the group's value is not handed to the members: the monitor stays at
    // 1 although Group_Crossover is 90.
    g.Group_Crossover_GlobalMode = false;
    mon.model->setSubwooferCrossover (1, false);
    setup->updateBassManagements();
    mon.model->getSubwooferCrossover (&code);
    EXPECT_EQ (code, 1);

    // groupOn is still true, so the position alone turns both answers to false.
    sub.XPos = -1;
    EXPECT_FALSE (setup->getNeedBassManagement()) << "an unplaced subwoofer does not count";
    EXPECT_FALSE (setup->getSubwoofersInGroup());
}

TEST_F (SetupOperations, UnitDelayLowersTheSystemDelay)
{
    setup->AddGroup();
    addDevice (*setup, 1, "6230A", 1, 1);
    setup->setGroup (1);
    GroupModel& g = *setup->groups[0];
    // This is the limit before the unit gets its delay. With Video_Delay filling all of it, the
    // 5.0 of unit delay must pull the limit below Video_Delay; setDelay then has to lower the
    // group's value to the new maximum and give the model the same one.
    const int room = g.models[0]->getMaximumVDCDelay();
    ASSERT_GT (room, 10);
    g.Video_Delay = room;   // more than the group allows once the delay grows
    setup->setDelay (0, 5.0, false);
    EXPECT_EQ (g.Video_Delay, g.getMaximumVDCDelay());
    EXPECT_EQ (g.models[0]->getVDCDelay(), g.Video_Delay);

    // The first argument is an index into the device list, so with one device 7 is past its end.
    setup->setDelay (7, 5.0, false);   // no such device: nothing happens
}

TEST_F (SetupOperations, PhaseGeneratorDependsOnTheAdapterBuild)
{
    Adapter adapter;
    adapter.engine = engine.get();
    adapter.online = true;
    setup->adapter = &adapter;
    setup->AddGroup();
    Device& sub = addDevice (*setup, 0x111, "3282A", 1, 1);
    Device& mon = addDevice (*setup, 0x222, "6231A", 1, 2);
    unitAt (5, 0x111, "3282A");
    unitAt (6, 0x222, "6231A");
    // No discovery runs here, so the devices are given by hand the addresses at which their units
    // sit.
    sub.rid = 5;
    mon.rid = 6;
    setup->setGroup (1);
    setup->phaseSubwoofer = &sub;
    setup->phaseMonitor = &mon;
    sub.model->setSubwooferCrossover (0, false);

    // The adapter's version string picks the path, and 2704 and 2705 are the neighbours on either
    // side of the boundary. The older build gets one broadcast to 0xFF, the newer one a frame
    // addressed to the adapter at 0x01.
    adapter.dspVersion = "2704";
    setup->calibrateSetGeneratorPhase (false);
    EXPECT_EQ (network.sentFrames (0xFF, 0x05).size(), 1u) << "single generator to every unit";
    EXPECT_TRUE (network.sentFrames (0x01, 0x15).empty());

    adapter.dspVersion = "2705";
    setup->calibrateSetGeneratorPhase (false);
    EXPECT_EQ (network.sentFrames (0x01, 0x15).size(), 1u) << "dual generator through the adapter";
    EXPECT_EQ (sub.model->groupSensitivity, 0.0f);

    // The trial phase is sent with both units silenced and their levels put back.
    const double before = sub.model->getLevelSensitivity();
    // The returned levels are what the restore call needs, so they must be kept until the
    // generator has been set. Leaving out the restore, or calling it before the generator, would
    // lose the quiet switch-over.
    const auto levels = setup->calibrateQuietPhase (90);
    EXPECT_TRUE (levels.quietened);
    EXPECT_EQ (levels.subwoofer, before);
    setup->calibrateSetGeneratorPhase (false);
    setup->calibrateRestoreLevels (levels);
    EXPECT_EQ (sub.model->getLevelSensitivity(), before);

    setup->phaseMonitor = nullptr;
    setup->calibrateSetGeneratorPhase (false);   // no pair: nothing, no crash
    // With half of the pair missing, quietened is false, which tells the caller that no levels
    // were changed and none need restoring.
    EXPECT_FALSE (setup->calibrateQuietPhase (90).quietened);
}

TEST_F (SetupOperations, ToggleInGroupByKindAndAudioMode)
{
    setup->AddGroup();
    Device& narrow = addDevice (*setup, 1, "6220A", 1, 1);
    Device& sub1 = addDevice (*setup, 2, "3160A", 1, 2);
    Device& mon = addDevice (*setup, 3, "6230A", 1, 3);
    setup->setGroup (1);
    for (auto& d : setup->devices)
        d->model->groupOn = false;
    GroupModel& g = *setup->groups[0];
    // This field stays at 4 for the whole test. The later change from analog to digital comes from
    // a member's input, not from here.
    g.Group_Audio = 4;

    setup->toggleInGroup (&narrow);
    EXPECT_TRUE (narrow.model->groupOn) << "analog group: the 6220A toggles";
    // The subwoofer is already out, so a plain toggle would have put it in. Staying out shows that
    // the call forced it.
    setup->toggleInGroup (&sub1);
    EXPECT_FALSE (sub1.model->groupOn) << "analog group: a first-generation subwoofer is forced out";
    EXPECT_EQ (sub1.placeState, "groupoff");

    // One in-group unit on a digital input makes the group digital.
    setup->toggleInGroup (&mon);
    mon.model->setInput (1, false, false, false, false);
    setup->toggleInGroup (&narrow);
    EXPECT_FALSE (narrow.model->groupOn) << "digital group: the 6220A is forced out";
    setup->toggleInGroup (&sub1);
    EXPECT_TRUE (sub1.model->groupOn) << "digital group: the subwoofer toggles";
}


TEST_F (SetupOperations, UnitLostAndFoundAgainTakesANewAddressAndItsSettings)
{
    // The decoders let the simulated unit act on the frames it receives, so that its level can be
    // read back at the end.
    sim::installGen2Decoders (network);
    setup->AddGroup();
    auto& unit = network.addUnit (0x000777, "6230A");
    discover();
    ASSERT_EQ (setup->devices.size(), 1u);
    Device& d = *setup->devices[0];
    d.XPos = 1;
    d.YPos = 0;
    d.model->groupOn = true;
    d.model->setLevelSensitivity (-6.0, false);
    const int first = d.rid;

    // The unit goes away: two silent polls free its address, the poll marks it lost.
    unit.silentFrames = 2;
    engine->Poll();
    ASSERT_EQ (engine->ridTable[first].load(), 0u);
    // Poll has freed the table entry; the test drops the device's flag itself, so the next
    // discovery meets it as a lost unit.
    d.initialised = false;

    // It comes back without an address (powered up again) and is found by the next race.
    unit.address = 0;
    // With its state wiped, the unit has forgotten the level. The -6.0 read at the end must
    // therefore come from frames sent after this point, out of the device's model.
    unit.state.clear();
    network.clearLog();
    discover();

    EXPECT_EQ (setup->devices.size(), 1u) << "the same device, not a new one";
    EXPECT_NE (d.rid.load(), first) << "addresses go on round the ring";
    EXPECT_EQ (d.rid.load(), unit.address);
    EXPECT_EQ (d.model->rid, unit.address);
    EXPECT_TRUE (d.initialised);
    EXPECT_NEAR (unit.value ("level.dB"), -6.0, 0.01) << "its stored level was sent again";
}

TEST_F (SetupOperations, SoloAndMuteReachTheUnitsAsGroupModeCodes)
{
    setup->AddGroup();
    for (uint32_t id : { 0x101u, 0x202u })
        network.addUnit (id, "5540B");
    discover();
    for (auto& d : setup->devices)
    {
        d->XPos = 1;
        // The ids give two different places: 0x101 is 257 and leaves 5, 0x202 is 514 and leaves 3.
        d->YPos = (int) d->deviceId % 7;
        d->model->groupOn = true;
        d->unitState = 1;   // active units take the group-mode commands
    }
    setup->setClearSoloMutes();
    Device& a = *setup->devices[0];
    Device& b = *setup->devices[1];
    network.clearLog();

    setup->setDeviceSolo (&a, true, true);
    // Takes the third byte of the newest 0x2B frame sent to the unit, or -1 if there was none.
    // Reading the newest one lets the mute be checked without clearing the log after the solo.
    const auto last = [&] (Device& d) {
        const auto frames = network.sentFrames ((uint8_t) d.rid.load(), 0x2B);
        return frames.empty() ? -1 : (int) frames.back()[2];
    };
    EXPECT_EQ (last (a), 4) << "soloed: audible";
    EXPECT_EQ (last (b), 3) << "muted by the exclusive solo: silent";

    // Muting the soloed unit exclusively swaps both codes, so b has to be sent a frame as well
    // although the call names a.
    setup->setDeviceMute (&a, true, true);
    EXPECT_EQ (last (a), 3);
    EXPECT_EQ (last (b), 4);
}
