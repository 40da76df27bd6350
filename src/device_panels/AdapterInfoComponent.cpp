/*
 * Builds the adapter's panel from labels at fixed positions and keeps their texts current with a
 * timer. The constructor reads the identity texts and the update availability once, then calls
 * refresh, which each timer tick repeats for the live values. The wording of those values comes
 * from AdapterInfoTexts::refreshed, so this class only copies fields in and texts out. The
 * availability found at construction decides both how the update button looks and whether a click
 * on it is carried out.
 */
#include "AdapterInfoComponent.h"

#include "PanelBackground.h"
#include "ui/AlertWindowAlerts.h"
#include "firmware/FlashUpdateGen2.h"
#include "firmware/ui/FirmwareUpdateProgressWindow.h"
#include "network/Adapter.h"

namespace
{
constexpr int kWidth = 250;
constexpr int kHeight = 400;
constexpr int kTickMs = 500;
} // namespace

// The adapter may be null: the rows then keep the initial texts given here, and availability stays
// -1, which leaves the button disabled.
AdapterInfoComponent::AdapterInfoComponent (Adapter* a, juce::Component* p) : adapter (a), parent (p)
{
    title = &addLabel (TRANS ("RNX Adapter"), { 3, 3, 243, 24 }, juce::Justification::centredLeft, 15.0f);
    addDivider (30);
    status = addRow (TRANS ("Status:"), 42, TRANS ("Normal"), TRANS ("The RNX adapter status."));
    addDivider (64);
    potentiometer = addRow (TRANS ("Potentiometer:"), 75, TRANS ("Disconnected"),
                            TRANS ("The wired potentiometer status."));
    level = addRow (TRANS ("Level"), 96, "-", TRANS ("The wired volume potentiometer level."));
    addDivider (125);
    microphone = addRow (TRANS ("Microphone"), 134, TRANS ("Disconnected"), TRANS ("The RNX microphone status."));
    serial = addRow (TRANS ("Serial:"), 158, {}, TRANS ("The RNX microphone serial number."));
    peak = addRow (TRANS ("Peak"), 182, "-", TRANS ("The measured RNX microphone peak level."));
    rms = addRow (TRANS ("RMS"), 206, "-", TRANS ("The measured RNX microphone RMS level."));
    addDivider (232);
    remote = addRow (TRANS ("RF Remote"), 244, TRANS ("Disconnected"), {});
    lastCommand = addRow (TRANS ("Last Command"), 274, "-", TRANS ("Last RF remote command received."));
    addDivider (302);
    auto& firmwareCaption = addLabel (TRANS ("Firmware Version:"), { 0, 314, 200, 22 }, juce::Justification::centredLeft);
    firmware = &addLabel ({}, { 14, 336, 232, 22 }, juce::Justification::centredRight);
    firmware->setTooltip (TRANS ("The current firmware version."));
    rows.add (firmwareCaption, *firmware);

    auto button = std::make_unique<juce::TextButton> (TRANS ("update"));
    update = button.get();
    update->setBounds (184, 360, 56, 24);
    update->setTooltip (TRANS ("Start to update the firmware."));
    update->addListener (this);
    addAndMakeVisible (*update);
    // addAndMakeVisible does not take ownership, so the button lives as long as its entry in
    // owned; update is only a plain pointer to it.
    owned.push_back (std::move (button));

    setSize (kWidth, kHeight);

    if (adapter != nullptr)
    {
        // Taken before the timer starts, so that the first tick does not mistake an adapter that
        // was on line all along for one that has just come back.
        wasOnline = adapter->online;
        title->setText (Adapter::kName, juce::dontSendNotification);
        const auto info = adapter->getSoftwareversion();
        firmware->setText (info, juce::dontSendNotification);
        juce::String statusText;
        availability = FlashUpdateGen2::getUpdateAvailable (info, &statusText);
        // One exchange with the adapter; "no serial" is shown as nothing.
        const auto micSerial = adapter->getMicrophoneSerial();
        serial->setText (micSerial == Adapter::kNoMicSerial ? juce::String() : micSerial, juce::dontSendNotification);
    }
    update->setButtonText (availability == 0 ? TRANS ("Up-to-date") : TRANS ("update"));
    // Both 0 and 1 enable the button, so a firmware update can also be started when the caption
    // says "Up-to-date"; any other value disables it.
    update->setEnabled (availability == 0 || availability == 1);

    // The first refresh comes before the panel shows: no row shows a value
    // that was not read.
    refresh();
    startTimer (kTickMs);
}

