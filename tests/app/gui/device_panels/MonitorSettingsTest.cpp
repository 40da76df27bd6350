/*
 * Opens the monitor settings pop-up in its second- and first-generation forms and checks what the
 * controls show, store and send. The controls differ in effect: a crossover choice goes out at
 * once as a single frame, while the input toggles only change the model. Whether those toggles are
 * enabled depends on the whole group, which is why a third monitor takes part. Model and group are
 * arranged before a pop-up opens, since it reads them then.
 */
#include "PanelFixture.h"

#include "device_panels/MonGen1SettingsComponent.h"
#include "device_panels/MonKXSettingsComponent.h"
#include "device_panels/MonitorSettingsComponent.h"

namespace
{
constexpr uint32_t kGen2 = 0x200001, kGen1 = 0x200002, kOther = 0x200003;

// A second- and a first-generation monitor, and another in-group monitor
// whose input decides whether an analog group counts as digital.
struct MonitorSettingsTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { kGen2, "6240A" }, { kGen1, "6150A" }, { kOther, "6250A" } });
        for (auto id : { kGen2, kGen1, kOther })
            join (id);
        // The starting point is an analog group with kOther on analog input, so no digital user
        // comes from that side until a test changes it.
        group().Group_Audio = 4;
        model (kOther).setInput (4, false, true, false, false);
    }

    std::unique_ptr<MonitorSettingsComponent> open (uint32_t id)
    {
        // Both forms are handed back through the base type, so the tests drive them with the same
        // accessors.
        if (id == kGen1)
            return whenRead (std::make_unique<MonGen1SettingsComponent> (&dev (id), &tile));
        return whenRead (std::make_unique<MonitorSettingsComponent> (&dev (id), &tile));
    }
};

TEST_F (MonitorSettingsTest, CrossoverChoiceIsStoredAndSentAtOnce)
{
    // With the global setting on, the combo box would be disabled, as the next test shows.
    group().Group_Crossover_GlobalMode = false;
    // Neighbouring rows differ because a combo box notifies only when its selection changes. "Full
    // Band" has the code 1; the other codes are the frequency itself.
    const std::pair<const char*, int> rows[] = { { "Full Band", 1 }, { "85Hz", 85 }, { "50Hz", 50 }, { "100Hz", 100 } };
    for (auto id : { kGen2, kGen1 })
    {
        auto popup = open (id);
        EXPECT_TRUE (popup->crossoverCombo().isEnabled());
        EXPECT_FALSE (popup->globalHint().isVisible());
        for (auto& [item, code] : rows)
        {
            const int before = framesTo (id);
            pick (popup->crossoverCombo(), item);
            // Starts at a value no row uses, so a call that leaves it untouched fails the
            // comparison.
            int stored = -1;
            model (id).getSubwooferCrossover (&stored);
            EXPECT_EQ (stored, code) << item;
            EXPECT_EQ (state (id, "crossover"), code) << dev (id).modelString << " " << item;
            EXPECT_EQ (framesTo (id), before + 1) << item;
        }
    }
}

TEST_F (MonitorSettingsTest, CrossoverShowsTheStoredCodeAndTheGroupsGlobalSetting)
{
    model (kGen2).setSubwooferCrossover (0, false);
    group().Group_Crossover_GlobalMode = true;
    auto popup = open (kGen2);
    EXPECT_EQ (popup->crossoverCombo().getText(), "0Hz");
    // An id of 0 means that no item is selected: code 0 has no entry in the list and appears as
    // text only.
    EXPECT_EQ (popup->crossoverCombo().getSelectedId(), 0);
    EXPECT_FALSE (popup->crossoverCombo().isEnabled());
    EXPECT_TRUE (popup->globalHint().isVisible());

    model (kGen1).setSubwooferCrossover (1, false);
    EXPECT_EQ (open (kGen1)->crossoverCombo().getText(), "Full Band");
    model (kGen1).setSubwooferCrossover (75, false);
    EXPECT_EQ (open (kGen1)->crossoverCombo().getSelectedId(), 7);
}

