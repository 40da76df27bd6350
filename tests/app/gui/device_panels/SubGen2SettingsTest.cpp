/*
 * Works the second-generation subwoofer's settings pop-up and compares what the model stores with
 * what the simulated unit received, which differ in the high-pass mode. open() returns a pop-up
 * that has read its unit, so tests prepare models and group first and open a new one to see later
 * changes. Beyond the single controls, the tests cover rules that involve other members of the
 * group: the 5540 interfaces, the phase partner, and the crossover that the first subwoofer brings
 * along.
 */
#include "PanelFixture.h"

#include "device_panels/SubGen2SettingsComponent.h"

namespace
{
constexpr uint32_t kSub = 0x300001, kSub3250 = 0x300002, kThreeway = 0x300003, kTwoway = 0x300004,
                   k5540A = 0x300005, k5540B = 0x300006;

struct SubGen2SettingsTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { kSub, "3270A" }, { kSub3250, "3250A" }, { kThreeway, "6251B" }, { kTwoway, "6240A" },
                 { k5540A, "5540A" }, { k5540B, "5540B" } });
        // The 3250A and both 5540 interfaces stay outside the group; a test that needs one joins
        // it itself.
        for (auto id : { kSub, kThreeway, kTwoway })
            join (id);
        group().Group_Audio = 1;
        group().Group_Crossover_GlobalMode = false;
    }

    std::unique_ptr<SubGen2SettingsComponent> open (uint32_t id = kSub)
    {
        return whenRead (std::make_unique<SubGen2SettingsComponent> (&dev (id), &tile));
    }

    // The crossover code as the model stores it, where 0 is the high-pass mode and values such as
    // 60 or 85 are Hz. A result of -1 means that the getter wrote nothing. What the unit was sent
    // is read with state() instead.
    int crossover (uint32_t id)
    {
        int code = -1;
        model (id).getSubwooferCrossover (&code);
        return code;
    }
};

TEST_F (SubGen2SettingsTest, EachControlReachesTheUnit)
{
    auto popup = open();
    EXPECT_TRUE (popup->highPassToggle().isVisible());

    pick (popup->crossoverCombo(), "60Hz");
    EXPECT_EQ (crossover (kSub), 60);
    EXPECT_EQ (state (kSub, "crossover"), 60);
    EXPECT_EQ (state (kSub, "highPass"), 0);

    // Model and unit hold this mode differently: the model's code becomes 0, while the unit gets
    // 85 Hz with its highPass flag set. The combo then shows 85Hz but cannot be changed.
    click (popup->highPassToggle());
    EXPECT_EQ (crossover (kSub), 0);
    EXPECT_EQ (state (kSub, "crossover"), 85);
    EXPECT_EQ (state (kSub, "highPass"), 1);
    EXPECT_FALSE (popup->crossoverCombo().isEnabled());
    EXPECT_EQ (popup->crossoverCombo().getText(), "85Hz");

    // Leaving the high-pass mode: the unit's own 85 Hz, or the group's crossover.
    click (popup->highPassToggle());
    EXPECT_EQ (crossover (kSub), 85);
    EXPECT_EQ (state (kSub, "highPass"), 0);
    EXPECT_TRUE (popup->crossoverCombo().isEnabled());
    group().Group_Crossover_GlobalMode = true;
    group().Group_Crossover = 70;
    // Two clicks go into the mode and out again. With the group's global crossover now in force,
    // leaving gives 70 instead of the unit's own 85.
    click (popup->highPassToggle());
    click (popup->highPassToggle());
    EXPECT_EQ (crossover (kSub), 70);
    EXPECT_EQ (state (kSub, "crossover"), 70);
    EXPECT_TRUE (popup->globalHint().isVisible());

    // The unit receives the gain as 10, whereas the model keeps it as the flag 1 checked below.
    click (popup->lfeGainToggle());
    EXPECT_EQ (state (kSub, "lfePlus10"), 10);
    pick (popup->lfeChannelCombo(), "LFE in B");
    int channel = -1, xo = 0, gain = 0, a = 0, b = 0;
    model (kSub).getLFESettings (&channel, &xo, &gain, &a, &b);
    EXPECT_EQ (channel, 2);
    EXPECT_EQ (gain, 1);

    model (kSub).setInput (4, false, true, false, false);
    // The input was changed on the model behind the pop-up's back, so its controls have to be
    // brought up to date before the click.
    popup->UpdateControls();
    click (popup->channelAToggle());
    // The input is a sum of flags: 4 for analog, 1 for channel A and 2 for channel B. Adding A to
    // analog gives 4 + 1 = 5.
    EXPECT_EQ (model (kSub).getInput(), 5);
    EXPECT_EQ (model (kSub).getDefaultAES_EBU_Channel (1), 1);

    popup->idSlider().setValue (7, juce::sendNotificationSync);
    EXPECT_TRUE (settleTasks()) << "the id is stored beside the message thread";
    EXPECT_EQ (model (kSub).subwooferGroupId, 7);
}

