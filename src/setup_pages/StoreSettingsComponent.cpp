/*
 * Lets the user choose standalone options and store them with the group's settings in the units,
 * or reset the units. readSetup copies what the page needs under the controller's lock, retrying
 * by timer, and showSetup fills the controls and builds the grid from that copy. The generation
 * taken at construction ties the page to one setup; once the controller's number differs, the page
 * closes. Exchanges with units run through ControllerTasks, whose outcomes first check that the
 * page still exists, because it can be deleted while they run.
 */
#include "StoreSettingsComponent.h"

#include "CustomHexLayoutComponent.h"
#include "HexTestComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/ComposedName.h"
#include "jobs/ControllerTasks.h"
#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "network/DeviceModel.h"

#include <map>
#include <mutex>
#include <tuple>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// The pause between two tries for the controller's lock while something else holds it.
constexpr int kReadAgainMs = 50;

// Minutes, in the order of the items of rsmDelayBox: index 4 is 60 and reads "1 hour". Index 0,
// "Never Sleep", is -1. Items and values must change together, along with the bound 8 in the two
// functions that use them.
const int kRsmMinutes[] = { -1, 2, 10, 30, 60, 120, 180, 240 };

void setUpLabel (juce::Component& owner, juce::Label& l, const juce::String& text,
                 juce::Justification j = juce::Justification::centredLeft)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f));
    l.setJustificationType (j);
    owner.addAndMakeVisible (l);
}

void setUpCombo (juce::Component& owner, juce::ComboBox& box, const juce::StringArray& items, int index,
                 const juce::String& tip, juce::ComboBox::Listener* listener)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected (items[0]);
    box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected". The rest of the page
    // works with indices, which start at 0.
    box.addItemList (items, 1);
    box.setSelectedItemIndex (index, juce::dontSendNotification);
    box.setTooltip (tip);
    box.addListener (listener);
    owner.addAndMakeVisible (box);
}
} // namespace

// Minutes that are not in the list fall back to "Never Sleep": 30 gives index 3, 45 gives 0.
int StoreSettingsComponent::rsmDelayIndex (int minutes)
{
    for (int i = 1; i < 8; ++i)
        if (kRsmMinutes[i] == minutes)
            return i;
    return 0;
}

// The way back: index 3 gives 30. Index 0 and the -1 of a box without a selection both give -1.
int StoreSettingsComponent::rsmDelayMinutes (int index)
{
    return index >= 1 && index < 8 ? kRsmMinutes[index] : -1;
}

// Modes 1 and 2 are their own index; any other value, 3 included, shows as "Automatic" at index 0.
int StoreSettingsComponent::inputModeIndex (int mode)
{
    return mode == 1 || mode == 2 ? mode : 0;
}

// "Automatic" goes back as 3, not 0, so a setup holding 3 shows index 0 and is stored as 3 again.
int StoreSettingsComponent::inputModeValue (int index)
{
    return index == 1 || index == 2 ? index : 3;
}

