/*
 * Opens the settings pop-up on a four-input and an eight-input unit and checks both directions:
 * what it shows for the model, and what a pick or click leaves in the model and in the simulated
 * unit's state. A subwoofer in the same group shows the side effect of joining and leaving. The
 * tests arrange model and group before opening, because the pop-up reads its unit as it opens.
 */
#include "PanelFixture.h"

#include "device_panels/D5540SettingsComponent.h"

namespace
{
constexpr uint32_t kFour = 0x600001, kEight = 0x600002, kSub = 0x600003, kMonitor = 0x600004;

struct D5540SettingsTest : PanelFixture
{
    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { kFour, "5540A" }, { kEight, "5540B" }, { kSub, "3270A" }, { kMonitor, "6240A" } });
        group().Group_Audio = 1;
        for (auto id : { kFour, kEight, kSub, kMonitor })
            join (id);
    }

    std::unique_ptr<D5540SettingsComponent> open (uint32_t id)
    {
        return whenRead (std::make_unique<D5540SettingsComponent> (&dev (id), &tile));
    }

    // Asks for all eight inputs on either unit, the surplus ones being hidden on the smaller.
    // isVisible() is the toggle's own flag, so the count works without a window on screen.
    static int visibleToggles (D5540SettingsComponent& p)
    {
        int n = 0;
        for (int k = 1; k <= 8; ++k)
            for (int ch = 0; ch < 2; ++ch)
                n += p.channelToggle (k, ch).isVisible() ? 1 : 0;
        return n;
    }
};

TEST_F (D5540SettingsTest, EachUnitShowsItsInputsLfeListAndWarning)
{
    struct Row
    {
        uint32_t id;
        int toggles;
        int items;
        const char* last;
        const char* warningUnit;
    };
    // Each input has two channels, and the list adds "No LFE" to them: 4 x 2 + 1 = 9 items and 8 x
    // 2 + 1 = 17.
    for (auto row : { Row { kFour, 8, 9, "LFE in 4B", "5540A" }, Row { kEight, 16, 17, "LFE in 8B", "5540B" } })
    {
        auto popup = open (row.id);
        EXPECT_EQ (visibleToggles (*popup), row.toggles);
        auto& lfe = popup->lfeChannelCombo();
        ASSERT_EQ (lfe.getNumItems(), row.items);
        EXPECT_EQ (lfe.getItemText (row.items - 1), row.last);
        // A new model's LFE channel is its last one.
        EXPECT_EQ (lfe.getText(), row.last);
        EXPECT_TRUE (popup->warningLabel().getText().contains (juce::String ("'Used with ") + row.warningUnit + "'"));
    }
    // The smaller unit has channels 1 to 8, so 9 lies past the last and is shown as no LFE.
    model (kFour).setLFESettings (9, 120, 0, 0, 0, false);
    EXPECT_EQ (open (kFour)->lfeChannelCombo().getText(), "No LFE");
}

TEST_F (D5540SettingsTest, ChannelsAndLfeReachTheUnit)
{
    // The toggles are cleared silently, so nothing is sent until the pick, and later masks hold
    // only what the test ticks.
    auto popup = open (kFour);
    for (int k = 1; k <= 4; ++k)
        for (int ch = 0; ch < 2; ++ch)
            popup->channelToggle (k, ch).setToggleState (false, juce::dontSendNotification);
    pick (popup->lfeChannelCombo(), "LFE in 2A");
    // LFE channels count from 1 across the inputs: 1A is 1, 1B is 2, 2A is 3. The channel masks
    // count bits from 0, so 2A is 0x04 and 2B is 0x08.
    EXPECT_EQ (state (kFour, "lfe.y"), 3);

    // The LFE channel's own toggle is not ticked: the second path carries nothing.
    click (popup->channelToggle (2, 1));
    EXPECT_EQ (model (kFour).getDefaultAES_EBU_Channel (2), 2);
    EXPECT_EQ (state (kFour, "input.0.channels"), 0x08);
    EXPECT_EQ (state (kFour, "input.1.channels"), 0);

    // Once ticked, the LFE channel goes to the second path alone and the first keeps 2B.
    click (popup->channelToggle (2, 0));
    EXPECT_EQ (state (kFour, "input.0.channels"), 0x08);
    EXPECT_EQ (state (kFour, "input.1.channels"), 0x04);

    auto eight = open (kEight);
    for (int k = 1; k <= 8; ++k)
        for (int ch = 0; ch < 2; ++ch)
            eight->channelToggle (k, ch).setToggleState (false, juce::dontSendNotification);
    pick (eight->lfeChannelCombo(), "No LFE");
    click (eight->channelToggle (7, 1));
    EXPECT_EQ (model (kEight).getDefaultAES_EBU_Channel (7), 2);
    // Channel 7B is bit 2 x (7 - 1) + 1 = 13.
    EXPECT_EQ (state (kEight, "input.0.channels"), 1 << 13);
    EXPECT_EQ (state (kEight, "lfe.y"), 0);
}

TEST_F (D5540SettingsTest, JoiningSetsTheSubwoofersMultichannelMode)
{
    // SetUp joined both units. Taking both out leaves the subwoofer's mode to depend on this one
    // unit's choice.
    model (kFour).groupOn = false;
    model (kEight).groupOn = false;
    auto popup = open (kFour);
    pick (popup->groupStatusCombo(), "On");
    EXPECT_TRUE (model (kFour).groupOn);
    EXPECT_EQ (state (kSub, "digitalMode"), 18);
    pick (popup->groupStatusCombo(), "Off");
    EXPECT_EQ (state (kSub, "digitalMode"), 0);
}

TEST_F (D5540SettingsTest, AnalogGroupWithoutDigitalUsersDisablesTheChannels)
{
    group().Group_Audio = 4;
    for (auto id : { kFour, kEight, kSub, kMonitor })
        model (id).setInput (4, false, true, false, false);
    // Counted before the pop-up opens and compared after it is destroyed, so opening and closing
    // are both covered.
    const int before = framesTo (kFour);
    auto popup = open (kFour);
    EXPECT_FALSE (popup->channelToggle (1, 0).isEnabled());
    EXPECT_FALSE (popup->lfeChannelCombo().isEnabled());
    EXPECT_FALSE (popup->groupStatusCombo().isEnabled());
    EXPECT_TRUE (popup->nameEditor().isEnabled());
    popup.reset();
    EXPECT_EQ (framesTo (kFour), before);
}
} // namespace