TEST_F (SubGen2SettingsTest, InterfaceTogglesSendTheModeAndExcludeEachOther)
{
    join (k5540A);
    join (k5540B);
    auto popup = open();
    ASSERT_TRUE (popup->toggle5540A().isEnabled());
    ASSERT_TRUE (popup->toggle5540B().isEnabled());

    click (popup->toggle5540A());
    EXPECT_EQ (state (kSub, "digitalMode"), 18);
    // Both channels together, 1 + 2; the analog flag is not set.
    EXPECT_EQ (model (kSub).getInput(), 3);
    EXPECT_EQ (popup->lfeChannelCombo().getText(), "LFE in B");
    EXPECT_FALSE (popup->channelAToggle().isEnabled());
    EXPECT_FALSE (popup->lfeChannelCombo().isEnabled());

    // The 5540A's toggle is still on at this point: choosing the 5540B replaces the mode 18 by 24
    // and switches the other toggle off, with no step through 0 asked for.
    click (popup->toggle5540B());
    EXPECT_EQ (state (kSub, "digitalMode"), 24);
    EXPECT_FALSE (popup->toggle5540A().getToggleState());

    click (popup->toggle5540B());
    EXPECT_EQ (state (kSub, "digitalMode"), 0);
    // Leaving the interface resets only the mode. The input stays at both channels, and the
    // channel controls can be used again.
    EXPECT_EQ (model (kSub).getInput(), 3);
    EXPECT_TRUE (popup->channelAToggle().isEnabled());
    EXPECT_TRUE (popup->lfeChannelCombo().isEnabled());

    // Without an in-group interface of that kind the toggle is disabled.
    model (k5540B).groupOn = false;
    EXPECT_FALSE (open()->toggle5540B().isEnabled());
}

TEST_F (SubGen2SettingsTest, AnalogGroupHidesTheLfeChannelButKeepsItsGain)
{
    group().Group_Audio = 4;
    // Group and members are switched to analog together, so that no unit is left with a digital
    // input in an analog group.
    for (auto id : { kSub, kThreeway, kTwoway })
        model (id).setInput (4, false, true, false, false);
    auto popup = open();
    EXPECT_FALSE (popup->lfeChannelCombo().isVisible());
    EXPECT_TRUE (popup->lfeGainToggle().isEnabled());
    EXPECT_TRUE (popup->analogToggle().isEnabled());
    EXPECT_FALSE (popup->channelAToggle().isEnabled());
}

TEST_F (SubGen2SettingsTest, OpeningPairsNothingAndAChoiceLinksBothUnitsByIdentity)
{
    const juce::String subSerial = dev (kSub).getSerialString();
    const juce::String threewaySerial = dev (kThreeway).getSerialString();
    // No listed monitor has this serial, so the list has nothing to select, and the odd value
    // would reveal any pairing done by opening.
    model (kSub).setSubwooferPhaseWith ("elsewhere", false);
    // The name holds a colon of its own, like the separator of the list's items. A partner found
    // by splitting the item's text at the first colon would be the wrong one.
    dev (kThreeway).name = "Centre: upper";
    const juce::String threewayBefore = model (kThreeway).getSubwooferPhaseWith();

    auto popup = open();
    settle();
    // The two monitors in the group. "None" is no item of this list, only the text shown while
    // nothing is selected.
    EXPECT_EQ (popup->phaseAlignCombo().getNumItems(), 2);
    EXPECT_EQ (popup->phaseAlignCombo().getSelectedId(), 0);
    EXPECT_EQ (popup->phaseAlignCombo().getTextWhenNothingSelected(), "None") << "no blank box";
    EXPECT_EQ (model (kSub).getSubwooferPhaseWith(), "elsewhere");
    EXPECT_EQ (model (kThreeway).getSubwooferPhaseWith(), threewayBefore);

    pick (popup->phaseAlignCombo(), "Centre: upper : " + threewaySerial);
    // The link is stored on both sides, each unit keeping the other's serial.
    EXPECT_EQ (model (kSub).getSubwooferPhaseWith(), threewaySerial);
    EXPECT_EQ (model (kThreeway).getSubwooferPhaseWith(), subSerial);

    // Opened again, the list shows the partner that names the subwoofer.
    auto again = open();
    EXPECT_EQ (again->phaseAlignCombo().getText(), "Centre: upper : " + threewaySerial);
}

TEST_F (SubGen2SettingsTest, FirstSubwooferJoiningSetsTheGroupToAGlobal85Hz)
{
    // The 3250A was never joined, so with this unit out the group has no subwoofer and the pick
    // below brings in its first.
    model (kSub).groupOn = false;
    model (kTwoway).setSubwooferCrossover (1, false);
    auto popup = open();
    EXPECT_EQ (popup->groupStatusCombo().getText(), "Off");
    pick (popup->groupStatusCombo(), "On");
    EXPECT_TRUE (model (kSub).groupOn);
    EXPECT_EQ (popup->groupStatusCombo().getText(), "On");
    EXPECT_TRUE (group().Group_Crossover_GlobalMode);
    EXPECT_EQ (group().Group_Crossover, 85);
    EXPECT_EQ (state (kTwoway, "crossover"), 85);
    EXPECT_FALSE (popup->crossoverCombo().isEnabled());
    EXPECT_TRUE (popup->globalHint().isVisible());

    pick (popup->groupStatusCombo(), "Off");
    EXPECT_FALSE (model (kSub).groupOn);
}

TEST_F (SubGen2SettingsTest, AModelWithoutTheHighPassToggleCanStillLeaveTheMode)
{
    join (kSub3250);
    model (kSub3250).setSubwooferCrossover (1, false);
    EXPECT_FALSE (open (kSub3250)->highPassToggle().isVisible());

    // Code 0 stores the high-pass mode. The toggle, hidden for this model at code 1, now has to
    // appear, as it is the way out of the mode: one click gives 85 Hz with the highPass flag
    // cleared.
    model (kSub3250).setSubwooferCrossover (0, false);
    auto popup = open (kSub3250);
    ASSERT_TRUE (popup->highPassToggle().isVisible());
    EXPECT_TRUE (popup->highPassToggle().getToggleState());
    click (popup->highPassToggle());
    EXPECT_EQ (crossover (kSub3250), 85);
    EXPECT_EQ (state (kSub3250, "highPass"), 0);
}
} // namespace
