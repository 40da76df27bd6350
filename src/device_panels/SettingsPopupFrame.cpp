/*
 * Provides the controls the settings pop-ups share and carries values between them and the unit's
 * model. A pop-up builds its controls first, then queues its filling code with readWhenFree, which
 * runs it under the controller lock or tries again on a timer. Edits travel the other way through
 * changeBeside, as tasks that look the unit up in the setup before they touch it. The setup
 * generation taken at construction ties both directions to the setup the pop-up was opened on.
 */
#include "SettingsPopupFrame.h"

#include "SettingsRules.h"
#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "controller/RNXSetup.h"
#include "controller/SetupChange.h"
#include "jobs/ControllerTasks.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
// Wait in milliseconds between two tries for the controller lock, so about 20 tries a second while
// it is held elsewhere.
constexpr int kReadAgainMs = 50;
}

// The generation is fixed here and never refreshed: reads compare it with the controller's current
// one, and changes hand it to SetupChange.
SettingsPopupFrame::SettingsPopupFrame (Device* d, juce::Component* t)
    : device (d), generation (myController != nullptr ? myController->setupGeneration.load() : 0u), tile (t)
{
}


void SettingsPopupFrame::paint (juce::Graphics& g)
{
    const int id = juce::ResizableWindow::backgroundColourId;
    auto& laf = getLookAndFeel();
    // Asks first because a look-and-feel without this colour raises an assertion in debug builds
    // when findColour is called.
    g.fillAll (laf.isColourSpecified (id) ? laf.findColour (id) : juce::Colours::black);
}

SettingsPopupFrame::~SettingsPopupFrame()
{
    stopTimer();
}

// With the lock free, read runs before this returns, so the controls it fills must exist by then.
// Otherwise it waits behind the reads queued earlier and runs in that order.
void SettingsPopupFrame::readWhenFree (std::function<void()> read)
{
    pendingReads.push_back (std::move (read));
    readPending();
}

// Ends in one of three ways: the reads run, they are dropped because the setup was replaced, or
// they stay queued for the next timer tick. Without a controller they run with no lock.
void SettingsPopupFrame::readPending()
{
    if (pendingReads.empty())
        return stopTimer();
    std::unique_lock<std::mutex> lock;
    if (auto* c = myController)
    {
        // Once obtained, the lock is held until this method returns, so the reads below run under
        // it. A read must not lock controllerMutex itself, since std::mutex is not recursive.
        lock = lockWithinAFrame (c->controllerMutex);
        // The generation is compared only with the lock held. If the lock was not obtained, the
        // comparison waits for a later try.
        if (lock.owns_lock() && c->setupGeneration.load() != generation)
        {
            // Another setup came in: the unit may be gone, and the pop-up
            // goes with the setup it was opened on.
            pendingReads.clear();
            stopTimer();
            setEnabled (false);
            return;
        }
        if (! lock.owns_lock())
        {
            // Keeps the user from editing values that have not been read yet. Disabling the pop-up
            // leaves each child's own flag alone, so enabling it later brings back the same mix of
            // enabled and disabled controls.
            setEnabled (false);
            startTimer (kReadAgainMs);
            return;
        }
    }
    stopTimer();
    setEnabled (true);
    // The reads are moved to a local first, so the loop does not depend on the member queue, and
    // the clear leaves that queue in a known empty state after the move.
    auto reads = std::move (pendingReads);
    pendingReads.clear();
    for (auto& read : reads)
        read();
}

// Posts change as a task and then as its follow-up. The change must capture plain values, not
// controls, because the pop-up may have closed before it runs. The follow-up is not told whether
// the change was applied, so one that needs the outcome has to read the model again.
void SettingsPopupFrame::changeBeside (std::function<void (RNXSetup&, Device&, DeviceModel&)> change,
                                       std::function<void()> then)
{
    auto* c = myController;
    if (c == nullptr || device == nullptr)
        return;
    // Copied so that the task does not reach through this to find the unit.
    Device* unit = device;
    juce::Component::SafePointer<SettingsPopupFrame> self (this);
    ControllerTasks::shared().post (
        SetupChange::task (*c, generation,
                           "A unit's settings change was not applied: another setup was opened since its pop-up opened.",
                           [unit, change] (RNXSetup& s) {
                               if (s.activeGroup() == nullptr)
                                   return;
                               // The pointer is only compared until a device of the setup matches
                               // it. A unit that has left the setup is therefore never
                               // dereferenced.
                               for (auto& d : s.devices)
                                   if (d.get() == unit)
                                   {
                                       // A unit without a model is left as it is, and the search
                                       // still ends here.
                                       if (unit->model != nullptr)
                                           change (s, *unit, *unit->model);
                                       return;
                                   }
                           }),
        [self, then] {
            // The SafePointer turns null when the pop-up is deleted. Follow-ups capture the
            // pop-up's this, so they must not run after that.
            if (self != nullptr && then)
                then();
        });
}