StoreSettingsComponent::StoreSettingsComponent()
{
    // Named first: the grid's tiles look for their page when they are added
    // and keep a strip for the stored-switch captions only under this one.
    setComponentID ("StoreSettings");
    // The number of the setup this page is made for. It is compared before the setup's content is
    // used and goes along with each task.
    generation = myController != nullptr ? myController->setupGeneration.load() : 0;
    storeButton.setButtonText (TRANS ("Store"));
    storeButton.setTooltip (TRANS ("Store selected settings with the acoustic settings of the current group preset to the monitors and exit."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel changes and exit."));
    for (auto* b : { &storeButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    setUpLabel (*this, startupLevelLabel, TRANS ("Startup Level (dB)"));
    setUpLabel (*this, descriptionLabel,
                TRANS ("Store the current group acoustic settings to the memory of the KVO monitors and subwoofers. Set optional settings, like RSM Power Saving, before storing."),
                juce::Justification::topLeft);

    setUpCombo (*this, rsmDelayBox,
                { TRANS ("Never Sleep"), TRANS ("2 min"), TRANS ("10 min"), TRANS ("30 min"), TRANS ("1 hour"),
                  TRANS ("2 hour"), TRANS ("3 hour"), TRANS ("4 hour") },
                0,
                TRANS ("Select how the RSM energy saving mode should be enabled (not available for all models). NOTE: AES/EBU clock signal in the digital input will prevent the sleep mode if exists."),
                this);
    setUpLabel (*this, rsmDelayLabel, TRANS ("RSM Sleep Delay"));
    setUpCombo (*this, rsmSensitivityBox, { TRANS ("High"), TRANS ("Medium"), TRANS ("Low") }, 0,
                TRANS ("Select the RSM energy saving analog input sensitivity (High setting wakes up monitors with smallest signal). High = -75dBu, Medium = -68dBu, Low = -61dBu."),
                this);
    setUpLabel (*this, rsmSensitivityLabel, TRANS ("RSM Sensitivity"));
    setUpCombo (*this, ledBox, { TRANS ("LEDs On"), TRANS ("LEDs Off") },
                0,
                TRANS ("Select LEDs should be enabled (not available for all models)."), this);
    setUpLabel (*this, ledLabel, TRANS ("LED"));
    setUpCombo (*this, inputBox, { TRANS ("Automatic"), TRANS ("Analog"), TRANS ("Digital") },
                0,
                TRANS ("Select the input mode to be used in standalone use  (not available for all models). Automatic: If digital signal exits digital input reproduced else analog input activated. Analog: Analog input is always active. Digital: Digital input is always active."),
                this);
    setUpLabel (*this, inputLabel, TRANS ("Input Selection"));

    startupLevelSlider.setSliderStyle (juce::Slider::IncDecButtons);
    startupLevelSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 32);
    startupLevelSlider.setRange (-60.0, 0.0, 0.5);
    startupLevelSlider.setTooltip (TRANS ("Startup level what is used when monitor/subwoofer is started without RNX (default 0dB). xTIP: set this lower to avoid monitors to play at full level in standalone mode."));
    startupLevelSlider.addListener (this);
    addAndMakeVisible (startupLevelSlider);

    // The tasks that read the switches share this mark, so it can outlive the page. It has to
    // exist before readSetup(), which may post the first of them.
    lastRead = std::make_shared<ReadMark>();
    if (auto* c = myController)
        for (auto* b : { &c->groupBroadcaster, &c->statusBroadcaster })
            b->addChangeListener (this);

    setUpLabel (*this, storedSwitchNote,
                TRANS ("Stored settings will be activated when the KVO monitors and subwoofers have the Stored Switch in the On position (if available on back panel), and are powered up without RNX."),
                juce::Justification::topLeft);
    groupNameLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    groupNameLabel.setJustificationType (juce::Justification::centredLeft);
    groupNameLabel.setTooltip (TRANS ("Group preset name."));
    addAndMakeVisible (groupNameLabel);
    separator.setFont (juce::Font (10.0f));
    separator.setColour (juce::Label::backgroundColourId, juce::Colours::azure);
    addAndMakeVisible (separator);

    factoryResetButton.setButtonText (TRANS ("Factory Reset"));
    factoryResetButton.setTooltip (TRANS ("Clears the memory of the KVO monitors and subwoofers currently active in the group."));
    factoryResetButton.addListener (this);
    addAndMakeVisible (factoryResetButton);

    progressLabel.setJustificationType (juce::Justification::centredLeft);
    // Added without being shown; setBusy() makes it visible while a pass runs.
    addChildComponent (progressLabel);

    // Until the setup is read the page shows an empty grid of the default
    // size and stores nothing.
    showSetup (Shown {});
    // resized() places the grid, so the size is set only after showSetup() has made one.
    setSize (800, 600);
    readSetup();
}

// Runs from the constructor and then from the timer until it succeeds. It ends in one of four
// ways: no setup, so defaults are shown; lock taken elsewhere, so the timer tries again; another
// setup, so the page closes; or a full copy, which is shown and followed by a read of the
// switches.
void StoreSettingsComponent::readSetup()
{
    auto* c = myController;
    if (c == nullptr || c->setup == nullptr)
    {
        // Nothing to read: the defaults are what there is.
        Shown none;
        // Counts as read, so the controls are enabled and no retry follows. Pressing Store then
        // only closes the page, since setupReplaced() takes a missing setup for a replaced one.
        none.read = true;
        return showSetup (none);
    }
    // What the page shows of the setup is copied in one hold of the
    // controller's lock: a store pass writes the options into the setup on
    // the task thread, the groups change there too, and the controller
    // thread gives a unit that comes back on line its model. The lock is
    // taken only when it comes free within a frame (a measurement holds it
    // for a whole capture); else the page reads again shortly.
    Shown shown;
    {
        const auto lock = lockWithinAFrame (c->controllerMutex);
        // The timer repeats until a later try gets the lock and stops it.
        if (! lock.owns_lock())
            return startTimer (kReadAgainMs);
        stopTimer();
        if (c->setupGeneration.load() != generation)
        {
            // Another setup came in before the page could read: the page
            // was asked for the one that went, and goes with it.
            log ("Store Settings: another setup was opened before the page could read it");
            juce::Component::SafePointer<StoreSettingsComponent> self (this);
            // Posted rather than called: this can run inside the constructor, before the page has
            // a window, and the controller's lock is still held here. The SafePointer covers a
            // page that goes before the message is handled.
            juce::MessageManager::callAsync ([self] {
                if (auto* page = self.getComponent())
                    page->closeWindow();
            });
            return;
        }
        auto& s = *c->setup;
        auto* group = s.activeGroup();
        shown.rsmDelay = s.RSMDelay;
        shown.rsmSensitivity = s.RSMSensitivity;
        shown.ledDisable = s.LEDDisable;
        shown.inputMode = s.InputMode;
        shown.rings = s.GridSize;
        shown.startupLevel = (double) s.StartupLevel;
        shown.groupName = group != nullptr ? group->Group_Name : juce::String();
        // Plain pointers to units the setup goes on holding. They are good only while that setup
        // is open, which is why the grid is given the generation along with them.
        for (auto& d : s.devices)
            shown.devices.push_back (d.get());
        shown.read = true;
    }
    // The lock is free again by now; the controls are filled from the copy.
    showSetup (shown);
    readStoredSwitches();
}

// Called once with defaults from the constructor and again when the setup has been read. Each call
// builds a new grid, because the number of rings may differ. The controls are set without
// notification, so filling them does not look like a choice by the user.
void StoreSettingsComponent::showSetup (const Shown& shown)
{
    setupRead = shown.read;
    rsmDelayBox.setSelectedItemIndex (rsmDelayIndex (shown.rsmDelay), juce::dontSendNotification);
    const int sens = shown.rsmSensitivity;
    // Only 1 and 2 have an item of their own; any other value shows as "High".
    rsmSensitivityBox.setSelectedItemIndex (sens == 1 || sens == 2 ? sens : 0, juce::dontSendNotification);
    ledBox.setSelectedItemIndex (shown.ledDisable == 1 ? 1 : 0, juce::dontSendNotification);
    inputBox.setSelectedItemIndex (inputModeIndex (shown.inputMode), juce::dontSendNotification);
    // Brings a setup's level into the slider's range: -75 shows as -60 and 3 as 0.
    startupLevelSlider.setValue (juce::jlimit (-60.0, 0.0, shown.startupLevel), juce::dontSendNotification);
    groupNameLabel.setText (ComposedName::of (shown.groupName), juce::dontSendNotification);
    // Cancel is not in this list, so the page can be left while the setup is still unread.
    for (juce::Component* control : { (juce::Component*) &storeButton, (juce::Component*) &factoryResetButton,
                                      (juce::Component*) &startupLevelSlider, (juce::Component*) &rsmDelayBox,
                                      (juce::Component*) &rsmSensitivityBox, (juce::Component*) &ledBox,
                                      (juce::Component*) &inputBox })
        control->setEnabled (shown.read);

    if (grid != nullptr)
        removeChildComponent (grid.get());
    grid = std::make_unique<CustomHexLayoutComponent> (shown.rings, false);
    // Set before setLoudspeakers(), so that no match is missed. A caption sits on a cell, not on a
    // unit, and has to be written anew when units are matched to cells.
    grid->onCellsMatched = [this] { showCaptions(); };
    devices = shown.devices;
    if (myController != nullptr && shown.read)
        grid->setLoudspeakers (devices, true, generation);
    grid->refresh();
    addAndMakeVisible (*grid);
    // Without a size this is the constructor's first call, and setSize() will lay the page out.
    // Later the size does not change, so the new grid has to be placed from here.
    if (getWidth() > 0)
        resized();
}

void StoreSettingsComponent::timerCallback()
{
    if (! setupRead)
        readSetup();
    else
        stopTimer();
}

// Who was in the group, with which model, and whether each answered, when
// the switches were last read.
struct StoreSettingsComponent::ReadMark
{
    // Compared as a whole: a unit added, removed or moved in the list, a new model or a change
    // between on line and off line makes the two lists differ. The model pointer serves only for
    // this comparison.
    std::vector<std::tuple<Device*, const DeviceModel*, bool>> units;
    bool complete = false;   // every unit with switches answered
};

// Reads the stored switch of each group unit on the task thread and shows the result on the
// message thread. It is called at every change in the room, so the mark of the last read keeps it
// from asking the units again when nothing relevant has changed.
void StoreSettingsComponent::readStoredSwitches()
{
    auto* c = myController;
    if (c == nullptr)
        return;
    // One exchange per unit: read beside the message thread, shown when done.
    // Only the newest read counts: one still waiting is replaced.
    auto states = std::make_shared<std::map<const Device*, int>>();
    // Both halves of the task share this flag and the map: the work fills them, the outcome reads
    // them.
    auto changed = std::make_shared<bool> (false);
    juce::Component::SafePointer<StoreSettingsComponent> self (this);
    ControllerTasks::Options options;
    // The page's address makes the key its own, so a newer read replaces only a waiting one of
    // this page.
    options.key = "StoreSettings.switches." + juce::String::toHexString ((juce::pointer_sized_int) this);
    ControllerTasks::shared().post (
        [c, states, changed, mark = lastRead, generation = generation] {
            // Held for the whole read, exchanges included, so the units and models in the list
            // stay in place meanwhile. Others who need the controller wait as long.
            std::lock_guard<std::mutex> g (c->controllerMutex);
            // Another setup: the page goes when it hears of it.
            if (c->setup == nullptr || c->setupGeneration.load() != generation)
                return;
            decltype (mark->units) now;
            // Only units with a model that is switched on in the group are read. The flag for on
            // line needs both a finished initialisation and a non-zero rid.
            for (auto& d : c->setup->devices)
                if (d->model != nullptr && d->model->groupOn)
                    now.emplace_back (d.get(), d->model, d->initialised && d->rid != 0);
            // Nothing has changed and no answer is outstanding, so the units are not asked.
            // `changed` stays false and the captions remain.
            if (mark->complete && now == mark->units)
                return;
            // Only a unit that was asked and gave no answer makes the read incomplete. With one
            // unit without switches, one off line and one answering 1, the map gets -1 and 1, the
            // unit off line has no entry, and the read is complete.
            bool complete = true;
            for (auto& [unit, model, online] : now)
            {
                juce::ignoreUnused (model);
                const Device* d = unit;
                if (! unit->getHasDips())
                    (*states)[d] = -1;
                else if (! online)
                    continue;   // read when it comes on line, which changes the mark
                else if (const int on = unit->model->readStoredDip(); on >= 0)
                    (*states)[d] = on;
                else
                    complete = false;   // no answer: read again at the next change
            }
            // Kept even after an incomplete read; `complete` being false is what lets the next
            // call past the early return.
            mark->units = std::move (now);
            mark->complete = complete;
            *changed = true;
        },
        [self, states, changed] {
            // When the work returned early the map is empty, and showing it would wipe the
            // captions, so only a real read is passed on.
            if (auto* page = self.getComponent(); page != nullptr && *changed)
                page->showStoredSwitches (*states);
        },
        options);
}

void StoreSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    followRoom();
}

// Brings the page in line with a change of group or status: it closes for another setup, waits
// while its own is unread, and otherwise matches the units to the cells again and rereads the
// switches if needed.
void StoreSettingsComponent::followRoom()
{
    auto* c = myController;
    if (c == nullptr)
        return;
    if (c->setupGeneration.load() != generation)
    {
        // The units shown belong to the setup that went: nothing of them is
        // read again, and the page, made for that setup, goes.
        switchStates.clear();
        showCaptions();
        juce::Component::SafePointer<StoreSettingsComponent> self (this);
        // Posted, because this runs inside a broadcaster's call to its listeners and closing the
        // window can delete this listener.
        juce::MessageManager::callAsync ([self] {
            if (auto* page = self.getComponent())
                page->closeWindow();
        });
        return;
    }
    if (! setupRead)
        return;   // read as soon as the lock is free; the switches follow
    grid->setLoudspeakers (devices, true, generation);
    readStoredSwitches();
}

// Replaces the whole map, so a unit that gave no answer this time loses its earlier caption.
void StoreSettingsComponent::showStoredSwitches (const std::map<const Device*, int>& states)
{
    switchStates = states;
    showCaptions();
}

// Also called by the grid after it has matched units to cells. The unit pointers serve only as
// keys here. Without an entry the caption is blank; -1 reads "N/A", 0 "Off" and a value above 0
// "On".
void StoreSettingsComponent::showCaptions()
{
    for (auto& ring : grid->cells)
        for (auto& cell : ring)
        {
            const auto found = switchStates.find (cell->getDevice());
            if (cell->getDevice() == nullptr || found == switchStates.end())
                cell->setCaption ({});
            else
                cell->setCaption (found->second < 0 ? TRANS ("N/A") : found->second > 0 ? TRANS ("On") : TRANS ("Off"));
        }
}

StoreSettingsComponent::~StoreSettingsComponent()
{
    stopTimer();
    // The broadcasters belong to the controller and can outlive the page, so they must not keep a
    // pointer to it.
    if (auto* c = myController)
        for (auto* b : { &c->groupBroadcaster, &c->statusBroadcaster })
            b->removeChangeListener (this);
    // The passes use no part of the page: one under way ends on the task
    // thread and its outcome finds no page.
}

void StoreSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // The Factory Reset button is drawn in the warning colour of the look.
    const auto warning = getLookAndFeel().findColour (261);
    // Set at each paint so that the button follows a change of look. Setting the same colour again
    // counts as no change and causes no further repaint.
    factoryResetButton.setColour (juce::TextButton::buttonColourId, warning);
    factoryResetButton.setColour (juce::TextButton::buttonOnColourId, warning);
}

// Fixed columns on the left and right with a 500 x 500 grid between them. At 800 x 600 the grid
// lies at (150, 56) and ends at x = 650, where the right column begins, and at y = 556, just above
// the bottom buttons at 560. A grid must exist when this runs.
void StoreSettingsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    groupNameLabel.setBounds (0, 53, 200, 24);
    separator.setBounds (0, 76, 150, 2);
    startupLevelLabel.setBounds (0, 96, 150, 24);
    startupLevelSlider.setBounds (0, 121, 152, 32);
    rsmDelayLabel.setBounds (0, 174, 216, 24);
    rsmDelayBox.setBounds (0, 198, 150, 24);
    rsmSensitivityLabel.setBounds (0, 230, 216, 24);
    rsmSensitivityBox.setBounds (0, 254, 150, 24);
    ledLabel.setBounds (0, 302, 216, 24);
    ledBox.setBounds (0, 326, 150, 24);
    inputLabel.setBounds (0, 372, 216, 24);
    inputBox.setBounds (0, 396, 150, 24);
    grid->setBounds (w / 2 - 250, h / 2 - 244, 500, 500);
    factoryResetButton.setBounds (w - 150, 56, 150, 32);
    descriptionLabel.setBounds (w - 150, 101, 150, 168);
    storedSwitchNote.setBounds (w - 150, 277, 150, 220);
    storeButton.setBounds (w - 150, h - 40, 150, 32);
    cancelButton.setBounds (0, h - 40, 150, 32);
    progressLabel.setBounds (160, h - 40, w - 320, 32);
}

