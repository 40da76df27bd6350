/*
 * Works the first-generation subwoofer's settings pop-up and checks where each choice ends up: in
 * the model, in the simulated unit's state, or in the group's crossover settings. open() builds
 * the pop-up for one id and hands it over once it has read its unit, so what a test stores
 * beforehand is what the controls start from. The group is shared state: SetUp makes it digital
 * with individual crossovers, and several tests change it before they open a pop-up. The last test
 * uses the same network for the KX monitor's pop-up.
 */
#include "PanelFixture.h"

#include "device_panels/MonKXSettingsComponent.h"
#include "device_panels/SubGen1SettingsComponent.h"

namespace
{
constexpr uint32_t kSub = 0x400001, kKX = 0x400002, kMonitor = 0x400003;

// A first-generation subwoofer, a KX subwoofer with its passive monitors, and
// a second-generation monitor, in a digital group.
struct SubGen1SettingsTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { kSub, "3160A" }, { kKX, "KX3161A" }, { kMonitor, "6240A" } });
        // Group_Audio is 1 for a digital group here and 4 for an analog one further down. With the
        // global mode off each unit keeps a crossover of its own, which the crossover combo needs
        // to be usable in the first test.
        group().Group_Audio = 1;
        group().Group_Crossover_GlobalMode = false;
        for (auto id : { kSub, kKX, kMonitor })
            join (id);
    }

    std::unique_ptr<SubGen1SettingsComponent> open (uint32_t id = kSub)
    {
        return whenRead (std::make_unique<SubGen1SettingsComponent> (&dev (id), &tile));
    }

    // Finds a KX monitor by its output, as it has no id in the list given to start(); nullptr if
    // no device has that output.
    Device* kxMonitor (int output)
    {
        for (auto& d : setup().devices)
            if (d->modelString == "KX Monitor" && d->kxOutput == output)
                return d.get();
        return nullptr;
    }
};

TEST_F (SubGen1SettingsTest, EachControlReachesTheUnit)
{
    struct Row
    {
        uint32_t id;
        // What the unit holds after "Full Band": 100 on the 3160A but 1 on the KX3161A, for the
        // same text in the combo.
        int fullBandOnWire;
        double passThroughOnWire;   // the KX unit only stores it
    };
    for (auto row : { Row { kSub, 100, 0 }, Row { kKX, 1, -1 } })
    {
        auto popup = open (row.id);
        pick (popup->crossoverCombo(), "60Hz");
        EXPECT_EQ (state (row.id, "crossover.hz"), 60);
        pick (popup->crossoverCombo(), "Full Band");
        EXPECT_EQ (state (row.id, "crossover.hz"), row.fullBandOnWire);

        // With four inputs of two channels each, 4B is the eighth choice and arrives as 8; "No
        // LFE" arrives as 0.
        pick (popup->lfeChannelCombo(), "LFE in 4B");
        EXPECT_EQ (state (row.id, "lfe.channel"), 8);
        EXPECT_EQ (state (row.id, "lfe.mode"), 0);
        // The gain travels in the mode: 0 after the channel was picked, 2 once this toggle is on.
        click (popup->lfeGainToggle());
        EXPECT_EQ (state (row.id, "lfe.mode"), 2);
        pick (popup->lfeChannelCombo(), "No LFE");
        EXPECT_EQ (state (row.id, "lfe.channel"), 0);

        // Switched on silently first, so that the click turns it off whatever the unit started
        // with.
        popup->passThroughToggle().setToggleState (true, juce::dontSendNotification);
        click (popup->passThroughToggle());
        EXPECT_EQ (state (row.id, "passThrough"), row.passThroughOnWire);
        // Starts as true, so the false below can only come from the model.
        bool on = true;
        model (row.id).getPassThrough (&on);
        EXPECT_FALSE (on);

        // The channel codes are stored for the next full re-send only.
        const int before = framesTo (row.id);
        // All eight toggles are cleared without a notification, so that the codes below follow
        // from the three clicks alone.
        for (int input = 1; input <= 4; ++input)
            for (int ch = 0; ch < 2; ++ch)
                popup->channelToggle (input, ch).setToggleState (false, juce::dontSendNotification);
        // An input's code counts 1 for its first channel and 2 for its second: input 2 with only
        // the second gives 2, input 4 with both gives 1 + 2 = 3, and input 1 with neither gives 0.
        click (popup->channelToggle (2, 1));
        click (popup->channelToggle (4, 0));
        click (popup->channelToggle (4, 1));
        EXPECT_EQ (model (row.id).getDefaultAES_EBU_Channel (1), 0);
        EXPECT_EQ (model (row.id).getDefaultAES_EBU_Channel (2), 2);
        EXPECT_EQ (model (row.id).getDefaultAES_EBU_Channel (4), 3);
        EXPECT_EQ (framesTo (row.id), before);

        popup->idSlider().setValue (4, juce::sendNotificationSync);
        EXPECT_TRUE (settleTasks()) << "the id is stored beside the message thread";
        EXPECT_EQ (model (row.id).subwooferGroupId, 4);
    }
}

