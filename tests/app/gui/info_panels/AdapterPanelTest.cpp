/*
 * Checks the adapter's info panel against a simulated adapter node. The tests set the node's
 * readings, start the controller, and let its poll carry them into the controller's adapter, from
 * which the panel fills its rows. Later changes are made on the node or network and awaited with
 * dispatchUntil, since they reach the rows only after another poll and refresh.
 */
#include "InfoPanelsFixture.h"
#include "device_panels/AdapterInfoComponent.h"
#include "device_panels/InfoPanels.h"

namespace
{
struct AdapterPanel : InfoPanelsFixture
{
    static juce::String text (AdapterInfoComponent& p, const char* caption)
    {
        // A missing caption yields a marker text, so the comparison fails with a readable message
        // instead of dereferencing null.
        auto* label = p.valueOf (caption);
        return label != nullptr ? label->getText() : juce::String ("<no row>");
    }
};
} // namespace

TEST_F (AdapterPanel, ShowsTheAdaptersPollFromTheFirstPaint)
{
    adapterNode.potPresent = true;
    adapterNode.potTenths = -123;
    adapterNode.micPresent = true;
    adapterNode.micPeak = 1073741824;
    adapterNode.micRms = 2;
    start();
    auto& adapter = *controller->adapter;
    // Wait for the polled values before building the panel: the checks below run with no dispatch
    // after construction, so they see its first contents.
    ASSERT_TRUE (dispatchUntil ([&] { return adapter.micCounter == 4 && adapter.potLevel == -123; }));

    AdapterInfoComponent p (&adapter, nullptr);
    EXPECT_EQ (p.titleLabel().getText(), "RNX Adapter");
    EXPECT_EQ (text (p, "Status:"), "Online");
    EXPECT_EQ (text (p, "Potentiometer:"), "Connected");
    // -123 tenths is -12.3, shown to the nearest half: -12.5.
    EXPECT_EQ (text (p, "Level"), "-12.5");
    EXPECT_EQ (text (p, "Microphone"), "Connected");
    EXPECT_EQ (text (p, "Serial:"), "M12345");
    EXPECT_EQ (text (p, "Peak"), "-6");
    // Against 2^31, the peak of 2^30 is -6.02 dB and the RMS of 2 is -180.6 dB; the texts drop the
    // fraction.
    EXPECT_EQ (text (p, "RMS"), "-180");
    EXPECT_EQ (text (p, "RF Remote"), "No key received");
    EXPECT_EQ (text (p, "Last Command"), "-");
    EXPECT_EQ (p.firmwareLabel().getText(), adapter.getSoftwareversion());
    EXPECT_EQ (p.valueOf ("Level")->getTooltip(), "The wired volume potentiometer level.");

    // No image for the adapter: nothing to offer.
    EXPECT_EQ (p.updateState(), -1);
    EXPECT_EQ (p.updateButton().getButtonText(), "update");
    EXPECT_FALSE (p.updateButton().isEnabled());

    // With the microphone plugged in, a level key steps the group.
    adapterNode.pressKey (0x00080001);
    EXPECT_TRUE (dispatchUntil ([&] { return text (p, "Last Command") == "ChangeGroup (+)"; }));
    EXPECT_EQ (text (p, "RF Remote"), "Key received");

    network.locked ([&] { adapterNode.micPresent = false; });   // the poll reads it
    EXPECT_TRUE (dispatchUntil ([&] { return text (p, "Microphone") == "Disconnected"; }));

    network.unplug();
    EXPECT_TRUE (dispatchUntil ([&] { return text (p, "Status:") == "Offline"; }));
    // Only the status is waited for, so these rows must change in the same refresh.
    EXPECT_EQ (text (p, "Potentiometer:"), "Disconnected");
    EXPECT_EQ (text (p, "Level"), "-");
    EXPECT_EQ (text (p, "RF Remote"), "Disconnected");
}

TEST_F (AdapterPanel, OpensFromTheIconAndClosesWithTheSecondaryWindows)
{
    start();
    juce::Component mainPanel;
    mainPanel.setBounds (50, 50, 400, 300);
    mainPanel.addToDesktop (0);
    InfoPanels::openAdapterInfo (*controller->adapter, mainPanel, { 10, 10, 40, 40 });
    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    EXPECT_NE (contentOf<AdapterInfoComponent> (box), nullptr);
    closeAllSecondaryWindows();
    // The box must be gone once the call returns.
    EXPECT_EQ (openBox(), nullptr);
}