void StoreSettingsComponent::buttonClicked (juce::Button* b)
{
    if (b == &storeButton)
        storeSettings();
    else if (b == &factoryResetButton)
        doFactoryReset();
    else if (b == &cancelButton)
        closeWindow();
}

// The page can go with its window, so callers return straight after this and touch no member.
// Without a window nothing happens.
void StoreSettingsComponent::closeWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        delete window;
}

// Only the three buttons are locked during a pass. The option controls stay usable, but a change
// to them does not reach the running pass, whose options were copied before.
void StoreSettingsComponent::setBusy (bool on, const juce::String& text)
{
    for (juce::Component* c : { (juce::Component*) &storeButton, (juce::Component*) &cancelButton,
                                (juce::Component*) &factoryResetButton })
        c->setEnabled (! on);
    progressLabel.setText (text, juce::dontSendNotification);
    progressLabel.setVisible (on);
}

// Turns the controls into the values the pass works with and logs each one. It reads components,
// so it runs on the message thread before the task is posted.
GroupSettingsStore::Options StoreSettingsComponent::chosenOptions() const
{
    // The pass keeps them in the setup under the controller's lock; the
    // setup's own sensitivity is read there, by the pass (withSensitivity).
    GroupSettingsStore::Options o;
    o.startupLevel = (float) startupLevelSlider.getValue();
    log ("    Startup Level: " + juce::String (o.startupLevel));
    // Index 2 gives 10 minutes; index 0 gives -1, which is logged as disabled.
    o.rsmDelay = rsmDelayMinutes (rsmDelayBox.getSelectedItemIndex());
    log (o.rsmDelay == -1 ? juce::String ("    RSM Delay: Disabled")
                          : "    RSM Delay: " + juce::String (o.rsmDelay) + " min");
    const int sens = rsmSensitivityBox.getSelectedItemIndex();
    // A box without a selection has index -1 and counts as "High", like index 0.
    o.rsmSensitivity = sens == 1 || sens == 2 ? sens : 0;
    log (juce::String ("    RSM Sensitivity: ") + (o.rsmSensitivity == 0 ? "High" : o.rsmSensitivity == 1 ? "Medium" : "Low"));
    o.ledDisable = ledBox.getSelectedItemIndex() == 1 ? 1 : 0;
    log (o.ledDisable == 1 ? "    Leds: Disabled" : "    Leds: Enabled");
    o.inputMode = inputModeValue (inputBox.getSelectedItemIndex());
    log (juce::String ("    Input Mode: ") + (o.inputMode == 1 ? "Analog" : o.inputMode == 2 ? "Digital" : "Automatic"));
    return o;
}

