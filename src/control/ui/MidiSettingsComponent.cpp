/*
 * Builds the MIDI settings dialog from a table of rows and lets it edit the live settings.
 * readSettings() takes a snapshot and fills the controls from it without notifying; after that a
 * change in a control reaches settingsChanged(), which stores the state of the whole dialog. The
 * destructor writes the snapshot back unless Confirm has set the confirmed flag. The command log
 * runs the other way: the handler's broadcaster triggers refreshLog().
 */
#include "MidiSettingsComponent.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/RNXSettings.h"
#include "ui/WindowWrapper.h"
#include "control/MidiHandler.h"
#include "controller/SettingsFile.h"

namespace
{
using F = MidiMapping;

// The rows' texts go through TRANS where the rows are built (the translation
// test lists them, as they are no literals there).
// Where each function's row sits: toggle, controller-number slider, type box
// (none for the two value functions) and the row's text.
struct RowPlace
{
    // Index into the dialog's rows and into MidiMapping's arrays, not the position in this table.
    int function;
    const char* text;
    juce::Point<int> toggle, number, type;
    // When false, no type box is made and the type position is unused.
    bool hasType;
};

constexpr int kLeftToggle = 8, kLeftNumber = 163, kRightToggle = 426, kRightNumber = 580, kRightType = 686;

// The order here is free, since each entry names its function, but every function needs its own
// entry. The array has a fixed size, so a left-out entry would be zero-filled: it would stand for
// function 0, Volume, a second time and with a null text.
const std::array<RowPlace, MidiMapping::count>& places()
{
    static const std::array<RowPlace, MidiMapping::count> p {
        RowPlace { F::volume, "Volume", { kLeftToggle, 294 }, { kLeftNumber, 296 }, {}, false },
        RowPlace { F::volumeUp, "Volume+", { kLeftToggle, 325 }, { kLeftNumber, 326 }, { 268, 326 }, true },
        RowPlace { F::volumeDown, "Volume-", { kLeftToggle, 355 }, { kLeftNumber, 356 }, { 268, 356 }, true },
        RowPlace { F::mute, "Mute", { kLeftToggle, 385 }, { kLeftNumber, 386 }, { 268, 386 }, true },
        RowPlace { F::dim, "Dim", { kLeftToggle, 415 }, { kLeftNumber, 416 }, { 268, 416 }, true },
        RowPlace { F::presetLevel1, "Preset Level1", { kLeftToggle, 457 }, { kLeftNumber, 458 }, { 269, 458 }, true },
        RowPlace { F::presetLevel2, "Preset Level2", { kLeftToggle, 487 }, { kLeftNumber, 488 }, { 269, 490 }, true },
        RowPlace { F::bmBypass, "BM Bypass", { kLeftToggle, 517 }, { kLeftNumber, 518 }, { 269, 520 }, true },
        RowPlace { F::group1, "Group1", { kRightToggle, 295 }, { kRightNumber, 296 }, { kRightType, 296 }, true },
        RowPlace { F::group1 + 1, "Group2", { kRightToggle, 327 }, { kRightNumber, 326 }, { kRightType, 326 }, true },
        RowPlace { F::group1 + 2, "Group3", { kRightToggle, 356 }, { kRightNumber, 356 }, { kRightType, 356 }, true },
        RowPlace { F::group1 + 3, "Group4", { kRightToggle, 385 }, { kRightNumber, 386 }, { kRightType, 386 }, true },
        RowPlace { F::group1 + 4, "Group5", { kRightToggle, 416 }, { kRightNumber, 416 }, { kRightType, 416 }, true },
        RowPlace { F::group1 + 5, "Group6", { kRightToggle, 457 }, { kRightNumber, 458 }, { kRightType, 458 }, true },
        RowPlace { F::group1 + 6, "Group7", { kRightToggle, 488 }, { kRightNumber, 488 }, { kRightType, 488 }, true },
        RowPlace { F::group1 + 7, "Group8", { kRightToggle, 518 }, { kRightNumber, 518 }, { kRightType, 518 }, true },
        RowPlace { F::group1 + 8, "Group9", { kRightToggle, 547 }, { kRightNumber, 548 }, { kRightType, 548 }, true },
        RowPlace { F::group1 + 9, "Group10", { kRightToggle, 576 }, { kRightNumber, 578 }, { kRightType, 578 }, true },
        RowPlace { F::groupByValue, "Groupx", { kRightToggle, 608 }, { kRightNumber, 608 }, {}, false },
    };
    return p;
}
// The dialog window is laid over the window it was opened from, which may be
// lower or narrower than the dialog's fixed rows: the rows then scroll rather
// than run under the buttons. In a larger window the dialog takes it all.
class DialogViewport : public juce::Viewport
{
public:
    // The true hands the content over: the viewport deletes it.
    explicit DialogViewport (juce::Component* content) { setViewedComponent (content, true); }

