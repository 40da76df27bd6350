/*
 * Runs the editing page for one unit's level, delay, gain, phase and filters without taking the
 * controller's lock on the message thread. Opening::read copies what the page shows, the
 * constructor fills the widgets from that copy, and edits then travel to the models as jobs on the
 * shared worker. The jobs use the constant Units copy and values captured when they were posted,
 * and look each model up again before touching it, so they can outlive the component. The state
 * leaves open once, for storing, restoring or closed, and from then on the edit, button and change
 * handlers do nothing. Storing and restoring both end in closeWindow, storing after the setup
 * write has ended.
 */
#include "AcousticEditorComponent.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/PageIds.h"
#include "ui/SetupSave.h"
#include "EditorShell.h"
#include "FilterRowRules.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"
#include "jobs/OwedSends.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "calibration/Calibration.h"

namespace
{
void setUpCaption (juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f, juce::Font::plain));
    l.setJustificationType (juce::Justification::centredLeft);
    l.setEditable (false, false, false);
}

// The step also rounds what the slider can hold. With 0 to 18 in steps of 6, a gain of 5 is shown
// as 6, and shownValues then returns 6. The constructor adds its listener later, so nothing set
// here reaches sliderValueChanged.
void setUpValue (juce::Slider& s, double min, double max, double step)
{
    s.setName ("new slider");
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 25);
    s.setRange (min, max, step);
}

juce::Colour background (juce::Component& c)
{
    // JUCE's findColour asserts in debug builds when a look and feel has no such colour, so that
    // is asked first and black is the fallback.
    auto& lf = c.getLookAndFeel();
    return lf.isColourSpecified (juce::ResizableWindow::backgroundColourId)
               ? lf.findColour (juce::ResizableWindow::backgroundColourId)
               : juce::Colours::black;
}

GroupModel* activeGroup()
{
    return myController != nullptr && myController->setup != nullptr ? myController->setup->activeGroup() : nullptr;
}

// No partner goes into sendFilter: restoreJob calls this once per unit with that unit's own list,
// whereas rowEdited hands over both models in one call.
void sendAll (DeviceModel& m, const juce::String& className, const std::vector<Filter>& filters)
{
    for (const auto& f : filters)
    {
        float fr = (float) f.frequency, g = (float) f.gain, q = (float) f.q;
        FilterRowRules::sendFilter (m, nullptr, className, f.id, f.type, fr, g, q, false);
    }
}

void stayOnline (DeviceModel& m)
{
    if (m.engine != nullptr)
        m.engine->sendStayOnline();
}

// A null model stays null, and without a controller there is no setup to check against, so the
// model comes back as it is. Otherwise the unit must still belong to the given generation and
// still have this very model.
DeviceModel* heldOf (Device* device, DeviceModel* model, unsigned generation)
{
    // The lock held.
    auto* c = myController;
    if (model == nullptr || c == nullptr)
        return model;
    // holdsDevice has to come first: after a swap the device pointer may dangle, and the && keeps
    // it from being dereferenced. The model pointer is compared here, not followed.
    return c->holdsDevice (device, generation) && device->model == model ? model : nullptr;
}

bool tonedShelves (const unsigned generation)
{
    // The lock held.
    auto* group = activeGroup();
    // Either condition is enough: profile 0 with strength -1 gives true, profile 0 with strength 0
    // gives false. A setup of another generation gives false, since its group says nothing about
    // this editor's unit.
    return group != nullptr && (myController == nullptr || myController->setupGeneration.load() == generation)
           && (group->Group_RoomProfile != 0 || group->Group_RoomProfile_Strength < 0);
}
} // namespace