// True also when there is no controller or no setup, so callers close the page in that case as
// well. Only a differing generation is logged.
bool StoreSettingsComponent::setupReplaced() const
{
    // Setups are swapped on this (the message) thread only.
    if (myController == nullptr || myController->setup == nullptr)
        return true;
    if (myController->setupGeneration.load() == generation)
        return false;
    log ("Store Settings: another setup was opened since the page was made; nothing is stored");
    return true;
}

// Runs `pass` on the task thread and then `then` on the message thread. It uses myController
// without a check, so callers must have been through setupReplaced() first.
void StoreSettingsComponent::run (std::function<GroupSettingsStore::Result (GroupSettingsStore&)> pass,
                                  std::function<void (const GroupSettingsStore::Result&)> then)
{
    // The store and the result are shared with the task, which may finish after the page has gone.
    auto store = std::make_shared<GroupSettingsStore> (*myController, generation);
    store->pauseScale = pauseScale;
    auto result = std::make_shared<GroupSettingsStore::Result>();
    juce::WeakReference<StoreSettingsComponent> self (this);
    // Stays set until the outcome is back on the message thread, and is cleared before `then`
    // runs.
    passRunning = true;
    ControllerTasks::shared().post ([store, pass, result] { *result = pass (*store); },
                                    [self, then, result] {
                                        // `then` holds a bare pointer to the page, so it may be
                                        // reached only after this check.
                                        if (self.get() == nullptr)
                                            return;
                                        self->passRunning = false;
                                        // The setup the page showed has gone: so does the page.
                                        if (result->setupReplaced)
                                            return self->closeWindow();
                                        // The last use of the page here, because `then` may close
                                        // it.
                                        then (*result);
                                    });
}