    void resized() override
    {
        const int bar = getScrollBarThickness();
        // A window too low for the rows gets a vertical bar, which takes width, so the content is
        // made narrower by the bar; otherwise a horizontal bar would appear just because of the
        // vertical one. With a bar of 8, a 1000 x 600 window gives content of 992 x 720. The
        // height is treated the same way for a narrow window.
        const int w = getWidth() - (getHeight() < kMinHeight ? bar : 0);
        const int h = getHeight() - (getWidth() < kMinWidth ? bar : 0);
        if (auto* c = getViewedComponent())
            c->setSize (juce::jmax (kMinWidth, w), juce::jmax (kMinHeight, h));
        // Comes after the content has its new size, as the base class works out the bars and the
        // visible area from it.
        juce::Viewport::resized();
    }

    static constexpr int kMinWidth = 800, kMinHeight = 720;
};
} // namespace

MidiSettingsComponent::MidiSettingsComponent (MidiHandler& h, juce::PropertySet& s) : handler (h), settings (s)
{
    addAndMakeVisible (enableButton);
    enableButton.setButtonText (TRANS ("Enable RNX MIDI interface"));
    enableButton.setTooltip (TRANS ("Enable MIDI control in RNX."));
    enableButton.addListener (this);

    addLabel (TRANS ("MIDI Input Device"), { 10, 66, 376, 24 }, false, TRANS ("RNX receives MIDI commands from this device."));
    addLabel (TRANS ("MIDI Output Device"), { 10, 120, 376, 24 }, false, TRANS ("RNX sends MIDI commants to this device."));
    addLabel (TRANS ("MIDI Channel"), { 12, 180, 296, 24 }, false);
    addLabel (TRANS ("MIDI Command Log"), { 404, 63, 376, 24 }, false);
    addLabel (TRANS ("RNX Function"), { 5, 264, 140, 24 }, true);
    addLabel (TRANS ("CC"), { 163, 264, 92, 24 }, true);
    addLabel (TRANS ("Type"), { 268, 264, 100, 20 }, true);
    addLabel (TRANS ("RNX Function"), { 426, 264, 140, 24 }, true);
    addLabel (TRANS ("CC"), { 580, 264, 100, 24 }, true);
    addLabel (TRANS ("Type"), { 688, 264, 100, 20 }, true);
    addLabel (TRANS ("Value (0-127)"), { 268, 298, 124, 16 }, false);
    addLabel (TRANS ("Value (1-10)"), { 686, 609, 124, 16 }, false);
    addLabel (TRANS ("Volume Step Size"), { 160, 576, 208, 20 }, false);

    for (auto* box : { &inputBox, &outputBox })
    {
        addAndMakeVisible (box);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        box->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
        box->setTooltip (TRANS ("Selected MIDI device to be used with RNX."));
        box->addListener (this);
    }

    addAndMakeVisible (channelSlider);
    styleSlider (channelSlider, 1.0, 16.0, 1.0);
    channelSlider.setTooltip (TRANS ("Select MIDI device channel to receive MIDI commands."));
    channelSlider.setBounds (16, 201, 100, 24);

    addAndMakeVisible (stepSlider);
    // The range is the one read() limits the step to, so a stored step always fits. The slider
    // snaps to half steps: a stored 0.7 shows as 0.5.
    styleSlider (stepSlider, MidiMapping::minStepSize, MidiMapping::maxStepSize, 0.5);
    stepSlider.setTooltip (TRANS ("Step size used with Volume+ and Volume- functions."));
    stepSlider.setBounds (163, 600, 100, 24);

    addAndMakeVisible (commandLog);
    commandLog.setMultiLine (true);
    commandLog.setReadOnly (true);
    commandLog.setScrollbarsShown (true);
    commandLog.setCaretVisible (false);
    commandLog.setPopupMenuEnabled (true);
    commandLog.setFont (juce::Font (12.0f));
    commandLog.setTooltip (TRANS ("MIDI commands received from the selected MIDI device. TIP: A message type and ID for desired control can be solved by touching the control and read from this log."));

    for (const auto& p : places())
    {
        // The row is found by function, so settings code can loop over function numbers without
        // knowing the layout.
        auto& r = row (p.function);
        addAndMakeVisible (r.toggle);
        r.toggle.setButtonText (TRANS (p.text));
        r.toggle.setTooltip (TRANS ("Enable function"));
        r.toggle.setToggleState (true, juce::dontSendNotification);
        r.toggle.addListener (this);

        addAndMakeVisible (r.number);
        styleSlider (r.number, 0.0, 127.0, 1.0);
        r.number.setTooltip (TRANS ("Control Change number"));
        r.number.setBounds (p.number.x, p.number.y, 100, 20);

        // Without a type box r.type stays null, and the code that reads or stores types has to
        // test for that.
        if (p.hasType)
        {
            r.type = std::make_unique<juce::ComboBox>();
            addAndMakeVisible (*r.type);
            // The order matters: settings hold the item index, not the id, so Toggle must be index
            // 0 and Momentary index 1 to match MidiMapping.
            r.type->addItem (TRANS ("Toggle"), 1);
            r.type->addItem (TRANS ("Momentary"), 2);
            r.type->setJustificationType (juce::Justification::centredLeft);
            if (p.function != F::bmBypass)
                r.type->setTooltip (TRANS ("CC Type: Toggle type syncs data between RNX and MIDI controller if supported by MIDI controller; Momentary type only transfer data from MIDI controller to RNX. (Off=0, On = 127)"));
            r.type->setBounds (p.type.x, p.type.y, 104, 20);
            r.type->addListener (this);
        }
    }

    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel changes and exit."));
    cancelButton.addListener (this);
    addAndMakeVisible (confirmButton);
    confirmButton.setButtonText (TRANS ("Confirm"));
    confirmButton.setTooltip (TRANS ("Confirm changes and exit."));
    confirmButton.addListener (this);

    // Calls resized(), so it stands after the controls are set up. Inside a DialogViewport this
    // size gives way to one of at least 800 x 720.
    setSize (820, 700);
    handler.logBroadcaster.addChangeListener (this);
    // The controls start from the settings only here; the values set above are placeholders until
    // then.
    readSettings();
    // Lines logged before the dialog was opened bring no change message, so the log is filled once
    // by hand.
    refreshLog();
}

