/*
 * Builds the settings pop-up of a woofer system and turns its control changes into changes of the
 * setup. The constructor only places the controls; their values come from the callback it gives to
 * readWhenFree. From then on the listener methods hand each change to the base class's helpers or
 * to PartnerList.
 */
#include "WooferSettingsComponent.h"

#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

bool WooferSettingsComponent::isPairingModel (const juce::String& s)
{
    // The match is exact, case included: "6231a" would not pass.
    return s == "6231A" || s == "6241A" || s == "6251B" || s == "6261A";
}

WooferSettingsComponent::WooferSettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildHeader (Family::monitor, 104, this, this);
    buildInputRow (86, this);
    addDivider ({ 0, 136, 300, 2 });
    addLabel (TRANS ("Woofer System"), { 156, 140, 140, 18 });
    addLabel (TRANS ("Align"), { 156, 157, 140, 18 });
    partnerCombo = &addCombo (TRANS ("Selected the monitor to calibrate with the Woofer System."),
                              { 159, 178, 130, 24 }, this);
    setSize (300, 240);

    readWhenFree ([this] {
        // A false result ends the read before the model and the setup are dereferenced below.
        if (! showFrameRows())
            return;
        auto* m = model();
        auto* s = setup();
        showInputs (m->getInput());
        enableInputs (SettingsRules::groupCountsDigital (s));
        showStoredId();

        // The list shows the monitor that names this woofer system ("None" when
        // none does), and that choice is paired once the pop-up shows: a woofer
        // system that lost track of its monitor names it again, and a second
        // monitor naming it lets go.
        partnerCombo->clear (juce::dontSendNotification);
        partnerCombo->addItem (TRANS ("None"), 1);
        const int match = partners.fill (*partnerCombo, *s, [] (Device& d) {
            return d.model->groupOn && isPairingModel (d.modelString);
        }, " : ", 2, m->getSerialString());
        // A negative match becomes index 0, which is "None".
        partnerCombo->setSelectedItemIndex (juce::jmax (0, match), juce::sendNotificationAsync);
    });
}

WooferSettingsComponent::~WooferSettingsComponent() = default;

void WooferSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    // Id 0 is JUCE's value for no selection. "None" has id 1, so choosing it goes through the
    // pairing call as well.
    if (box == &groupStatus)
        toggleMembership();
    else if (box == partnerCombo && partnerCombo->getSelectedId() != 0)
    {
        const auto serial = partners.serialOf (partnerCombo->getSelectedId());
        // The serial is looked up beforehand and captured by value, so the change needs neither
        // the combo box nor the partner list when it runs.
        changeBeside ([serial] (RNXSetup& s, Device&, DeviceModel& m) { PartnerList::pair (s, m, serial, true); });
    }
}

void WooferSettingsComponent::buttonClicked (juce::Button* b)
{
    if (isInputToggle (b))
        setChannels();
}

void WooferSettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == groupId)
        storeId();
}

void WooferSettingsComponent::setChannels()
{
    applyInputs (false);
}