AcousticEditorComponent::Opening AcousticEditorComponent::Opening::read (Device* d)
{
    // Returns early with what is known so far. Without a model, device and generation are all that
    // is filled in. For a class other than a woofer extension the partner fields stay null, and
    // heldPartnerModel then returns null for the life of the editor.
    Opening o;
    o.device = d;
    o.generation = myController != nullptr ? myController->setupGeneration.load() : 0u;
    o.model = d != nullptr ? d->model : nullptr;
    if (o.model == nullptr)
        return o;
    auto& m = *o.model;
    o.className = m.className;
    o.filters = m.getFilterVector();
    o.level = m.getLevelSensitivity();
    o.delay = m.getDelay();
    o.withGain = d->getHasExtraGain();
    // Asked for when the unit has extra gain; otherwise gain keeps its 0 and the constructor hides
    // the row.
    if (o.withGain)
        m.getExtraGain (&o.gain);
    if (FilterRowRules::isSubwooferClass (o.className))
    {
        m.getSubwooferPhase (&o.phase);
        m.getSubwooferCrossover (&o.crossover);
    }
    o.shelvesControlled = tonedShelves (o.generation);
    if (! FilterRowRules::isWooferExtension (o.className) || myController == nullptr || myController->setup == nullptr)
        return o;
    const auto serial = m.getSubwooferPhaseWith();
    for (auto& unit : myController->setup->devices)
    {
        auto* p = unit.get();
        // The unit itself is passed over, so it can't become its own partner and get each edit
        // twice.
        if (p == d || p->getSerialString() != serial)
            continue;
        // A partner without a model for this group cannot follow the edits.
        if (p->model != nullptr)
        {
            o.partner = p;
            o.partnerModel = p->model;
            o.partnerClassName = p->model->className;
            o.partnerFilters = p->model->getFilterVector();
        }
        // The first other unit with the serial ends the search even if it has no model. The
        // partner then stays null and the extension is edited alone.
        break;
    }
    return o;
}

DeviceModel* AcousticEditorComponent::Units::heldModel() const
{
    return heldOf (device, model, generation);
}

DeviceModel* AcousticEditorComponent::Units::heldPartnerModel() const
{
    // Without a partner partnerModel is null, and heldOf returns before it looks at the null
    // partner device.
    return heldOf (partner, partnerModel, generation);
}

