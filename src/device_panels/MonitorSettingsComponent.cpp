#include "MonitorSettingsComponent.h"

#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/DeviceModel.h"

MonitorSettingsComponent::MonitorSettingsComponent (Device* unit, juce::Component* parent)
    : MonitorSettingsComponent (unit, parent, 240)
{
}

MonitorSettingsComponent::MonitorSettingsComponent (Device* unit, juce::Component* parent, int height)
    : SettingsPopupFrame (unit, parent)
{
    build (height);
}

MonitorSettingsComponent::~MonitorSettingsComponent() = default;

void MonitorSettingsComponent::build (int height)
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
    addLabel (TRANS ("Bass Management"), { 4, 140, 200, 20 });
    addLabel (TRANS ("Crossover"), { 8, 160, 120, 20 });
    crossover = &addCombo (TRANS ("Selected the bass management crossover frequency. Control disabled if the "
                                  "setting is global and enabled if individual."),
                           { 8, 182, 120, 24 }, this);
    SettingsRules::fillCrossover (*crossover);
    setGlobally = &addLabel (TRANS ("<- Set Globally"), { 134, 187, 120, 14 }, 10.0f);
    setSize (300, height);

    showName();
    showGroupStatus();

    auto* m = model();
    auto* g = activeGroup();
    if (m == nullptr || g == nullptr)
    {
        // Nothing to edit without a model in an active group.
        setGlobally->setVisible (false);
        disableAllButName();
        return;
    }

    showInputs (m->getInput());
    enableInputs (SettingsRules::groupCountsDigital (setup()));

    int code = g->Group_Crossover;
    m->getSubwooferCrossover (&code);
    crossover->setEnabled (! g->Group_Crossover_GlobalMode);
    setGlobally->setVisible (g->Group_Crossover_GlobalMode);
    SettingsRules::showCrossover (*crossover, code);

    showId (*calibrationId, m->calibrationGroupId);
}

void MonitorSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    auto* m = model();
    if (m == nullptr || ! editable())
        return;
    if (box == &groupStatus)
        toggleMembership();
    else if (box == crossover && crossover->getSelectedItemIndex() >= 0)
        m->setSubwooferCrossover (SettingsRules::crossoverCode (*crossover), false);
}

void MonitorSettingsComponent::buttonClicked (juce::Button* b)
{
    if (isInputToggle (b))
        setChannels();
}

void MonitorSettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == calibrationId && model() != nullptr)
        model()->calibrationGroupId = (int) calibrationId->getValue();
}

void MonitorSettingsComponent::setChannels()
{
    auto* m = model();
    if (m == nullptr || ! editable())
        return;
    const int code = inputCode();
    m->setInput (code, false, true, false, false);
    // The default AES/EBU selection is a channel pair code: A and B only.
    if (SettingsRules::groupCountsDigital (setup()))
        m->setDefaultAES_EBU_Channel (code & 3, 0, 0, 0, false, false);
}
