/*
 * Builds the pop-up of a subwoofer with one input row, an optional 5540A or 5540B feed, phase
 * pairing and, on some models, high-pass outputs. UpdateControls shows the model under the
 * controller's lock, and its order matters, since later steps override what earlier ones enabled.
 * The callbacks capture control values on the message thread and queue the change through
 * changeBeside. Membership and feed changes then show everything again, because they decide which
 * controls are usable. The partner list filled during a read is what a later phase choice is
 * looked up in.
 */
#include "SubGen2SettingsComponent.h"

#include "SettingsRules.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
// These models are offered the high-pass toggle. The comparison is exact, so a string with any
// suffix does not match.
bool hasHighPassOutputs (const juce::String& modelString)
{
    return modelString == "3260A" || modelString == "3270A" || modelString == "3271A" || modelString == "3280A";
}

// Looks through the units of the whole setup, not just the group's models, so it needs the
// controller's lock like the other reads. Units without a model are skipped, and the class name is
// compared without regard to case.
bool inGroupClass (RNXSetup& setup, const char* className)
{
    for (auto& d : setup.devices)
        if (d->model != nullptr && d->model->groupOn && d->model->className.equalsIgnoreCase (className))
            return true;
    return false;
}
} // namespace

SubGen2SettingsComponent::SubGen2SettingsComponent (Device* unit, juce::Component* parent)
    : SettingsPopupFrame (unit, parent)
{
    buildHeader (Family::subwoofer, 158, this, this);
    buildInputRow (86, this);
    addDivider ({ 0, 136, 148, 2 });
    lfeGain = &addLfeGain (140, this);
    lfeChannelLabel = &addLabel (TRANS ("LFE Channel"), { 156, 140, 140, 20 });
    lfeChannel = &addCombo (TRANS ("Select a digital channel carrying the LFE signal. This channel must also be "
                                   "selected for reproduction above."),
                            { 160, 162, 120, 24 }, this);
    // The order makes the item index equal to the LFE channel code (0 none, 1 A, 2 B), so the
    // index is stored and shown without conversion.
    lfeChannel->addItem (TRANS ("No LFE"), 1);
    lfeChannel->addItem (TRANS ("LFE in A"), 2);
    lfeChannel->addItem (TRANS ("LFE in B"), 3);
    addDivider ({ 0, 190, 300, 2 });
    addLabel (TRANS ("Digital Input Used With"), { 4, 194, 250, 20 });
    with5540A = &addToggle ("5540A",
                            TRANS ("Check if the subwoofer is receiving an audio signal from a Varkelo 5540A device. "
                                   "Leave unchecked if the audio is a normal stereo signal."),
                            { 11, 214, 90, 22 }, this);
    with5540B = &addToggle ("5540B",
                            TRANS ("Check if the subwoofer is receiving audio signal from Varkelo 5540B device. "
                                   "Leave unchecked if audio is normal stereo signal."),
                            { 11, 236, 90, 22 }, this);
    addDivider ({ 0, 262, 300, 2 });
    addBassManagement (264, TRANS ("<- Set Globally"), true, this);
    highPass = &addToggle (TRANS ("High pass analog outputs 85Hz"),
                           TRANS ("Check if analog audio outputs of the subwoofer need to be HP filtered at 85Hz for "
                                  "the analog monitors without own bass management HP filter."),
                           { 8, 352, 288, 24 }, this);
    setSize (300, 400);
    // Must come last: the read dereferences the controls created above.
    UpdateControls();
}

SubGen2SettingsComponent::~SubGen2SettingsComponent() = default;

void SubGen2SettingsComponent::resized()
{
    // Places B from the right edge, on A's row: at a width of 300 it starts at x = 208. The check
    // covers a resize that comes before the input row exists.
    if (channelB != nullptr && channelA != nullptr)
        channelB->setBounds (getWidth() - 92, channelA->getY(), 45, 24);
}