void StoreSettingsComponent::storeSettings()
{
    // Until the setup is read the page's choices are not the setup's.
    if (busy() || ! setupRead)
        return;
    if (setupReplaced())
        return closeWindow();
    // The question that precedes each store; a low startup level puts another one before it.
    auto storeAsked = [this] {
        confirm (TRANS ("Store Acoustic Settings"),
                 TRANS ("Previous settings stored to KVO monitors and subwoofers will be overwritten. Store the current group settings?"),
                 [this] { storeConfirmed(); });
    };
    // Strictly below -40: a level of -40.0 goes straight to the usual question, while -40.5 asks
    // first and goes on to the usual one only after a yes.
    if ((float) startupLevelSlider.getValue() < -40.0f)
        return confirm (TRANS ("Low Startup Level"),
                        TRANS ("'Startup Level' is less than -40dB. That can cause inaudible audio with small signal levels and without the RNX volume control. Are you sure that you want to save these settings?"),
                        storeAsked);
    storeAsked();
}

// Asks without blocking, so the page may have closed, another pass may have started or the setup
// may have been swapped by the time the answer comes. All three are checked again before `then`,
// which relies on the page being there.
void StoreSettingsComponent::confirm (const juce::String& title, const juce::String& message, std::function<void()> then)
{
    juce::Component::SafePointer<StoreSettingsComponent> self (this);
    shellAlerts().askYesNo (title, message, [self, then] (bool yes) {
        if (! yes || self == nullptr || self->busy())
            return;
        // The setup the page showed has gone meanwhile: so does the page.
        if (self->setupReplaced())
            return self->closeWindow();
        then();
    });
}

