#include "WooferSettingsComponent.h"

#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

bool WooferSettingsComponent::isPairingModel (const juce::String& s)
{
    return s == "6231A" || s == "6241A" || s == "6251B" || s == "6261A";
}

WooferSettingsComponent::WooferSettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildFrame (TRANS ("Monitor Name"), TRANS ("Name of the monitor."),
                TRANS ("Select if the monitor should be active or deactive in the current group."),
                { 8, 56, 108, 24 }, this);
    addDivider ({ 148, 32, 2, 104 });
    addLabel (TRANS ("Calibration Group ID"), { 156, 32, 140, 20 });
    calibrationId = &addIdSlider (TRANS ("Set a calibration group ID number, all monitors sharing the same ID "
                                         "number are calibrated as a symmetric group. Set to 0 to always "
                                         "calibrate individually."),
                                  { 160, 56, 130, 24 }, this);
    addDivider ({ 0, 84, 300, 2 });
    buildInputRow (86, this);
    addDivider ({ 0, 136, 300, 2 });
    addLabel (TRANS ("Woofer System"), { 156, 140, 140, 18 });
    addLabel (TRANS ("Align"), { 156, 157, 140, 18 });
    partnerCombo = &addCombo (TRANS ("Selected the monitor to calibrate with the Woofer System."),
                              { 159, 178, 130, 24 }, this);
    setSize (300, 240);

    showName();
    showGroupStatus();
    auto* m = model();
    auto* s = setup();
    if (m == nullptr || activeGroup() == nullptr)
    {
        disableAllButName();
        return;
    }
    showInputs (m->getInput());
    enableInputs (SettingsRules::groupCountsDigital (s));
    showId (*calibrationId, m->calibrationGroupId);

    // The list shows the pairing as it stands; filling it pairs nothing.
    partnerCombo->clear (juce::dontSendNotification);
    partnerCombo->addItem ("None", 1);
    const int match = partners.fill (*partnerCombo, *s, [] (Device& d) {
        return d.model->groupOn && isPairingModel (d.modelString);
    }, " : ", 2, m->getSerialString());
    if (match >= 0)
        partnerCombo->setSelectedItemIndex (match, juce::dontSendNotification);
}

WooferSettingsComponent::~WooferSettingsComponent() = default;

void WooferSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    auto* m = model();
    auto* s = setup();
    if (m == nullptr || s == nullptr || ! editable())
        return;
    if (box == &groupStatus)
        toggleMembership();
    else if (box == partnerCombo && partnerCombo->getSelectedId() != 0)
        PartnerList::pair (*s, *m, partners.serialOf (partnerCombo->getSelectedId()));
}

void WooferSettingsComponent::buttonClicked (juce::Button* b)
{
    if (isInputToggle (b))
        setChannels();
}

void WooferSettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == calibrationId && model() != nullptr)
        model()->calibrationGroupId = (int) calibrationId->getValue();
}

void WooferSettingsComponent::setChannels()
{
    auto* m = model();
    if (m == nullptr || ! editable())
        return;
    const int code = inputCode();
    m->setInput (code, false, true, false, false);
    if (SettingsRules::groupCountsDigital (setup()))
        m->setDefaultAES_EBU_Channel (code & 3, 0, 0, 0, false, false);
}