MidiSettingsComponent::~MidiSettingsComponent()
{
    // Cancel, the window's own close button and any other way out without a successful Confirm end
    // here. The revert needs the rows and the snapshot, which still exist in the destructor's
    // body.
    if (! confirmed)
        revertChanges();
    handler.logBroadcaster.removeChangeListener (this);
}

void MidiSettingsComponent::openDialog()
{
    // Does nothing until both the handler and the application's properties exist, since the dialog
    // keeps references to them.
    if (midiHandler == nullptr || applicationProperties == nullptr)
        return;
    openDialogWindow (new DialogViewport (new MidiSettingsComponent (*midiHandler, *applicationProperties->getUserSettings())),
                      TRANS ("RNX MIDI Settings"), 800, 720);
}

juce::Label& MidiSettingsComponent::addLabel (const juce::String& text, juce::Rectangle<int> bounds, bool bold,
                                              const juce::String& tooltip)
{
    // The array owns the label and deletes it with the dialog; the reference returned is valid
    // until then.
    auto* l = labels.add (new juce::Label (text, text));
    addAndMakeVisible (l);
    l->setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
    l->setJustificationType (juce::Justification::topLeft);
    l->setEditable (false, false, false);
    l->setTooltip (tooltip);
    l->setBounds (bounds);
    return *l;
}

void MidiSettingsComponent::styleSlider (juce::Slider& s, double min, double max, double step)
{
    s.addListener (this);
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 20);
    s.setRange (min, max, step);
}