TEST_F (SubGen1SettingsTest, ShowsStoredValues)
{
    model (kSub).setLFESettings (5, 120, 1, 0, 0, false);
    model (kSub).setSubwooferCrossover (47, false);
    // The same codes read the other way, for inputs 1 to 4 in order: 1 lights only the first
    // channel of input 1, 2 the second of input 3, and 3 includes the first of input 4.
    model (kSub).setDefaultAES_EBU_Channel (1, 0, 2, 3, false, false);
    auto popup = open();
    EXPECT_EQ (popup->lfeChannelCombo().getText(), "No LFE");
    EXPECT_TRUE (popup->lfeGainToggle().getToggleState());
    EXPECT_EQ (popup->crossoverCombo().getText(), "47Hz");
    // 47 Hz is no item of the list and is shown as plain text; a JUCE combo box answers 0 when no
    // item is selected.
    EXPECT_EQ (popup->crossoverCombo().getSelectedId(), 0);
    EXPECT_TRUE (popup->channelToggle (1, 0).getToggleState());
    EXPECT_FALSE (popup->channelToggle (1, 1).getToggleState());
    EXPECT_TRUE (popup->channelToggle (3, 1).getToggleState());
    EXPECT_TRUE (popup->channelToggle (4, 0).getToggleState());

    // A stored high-pass code reads as 85 Hz and leaves the combo usable.
    model (kSub).setSubwooferCrossover (0, false);
    // Global mode disables the combo when the subwoofer holds 85, as the joining test below shows;
    // with the stored code 0 it stays enabled.
    group().Group_Crossover_GlobalMode = true;
    auto hp = open();
    EXPECT_EQ (hp->crossoverCombo().getText(), "85Hz");
    EXPECT_TRUE (hp->crossoverCombo().isEnabled());
}

TEST_F (SubGen1SettingsTest, PhaseAlignListsTheInGroupMonitorsAndPairsNothing)
{
    const auto before = model (kSub).getSubwooferPhaseWith();
    auto popup = open();
    auto& list = popup->phaseAlignCombo();
    ASSERT_GE (list.getNumItems(), 1);
    // There are no spaces around the colon here, unlike in the second-generation subwoofer's list.
    EXPECT_EQ (list.getItemText (0), dev (kMonitor).name + ":" + dev (kMonitor).getSerialString());
    EXPECT_EQ (list.getSelectedId(), 0);
    // A choice in this list is not stored: the partner must be the one read at the start, whatever
    // that was.
    list.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (model (kSub).getSubwooferPhaseWith(), before);
}