DeviceModel* SettingsPopupFrame::model() const
{
    return device != nullptr ? device->model : nullptr;
}

RNXSetup* SettingsPopupFrame::setup() const
{
    return myController != nullptr ? myController->setup.get() : nullptr;
}

// Looked up through the controller on each call rather than cached, and null when the controller,
// the setup or the active group is missing.
GroupModel* SettingsPopupFrame::activeGroup() const
{
    auto* s = setup();
    return s != nullptr ? s->activeGroup() : nullptr;
}

bool SettingsPopupFrame::editable() const
{
    return model() != nullptr && activeGroup() != nullptr;
}

// Builds the name field and the group status row. The pop-up keeps the placeholder until the first
// read gets the lock.
void SettingsPopupFrame::buildFrame (const juce::String& placeholder, const juce::String& nameTooltip,
                                     const juce::String& groupTooltip, juce::Rectangle<int> comboBounds,
                                     juce::ComboBox::Listener* listener)
{
    nameField.setMultiLine (false);
    nameField.setReadOnly (false);
    nameField.setScrollbarsShown (true);
    nameField.setCaretVisible (true);
    nameField.setPopupMenuEnabled (true);
    nameField.setTooltip (nameTooltip);
    // The rename handler is attached only in showName, so this placeholder cannot be stored as the
    // unit's name.
    nameField.setText (placeholder, false);
    nameField.setBounds (3, 3, 294, 24);
    addAndMakeVisible (nameField);
    addDivider ({ 0, 30, 300, 2 }, true);

    addLabel (TRANS ("Group Status"), { 4, 32, 104, 20 });
    groupStatus.setEditableText (false);
    groupStatus.setJustificationType (juce::Justification::centredLeft);
    groupStatus.setTextWhenNothingSelected ({});
    groupStatus.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    groupStatus.addItem (TRANS ("On"), 1);
    groupStatus.addItem (TRANS ("Off"), 2);
    groupStatus.setTooltip (groupTooltip);
    groupStatus.setBounds (comboBounds);
    groupStatus.addListener (listener);
    addAndMakeVisible (groupStatus);
}

void SettingsPopupFrame::showName()
{
    // Passing false suppresses the change message, so showing the name does not count as a rename.
    if (device != nullptr)
        nameField.setText (device->name, false);
    // Later calls refresh the text only; the handler below is set once.
    if (renameAttached)
        return;
    renameAttached = true;
    nameField.onTextChange = [this] {
        // An emptied field keeps the last name the unit had. The name is the
        // controller thread's too: stored on the task thread, in the order typed.
        auto* c = myController;
        const auto name = nameField.getText();
        if (device == nullptr || name.isEmpty())
            return;
        // Without a controller there is no setup to search and no task to queue, so the name is
        // stored directly.
        if (c == nullptr)
            return (void) (device->name = name);
        // Each text change posts its own task with its own copy of the name, so the last one typed
        // is the one that remains.
        ControllerTasks::shared().post (SetupChange::task (
            *c, generation, "A unit's new name was not stored: another setup was opened since its pop-up opened.",
            [unit = device, name] (RNXSetup& s) {
                for (auto& d : s.devices)
                    if (d.get() == unit)
                        unit->name = name;
            }));
    };
}

// Shows the rows common to the pop-ups. A false result means there is no model or no active group:
// everything but the name is then disabled, and the caller must not go on to read either of them.
bool SettingsPopupFrame::showFrameRows()
{
    showName();
    showGroupStatus();
    if (model() != nullptr && activeGroup() != nullptr)
        return true;
    disableAllButName();
    return false;
}

void SettingsPopupFrame::showGroupStatus()
{
    auto* m = model();
    // setText picks the item by its text, so these must match the texts added in buildFrame.
    // Without dontSendNotification the listener would take this as a user's choice and toggle the
    // membership again.
    groupStatus.setText (m != nullptr && m->groupOn ? TRANS ("On") : TRANS ("Off"), juce::dontSendNotification);
}

