/*
 * Checks the woofer system's settings pop-up, above all its list of monitors to pair with. A
 * pairing is a serial number stored on each side as the phase partner, and opening the pop-up
 * already carries one out for the monitor it preselects. Tests therefore store the partners first,
 * open, and settle before they look. The input and id controls, by contrast, change the model and
 * send no frame to the unit.
 */
#include "PanelFixture.h"

#include "device_panels/WooferSettingsComponent.h"

namespace
{
constexpr uint32_t kWoofer = 0x500001, kCentre = 0x500002, kLeft = 0x500003, kTwoway = 0x500004,
                   kAway = 0x500005;

// A woofer system, two three-way monitors it can pair with, a two-way monitor
// it cannot, and a three-way monitor outside the group.
struct WooferSettingsTest : PanelFixture
{
    // The woofer system's serial, in the form a paired monitor stores it; read in SetUp once the
    // units exist.
    juce::String woofer;

    void SetUp() override
    {
        PanelFixture::SetUp();
        start ({ { kWoofer, "R550A" }, { kCentre, "6251B" }, { kLeft, "6241A" }, { kTwoway, "6240A" },
                 { kAway, "6231A" } });
        for (auto id : { kWoofer, kCentre, kLeft, kTwoway })
            join (id);
        woofer = model (kWoofer).getSerialString();
        // A colon inside the name makes sure that a choice is not resolved by splitting the item's
        // text.
        dev (kCentre).name = "Centre: upper";
        dev (kLeft).name = "Left";
    }

    std::unique_ptr<WooferSettingsComponent> open()
    {
        return whenRead (std::make_unique<WooferSettingsComponent> (&dev (kWoofer), &tile));
    }

    // The serial a unit names as its partner, or "0" once a pairing has been cleared.
    juce::String partner (uint32_t id) { return model (id).getSubwooferPhaseWith(); }
    // Builds the exact text of a list item, spaces around the colon included.
    juce::String item (uint32_t id) { return dev (id).name + " : " + dev (id).getSerialString(); }
};

TEST_F (WooferSettingsTest, OpeningPreselectsTheMonitorOrNoneAndPairsItOnce)
{
    // No listed monitor names it (the one outside the group does): "None" is
    // chosen, and the pairing leaves the woofer system's own partner.
    model (kWoofer).setSubwooferPhaseWith ("elsewhere", false);
    model (kAway).setSubwooferPhaseWith (woofer, false);
    auto popup = open();
    settle();
    auto& list = popup->wooferSystemCombo();
    // "None" and the two three-way monitors of the group; the two-way monitor and the one outside
    // the group are missing.
    ASSERT_EQ (list.getNumItems(), 3);
    EXPECT_EQ (list.getItemText (0), "None");
    EXPECT_EQ (list.getItemText (1), item (kCentre));
    EXPECT_EQ (list.getItemText (2), item (kLeft));
    // Id 1 is "None", a real item that is selected; a JUCE combo box keeps 0 for no selection.
    EXPECT_EQ (list.getSelectedId(), 1);
    EXPECT_EQ (partner (kWoofer), "elsewhere");
    EXPECT_EQ (partner (kAway), woofer) << "outside the group: left alone";

    // Of two monitors that name the woofer system the later is chosen; the
    // pairing clears the earlier and makes the woofer system name the later.
    model (kCentre).setSubwooferPhaseWith (woofer, false);
    model (kLeft).setSubwooferPhaseWith (woofer, false);
    auto again = open();
    settle();
    EXPECT_EQ (again->wooferSystemCombo().getText(), item (kLeft));
    EXPECT_EQ (partner (kCentre), "0");
    EXPECT_EQ (partner (kLeft), woofer);
    EXPECT_EQ (partner (kWoofer), dev (kLeft).getSerialString());
}

TEST_F (WooferSettingsTest, ChoosingAMonitorPairsBothSidesByIdentity)
{
    // An existing partner, so that the choice of another monitor has something to clear.
    model (kLeft).setSubwooferPhaseWith (woofer, false);
    auto popup = open();
    pick (popup->wooferSystemCombo(), item (kCentre));
    EXPECT_EQ (partner (kCentre), woofer);
    EXPECT_EQ (partner (kWoofer), dev (kCentre).getSerialString());
    EXPECT_EQ (partner (kLeft), "0");

    pick (popup->wooferSystemCombo(), "None");
    EXPECT_EQ (partner (kCentre), "0");
    EXPECT_EQ (partner (kWoofer), dev (kCentre).getSerialString()) << "None clears the monitors only";
}

TEST_F (WooferSettingsTest, InputsAreOnlyStored)
{
    group().Group_Audio = 1;
    model (kWoofer).setInput (4, false, true, false, false);
    auto popup = open();
    EXPECT_FALSE (popup->analogToggle().isEnabled());
    EXPECT_TRUE (popup->channelBToggle().isEnabled());
    const int before = framesTo (kWoofer);
    click (popup->channelBToggle());
    // The analog flag 4 stays set although its toggle is disabled in the digital group, and
    // channel B adds 2: 4 + 2 = 6.
    EXPECT_EQ (model (kWoofer).getInput(), 6);
    EXPECT_EQ (model (kWoofer).getDefaultAES_EBU_Channel (1), 2);
    popup->idSlider().setValue (5, juce::sendNotificationSync);
    EXPECT_TRUE (settleTasks()) << "the id is stored beside the message thread";
    EXPECT_EQ (model (kWoofer).calibrationGroupId, 5);
    EXPECT_EQ (framesTo (kWoofer), before);

    group().Group_Audio = 4;
    for (auto id : { kWoofer, kCentre, kLeft, kTwoway })
        model (id).setInput (4, false, true, false, false);
    // A new pop-up is opened because the first one read the group while it was still digital.
    auto analog = open();
    EXPECT_TRUE (analog->analogToggle().isEnabled());
    EXPECT_FALSE (analog->channelAToggle().isEnabled());
    click (analog->analogToggle());
    // The click takes the analog flag out again, 4 - 4 = 0, which leaves no input chosen.
    EXPECT_EQ (model (kWoofer).getInput(), 0);
}
} // namespace