AdapterInfoComponent::~AdapterInfoComponent()
{
    stopTimer();
}

juce::Label& AdapterInfoComponent::addLabel (const juce::String& text, juce::Rectangle<int> bounds,
                                             juce::Justification j, float fontHeight)
{
    auto label = std::make_unique<juce::Label> ("label", text);
    label->setBounds (bounds);
    label->setFont (juce::Font (fontHeight));
    label->setJustificationType (j);
    label->setMinimumHorizontalScale (0.7f);
    // The reference is taken before the move, after which label is null. The object itself stays
    // at the same address when owned grows, so references and row pointers to it remain valid.
    auto& ref = *label;
    addAndMakeVisible (ref);
    owned.push_back (std::move (label));
    return ref;
}

// Caption and value overlap between x 100 and 120. The caption is aligned left and the value
// right, so a long value can use that space, but a long caption can run into it.
juce::Label* AdapterInfoComponent::addRow (const juce::String& caption, int y, const juce::String& initial,
                                           const juce::String& tooltip)
{
    auto& c = addLabel (caption, { 0, y, 120, 22 }, juce::Justification::centredLeft);
    auto& v = addLabel (initial, { 100, y, 146, 22 }, juce::Justification::centredRight);
    if (tooltip.isNotEmpty())
        v.setTooltip (tooltip);
    rows.add (c, v);
    return &v;
}

void AdapterInfoComponent::addDivider (int y)
{
    // A divider is an empty label two pixels high, of which only the background and outline
    // colours show.
    auto label = std::make_unique<juce::Label>();
    label->setBounds (0, y, kWidth, 2);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff495358));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0xff506060));
    addAndMakeVisible (*label);
    owned.push_back (std::move (label));
}

void AdapterInfoComponent::paint (juce::Graphics& g)
{
    PanelBackground::fill (g, *this);
}

void AdapterInfoComponent::refresh()
{
    if (adapter == nullptr)
        return;
    // The fields are gathered into one Reading first, so all the texts of a refresh come from the
    // same values. For example, with the adapter on line, not busy and the potentiometer present,
    // a potLevel of -124 is -12.4 dB and is shown as "-12.5".
    AdapterInfoTexts::Reading r;
    r.online = adapter->online;
    r.busy = adapter->busy;
    r.micCounter = adapter->micCounter;
    r.potPresent = adapter->potPresent;
    r.potLevel = adapter->potLevel;
    r.micPeak = adapter->micPeak;
    r.micRms = adapter->micRms;
    r.lastCommand = adapter->lastCommand.get();

    const auto t = AdapterInfoTexts::refreshed (r);
    lastCommand->setText (t.lastCommand, juce::dontSendNotification);
    level->setText (t.level, juce::dontSendNotification);
    potentiometer->setText (t.potentiometer, juce::dontSendNotification);
    microphone->setText (t.microphone, juce::dontSendNotification);
    status->setText (t.status, juce::dontSendNotification);
    rms->setText (t.rms, juce::dontSendNotification);
    peak->setText (t.peak, juce::dontSendNotification);
    remote->setText (t.remote, juce::dontSendNotification);
}

void AdapterInfoComponent::timerCallback()
{
    refresh();
    // The identity texts change only while the controller probes an offline
    // adapter: the line is read again once the adapter is back on line, when
    // nothing writes them.
    const bool online = adapter != nullptr && adapter->online;
    // Only the step from off line to on line reads the version again; wasOnline must be updated on
    // every tick, or a later return would go unnoticed.
    if (online && ! wasOnline)
        firmware->setText (adapter->getSoftwareversion(), juce::dontSendNotification);
    wasOnline = online;
}

void AdapterInfoComponent::buttonClicked (juce::Button* b)
{
    // Repeats the conditions under which the constructor enables the button, and guards the
    // dereference of adapter below.
    if (b != update || adapter == nullptr || (availability != 0 && availability != 1))
        return;
    // Answered later: the panel may be closed meanwhile (a group change).
    juce::Component::SafePointer<AdapterInfoComponent> self (this);
    FirmwareUpdateProgressWindow::confirmAndStart (*adapter, shellAlerts(), [self] {
        // The SafePointer turns null when the panel is deleted, so a late answer ends here and
        // does not touch a panel that is gone. Otherwise the call-out box around the panel is
        // dismissed; a panel shown without such a box simply stays.
        if (self == nullptr)
            return;
        if (auto* box = self->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    });
}
