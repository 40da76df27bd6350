/*
 * Lets the user choose which AES/EBU channels of a 5540 unit are summed to the subwoofer link and
 * which one carries the LFE. The constructor lays out controls for eight inputs, and fill then
 * cuts them down to what the unit has and shows the stored settings. Any change to a channel
 * toggle or to the LFE box goes through setChannels, which gathers all the controls and writes LFE
 * and routing together. Membership changes take a separate path through toggleMembership.
 */
#include "D5540SettingsComponent.h"

#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

D5540SettingsComponent::D5540SettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildFrame (TRANS ("Subwoofer Name"), TRANS ("Name of the AES/EBU 5540 device."),
                TRANS ("Select if AES/EBU 5540 device should be active or deactive in the current group."),
                { 8, 53, 120, 24 }, this);
    addDivider ({ 0, 82, 300, 2 });
    heading = &addLabel (TRANS ("AES/EBU Digital Channels on Subwoofer Link"), { 7, 88, 289, 24 });
    const auto tip = TRANS ("Select channel to be summed to the Subwoofer Link output.");
    for (int k = 1; k <= 8; ++k)
        for (int ch = 0; ch < 2; ++ch)
        {
            // Inputs 1 to 4 stand in the left block and 5 to 8 in the right. Channel 6B (k 6, ch
            // 1) lands at x 204 + 48 = 252 and y 112 + 24 = 136, and is stored at index 5 * 2 + 1
            // = 11.
            const int x = (k <= 4 ? 13 : 204) + ch * 48;
            const int y = 112 + ((k - 1) % 4) * 24;
            auto& t = addToggle (juce::String (k) + (ch == 0 ? "A" : "B"), tip, { x, y, 45, 24 }, this);
            // Hidden until fill knows how many inputs the unit has.
            t.setVisible (false);
            channels[(size_t) ((k - 1) * 2 + ch)] = &t;
        }
    addLabel (TRANS ("LFE Channel"), { 8, 216, 128, 17 });
    lfeChannel = &addCombo (TRANS ("Select a channel where the LFE signal is carried. The channel must also be "
                                   "selected to be reproduced above."),
                            { 13, 235, 120, 24 }, this);
    addDivider ({ 0, 262, 300, 2 });
    warning = &addLabel ({}, { 0, 272, 296, 88 });
    setSize (300, 360);
    readWhenFree ([this] { fill(); });
}

void D5540SettingsComponent::fill()
{
    // The class tells the units apart, so a unit whose model string is not
    // known still gets the inputs its class really has.
    inputs = device != nullptr && device->modelClass() == "AesEbuDevGen2" ? 8 : 4;
    for (int k = 1; k <= 8; ++k)
        for (int ch = 0; ch < 2; ++ch)
            channelToggle (k, ch).setVisible (k <= inputs);
    const char* items[] = { "No LFE",    "LFE in 1A", "LFE in 1B", "LFE in 2A", "LFE in 2B", "LFE in 3A",
                            "LFE in 3B", "LFE in 4A", "LFE in 4B", "LFE in 5A", "LFE in 5B", "LFE in 6A",
                            "LFE in 6B", "LFE in 7A", "LFE in 7B", "LFE in 8A", "LFE in 8B" };
    lfeChannel->clear (juce::dontSendNotification);
    // The item's position is the LFE number itself: 0 is "No LFE" and 3 is "LFE in 2A". Ids are
    // one higher because a ComboBox reserves id 0 for no selection. Four inputs give nine items,
    // eight give seventeen.
    for (int n = 0; n <= inputs * 2; ++n)
        lfeChannel->addItem (TRANS (items[n]), n + 1);
    warning->setText (inputs == 8 ? TRANS ("Please select the 'Used with 5540B' from the subwoofer(s) settings to "
                                           "use Subwoofer Link output signal correctly in the Multichannel "
                                           "AES/EBU setup.")
                                  : TRANS ("Please select the 'Used with 5540A' from the subwoofer(s) settings to "
                                           "use Subwoofer Link output signal correctly in the Multichannel "
                                           "AES/EBU setup."),
                      juce::dontSendNotification);

    // The model is used below without a null check, so nothing past this point may run when
    // showFrameRows returns false.
    if (! showFrameRows())
        return;
    auto* m = model();
    for (int k = 1; k <= inputs; ++k)
    {
        const int c = m->getDefaultAES_EBU_Channel (k);
        // Bit 0 stands for channel A and bit 1 for channel B, so 2 shows only B and 3 shows both.
        // Without dontSendNotification, showing the stored values would call buttonClicked and
        // write them back half filled.
        channelToggle (k, 0).setToggleState ((c & 1) != 0, juce::dontSendNotification);
        channelToggle (k, 1).setToggleState ((c & 2) != 0, juce::dontSendNotification);
    }

    int lfe = 0, unusedB = 0, unusedC = 0, unusedD = 0, unusedE = 0;
    m->getLFESettings (&lfe, &unusedB, &unusedC, &unusedD, &unusedE);
    // A stored LFE number beyond the unit's inputs, such as 12 with four inputs, is shown as "No
    // LFE"; the stored value is not changed by that.
    lfeChannel->setSelectedItemIndex (lfe >= 1 && lfe <= inputs * 2 ? lfe : 0, juce::dontSendNotification);

    // The channels can be summed only in a group that carries digital audio.
    const bool digital = SettingsRules::groupCountsDigital (setup());
    for (auto* t : channels)
        t->setEnabled (digital);
    lfeChannel->setEnabled (digital);
    groupStatus.setEnabled (digital);
    heading->setEnabled (digital);
    warning->setEnabled (digital);
}

D5540SettingsComponent::~D5540SettingsComponent() = default;

void D5540SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &groupStatus)
        toggleMembership ([] (RNXSetup& s) { s.checkNeedForMultichannelMode(); });
    else if (box == lfeChannel)
        setChannels();
}

void D5540SettingsComponent::buttonClicked (juce::Button* b)
{
    // One clicked toggle is enough to send the masks of all the inputs, since the model takes them
    // in a single call.
    if (std::find (channels.begin(), channels.end(), b) != channels.end())
        setChannels();
}

void D5540SettingsComponent::setChannels()
{
    const int index = lfeChannel->getSelectedItemIndex();
    std::array<int, 8> c {};
    // Packs the toggles into the same masks that fill unpacks: A off and B on gives 2. Entries
    // past the unit's inputs stay 0.
    for (int k = 1; k <= inputs; ++k)
        c[(size_t) (k - 1)] = (channelToggle (k, 0).getToggleState() ? 1 : 0) + (channelToggle (k, 1).getToggleState() ? 2 : 0);
    const int n = inputs;
    // The lambda captures copies of the values and touches no control, so it does not depend on
    // the panel when it runs.
    changeBeside ([index, c, n] (RNXSetup&, Device&, DeviceModel& m) {
        int stored = 0, unusedB = 0, unusedC = 0, unusedD = 0, unusedE = 0;
        m.getLFESettings (&stored, &unusedB, &unusedC, &unusedD, &unusedE);
        // The LFE goes first: the routing frames split the mask at the stored LFE channel.
        m.setLFESettings (index >= 0 ? index : stored, 120, 0, 0, 0, false);
        if (n == 4)
            m.setDefaultAES_EBU_Channel (c[0], c[1], c[2], c[3], true, false);
        else
            m.setDefaultAES_EBU_Channel_24 (c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], true, false);
    });
}