AcousticEditorComponent::AcousticEditorComponent (const Opening& o)
    : device (o.device), openedGeneration (o.generation), partner (o.partner), model (o.model), className (o.className),
      filtersAtOpening (o.filters), currentFilters (o.filters),
      worker (AcousticWorker::shared())
{
    // The initialisers must follow the member order of Units. Unit and partner have the same types
    // for device, model, class name and filters, so a swapped pair would still compile and send
    // one unit's values to the other.
    units = std::make_shared<const Units> (Units { o.device, o.partner, o.model, o.partnerModel, o.className,
                                                   o.partnerClassName, o.filters, o.partnerFilters, o.generation });

    confirmButton.setButtonText (TRANS ("Confirm"));
    confirmButton.setTooltip (TRANS ("Confirm changes and exit."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel changes and exit."));
    for (auto* b : { &confirmButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }

    graph = std::make_unique<FrequencyGraphComponent> (device);
    // The graph fetches the filters through this callback, so an edit has to update currentFilters
    // before it calls calculateSumCurve. Capturing this is sound because the editor owns the
    // graph.
    graph->filterSource = [this] { return currentFilters; };
    addAndMakeVisible (*graph);

    setUpCaption (levelCaption, TRANS ("Level Compensation (dB)"));
    setUpCaption (gainCaption, TRANS ("Optional Gain (dB)"));
    setUpCaption (delayCaption, TRANS ("Time Of Flight Delay (ms)"));
    setUpCaption (phaseCaption, TRANS ("Phase (degrees)"));
    setUpValue (levelSlider, -60.0, 0.0, 0.1);
    setUpValue (gainSlider, 0.0, 18.0, 6.0);
    setUpValue (delaySlider, 0.0, 80.0, 0.01);
    setUpValue (phaseSlider, -180.0, 180.0, 15.0);
    for (auto* l : { &levelCaption, &gainCaption, &delayCaption, &phaseCaption })
        addAndMakeVisible (*l);
    for (auto* s : { &levelSlider, &gainSlider, &delaySlider, &phaseSlider })
    {
        s->addListener (this);
        addAndMakeVisible (*s);
    }

    filterList = std::make_unique<FilterContainerComponent> (device, partner, filtersAtOpening);
    filterList->createFilterControls();
    filterList->onRowEdit = [this] (FilterControlComponent& row) { rowEdited (row); };
    filterList->setSize (250, 400);
    // The false leaves ownership with the filterList pointer; with true the viewport would delete
    // the list as well.
    filterViewport.setViewedComponent (filterList.get(), false);
    filterViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (filterViewport);

    statusLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (statusLabel);
    // setSize calls resized() at once, and that uses graph and filterList, so both must have been
    // created by now.
    setSize (600, 400);

    graph->calculateSumCurve();
    graph->repaint();

    if (model != nullptr)
    {
        // Values are set without notification here and below. A notification would reach
        // sliderValueChanged, which enables Confirm and sends the unit a value the user never
        // changed.
        levelSlider.setValue (o.level, juce::dontSendNotification);
        delaySlider.setValue (o.delay, juce::dontSendNotification);
    }
    const bool withGain = o.withGain && model != nullptr;
    // The caption's visibility is more than looks: shownValues reads it to decide whether gain is
    // stored or restored. The phase caption below works the same way.
    gainCaption.setVisible (withGain);
    gainSlider.setVisible (withGain);
    if (withGain)
        gainSlider.setValue (o.gain, juce::dontSendNotification);
    const bool withPhase = model != nullptr && FilterRowRules::isSubwooferClass (className);
    phaseCaption.setVisible (withPhase);
    phaseSlider.setVisible (withPhase);
    if (withPhase)
    {
        phaseSlider.setValue (o.phase, juce::dontSendNotification);
        phaseCaption.setText (TRANS ("Phase (degrees) - Crossover ") + juce::String (o.crossover) + "Hz",
                              juce::dontSendNotification);
    }

    confirmed = false;
    // Confirm's enabled flag is the record of unsaved edits. sliderValueChanged and rowEdited set
    // it; closeRequested and the destructor read it to choose between closing quietly and asking
    // or restoring.
    confirmButton.setEnabled (false);
    refreshTonedShelves (o.shelvesControlled, filtersAtOpening);
    loadResponse();
    if (myController != nullptr)
        myController->acousticsBroadcaster.addChangeListener (this);
}

// A restore under way needs nothing here, as its job has its own copy of the units and values and
// finishes without the component.
AcousticEditorComponent::~AcousticEditorComponent()
{
    if (myController != nullptr)
        myController->acousticsBroadcaster.removeChangeListener (this);

    // Deleted without the user's decision (a group change, a setup being
    // replaced, shutdown): changes are undone without asking, beside the
    // message thread, which never waits for the controller's lock. A change
    // that closed the editor from another thread waits for the give-back
    // (OwedSends) before it changes the units; after a swap it sends nothing.
    if (state == State::open && confirmButton.isEnabled())
        worker->post ({}, [u = units, v = shownValues(), owed = OwedSends::owe()] { restoreJob (*u, v); });
    else if (state == State::storing)
        // A Confirm under way writes the setup it was made for only.
        worker->postThen ([] {}, [gen = openedGeneration] {
            // Once the editor is gone, the callback that store() posted does nothing, so this one
            // writes the file in its place. The empty job is queued behind storeJob, so the models
            // have their new values before the write begins.
            auto* c = myController;
            if (c != nullptr && c->setupGeneration.load() == gen)
                SetupSave::beside (c->currentSetupPath, [] (bool) { EditorShell::groupEdited(); });
        });
    AcousticWorker::letGo (std::move (worker));
}

void AcousticEditorComponent::loadResponse()
{
    auto* c = myController;
    auto* calibration = myCalibration;
    if (c == nullptr || calibration == nullptr || device == nullptr)
        return;
    // Which curves the page in view asks for is the message thread's to say.
    // The files may be on a disk that stalls, and the unit's identity and
    // calibration state are the controller thread's: they are read on the
    // task thread holding the controller's lock, while the setup is still the
    // one the editor opened on, and the curve is drawn when it is back.
    const bool calibrationPage = EditorShell::pageShown (PageIds::calibration);
    const bool live = EditorShell::liveCalibrationShown();
    const bool wooferExtension = FilterRowRules::isWooferExtension (className);
    struct Reading
    {
        // Tells a reading that was skipped because the setup had changed, which ends silently,
        // from one that ran and found no points, which raises the warning.
        bool read = false;
        std::vector<myAData> response;
    };
    auto reading = std::make_shared<Reading>();
    ControllerTasks::Options options;
    options.lock = &c->controllerMutex;
    ControllerTasks::shared().post (
        [c, calibration, unit = device, u = units, calibrationPage, live, wooferExtension, reading] {
            // Must stay ahead of the use of unit, which is a plain pointer and may be gone once
            // the setup has been replaced.
            if (c->setupGeneration.load() != u->generation)
                return;
            auto* m = u->heldModel();
            reading->read = true;
            juce::String unused;
            const auto groupPath = calibration->GroupDataPath();
            if (groupPath.isEmpty())
            {
                // Without a group path, the calibration page reads with no unit and passes live
                // on, while other pages read this unit's own data with live off.
                reading->response = calibrationPage ? calibration->readTunefitTxt (nullptr, &unused, live)
                                                    : calibration->readTunefitTxt (unit, &unused, false);
                return;
            }
            const juce::File cloudResult (groupPath + "/" + "tornx.json");
            // A model that is no longer held counts as kind -1. A woofer extension goes to
            // readTunefitTxt whatever the kind and whether or not the cloud file exists.
            const int kind = m != nullptr ? m->calibrationStatusFlag : -1;
            if (wooferExtension || ! ResponseCurves::fromCloudResult (kind, cloudResult.existsAsFile()))
                reading->response = calibration->readTunefitTxt (unit, &unused, live);
            else
                reading->response = calibration->ReadTuneFit2FrequencyData (unit, live);
        },
        [safe = juce::Component::SafePointer<AcousticEditorComponent> (this), reading] {
            if (safe == nullptr || ! reading->read)
                return;
            if (reading->response.empty())
            {
                juce::Logger::writeToLog ("Response data not found for the acoustic editor..");
                shellAlerts().showWarning (TRANS ("Error"), TRANS ("Calibration data not found!"));
                return;
            }
            safe->graph->addDataPoints (reading->response);
            safe->graph->calculateSumCurve();
            safe->graph->repaint();
        },
        options);
}

void AcousticEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (background (*this));
}

void AcousticEditorComponent::resized()
{
    // At 900 by 600 the graph fills the top 300 pixels, the sliders start at y 308 in a 200 pixel
    // column, the filter list gets 684 by 220 beside them and the buttons sit at y 564.
    const int w = getWidth(), h = getHeight();
    graph->setBounds (0, 0, w, h / 2);

    const int c = juce::jmin (w, 200);
    int y = h / 2 + 8;
    const std::pair<juce::Label*, juce::Slider*> rows[] { { &levelCaption, &levelSlider },
                                                          { &gainCaption, &gainSlider },
                                                          { &delayCaption, &delaySlider },
                                                          { &phaseCaption, &phaseSlider } };
    for (auto& [caption, slider] : rows)
    {
        // A hidden row takes no height. Each shown one takes 24 + 25 + 10 = 59 pixels, so with
        // gain hidden the delay row moves up from 426 to 367.
        if (! caption->isVisible())
            continue;
        caption->setBounds (8, y, c - 16, 24);
        slider->setBounds (8, y + 24, c - 16, 25);
        y += 24 + 25 + 10;
    }

    // h - h / 2 gives the lower half the odd pixel: a height of 401 leaves 201 below the graph and
    // 121 for the list. jmax keeps a tiny page from producing a negative size.
    const int listHeight = juce::jmax (0, (h - h / 2) - 80);
    filterViewport.setBounds (c + 8, h / 2 + 8, juce::jmax (0, w - c - 16), listHeight);
    filterList->setBounds (0, 0, juce::jmax (0, w - c - 16 - filterViewport.getScrollBarThickness()), filterList->getHeight());

    cancelButton.setBounds (0, h - 36, 150, 32);
    confirmButton.setBounds (w - 151, h - 36, 150, 32);
    statusLabel.setBounds (160, h - 36, juce::jmax (0, w - 320), 32);
}

void AcousticEditorComponent::sliderValueChanged (juce::Slider* s)
{
    if (state != State::open || model == nullptr)
        return;
    confirmButton.setEnabled (true);
    // Read here on the message thread and captured as a number, so the job never touches the
    // slider.
    const double v = s->getValue();
    // Each unit of the edit still the setup's (the job may run after a swap).
    const auto toEach = [u = units] (std::function<void (DeviceModel&)> send) {
        return [u, each = std::move (send)] {
            // When the edited unit is no longer held the partner gets nothing either, so the two
            // can't drift apart through an edit.
            if (u->heldModel() == nullptr)
                return;
            each (*u->heldModel());
            if (auto* p = u->heldPartnerModel())
                each (*p);
        };
    };
    // These setters get true, meaning send without storing, where storeJob passes false.
    // restoreJob depends on it: it takes the old values from the model itself, so a stored edit
    // could not be undone.
    if (s == &levelSlider)
        worker->post ("level", toEach ([v] (DeviceModel& m) { m.setLevelSensitivity (v, true); }));
    else if (s == &delaySlider)
        worker->post ("delay", toEach ([v] (DeviceModel& m) { m.setDelay (v, true); }));
    else if (s == &gainSlider)
        worker->post ("gain", toEach ([v] (DeviceModel& m) { m.setExtraGain ((float) v, true); }));
    else if (s == &phaseSlider)
        worker->post ("phase", toEach ([v] (DeviceModel& m) { m.setSubwooferPhase ((int) v, true); }));
}

void AcousticEditorComponent::rowEdited (FilterControlComponent& row)
{
    if (state != State::open || model == nullptr)
        return;
    confirmButton.setEnabled (true);
    // A copy, because the job runs on the worker while the row may change again or be deleted.
    const auto f = row.filter;
    for (auto& c : currentFilters)
        if (c.id == f.id)
        {
            c.frequency = f.frequency;
            c.gain = f.gain;
            c.q = f.q;
            // The sum curve needs coefficients that match the new values; without this step the
            // graph would go on drawing the filter as it was.
            c.calculateCoeff();
        }

    worker->post ("filter." + juce::String (f.id), [u = units, f] {
        auto* m = u->heldModel();
        if (m == nullptr)
            return;
        float fr = (float) f.frequency, g = (float) f.gain, q = (float) f.q;
        FilterRowRules::sendFilter (*m, u->heldPartnerModel(), u->className, f.id, f.type, fr, g, q, false);
    });
    graph->calculateSumCurve();
    graph->repaint();
}

void AcousticEditorComponent::refreshTonedShelves (bool controlled, const std::vector<Filter>& modelFilters)
{
    if (! FilterRowRules::isMonitorClass (className))
        return;
    // Low shelf 1 and high shelf 1 belong to the group's tone profile while
    // one is set; they then show the model's values and cannot be edited.
    for (int id : { 0, 2 })
        if (auto* row = filterList->rowFor (id))
        {
            row->setControlled (controlled);
            // The id doubles as the index into the model's filters. With just two filters, id 2 is
            // still marked as controlled or not, but keeps the values it shows.
            if ((size_t) id < modelFilters.size())
                row->showValues (modelFilters[(size_t) id].frequency, modelFilters[(size_t) id].gain);
        }
}

void AcousticEditorComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr || source != &myController->acousticsBroadcaster || model == nullptr
        || state != State::open)
        return;
    // The model and the group are read where they are written, after the
    // sends queued so far, holding the controller's lock (the worker's jobs
    // do), while the setup is still the one the editor opened on.
    struct Reading
    {
        bool read = false, controlled = false;
        std::vector<Filter> filters;
    };
    auto read = std::make_shared<Reading>();
    juce::Component::SafePointer<AcousticEditorComponent> safe (this);
    worker->postThen ([u = units, read] {
                          auto* m = u->heldModel();
                          if (m == nullptr)
                              return;
                          read->read = true;
                          read->filters = m->getFilterVector();
                          read->controlled = tonedShelves (u->generation);
                      },
                      [safe, read] {
                          // The state is checked again because Confirm or Cancel may have been
                          // pressed while the job waited. When the model was gone, read is still
                          // false and the rows keep their values instead of getting an empty list.
                          if (safe == nullptr || safe->state != State::open || ! read->read)
                              return;
                          safe->currentFilters = read->filters;
                          safe->refreshTonedShelves (read->controlled, read->filters);
                          safe->graph->calculateSumCurve();
                          safe->graph->repaint();
                          safe->filterList->repaint();
                      });
}