void SubGen2SettingsComponent::UpdateControls()
{
    readWhenFree ([this] {
        // Without an editable unit the code below would have no model to read, so the high-pass
        // toggle and the hint are hidden and the read ends here.
        if (! showFrameRows())
        {
            crossoverHint->setVisible (false);
            highPass->setVisible (false);
            return;
        }
        auto* m = model();
        auto* s = setup();

        showInputs (m->getInput());
        const bool digital = SettingsRules::groupCountsDigital (s);
        enableInputs (digital);
        lfeChannelLabel->setEnabled (digital);
        lfeChannel->setVisible (digital);

        int mode = 0;
        m->getDigitalInputMode (&mode);
        with5540A->setToggleState (mode == 1, juce::dontSendNotification);
        with5540B->setToggleState (mode == 2, juce::dontSendNotification);
        // Comes after enableInputs, which would otherwise turn A and B on again in a digital
        // group. With a 5540 feed the channel toggles and the LFE choice are locked, though they
        // still show what is stored.
        const bool fedByInterface = mode == 1 || mode == 2;
        if (fedByInterface)
        {
            channelA->setEnabled (false);
            channelB->setEnabled (false);
        }
        lfeChannel->setEnabled (! fedByInterface);
        // Each feed can be changed only while a unit of the matching interface class is in the
        // group. The toggle state still shows the stored mode, even when disabled.
        with5540A->setEnabled (inGroupClass (*s, "AesEbuDev"));
        with5540B->setEnabled (inGroupClass (*s, "AesEbuDevGen2"));

        int channel = 0, lfeXo = 0, gain = 0, unusedA = 0, unusedB = 0;
        m->getLFESettings (&channel, &lfeXo, &gain, &unusedA, &unusedB);
        lfeGain->setToggleState (gain != 0, juce::dontSendNotification);
        // A channel outside 0 to 2 has no item, so nothing is selected. The index is then -1,
        // which makes setChannels keep the stored channel instead of overwriting it.
        if (channel >= 0 && channel <= 2)
            lfeChannel->setSelectedItemIndex (channel, juce::dontSendNotification);
        else
            lfeChannel->setSelectedId (0, juce::dontSendNotification);

        int code = 1;
        m->getSubwooferCrossover (&code);
        // A unit left in the high-pass mode always gets the toggle that leaves it.
        highPass->setVisible (hasHighPassOutputs (device->modelString) || code == 0);
        highPass->setToggleState (code == 0, juce::dontSendNotification);
        if (code != 0)
        {
            showCrossoverCode (code);
        }
        else
        {
            // High-pass mode is shown as a fixed 85 Hz: the combo box is locked and the global
            // hint hidden, even when the group has a global crossover.
            crossover->setText (TRANS ("85Hz"), juce::dontSendNotification);
            crossover->setEnabled (false);
            crossoverHint->setVisible (false);
        }

        showStoredId();

        // The list shows the pairing as it stands; filling it pairs nothing.
        phaseAlign->clear (juce::dontSendNotification);
        const int match = partners.fill (*phaseAlign, *s, [] (Device& d) {
            return d.model->groupOn && SettingsRules::isPhaseMonitorClass (d.model->className);
        }, " : ", 1, m->getSerialString());
        // Selected without notification, or comboBoxChanged would pair the two units again on
        // every refresh.
        if (match >= 0)
            phaseAlign->setSelectedItemIndex (match, juce::dontSendNotification);
    });
}

void SubGen2SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &groupStatus)
        toggleSubwooferMembership ([this] { UpdateControls(); });
    else if (box == lfeChannel)
        setChannels();
    else if (box == crossover && crossover->getSelectedItemIndex() >= 0)
    {
        // The check for a selected item keeps this from ever being 0: the high-pass code is stored
        // by highPassClicked alone.
        const int code = SettingsRules::crossoverCode (*crossover);
        changeBeside ([code] (RNXSetup&, Device&, DeviceModel& m) { m.setSubwooferCrossover (code, false); });
    }
    else if (box == phaseAlign && phaseAlign->getSelectedId() != 0)
    {
        // Looked up now rather than in the task, since the list may be filled again before the
        // task runs.
        const auto serial = partners.serialOf (phaseAlign->getSelectedId());
        changeBeside ([serial] (RNXSetup& s, Device&, DeviceModel& m) { PartnerList::pair (s, m, serial); });
    }
}

