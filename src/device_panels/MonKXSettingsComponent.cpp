/*
 * Shows which KX output feeds a passive monitor and lets the user edit its name, membership and
 * group id. The constructor lays out the controls with "1" and "A" as placeholders, then queues a
 * read that replaces them from the model. Edits go back through toggleMembership and storeId of
 * the base class.
 */
#include "MonKXSettingsComponent.h"

#include "network/DeviceModel.h"

MonKXSettingsComponent::MonKXSettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildHeader (Family::monitor, 52, this, this);
    addLabel (TRANS ("This monitor reproduces audio feed from KX subwoofer output: "), { 4, 90, 292, 36 });
    output = &addLabel ("1", { 8, 126, 80, 26 }, 20.0f);
    output->setTooltip (TRANS ("KX subwoofer's output from the audio cable coming to this monitor."));
    addLabel (TRANS ("AES/EBU Digital channel selected with a switch from the monitor:"), { 4, 158, 292, 36 });
    letter = &addLabel ("A", { 8, 194, 80, 26 }, 20.0f);
    letter->setTooltip (TRANS ("Channel to be selected for this speaker to be reproduced."));
    setSize (300, 260);

    readWhenFree ([this] {
        if (! showFrameRows())
            return;
        auto* m = model();
        // Output n is pair (n + 1) / 2, channel A when n is odd.
        const int n = m->getKXOutput();
        // The cast cuts the fraction, so output 3 gives 2.0 and shows pair 2 with A, while output
        // 4 gives 2.5 and shows pair 2 with B.
        output->setText (juce::String ((int) (n * 0.5 + 0.5)), juce::dontSendNotification);
        letter->setText (n % 2 != 0 ? "A" : "B", juce::dontSendNotification);
        showStoredId();
    });
}

MonKXSettingsComponent::~MonKXSettingsComponent() = default;

void MonKXSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &groupStatus)
        toggleMembership();
}

void MonKXSettingsComponent::sliderValueChanged (juce::Slider* s)
{
    // Stored as the monitor pop-ups store it; nothing is sent.
    if (s == groupId)
        storeId();
}