bool AcousticEditorComponent::showsSameAs (const juce::Component& other) const
{
    // A page of another type gives false. Two editors are the same when their device pointers
    // match; the partner plays no part.
    auto* o = dynamic_cast<const AcousticEditorComponent*> (&other);
    return o != nullptr && o->device == device;
}

void AcousticEditorComponent::buttonClicked (juce::Button* b)
{
    if (state != State::open)
        return;
    if (b == &confirmButton)
    {
        confirmed = true;
        store();
    }
    else if (b == &cancelButton)
    {
        confirmed = false;
        closeRequested();
    }
}

void AcousticEditorComponent::closeRequested()
{
    if (state != State::open)
        return;
    if (! confirmButton.isEnabled())
    {
        // Set before closing, so the destructor finds neither an open edit nor a store to finish.
        state = State::closed;
        return closeWindow();
    }
    // Answered while the editor is still there and open (a close meanwhile,
    // or a second question's answer, has ended it).
    juce::Component::SafePointer<AcousticEditorComponent> editor (this);
    shellAlerts().askYesNo (TRANS ("Save settings"),
                            TRANS ("Settings have changed. Do you want to save changes before exit?"),
                            [editor] (bool save) {
                                if (editor == nullptr || editor->state != State::open)
                                    return;
                                if (save)
                                    editor->store();
                                else
                                    editor->restore();
                            });
}