TEST_F (SubGen1SettingsTest, RefusedInAnAnalogGroupChangesNoCrossover)
{
    group().Group_Audio = 4;
    group().Group_Crossover = 1;
    model (kSub).groupOn = false;
    // The KX subwoofer is taken out as well, so that the 3160A would be the group's first
    // subwoofer. That is the case which sets a global 85 Hz when the join succeeds, and a refused
    // join must not do so.
    model (kKX).groupOn = false;
    model (kMonitor).setInput (4, false, true, false, false);
    model (kMonitor).setSubwooferCrossover (1, false);
    const int before = framesTo (kMonitor);

    auto popup = open();
    EXPECT_FALSE (popup->channelToggle (1, 0).isEnabled());
    pick (popup->groupStatusCombo(), "On");
    EXPECT_FALSE (model (kSub).groupOn);
    EXPECT_EQ (popup->groupStatusCombo().getText(), "Off");
    EXPECT_FALSE (group().Group_Crossover_GlobalMode);
    EXPECT_EQ (group().Group_Crossover, 1);
    // Starts at a value other than the expected 1, so a getter that wrote nothing would be
    // noticed.
    int code = 0;
    model (kMonitor).getSubwooferCrossover (&code);
    EXPECT_EQ (code, 1);
    EXPECT_EQ (framesTo (kMonitor), before);
}

TEST_F (SubGen1SettingsTest, FirstSubwooferJoiningADigitalGroupSetsAGlobal85Hz)
{
    model (kSub).groupOn = false;
    model (kKX).groupOn = false;
    // The monitor starts away from 85, so its state below shows that the join sent it the new
    // crossover.
    model (kMonitor).setSubwooferCrossover (1, false);
    auto popup = open();
    pick (popup->groupStatusCombo(), "On");
    EXPECT_TRUE (model (kSub).groupOn);
    EXPECT_TRUE (group().Group_Crossover_GlobalMode);
    EXPECT_EQ (group().Group_Crossover, 85);
    EXPECT_EQ (state (kMonitor, "crossover"), 85);
    EXPECT_FALSE (popup->crossoverCombo().isEnabled());
    EXPECT_TRUE (popup->globalHint().isVisible());
}

TEST_F (SubGen1SettingsTest, KXMonitorShowsItsOutputPairAndChannel)
{
    // Outputs go in pairs, odd ones being A and even ones B: output 3 gives pair (3 + 1) / 2 = 2
    // and letter A. By the same integer arithmetic 0 gives pair 0 and letter B.
    const std::tuple<int, const char*, const char*> rows[] = {
        { 1, "1", "A" }, { 2, "1", "B" }, { 3, "2", "A" }, { 4, "2", "B" }, { 0, "0", "B" }
    };
    for (auto& [output, pair, letter] : rows)
    {
        // No monitor is looked up under output 0; the fifth is borrowed and its model set to 0.
        Device* monitor = kxMonitor (output == 0 ? 5 : output);
        ASSERT_NE (monitor, nullptr);
        monitor->model->setKXOutput (output);
        MonKXSettingsComponent popup (monitor, &tile);
        untilRead (popup);
        EXPECT_EQ (popup.outputNumber().getText(), pair) << output;
        EXPECT_EQ (popup.channelLetter().getText(), letter) << output;
    }
    Device* monitor = kxMonitor (6);
    monitor->model->calibrationGroupId = 150;
    MonKXSettingsComponent popup (monitor, &tile);
    untilRead (popup);
    // A stored 150 is shown as 0, and merely opening the pop-up must not write that 0 back over
    // it.
    EXPECT_EQ (popup.idSlider().getValue(), 0.0);
    EXPECT_EQ (monitor->model->calibrationGroupId, 150);
    popup.idSlider().setValue (9, juce::sendNotificationSync);
    EXPECT_TRUE (settleTasks()) << "the id is stored beside the message thread";
    EXPECT_EQ (monitor->model->calibrationGroupId, 9);
}
} // namespace