TEST_F (MonitorSettingsTest, InputTogglesFollowTheDigitalGroupRuleAndOnlyStore)
{
    for (auto id : { kGen2, kGen1 })
    {
        // Both inputs are set again in each round, as the round before left kOther on a digital
        // channel.
        model (id).setInput (4, false, true, false, false);
        model (kOther).setInput (4, false, true, false, false);
        auto analogGroup = open (id);
        EXPECT_TRUE (analogGroup->analogToggle().isEnabled());
        EXPECT_FALSE (analogGroup->channelAToggle().isEnabled());
        EXPECT_TRUE (analogGroup->analogToggle().getToggleState());

        // Another in-group unit on a digital channel makes the analog group digital.
        model (kOther).setInput (2, false, true, false, false);
        // A second pop-up is opened because the first one read the group while it still counted as
        // analog.
        auto popup = open (id);
        EXPECT_FALSE (popup->analogToggle().isEnabled());
        EXPECT_TRUE (popup->channelAToggle().isEnabled());
        EXPECT_TRUE (popup->channelBToggle().isEnabled());

        const int before = framesTo (id);
        click (popup->channelAToggle());
        // The input code is a sum of bits: analog 4, channel A 1, channel B 2. Ticking A gives 4 +
        // 1 = 5 and ticking B as well gives 7, while the AES/EBU selection leaves the 4 out and
        // holds 1, then 3.
        EXPECT_EQ (model (id).getInput(), 5);
        // The default AES/EBU selection keeps the channel pair code only.
        EXPECT_EQ (model (id).getDefaultAES_EBU_Channel (1), 1) << dev (id).modelString;
        click (popup->channelBToggle());
        EXPECT_EQ (model (id).getInput(), 7);
        EXPECT_EQ (model (id).getDefaultAES_EBU_Channel (1), 3);
        // The analog toggle is disabled here, so it is cleared directly and silently. The next two
        // clicks untick A and B and store what remains, ending at 0.
        popup->analogToggle().setToggleState (false, juce::dontSendNotification);
        click (popup->channelAToggle());
        click (popup->channelBToggle());
        EXPECT_EQ (model (id).getInput(), 0);
        EXPECT_EQ (framesTo (id), before);
    }
}

TEST_F (MonitorSettingsTest, CalibrationIdOutsideTheRangeShowsZeroAndStaysUntilMoved)
{
    model (kGen2).calibrationGroupId = 150;
    auto popup = open (kGen2);
    // Lets pending messages run, so that a late write-back of the displayed zero would show up in
    // the stored id.
    dispatch();
    EXPECT_EQ (popup->idSlider().getValue(), 0.0);
    EXPECT_EQ (model (kGen2).calibrationGroupId, 150);
    popup->idSlider().setValue (3, juce::sendNotificationSync);
    EXPECT_TRUE (settleTasks()) << "the id is stored beside the message thread";
    EXPECT_EQ (model (kGen2).calibrationGroupId, 3);

    model (kGen1).calibrationGroupId = 12;
    EXPECT_EQ (open (kGen1)->idSlider().getValue(), 12.0);
}

TEST_F (MonitorSettingsTest, OpeningAndClosingSendsAndChangesNothing)
{
    const int before = framesTo (kGen2);
    int code = 0;
    model (kGen2).getSubwooferCrossover (&code);
    const int input = model (kGen2).getInput();
    // Closed as soon as it has read its unit. settle() then delivers whatever opening posted, so a
    // delayed notification is counted as well.
    open (kGen2).reset();
    settle();
    int after = 0;
    model (kGen2).getSubwooferCrossover (&after);
    EXPECT_EQ (after, code);
    EXPECT_EQ (model (kGen2).getInput(), input);
    EXPECT_EQ (framesTo (kGen2), before);
}
} // namespace