void StoreSettingsComponent::storeConfirmed()
{
    log ("Start to Store Settings to the monitors...");
    // Taken before the task is posted, since the controls may be read only on this thread.
    const auto options = chosenOptions();
    setBusy (true, TRANS ("Storing the group settings to the units..."));
    auto* c = myController;
    run ([c, options, generation = generation] (GroupSettingsStore& s) {
            // The setup's sensitivity, read on the task thread under the lock
            // (a pass that finds another setup stops at its own first look).
            auto o = options;
            {
                // The lock covers only this read; its block ends before store(), as the pass does
                // its own locking and a std::mutex cannot be taken twice by one thread.
                std::lock_guard<std::mutex> lock (c->controllerMutex);
                if (c->setup != nullptr && c->setupGeneration.load() == generation)
                    o.systemSensitivity = c->setup->SystemSensitivity;
            }
            return s.store (o);
        },
         [this] (const GroupSettingsStore::Result& r) { storeDone (r); });
}

// A failure leaves the page open with its buttons enabled, so that the user can try again. A
// success, even with switches off, applies the group again and closes the page.
void StoreSettingsComponent::storeDone (const GroupSettingsStore::Result& r)
{
    setBusy (false, {});
    auto& alerts = shellAlerts();
    if (! r.ok)
    {
        log ("    Result: FAILED to store acoustic settings of the current group!!All KVO monitors and subwoofers not found from the RNX network, please check the power and network connections.");
        log ("End Store Settings");
        // The list of failed units is added to the warning only when it has text.
        const auto failed = GroupSettingsStore::failedUnits (r);
        alerts.showWarning (TRANS ("Operation Failed"),
                            TRANS ("Failed to store acoustic settings of the current group!! All KVO monitors and subwoofers not found from the RNX network, please check the power and network connections.")
                                + (failed.isEmpty() ? juce::String() : "\n\n" + failed));
        return;
    }

    // The settings are in the units all the same, but some have their stored switch off, so the
    // user is told to check the switches.
    if (r.storedSwitchesOff > 0)
    {
        log ("    Result: Warning, Settings Stored (some stored DIPs OFF)");
        log ("End Store Settings");
        alerts.showWarning ("Settings Stored",
                            TRANS ("WARNING! Please check the Stored switches of KVO monitors and subwoofers! Acoustic settings of the current group have been stored to the KVO monitors and subwoofers."));
    }
    else
    {
        log ("    Result: OK, Settings Stored (all stored DIPs ON)");
        log ("End Store Settings");
        alerts.showMessage (TRANS ("Settings Stored"),
                            TRANS ("Acoustic settings of the current group have been stored to the KVO monitors and subwoofers."));
    }

    // The group is applied again beside the message thread; the main panel
    // follows through the controller's group broadcast, whatever page is shown.
    // Only into the setup stored from: one opened meanwhile sent its own group.
    auto* controller = myController;
    auto& tasks = ControllerTasks::shared();
    // Takes the controller and generation by value and nothing of the page, which closes right
    // after this is posted.
    tasks.post ([controller, generation = generation] {
        // Stays 0 when the setup has gone or has no active group, and then nothing is applied.
        int active = 0;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            if (controller->setup != nullptr && controller->setupGeneration.load() == generation)
                active = controller->setup->Active_Group.load();
        }
        // Called with the lock released. The generation goes along because another setup can come
        // in between the check and this call.
        if (active > 0)
            controller->changeGroup (active, true, generation);
    });
    // Comes last, because the page may not exist after it.
    closeWindow();
}

