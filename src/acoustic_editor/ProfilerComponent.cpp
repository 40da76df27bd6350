/*
 * Shows a group's tone profile for editing and carries each change to the group through a worker
 * queue. The message thread changes its own copies of the two shelves and redraws from them at
 * once, while writeGroup queues the matching change to the group. Confirm applies the preset once
 * more and then saves; Cancel, or destruction while still open, queues the group's revert first
 * and the units' restores after it. Edits and buttons act only in the open state. Jobs capture
 * values and shared pointers instead of the page, since they can outlive it.
 */
#include "ProfilerComponent.h"

#include "EditorShell.h"
#include "ResponseMath.h"
#include "controller/MainController.h"
#include "jobs/OwedSends.h"
#include "ui/SetupSave.h"
#include "network/DeviceModel.h"


// One value for all pages, read when a restore is queued, so changing it affects later restores
// only.
int ProfilerComponent::pacingMs = 50;

namespace
{
void setUpText (juce::Label& l, const juce::String& text, juce::Justification j)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f).withTypefaceStyle ("Regular"));
    l.setJustificationType (j);
    l.setEditable (false, false, false);
}

// The check comes first because JUCE's findColour asserts when the look and feel has no colour for
// the id.
juce::Colour background (juce::Component& c)
{
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified (juce::ResizableWindow::backgroundColourId)
               ? lf.findColour (juce::ResizableWindow::backgroundColourId)
               : juce::Colours::black;
}

// sendChangeMessage is asynchronous: listeners run later on the message thread, and several calls
// made before delivery arrive as one.
void broadcastAcoustics()
{
    if (myController != nullptr)
        myController->acousticsBroadcaster.sendChangeMessage();
}

// The model is still one of the group's, and the group one of the setup the
// page was opened on (the controller's lock held): a job queued before a swap
// or a group's removal never reaches a freed model.
bool holdsModel (const GroupModel* group, const DeviceModel* model, unsigned generation)
{
    auto* c = myController;
    // Without a controller there is no setup to compare with, so the model counts as held.
    if (c == nullptr)
        return true;
    // Must come before the loop: group may already be freed, and its models may be read only once
    // the controller confirms it still holds the group.
    if (! c->holdsGroup (group, generation))
        return false;
    // The model is compared by address and never dereferenced, so a stale pointer simply finds no
    // match.
    for (auto& m : group->models)
        if (m.get() == model)
            return true;
    return false;
}
} // namespace

// The caller holds the controller's lock, as the group and its models are read directly. Without a
// controller the defaults are returned; without an active group only the generation is filled in,
// and the page then opens with no filters to edit. The shelves are copied, so later edits of the
// group don't reach the opening values.
ProfilerComponent::Opening ProfilerComponent::Opening::read()
{
    Opening o;
    if (myController == nullptr)
        return o;
    o.generation = myController->setupGeneration.load();
    o.group = myController->setup != nullptr ? myController->setup->activeGroup() : nullptr;
    if (o.group == nullptr)
        return o;
    for (auto& m : o.group->models)
        if (m->groupOn)
            o.active.push_back (m.get());
    o.preset = o.group->Group_RoomProfile;
    o.lowShelf = o.group->Group_LP_Shelve;
    o.highShelf = o.group->Group_HP_Shelve;
    return o;
}