void SubGen2SettingsComponent::buttonClicked (juce::Button* b)
{
    // The task checks that the unit is still editable when it runs.
    if (isInputToggle (b) || b == lfeGain)
        setChannels();
    else if (b == with5540A || b == with5540B)
    {
        // At most one interface feeds the subwoofer.
        if (b->getToggleState())
            (b == with5540A ? with5540B : with5540A)->setToggleState (false, juce::dontSendNotification);
        // The other toggle is already cleared, which matters because setMultichannelMode tests
        // 5540A first: with both on, a click on 5540B would store mode 1.
        setMultichannelMode();
    }
    else if (b == highPass)
        highPassClicked();
}

void SubGen2SettingsComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == groupId)
        storeId();
}

void SubGen2SettingsComponent::setChannels()
{
    // The controls are read on the message thread; the task gets only these copies. Input toggles
    // and LFE gain both end here, so every change stores all three values.
    const int index = lfeChannel->getSelectedItemIndex();
    const int gain = lfeGain->getToggleState() ? 1 : 0;
    const int code = inputCode();
    changeBeside ([index, gain, code] (RNXSetup& s, Device&, DeviceModel& m) {
        int stored = 0, lfeXo = 0, unusedGain = 0, unusedA = 0, unusedB = 0;
        // The stored channel is read in the task itself, so it includes changes queued earlier. It
        // is used only when the combo box has no selection.
        m.getLFESettings (&stored, &lfeXo, &unusedGain, &unusedA, &unusedB);
        m.setLFESettings (index >= 0 ? index : stored, 120, gain, 0, 0, false);
        storeInputs (s, m, code, true);
    });
}

void SubGen2SettingsComponent::setMultichannelMode()
{
    const int mode = with5540A->getToggleState() ? 1 : with5540B->getToggleState() ? 2 : 0;
    // The controls are shown again once the mode is stored, because it decides whether A, B and
    // the LFE choice are enabled.
    changeBeside ([mode] (RNXSetup&, Device&, DeviceModel& m) { m.setDigitalInputMode (mode, false); },
                  [this] { UpdateControls(); });
}

// The toggle's state is captured at the click, since the read may wait for the lock and a refresh
// ahead of it may set the toggle again. Switching on stores 0. Switching off stores the group's
// code if it is global, for example 90, and otherwise 85.
void SubGen2SettingsComponent::highPassClicked()
{
    // The group's crossover decides what the click stores: read under the
    // controller's lock (the pop-up is disabled until it was), the store beside.
    readWhenFree ([this, on = highPass->getToggleState()] {
        auto* g = activeGroup();
        if (model() == nullptr || g == nullptr)
            return;
        const bool global = g->Group_Crossover_GlobalMode;
        const int groupCode = g->Group_Crossover;
        int code = 85;
        if (on)
        {
            code = 0;
            crossover->setText (TRANS ("85Hz"), juce::dontSendNotification);
            crossover->setEnabled (false);
            crossoverHint->setVisible (false);
        }
        else if (global)
        {
            code = groupCode;
            crossover->setEnabled (false);
            crossoverHint->setVisible (true);
            // Shown without notification, as in the other branches, so that comboBoxChanged does
            // not queue a second store.
            SettingsRules::showCrossover (*crossover, groupCode);
        }
        else
        {
            crossover->setEnabled (true);
            crossoverHint->setVisible (false);
            crossover->setText (TRANS ("85Hz"), juce::dontSendNotification);
        }
        // Only queued here: the exchange with the unit happens on the task thread, not while this
        // read holds the lock.
        changeBeside ([code] (RNXSetup&, Device&, DeviceModel& m) { m.setSubwooferCrossover (code, false); });
    });
}