// Needs none of the options on the page, so only a running pass or a replaced setup stops it
// before the question.
void StoreSettingsComponent::doFactoryReset()
{
    if (busy())
        return;
    if (setupReplaced())
        return closeWindow();
    confirm (TRANS ("Factory Reset"),
             TRANS ("Previous settings stored to KVO monitors and subwoofers will be cleared. Are you sure?"),
             [this] { resetConfirmed(); });
}

void StoreSettingsComponent::resetConfirmed()
{
    setBusy (true, TRANS ("Resetting the units to their factory settings..."));
    // The pass captures nothing: the reset needs only the store object that run() makes for this
    // setup.
    run ([] (GroupSettingsStore& s) { return s.factoryReset(); },
         [this] (const GroupSettingsStore::Result& r) { resetDone (r); });
}

// The page stays open after either outcome, unlike after a successful store, so settings can be
// stored right after a reset.
void StoreSettingsComponent::resetDone (const GroupSettingsStore::Result& r)
{
    setBusy (false, {});
    auto& alerts = shellAlerts();
    if (r.ok)
    {
        log ("    Result: FACTORY DONE.");
        alerts.showMessage (TRANS ("Factory Reset Successful"), TRANS ("Factory reset completed."));
    }
    else
    {
        log ("    Result: Factory reset Failed!! Not all KVO monitors and subwoofers found on the RNX network, please check the power and network connections.");
        const auto failed = GroupSettingsStore::failedUnits (r);
        alerts.showWarning (TRANS ("Operation Failed"),
                            TRANS ("Factory reset Failed!! Not all KVO monitors and subwoofers found on the RNX network, please check the power and network connections.")
                                + (failed.isEmpty() ? juce::String() : "\n\n" + failed));
    }
    log ("End Store Settings");
}