// Runs once, from the constructor: it appends the devices without clearing the boxes, so a second
// call would list them twice. All values are set without notification, because a callback in the
// middle would make settingsChanged() store controls that aren't filled yet.
void MidiSettingsComponent::readSettings()
{
    snapshot = MidiMapping::read (settings);
    enableButton.setToggleState (snapshot.enabled, juce::dontSendNotification);

    inputDevices = handler.ports.inputs();
    outputDevices = handler.ports.outputs();
    // Ids start at 1 because JUCE uses 0 for nothing selected. Input device i has id i + 1; output
    // device i has id i + 2, as "No output" takes id 1. settingsChanged() relies on the same
    // offsets.
    int id = 1;
    for (const auto& d : inputDevices)
        inputBox.addItem (d.name, id++);
    outputBox.addItem (TRANS ("No output"), 1);
    id = 2;
    for (const auto& d : outputDevices)
        outputBox.addItem (d.name, id++);

    // The stored device is chosen by its identifier; one not connected leaves the box empty.
    for (size_t i = 0; i < inputDevices.size(); ++i)
        if (snapshot.inputDevice.isNotEmpty() && inputDevices[i].identifier.equalsIgnoreCase (snapshot.inputDevice))
            inputBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
    for (size_t i = 0; i < outputDevices.size(); ++i)
        if (snapshot.outputDevice.isNotEmpty() && outputDevices[i].identifier.equalsIgnoreCase (snapshot.outputDevice))
            outputBox.setSelectedId ((int) i + 2, juce::dontSendNotification);

    // The slider limits what it shows: a stored channel of 20 appears as 16, and the next change
    // in the dialog stores 16. The snapshot keeps 20 for a revert.
    channelSlider.setValue (snapshot.channel, juce::dontSendNotification);
    stepSlider.setValue (snapshot.stepSize, juce::dontSendNotification);
    for (int f = 0; f < MidiMapping::count; ++f)
    {
        auto& r = row (f);
        r.number.setValue (snapshot.id[(size_t) f], juce::dontSendNotification);
        r.toggle.setToggleState (snapshot.on[(size_t) f], juce::dontSendNotification);
        if (r.type != nullptr)
        {
            const int type = snapshot.type[(size_t) f];
            // Other stored types leave the box empty. Its index is then -1, which the next change
            // stores; as that isn't 0 either, the function goes on acting as Momentary.
            if (type == 0 || type == 1)
                r.type->setSelectedItemIndex (type, juce::dontSendNotification);
            else
                r.type->setSelectedId (0, juce::dontSendNotification);
        }
    }
}

void MidiSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MidiSettingsComponent::resized()
{
    enableButton.setBounds (16, 8, 376, 24);
    inputBox.setBounds (16, 90, 376, 24);
    outputBox.setBounds (16, 144, 376, 24);
    commandLog.setBounds (408, 88, 376, 140);
    // Only the toggles are placed here; the number sliders, type boxes and labels got their fixed
    // bounds in the constructor.
    for (const auto& p : places())
        row (p.function).toggle.setBounds (p.toggle.x, p.toggle.y, 152, 24);
    // The buttons follow the bottom edge. At the minimum height of 720 they start at 679, below
    // the lowest row, Groupx, which ends at 632.
    cancelButton.setBounds (0, getHeight() - 41, 150, 32);
    confirmButton.setBounds (getWidth() - 150, getHeight() - 41, 150, 32);
}

void MidiSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &handler.logBroadcaster)
        refreshLog();
}

// Rebuilds the whole text instead of adding a line, because JUCE may merge several change messages
// into one callback.
void MidiSettingsComponent::refreshLog()
{
    const auto lines = handler.commandLog();
    juce::String text;
    // Lines go in from last to first: A, B, C shows as C, B, A. An empty log gives an empty text.
    for (int i = lines.size(); --i >= 0;)
        text << lines[i] << "\n";
    commandLog.setText (text, juce::dontSendNotification);
}