// Flips the stored membership without looking at the combo's choice, so it relies on the combo
// having shown the stored state before. If between is given, it runs in the same task, right after
// the toggle.
void SettingsPopupFrame::toggleMembership (std::function<void (RNXSetup&)> between)
{
    // The toggle sends the unit its group mode: beside, as a tile's toggle.
    changeBeside (
        [between] (RNXSetup& s, Device& d, DeviceModel&) {
            s.toggleInGroup (&d);
            if (between)
                between (s);
        },
        [this] {
            if (tile != nullptr)
                tile->repaint();
            // The class rules can keep a unit out: show what the group really holds.
            readWhenFree ([this] { showGroupStatus(); });
        });
}

// Returns a reference that stays valid as more parts are added, because parts owns the label
// through a pointer. addAndMakeVisible takes no ownership, so a part that is not stored there
// would vanish from the pop-up.
juce::Label& SettingsPopupFrame::addLabel (const juce::String& text, juce::Rectangle<int> bounds, float height)
{
    auto label = std::make_unique<juce::Label> ("new label", text);
    label->setFont (juce::Font (height, juce::Font::plain));
    label->setJustificationType (juce::Justification::topLeft);
    // Long captions wrap onto the lines their height gives rather than squeeze.
    label->setMinimumHorizontalScale (1.0f);
    label->setEditable (false, false, false);
    label->setBounds (bounds);
    auto& ref = *label;
    addAndMakeVisible (ref);
    parts.push_back (std::move (label));
    return ref;
}

// Draws a line as a label without text, filled with its background colour. The top variant is
// azure with no outline colour set; the others are grey with a matching outline.
void SettingsPopupFrame::addDivider (juce::Rectangle<int> bounds, bool top)
{
    auto line = std::make_unique<juce::Label> ("new label", juce::String());
    line->setColour (juce::Label::backgroundColourId, top ? juce::Colours::azure : juce::Colour (0xff495358));
    if (! top)
        line->setColour (juce::Label::outlineColourId, juce::Colour (0xff506060));
    line->setBounds (bounds);
    addAndMakeVisible (*line);
    parts.push_back (std::move (line));
}

juce::ToggleButton& SettingsPopupFrame::addToggle (const juce::String& text, const juce::String& tooltip,
                                                   juce::Rectangle<int> bounds, juce::Button::Listener* listener)
{
    auto toggle = std::make_unique<juce::ToggleButton> (text);
    toggle->setName ("new toggle button");
    toggle->setTooltip (tooltip);
    toggle->setBounds (bounds);
    // JUCE stores the listener as a raw pointer, so it must stay valid while the toggle can send
    // clicks. The pop-ups pass themselves.
    toggle->addListener (listener);
    auto& ref = *toggle;
    addAndMakeVisible (ref);
    parts.push_back (std::move (toggle));
    return ref;
}

juce::ComboBox& SettingsPopupFrame::addCombo (const juce::String& tooltip, juce::Rectangle<int> bounds,
                                              juce::ComboBox::Listener* listener)
{
    auto combo = std::make_unique<juce::ComboBox> ("new combo box");
    combo->setEditableText (false);
    combo->setJustificationType (juce::Justification::centredLeft);
    combo->setTextWhenNothingSelected ({});
    combo->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    combo->setTooltip (tooltip);
    combo->setBounds (bounds);
    combo->addListener (listener);
    auto& ref = *combo;
    addAndMakeVisible (ref);
    parts.push_back (std::move (combo));
    return ref;
}

juce::Slider& SettingsPopupFrame::addIdSlider (const juce::String& tooltip, juce::Rectangle<int> bounds,
                                               juce::Slider::Listener* listener)
{
    auto slider = std::make_unique<juce::Slider> ("new slider");
    // Whole steps from 0 to 100 let storeId cast the value to int without losing anything.
    slider->setRange (0.0, 100.0, 1.0);
    slider->setSliderStyle (juce::Slider::IncDecButtons);
    slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
    slider->setTooltip (tooltip);
    slider->setBounds (bounds);
    slider->addListener (listener);
    auto& ref = *slider;
    addAndMakeVisible (ref);
    parts.push_back (std::move (slider));
    return ref;
}

// An id outside the slider's range is shown as 0: 100 appears as 100, but 101 and -1 both appear
// as 0. Since no notification is sent, showing it does not overwrite the stored id.
void SettingsPopupFrame::showId (juce::Slider& slider, int stored)
{
    slider.setValue (stored >= 0 && stored <= (int) slider.getMaximum() ? stored : 0, juce::dontSendNotification);
}