AcousticEditorComponent::Values AcousticEditorComponent::shownValues() const
{
    Values v;
    v.level = levelSlider.getValue();
    v.delay = delaySlider.getValue();
    v.gain = gainSlider.getValue();
    v.phase = (int) phaseSlider.getValue();
    // isVisible gives the caption's own flag, not whether it is on screen, so the answer holds
    // even while the window is hidden.
    v.withGain = gainCaption.isVisible();
    v.withPhase = phaseCaption.isVisible();
    return v;
}

void AcousticEditorComponent::setBusy (const juce::String& status)
{
    // Nothing enables these again, as storing and restoring both lead to closing. Confirm is
    // disabled too, so from here on state, not the button, tells what is going on.
    for (auto* c : std::initializer_list<juce::Component*> { &confirmButton, &cancelButton, &levelSlider, &delaySlider,
                                                             &gainSlider, &phaseSlider, filterList.get() })
        c->setEnabled (false);
    statusLabel.setText (status, juce::dontSendNotification);
    statusLabel.setVisible (true);
}

void AcousticEditorComponent::store()
{
    state = State::storing;
    setBusy (TRANS ("Saving..."));
    const auto v = shownValues();
    juce::Component::SafePointer<AcousticEditorComponent> safe (this);
    worker->postThen ([u = units, v] { storeJob (*u, v); },
                      [safe] {
                          // With the editor alive, finishStore writes the setup; if it was deleted
                          // while storing, its destructor has queued the write. finishStore moves
                          // on to closed first, so the file isn't written a second time from
                          // there.
                          if (safe != nullptr && safe->state == State::storing)
                              safe->finishStore ([safe] {
                                  if (safe != nullptr)
                                      safe->closeWindow();
                              });
                      });
}