// The opening shelves are copied twice: the backups stay untouched for a revert, while lowShelf
// and highShelf follow the edits. The child components have to exist before setSize, because that
// calls resized, which uses the graph and the filter list.
ProfilerComponent::ProfilerComponent (const Opening& opening)
    : group (opening.group), lowShelfBackup (opening.lowShelf), highShelfBackup (opening.highShelf),
      generation (opening.generation), lowShelf (opening.lowShelf), highShelf (opening.highShelf),
      worker (AcousticWorker::shared())
{
    confirmButton.setButtonText (TRANS ("Confirm"));
    confirmButton.setTooltip (TRANS ("Confirm changes and exit."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel changes and exit."));
    for (auto* b : { &confirmButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    presetSelector.setName ("new combo box");
    presetSelector.setTooltip (TRANS ("Sets the preset equalizer to the profiler filters."));
    presetSelector.setEditableText (false);
    presetSelector.setJustificationType (juce::Justification::centredLeft);
    presetSelector.setTextWhenNothingSelected (TRANS ("Select Preset"));
    presetSelector.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    // Item ids start at 1 because JUCE keeps 0 for no selection, but presets are handled by index:
    // "Video Screen" has id 4 and is preset 3. "Manual" has to stay the last item, since rowEdited
    // selects it by position.
    presetSelector.addItem (TRANS ("None"), 1);
    presetSelector.addItem (TRANS ("HF Tilt: 6kHz, -2dB"), 2);
    presetSelector.addItem (TRANS ("HF Tilt: 6kHz, -4dB"), 3);
    presetSelector.addItem (TRANS ("Video Screen: 6kHz, +3.0dB"), 4);
    presetSelector.addItem (TRANS ("Modified X-Curve"), 5);
    presetSelector.addItem (TRANS ("Manual"), 6);
    presetSelector.addSeparator();
    presetSelector.addListener (this);
    addAndMakeVisible (presetSelector);

    setUpText (selectorHeading, TRANS ("Profiler Preset"), juce::Justification::centredLeft);
    setUpText (helpText1,
               TRANS ("Tone Contour Shaper can be used to set the frequency response profile for all active monitors in the "
                      "group. Call the profile preset from the Profiler Preset  list or manually adjust the filters."),
               juce::Justification::topLeft);
    setUpText (helpText2,
               TRANS ("Profiler shares Low Shelf 1 and High Shelf 1 HF filters. Previous settings of those filters will "
                      "be overwritten."),
               juce::Justification::topLeft);
    for (auto* l : { &selectorHeading, &helpText1, &helpText2 })
        addAndMakeVisible (*l);

    graph = std::make_unique<FrequencyGraphComponent> (nullptr);
    addAndMakeVisible (*graph);
    addAndMakeVisible (viewport);

    filterList = std::make_unique<FilterContainerComponent> (group, group != nullptr ? std::vector<Filter> { lowShelf, highShelf }
                                                                                     : std::vector<Filter>());
    filterList->qCaption.setVisible (false);
    filterList->createFilterControls();
    filterList->onRowEdit = [this] (FilterControlComponent& row) { rowEdited (row); };
    filterList->setSize (400, 200);
    // The false leaves ownership with filterList; the viewport must not delete it.
    viewport.setViewedComponent (filterList.get(), false);
    viewport.setScrollBarsShown (true, false);

    if (group != nullptr)
    {
        backedUp = opening.active;
        // Queued before the page can post an edit, so the backup precedes the page's own changes.
        // The list is copied into the job, which may run after the page is gone.
        worker->post ({}, [models = backedUp, g = group, gen = generation] {
            for (auto* m : models)
                if (holdsModel (g, m, gen))
                    m->backupAcousticSettings();
        });
        openingPreset = currentPreset = opening.preset;
    }

    statusLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (statusLabel);

    setSize (800, 600);
    // The six presets have indexes 0 to 5. A stored value outside them selects nothing, and the
    // box shows "Select Preset".
    if (currentPreset >= 0 && currentPreset < 6)
        presetSelector.setSelectedItemIndex (currentPreset, juce::dontSendNotification);
    // The viewport was added later and covers this spot: at 800 by 600 it spans y 308 to 528, and
    // the selector sits at y 371.
    presetSelector.toFront (false);
    updateProfilerFilter2();
}

ProfilerComponent::~ProfilerComponent()
{
    // Closed without Confirm and without Cancel (a group change, a setup being
    // replaced, shutdown): reverted like Cancel, beside the message thread,
    // which never waits for the controller's lock. A change that closed the
    // page from another thread waits for the revert (OwedSends) before it
    // changes the units; a swap's leaves the old setup's group and units alone.
    if (state == State::open && group != nullptr)
    {
        revertGroup();
        postRestore();
        // The empty job only marks a place in the queue: its follow-up comes after the revert and
        // restores posted above. It captures nothing, as the page is gone by then.
        worker->postThen ([] {}, [] {
            broadcastAcoustics();
            EditorShell::groupEdited();
        });
    }
    else if (state == State::closing)
    {
        // A Confirm or Cancel still under way ends as it would have, for the
        // setup the page was opened on only.
        worker->postThen ([] {}, [wasConfirmed = confirmed, gen = generation] {
            auto* c = myController;
            if (c == nullptr || c->setupGeneration.load() != gen)
                return;
            if (wasConfirmed)
                SetupSave::beside (c->currentSetupPath, [] (bool) { EditorShell::groupEdited(); });
            else
                broadcastAcoustics();
        });
    }
    // Has to stay last, since the posts above still use the worker, and the move leaves this
    // pointer empty.
    AcousticWorker::letGo (std::move (worker));
}

// Any two profiler pages count as the same, whichever group each was opened on.
bool ProfilerComponent::showsSameAs (const juce::Component& other) const
{
    return dynamic_cast<const ProfilerComponent*> (&other) != nullptr;
}

// `change` must not be empty, as it is called unchecked; `then` may be.
void ProfilerComponent::writeGroup (std::function<void (GroupModel&)> change, bool send, std::function<void()> then,
                                    std::shared_ptr<void> owed)
{
    auto* g = group;
    auto* c = myController;
    const unsigned gen = generation;
    // Numbers the writes so that a job can tell whether a newer one is waiting. If three drag
    // steps are queued as 1, 2 and 3 before the first runs, all three change the group but only
    // the third sends. The counter is shared with the jobs, so it stays valid after the page is
    // destroyed.
    const unsigned mine = ++*lastWrite;
    worker->postThen (
        [g, c, gen, mine, last = lastWrite, send, change = std::move (change), owed] {
            if (c != nullptr && ! c->holdsGroup (g, gen))
                return;
            change (*g);
            // A drag sends its latest shelves only: a later write sends them.
            if (send && last->load() == mine)
                g->sendRoomTuningFilters (g->Group_LP_Shelve, g->Group_HP_Shelve);
        },
        [then = std::move (then)] {
            if (then)
                then();
        });
}

// Fills the rows from the page's copies, not from the group, whose write may still be queued. A
// row of any type other than LOWSHELF gets the high shelf.
void ProfilerComponent::showGroupShelves()
{
    for (auto& row : filterList->rows)
    {
        const auto& shelf = row->filter.type.equalsIgnoreCase ("LOWSHELF") ? lowShelf : highShelf;
        row->showValues (shelf.frequency, shelf.gain);
    }
}

void ProfilerComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetSelector || group == nullptr || state != State::open)
        return;
    currentPreset = presetSelector.getSelectedItemIndex();
    // The page's copies and the queued group write are both derived from the same index, so the
    // display need not wait for the worker.
    GroupModel::profileShelves (currentPreset, lowShelf, highShelf);
    writeGroup ([preset = currentPreset] (GroupModel& g) { g.applyProfile (preset); }, true, {});
    showGroupShelves();
    updateProfilerFilter2();
    broadcastAcoustics();
}

void ProfilerComponent::rowEdited (FilterControlComponent& row)
{
    if (group == nullptr || state != State::open)
        return;
    const bool low = row.filter.type.equalsIgnoreCase ("LOWSHELF");
    // Taken as plain numbers so that the queued job holds no reference to the row.
    const double frequency = row.filter.frequency, gain = row.filter.gain;
    auto& shelf = low ? lowShelf : highShelf;
    shelf.frequency = frequency;
    shelf.gain = gain;
    writeGroup (
        [low, frequency, gain] (GroupModel& g) {
            auto& s = low ? g.Group_LP_Shelve : g.Group_HP_Shelve;
            s.frequency = frequency;
            s.gain = gain;
        },
        true, {});
    // Selects "Manual": the separator is not counted, so six items give index 5. No notification
    // is sent, as comboBoxChanged would then apply a preset over the values just edited.
    presetSelector.setSelectedItemIndex (presetSelector.getNumItems() - 1, juce::dontSendNotification);
    currentPreset = presetSelector.getSelectedItemIndex();
    updateProfilerFilter2();
    broadcastAcoustics();
}

// The graph was made without a device, so its sum curve is filled here from the page's shelves.
// Without a group the curve stays empty.
void ProfilerComponent::updateProfilerFilter2()
{
    auto& sum = graph->sumCurve;
    sum.points.clear();
    graph->correctedCurve.points.clear();
    if (group != nullptr)
    {
        std::vector<Filter> shelves { lowShelf, highShelf };
        // Edits change only a shelf's frequency and gain, so the coefficients are recalculated
        // before summing. This is done on local copies; the members keep theirs.
        for (auto& f : shelves)
            f.calculateCoeff();
        const auto& grid = ResponseCurves::measurePoints();
        std::vector<float> frequencies (grid.size()), levels (grid.size());
        for (size_t i = 0; i < grid.size(); ++i)
            frequencies[i] = (float) grid[i];
        ResponseMath::sumCurve (shelves, frequencies.data(), frequencies.size(), levels.data());
        for (size_t i = 0; i < grid.size(); ++i)
            sum.points.push_back ({ frequencies[i], levels[i] });
    }
    graph->setDrawn ({ &sum });
    graph->calculateSumCurve();
    graph->repaint();
    filterList->repaint();
}

void ProfilerComponent::paint (juce::Graphics& g)
{
    g.fillAll (background (*this));
}

void ProfilerComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    confirmButton.setBounds (w - 150, h - 40, 150, 32);
    cancelButton.setBounds (0, h - 40, 150, 32);
    presetSelector.setBounds (w - 155, h - 229, 150, 24);
    selectorHeading.setBounds (w - 155, h - 250, 150, 24);
    helpText1.setBounds (2, h - 154, 616, 48);
    helpText2.setBounds (2, h - 95, 616, 40);
    graph->setBounds (0, 0, w, h / 2);
    // At 800 by 600 this gives 784 by 220, below the graph's 300. jmax keeps a small window from
    // producing negative sizes.
    viewport.setBounds (8, h / 2 + 8, juce::jmax (0, w - 16), juce::jmax (0, h - h / 2 - 80));
    // Fixed size, larger than the viewport at the default window size, so the rows scroll
    // vertically.
    filterList->setSize (700, 1200);
    statusLabel.setBounds (160, h - 40, juce::jmax (0, w - 320), 32);
}

// Nothing enables the controls again: both callers go on to close the page.
void ProfilerComponent::setBusy (const juce::String& status)
{
    for (auto* c : std::initializer_list<juce::Component*> { &confirmButton, &cancelButton, &presetSelector, filterList.get() })
        c->setEnabled (false);
    statusLabel.setText (status, juce::dontSendNotification);
    statusLabel.setVisible (true);
}

void ProfilerComponent::buttonClicked (juce::Button* b)
{
    if (state != State::open)
        return;
    if (b == &confirmButton)
    {
        confirmed = true;
        if (group == nullptr)
        {
            state = State::closed;
            return closeWindow();
        }
        // Set before posting, so that a second click is ignored and a destruction during the write
        // takes the destructor's closing branch, which does the save instead.
        state = State::closing;
        setBusy (TRANS ("Saving..."));
        juce::Component::SafePointer<ProfilerComponent> safe (this);
        writeGroup ([preset = currentPreset] (GroupModel& g) { g.applyProfile (preset); }, true, [safe] {
            if (safe == nullptr)
                return;
            // Written beside, the page still busy; it closes once the write
            // has ended (a failure is told by the controller).
            safe->state = State::closed;
            SetupSave::beside (myController != nullptr ? myController->currentSetupPath : juce::String(), [safe] (bool) {
                EditorShell::groupEdited();
                if (safe != nullptr)
                    safe->closeWindow();
            });
        });
    }
    else if (b == &cancelButton)
    {
        confirmed = false;
        closeRequested();
    }
}

// Does nothing once a close is under way, so a repeated request can't queue the restore twice.
void ProfilerComponent::closeRequested()
{
    if (state != State::open)
        return;
    if (group == nullptr)
    {
        state = State::closed;
        return closeWindow();
    }
    state = State::closing;
    setBusy (TRANS ("Restoring..."));
    revertGroup();
    juce::Component::SafePointer<ProfilerComponent> safe (this);
    postRestore();
    // Follows the restores in the queue, so the window closes only after they have had their turn.
    // If the page is already gone, the destructor has queued its own broadcast.
    worker->postThen ([] {}, [safe] {
        if (safe == nullptr)
            return;
        safe->state = State::closed;
        broadcastAcoustics();
        EditorShell::groupEdited();
        safe->closeWindow();
    });
}

void ProfilerComponent::revertGroup()
{
    // Queued after every edit, before the units' restore.
    currentPreset = openingPreset;
    lowShelf = lowShelfBackup;
    highShelf = highShelfBackup;
    // Nothing is sent here, because postRestore gives the units their settings. The write still
    // takes a new number, so edits waiting in the queue change the group but no longer send. The
    // fields are set directly, so hand-set shelves return with their exact values.
    writeGroup (
        [preset = openingPreset, low = lowShelfBackup, high = highShelfBackup] (GroupModel& g) {
            g.Group_RoomProfile = preset;
            g.Group_LP_Shelve = low;
            g.Group_HP_Shelve = high;
        },
        false, {}, OwedSends::owe());
}

void ProfilerComponent::postRestore()
{
    // The units backed up at opening get their settings back, one at a time
    // with the network kept awake in between; owed until sent, and only to
    // models still of the page's group and setup.
    for (auto* m : backedUp)
    {
        // Each job holds its own owed token, so the debt ends only when the last unit's job is
        // released. The model is checked when the job runs, as it may have left the group since
        // opening.
        worker->post ({}, [m, g = group, gen = generation, owed = OwedSends::owe()] {
            if (! holdsModel (g, m, gen))
                return;
            if (m->engine != nullptr)
                m->engine->sendStayOnline();
            m->restoreAcousticSettings();
            m->setLoadAcousticSettings();
        });
        worker->postPause (pacingMs);
    }
}

// Deletes the parent, which must therefore be heap-allocated. The deletion is deferred because
// this can run inside a button's callback, and that button would be destroyed with the window. If
// something else deletes the window first, the safe pointer is null and the delete does nothing.
void ProfilerComponent::closeWindow()
{
    juce::Component::SafePointer<juce::Component> window (getParentComponent());
    if (window == nullptr)
        return;
    juce::MessageManager::callAsync ([window] { delete window.getComponent(); });
}