// Disables the children one by one, because disabling the pop-up itself would take the name field
// with it. Enabling the pop-up again does not undo this.
void SettingsPopupFrame::disableAllButName()
{
    for (auto* child : getChildren())
        if (child != &nameField)
            child->setEnabled (false);
}

// Sets the pointers that showInputs, inputCode and enableInputs use unchecked, so it must run
// before them. With y at 86 the toggles span 108 to 132, just above a divider at 136.
void SettingsPopupFrame::buildInputRow (int y, juce::Button::Listener* listener)
{
    const auto tip = TRANS ("Select channel to be reproduced.");
    analogLabel = &addLabel (TRANS ("Analog Input"), { 4, y, 140, 20 });
    digitalLabel = &addLabel (TRANS ("Digital Input"), { 156, y, 140, 20 });
    analog = &addToggle (TRANS ("On"), tip, { 11, y + 22, 60, 24 }, listener);
    channelA = &addToggle (TRANS ("A"), tip, { 161, y + 22, 45, 24 }, listener);
    channelB = &addToggle (TRANS ("B"), tip, { 206, y + 22, 45, 24 }, listener);
}

// Unpacks the input code, one bit per toggle: 1 is A, 2 is B and 4 is analog. Code 5 therefore
// ticks A and analog.
void SettingsPopupFrame::showInputs (int code)
{
    channelA->setToggleState ((code & 1) != 0, juce::dontSendNotification);
    channelB->setToggleState ((code & 2) != 0, juce::dontSendNotification);
    analog->setToggleState ((code & 4) != 0, juce::dontSendNotification);
}

// The inverse of showInputs, from 0 with nothing ticked to 7 with all three; A and B together give
// 3.
int SettingsPopupFrame::inputCode() const
{
    return (channelA->getToggleState() ? 1 : 0) + (channelB->getToggleState() ? 2 : 0)
           + (analog->getToggleState() ? 4 : 0);
}

// Opens either the digital or the analog side, never both. The ticks stay as they are, so a ticked
// toggle that is greyed out still counts in inputCode.
void SettingsPopupFrame::enableInputs (bool digital)
{
    channelA->setEnabled (digital);
    channelB->setEnabled (digital);
    digitalLabel->setEnabled (digital);
    analog->setEnabled (! digital);
    analogLabel->setEnabled (! digital);
}

// The family is kept because it also decides which id field showStoredId and storeId use. The
// vertical divider starts at 32, so a height of 52 ends it at the row line at 84, and 104 carries
// it on to 136 beside the input row.
void SettingsPopupFrame::buildHeader (Family f, int dividerHeight, juce::ComboBox::Listener* comboListener,
                                      juce::Slider::Listener* sliderListener)
{
    family = f;
    const bool monitor = f == Family::monitor;
    buildFrame (monitor ? TRANS ("Monitor Name") : TRANS ("Subwoofer Name"),
                monitor ? TRANS ("Name of the monitor.") : TRANS ("Name of the subwoofer."),
                monitor ? TRANS ("Select if the monitor should be active or deactive in the current group.")
                        : TRANS ("Select if the subwoofer should be active or deactive in the current group."),
                { 8, 56, 108, 24 }, comboListener);
    addDivider ({ 148, 32, 2, dividerHeight });
    addLabel (monitor ? TRANS ("Calibration Group ID") : TRANS ("Subwoofer Group ID"), { 156, 32, 140, 20 });
    groupId = &addIdSlider (monitor ? TRANS ("Set a calibration group ID number, all monitors sharing the same ID "
                                             "number are calibrated as a symmetric group. Set to 0 to always "
                                             "calibrate individually.")
                                    : TRANS ("Set a subwoofer group ID number, all subwoofers sharing the same ID "
                                             "number are calibrated as a subwoofer group. Set to 0 to always "
                                             "calibrate individually."),
                            { 160, 56, 130, 24 }, sliderListener);
    addDivider ({ 0, 84, 300, 2 });
}

void SettingsPopupFrame::showStoredId()
{
    // groupId stays null until buildHeader has run, and nothing is shown in that case.
    if (auto* m = model(); m != nullptr && groupId != nullptr)
        showId (*groupId, family == Family::monitor ? m->calibrationGroupId : m->subwooferGroupId);
}

