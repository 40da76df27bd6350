#include "MonKXSettingsComponent.h"

#include "network/DeviceModel.h"

MonKXSettingsComponent::MonKXSettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildFrame (TRANS ("Monitor Name"), TRANS ("Name of the monitor."),
                TRANS ("Select if the monitor should be active or deactive in the current group."),
                { 8, 56, 108, 24 }, this);
    addDivider ({ 148, 32, 2, 52 });
    addLabel (TRANS ("Calibration Group ID"), { 156, 32, 140, 20 });
    calibrationId = &addIdSlider (TRANS ("Set a calibration group ID number, all monitors sharing the same ID "
                                         "number are calibrated as a symmetric group. Set to 0 to always "
                                         "calibrate individually."),
                                  { 160, 56, 130, 24 }, this);
    addDivider ({ 0, 84, 300, 2 });
    addLabel (TRANS ("This monitor reproduces audio feed from KX subwoofer output: "), { 4, 90, 292, 36 });
    output = &addLabel ("1", { 8, 126, 80, 26 }, 20.0f);
    output->setTooltip (TRANS ("KX subwoofer's output from the audio cable coming to this monitor."));
    addLabel (TRANS ("AES/EBU Digital channel selected with a switch from the monitor:"), { 4, 158, 292, 36 });
    letter = &addLabel ("A", { 8, 194, 80, 26 }, 20.0f);
    letter->setTooltip (TRANS ("Channel to be selected for this speaker to be reproduced."));
    setSize (300, 260);

    showName();
    showGroupStatus();
    auto* m = model();
    if (m == nullptr || activeGroup() == nullptr)
    {
        disableAllButName();
        return;
    }
    // Output n is pair (n + 1) / 2, channel A when n is odd.
    const int n = m->getKXOutput();
    output->setText (juce::String ((int) (n * 0.5 + 0.5)), juce::dontSendNotification);
    letter->setText (n % 2 != 0 ? "A" : "B", juce::dontSendNotification);
    showId (*calibrationId, m->calibrationGroupId);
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
    if (s == calibrationId && model() != nullptr)
        model()->calibrationGroupId = (int) calibrationId->getValue();
}