void MidiSettingsComponent::buttonClicked (juce::Button* b)
{
    // Cancel only closes; the old values come back in the destructor.
    if (b == &cancelButton)
    {
        close();
        return;
    }
    if (b == &confirmButton)
    {
        // Counts how often each controller number is used. The counter is raised before the
        // comparison, so the second user of a number makes it 2: with Volume+ and Mute both on 21,
        // the check stops at Mute. Functions that are switched off count as well.
        std::array<int, 128> uses {};
        for (int f = 0; f < MidiMapping::count; ++f)
            if (++uses[(size_t) juce::jlimit (0, 127, juce::roundToInt (row (f).number.getValue()))] >= 2)
            {
                shellAlerts().showWarning (TRANS ("MIDI Setting Error"),
                                           TRANS ("Duplicate MIDI CC number found. Use unique MIDI CC numbers for each RNX function."));
                // The dialog stays open and unconfirmed, so closing it now would still revert.
                return;
            }
        // Stores everything even if no control was touched, so keys that were missing from the
        // settings are written with the values shown.
        settingsChanged();
        // Must be set before close(), as the destructor decides by it whether to revert.
        confirmed = true;
        close();
        return;
    }
    // Only the enable button and the row toggles lead to a write; JUCE has already flipped their
    // state when the click arrives.
    if (b == &enableButton)
        settingsChanged();
    else
        for (auto& r : rows)
            if (b == &r.toggle)
                settingsChanged();
}

// Serves the channel, step and number sliders alike: which one moved doesn't matter, as all values
// are stored.
void MidiSettingsComponent::sliderValueChanged (juce::Slider*) { settingsChanged(); }
void MidiSettingsComponent::comboBoxChanged (juce::ComboBox*) { settingsChanged(); }

// Without a DialogWindow around it, the component stays as it is and nothing is closed.
void MidiSettingsComponent::close()
{
    // The dialog window owns this component; it goes with the window.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}

void MidiSettingsComponent::settingsChanged()
{
    // Every key of one change goes to the file in one write.
    const SettingsFile::Batch batch (settings);

    // The chosen item names the device, "No output" none. Nothing chosen
    // (the stored device is not connected now) keeps the stored one: it is
    // still the user's choice until the user picks another.
    const int input = inputBox.getSelectedId();
    // The id is checked against the list read at opening, so 0 for no choice never becomes an
    // index. Id 1 means inputDevices[0].
    if (input >= 1 && input <= (int) inputDevices.size())
        settings.setValue (MidiMapping::inputKey, inputDevices[(size_t) input - 1].identifier);
    const int output = outputBox.getSelectedId();
    // An empty identifier stands for no output, while an unselected box, id 0, matches neither
    // branch and leaves the key alone.
    if (output == 1)
        settings.setValue (MidiMapping::outputKey, juce::String());
    else if (output >= 2 && output - 2 < (int) outputDevices.size())
        settings.setValue (MidiMapping::outputKey, outputDevices[(size_t) output - 2].identifier);
    settings.setValue (MidiMapping::enabledKey, enableButton.getToggleState());
    settings.setValue (MidiMapping::channelKey, (int) channelSlider.getValue());
    settings.setValue (MidiMapping::stepKey, stepSlider.getValue());
    for (int f = 0; f < MidiMapping::count; ++f)
    {
        const auto& keys = MidiMapping::keys (f);
        auto& r = row (f);
        settings.setValue (keys.id, juce::roundToInt (r.number.getValue()));
        // The functions without a type box, Volume and Groupx, keep the type they have in the
        // settings.
        if (r.type != nullptr)
            settings.setValue (keys.type, r.type->getSelectedItemIndex());
        settings.setValue (keys.enabled, r.toggle.getToggleState());
    }
}

// Restores the keys settingsChanged() writes, with the values read() gave at opening. A key that
// was missing then is written with its default, and a step that was out of range comes back
// limited. A key added to settingsChanged() must be added here and to the snapshot too, or Cancel
// would keep its change.
void MidiSettingsComponent::revertChanges()
{
    const SettingsFile::Batch batch (settings);
    settings.setValue (MidiMapping::enabledKey, snapshot.enabled);
    // Taken from the snapshot and not from the boxes, so a device that isn't connected is restored
    // as well.
    settings.setValue (MidiMapping::inputKey, snapshot.inputDevice);
    settings.setValue (MidiMapping::outputKey, snapshot.outputDevice);
    settings.setValue (MidiMapping::channelKey, snapshot.channel);
    settings.setValue (MidiMapping::stepKey, snapshot.stepSize);
    for (int f = 0; f < MidiMapping::count; ++f)
    {
        const auto& keys = MidiMapping::keys (f);
        settings.setValue (keys.id, snapshot.id[(size_t) f]);
        if (row (f).type != nullptr)
            settings.setValue (keys.type, snapshot.type[(size_t) f]);
        settings.setValue (keys.enabled, snapshot.on[(size_t) f]);
    }
}
