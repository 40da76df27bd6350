/*
 * Lays out a monitor's settings and connects them to the unit's model. Both constructors end in
 * build, which creates the controls before it queues the read that fills them, because that read
 * may run at once. Later edits arrive in the listener methods, which pass them to the base class
 * as changes applied beside the message thread.
 */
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
    buildHeader (Family::monitor, 104, this, this);
    buildInputRow (86, this);
    addDivider ({ 0, 136, 300, 2 });
    addBassManagement (138, TRANS ("<- Set Globally"), false, this);
    setSize (300, height);

    readWhenFree ([this] {
        if (! showFrameRows())
        {
            // Disabling the rows does not hide this caption, which would otherwise claim a global
            // crossover where no group was read.
            crossoverHint->setVisible (false);
            return;
        }
        auto* m = model();
        auto* g = activeGroup();

        showInputs (m->getInput());
        enableInputs (SettingsRules::groupCountsDigital (setup()));

        // Starts from the group's crossover, so that value is shown if the model leaves code as it
        // is.
        int code = g->Group_Crossover;
        m->getSubwooferCrossover (&code);
        showCrossoverCode (code);

        showStoredId();
    });
}

void MonitorSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &groupStatus)
        toggleMembership();
    else if (box == crossover && crossover->getSelectedItemIndex() >= 0)
    {
        // Read from the combo here and captured by value, because the change runs later without
        // the pop-up.
        const int code = SettingsRules::crossoverCode (*crossover);
        changeBeside ([code] (RNXSetup&, Device&, DeviceModel& m) { m.setSubwooferCrossover (code, false); });
    }
}

void MonitorSettingsComponent::buttonClicked (juce::Button* b)
{
    if (isInputToggle (b))
        setChannels();
}

void MonitorSettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == groupId)
        storeId();
}

void MonitorSettingsComponent::setChannels()
{
    applyInputs (false);
}