void AcousticEditorComponent::storeJob (const Units& u, const Values& v)
{
    auto* model = u.heldModel();
    if (model == nullptr)
        return;
    // Unit and partner get the same values. A calibrationStatusFlag of 1 then becomes 2 and 3
    // becomes 4, others stay, and the partner's flag is left alone.
    for (auto* m : { model, u.heldPartnerModel() })
    {
        if (m == nullptr)
            continue;
        m->setLevelSensitivity (v.level, false);
        m->setDelay (v.delay, false);
        if (v.withGain)
            m->setExtraGain ((float) v.gain, false);
        if (v.withPhase)
            m->setSubwooferPhase (v.phase, false);
    }
    // The flag goes into the file the store writes next.
    if (model->calibrationStatusFlag == 1)
        model->calibrationStatusFlag = 2;
    else if (model->calibrationStatusFlag == 3)
        model->calibrationStatusFlag = 4;
}

void AcousticEditorComponent::finishStore (std::function<void()> then)
{
    // Written beside, the page still busy; `then` once the write has ended
    // (a failure is told by the controller).
    state = State::closed;
    SetupSave::beside (myController != nullptr ? myController->currentSetupPath : juce::String(),
                       [then] (bool) {
                           // Runs whether or not the write succeeded, and so does then, so a
                           // failed write still closes the window.
                           EditorShell::groupEdited();
                           if (then)
                               then();
                       });
}