void SettingsPopupFrame::storeId()
{
    if (groupId == nullptr)
        return;
    const bool monitor = family == Family::monitor;
    // The slider and the family are read here, before posting, so the task works on copies only.
    const int id = (int) groupId->getValue();
    changeBeside ([monitor, id] (RNXSetup&, Device&, DeviceModel& m) {
        (monitor ? m.calibrationGroupId : m.subwooferGroupId) = id;
    });
}

// Runs inside the posted task and uses only its arguments, so it needs no pop-up. The caller's
// send flag goes unchanged to both model calls.
void SettingsPopupFrame::storeInputs (RNXSetup& s, DeviceModel& m, int code, bool send)
{
    m.setInput (code, false, true, send, false);
    // In a group that counts as digital, the mask drops the analog bit: code 7 selects channels 3,
    // and code 4 selects 0.
    if (SettingsRules::groupCountsDigital (&s))
        m.setDefaultAES_EBU_Channel (code & 3, 0, 0, 0, send, false);
}

void SettingsPopupFrame::applyInputs (bool send)
{
    // A pop-up built without the input row has no toggles, so there is nothing to store.
    if (analog == nullptr)
        return;
    const int code = inputCode();
    changeBeside ([code, send] (RNXSetup& s, Device&, DeviceModel& m) { storeInputs (s, m, code, send); });
}

// Positions follow from y: at 138 the combo spans 176 to 200 and the hint 202 to 216, which still
// fits a panel 230 high. phaseAlign is assigned only when withPhaseAlign is true, so code that
// uses it must know which form was built.
void SettingsPopupFrame::addBassManagement (int y, const juce::String& hint, bool withPhaseAlign,
                                            juce::ComboBox::Listener* listener)
{
    addLabel (TRANS ("Bass Management"), { 4, y, 200, 20 });
    addLabel (TRANS ("Crossover"), { 8, y + 20, 120, 18 });
    crossover = &addCombo (TRANS ("Selected the bass management crossover frequency. Control disabled if the "
                                  "setting is global and enabled if individual."),
                           { 8, y + 38, 120, 24 }, listener);
    // The choices must be in place before showCrossoverCode selects one of them.
    SettingsRules::fillCrossover (*crossover);
    crossoverHint = &addLabel (hint, { 8, y + 64, 130, 14 }, 10.0f);
    if (! withPhaseAlign)
        return;
    addLabel (TRANS ("Phase Align"), { 156, y + 20, 140, 18 });
    phaseAlign = &addCombo (TRANS ("Selected the monitor to phase match at the selected crossover frequency."),
                            { 156, y + 38, 138, 24 }, listener);
    // A subwoofer no monitor is aligned with says so rather than showing a blank box.
    phaseAlign->setTextWhenNothingSelected (TRANS ("None"));
}

// Like toggleMembership, but it goes through the subwoofer rules and does not read the group
// status back. That is left to shown, which runs last, after the page and the tile have been
// refreshed.
void SettingsPopupFrame::toggleSubwooferMembership (std::function<void()> shown)
{
    changeBeside ([] (RNXSetup& s, Device& d, DeviceModel&) { SettingsRules::toggleSubwoofer (s, d); },
                  [this, shown] {
                      // The page reads the group under the lock itself.
                      SettingsRules::refreshBassManagementPage();
                      if (tile != nullptr)
                          tile->repaint();
                      if (shown)
                          shown();
                  });
}

// Called from within a read, since it looks at the active group. A global crossover is still
// displayed, but the combo is locked and the hint appears; without a group the setting counts as
// individual.
void SettingsPopupFrame::showCrossoverCode (int code)
{
    auto* g = activeGroup();
    const bool global = g != nullptr && g->Group_Crossover_GlobalMode;
    SettingsRules::showCrossover (*crossover, code);
    crossover->setEnabled (! global);
    crossoverHint->setVisible (global);
}

// Unlike the input toggles, this one is not kept in a member here, so the caller must hold on to
// the returned reference to read it or recognise its clicks.
juce::ToggleButton& SettingsPopupFrame::addLfeGain (int y, juce::Button::Listener* listener)
{
    addLabel (TRANS ("LFE Gain"), { 4, y, 140, 20 });
    return addToggle (TRANS ("+10dB"),
                      TRANS ("Check if the LFE need to be reproduced +10dB compared to the main channels. "
                             "Note: No effect if no LFE channel defined above."),
                      { 11, y + 20, 90, 24 }, listener);
}
