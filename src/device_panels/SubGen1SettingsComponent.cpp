/*
 * Builds the pop-up of a subwoofer with four digital inputs and keeps it in step with the unit's
 * model. UpdateControls carries values from the model to the controls under the controller's lock;
 * the listener callbacks carry them back, reading the controls on the message thread and handing
 * plain values to changeBeside. A change of membership ends in UpdateControls again, because the
 * digital rule and the monitor list depend on who is in the group.
 */
#include "SubGen1SettingsComponent.h"

#include <array>

#include "PartnerList.h"
#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

SubGen1SettingsComponent::SubGen1SettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildHeader (Family::subwoofer, 52, this, this);
    channelsLabel = &addLabel (TRANS ("AES/EBU Digital Channels "), { 4, 86, 250, 20 });
    const char* names[] = { "1A", "1B", "2A", "2B", "3A", "3B", "4A", "4B" };
    // Even indices are the A column at x = 11, odd ones the B column at x = 61, and i / 2 is the
    // row. "3B" is i = 5, so x = 61 and y = 106 + 2 * 22 = 150; channelToggle (3, 1) finds it at
    // the same index, (3 - 1) * 2 + 1 = 5.
    for (int i = 0; i < 8; ++i)
        channels[(size_t) i] = &addToggle (TRANS (names[i]), TRANS ("Select channel to be reproduced."),
                                           { i % 2 == 0 ? 11 : 61, 106 + (i / 2) * 22, 48, 22 }, this);
    addLabel (TRANS ("LFE Channel"), { 156, 130, 140, 20 });
    lfeChannel = &addCombo (TRANS ("Select a channel where the LFE signal is carried. The channel must also be "
                                   "selected to be reproduced above."),
                            { 160, 150, 120, 24 }, this);
    lfeChannel->addItem (TRANS ("No LFE"), 1);
    lfeChannel->addItem (TRANS ("LFE in 4A"), 2);
    lfeChannel->addItem (TRANS ("LFE in 4B"), 3);
    addDivider ({ 0, 196, 300, 2 });
    lfeGain = &addLfeGain (200, this);
    addDivider ({ 0, 246, 300, 2 });
    addBassManagement (248, TRANS ("<- Global Setting"), true, this);
    passThrough = &addToggle (TRANS ("Pass Through Mode"),
                              TRANS ("Check if audio need to be passed through the outputs without HP filtering at "
                                     "bass management crossover frequency. "),
                              { 8, 330, 288, 24 }, this);
    setSize (300, 360);
    // Must come last: the read dereferences the controls created above.
    UpdateControls();
}

SubGen1SettingsComponent::~SubGen1SettingsComponent() = default;

void SubGen1SettingsComponent::UpdateControls()
{
    readWhenFree ([this] {
        if (! showFrameRows())
        {
            crossoverHint->setVisible (false);
            return;
        }
        // Past the check above there is a model in an active group, so neither pointer is tested
        // again.
        auto* m = model();
        auto* s = setup();

        const bool digital = SettingsRules::groupCountsDigital (s);
        for (int input = 1; input <= 4; ++input)
        {
            // Bit 0 is A and bit 1 is B: a code of 2 checks B alone. In an analog group the
            // toggles are disabled but still show the stored selection.
            const int c = m->getDefaultAES_EBU_Channel (input);
            for (int ch = 0; ch < 2; ++ch)
            {
                channelToggle (input, ch).setToggleState ((c & (1 << ch)) != 0, juce::dontSendNotification);
                channelToggle (input, ch).setEnabled (digital);
            }
        }
        channelsLabel->setEnabled (digital);

        int channel = 0, lfeXo = 0, gain = 0, redirect = 0, redirectChannel = 0;
        m->getLFESettings (&channel, &lfeXo, &gain, &redirect, &redirectChannel);
        // Channels 7 and 8 are the entries for 4A and 4B; any other stored channel shows as "No
        // LFE". setLFEChannel maps back the same way.
        lfeChannel->setSelectedItemIndex (channel == 7 ? 1 : channel == 8 ? 2 : 0, juce::dontSendNotification);
        lfeGain->setToggleState (gain != 0, juce::dontSendNotification);

        int code = 85;
        m->getSubwooferCrossover (&code);
        if (code == 0)
        {
            // The stored high-pass code reads as 85 Hz; the combo stays usable as it was.
            crossover->setText (TRANS ("85Hz"), juce::dontSendNotification);
        }
        else
        {
            showCrossoverCode (code);
        }

        bool on = false;
        m->getPassThrough (&on);
        passThrough->setToggleState (on, juce::dontSendNotification);
        showStoredId();

        // Shown for reference: choosing a monitor here links nothing.
        phaseAlign->clear (juce::dontSendNotification);
        PartnerList list;
        list.fill (*phaseAlign, *s, [] (Device& d) {
            return d.model->groupOn && SettingsRules::isPhaseMonitorClass (d.model->className);
        }, ":", 1, {});
    });
}

void SubGen1SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &groupStatus)
        toggleSubwooferMembership ([this] { UpdateControls(); });
    else if (box == lfeChannel)
        setLFEChannel();
    else if (box == crossover && crossover->getSelectedItemIndex() >= 0)
    {
        // An item is selected here, so the code is 1 or 50 to 100. Without that check a text that
        // matches no item would give 0, the high-pass code.
        const int code = SettingsRules::crossoverCode (*crossover);
        changeBeside ([code] (RNXSetup&, Device&, DeviceModel& m) { m.setSubwooferCrossover (code, false); });
    }
}

void SubGen1SettingsComponent::buttonClicked (juce::Button* b)
{
    // The model takes LFE channel and gain in one call, so the gain toggle and the channel combo
    // box share one method.
    if (b == lfeGain)
        setLFEChannel();
    else if (b == passThrough)
    {
        const bool on = passThrough->getToggleState();
        changeBeside ([on] (RNXSetup&, Device&, DeviceModel& m) { m.setPassThrough (on, false); });
    }
    else if (std::find (channels.begin(), channels.end(), b) != channels.end())
        setChannels();
}

void SubGen1SettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == groupId)
        storeId();
}

void SubGen1SettingsComponent::setChannels()
{
    // Stored for the next full re-send (nothing is sent), beside as every change.
    std::array<int, 4> c {};
    // A adds 1 and B adds 2, so both give 3 and neither gives 0. The toggles are read here because
    // the change runs on the task thread, which must not touch components.
    for (int input = 1; input <= 4; ++input)
        c[(size_t) (input - 1)] = (channelToggle (input, 0).getToggleState() ? 1 : 0)
                                  + (channelToggle (input, 1).getToggleState() ? 2 : 0);
    changeBeside ([c] (RNXSetup&, Device&, DeviceModel& m) {
        m.setDefaultAES_EBU_Channel (c[0], c[1], c[2], c[3], false, false);
    });
}

void SubGen1SettingsComponent::setLFEChannel()
{
    const int index = lfeChannel->getSelectedItemIndex();
    // No selection (index -1) falls through to 0, the same as "No LFE".
    const int channel = index == 1 ? 7 : index == 2 ? 8 : 0;
    const int gain = lfeGain->getToggleState() ? 1 : 0;
    // The crossover and redirect arguments are fixed: what UpdateControls reads for them is not
    // kept, and each call writes 120, 0 and 0.
    changeBeside ([channel, gain] (RNXSetup&, Device&, DeviceModel& m) { m.setLFESettings (channel, 120, gain, 0, 0, false); });
}