void AcousticEditorComponent::restore()
{
    state = State::restoring;
    setBusy (TRANS ("Restoring..."));
    juce::Component::SafePointer<AcousticEditorComponent> safe (this);
    // restoreJob uses just withGain and withPhase from this, to know which settings the unit has;
    // the numbers shown are the edits being dropped.
    const auto v = shownValues();
    // The owed token lives in the job, so it is held until the job has run and been let go.
    worker->postThen ([u = units, v, owed = OwedSends::owe()] { restoreJob (*u, v); },
                      [safe] {
                          if (safe != nullptr && safe->state == State::restoring)
                          {
                              safe->state = State::closed;
                              safe->closeWindow();
                          }
                      });
}

void AcousticEditorComponent::restoreJob (const Units& u, const Values& v)
{
    // Each unit gets back its own stored values and its own filters as they
    // were at opening; the partner is never given the woofer extension's.
    auto backOf = [&v] (DeviceModel& m, const juce::String& cls, const std::vector<Filter>& filters) {
        stayOnline (m);
        // Writing a model's own value back looks idle, but the edits went out without being
        // stored, so the model still holds the old value and this sends it to the unit again.
        m.setLevelSensitivity (m.getLevelSensitivity(), false);
        m.setDelay (m.getDelay(), false);
        if (v.withGain)
        {
            float g = 0.0f;
            m.getExtraGain (&g);
            m.setExtraGain (g, false);
        }
        if (v.withPhase)
        {
            int p = 0;
            m.getSubwooferPhase (&p);
            m.setSubwooferPhase (p, false);
        }
        // Filter edits are stored in the model as they are made, so the old ones can't be read
        // back from it and come from the copy taken at opening.
        sendAll (m, cls, filters);
    };
    // Only to units still of the setup the edit was made for.
    if (auto* m = u.heldModel())
        backOf (*m, u.className, u.filters);
    // Checked apart from the edited unit: the partner is restored even when that one is no longer
    // held, unlike in storeJob and the slider jobs.
    if (auto* p = u.heldPartnerModel())
        backOf (*p, u.partnerClassName, u.partnerFilters);
}

void AcousticEditorComponent::closeWindow()
{
    // The window that holds the editor goes, and with it the editor; a page
    // without a window stays.
    juce::Component::SafePointer<juce::Component> window (getParentComponent());
    if (window == nullptr)
        return;
    // Deleted from a later message, since this can run inside a click on the editor's own Cancel
    // button, which must outlive its handler. If the window goes first, the safe pointer is null
    // and the delete does nothing.
    juce::MessageManager::callAsync ([window] { delete window.getComponent(); });
}
