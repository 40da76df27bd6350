#include "EditGroupComponent.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include "CreateLayoutComponent.h"
#include "CustomHexLayoutComponent.h"
#include "GroupPresetList.h"
#include "GroupPresetMenu.h"

#include "controller/NameRules.h"
#include "jobs/ControllerTasks.h"
#include "jobs/LockedRead.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/ComposedName.h"
#include "ui/DataCopyWindow.h"
#include "ui/PageHost.h"
#include "ui/SetupFileChooser.h"
#include "ui/SetupSave.h"
#include "controller/MainController.h"
#include "controller/SetupChange.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupPaths.h"

#include <mutex>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

const juce::StringArray kLinearPhaseModels { "6231A", "6241A", "6251B", "6261A" };

bool isSubwooferClass (const juce::String& c)
{
    return c == "SubwooferGen2" || c == "SubwooferGen1" || c == "KXSubwooferGen1";
}

void caption (juce::Component& owner, juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    owner.addAndMakeVisible (l);
}

void combo (juce::Component& owner, juce::ComboBox& box, const juce::StringArray& items, const juce::String& tip,
            juce::ComboBox::Listener* listener)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    box.addItemList (items, 1);
    box.setTooltip (tip);
    box.addListener (listener);
    owner.addAndMakeVisible (box);
}

void incDecSlider (juce::Component& owner, juce::Slider& s, const juce::String& tip, juce::Slider::Listener* listener)
{
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 75, 32);
    s.setTooltip (tip);
    s.addListener (listener);
    owner.addAndMakeVisible (s);
}

bool hasDigitalChannel (DeviceModel& m) { return (m.getInput() & 3) != 0; }
} // namespace

EditGroupComponent::EditGroupComponent()
{
    auto& c = *myController;
    // The setup whose active group the page is for: the one in place when
    // the user asked for the page (the pointer is swapped on this thread only).
    groupSetup = c.setupGeneration.load();

    caption (*this, nameCaption, TRANS ("Group Name"));
    nameEditor.setMultiLine (false);
    nameEditor.setInputRestrictions (30);
    nameEditor.setText (TRANS ("New Group"), false);
    nameEditor.setTooltip (TRANS ("Group preset name."));
    nameEditor.onReturnKey = [this] { renameGroup(); };
    addAndMakeVisible (nameEditor);

    caption (*this, delayCaption, TRANS ("System Delay (ms)"));
    incDecSlider (*this, delaySlider, TRANS ("System delay to be applied to all monitors and subwoofers in the group."), this);
    caption (*this, bassCaption, TRANS ("Bass Management"));
    combo (*this, modeSelector, { TRANS ("Global"), TRANS ("Individual") },
           TRANS ("Bass Management crossover mode in the group."), this);
    individualNote.setText (TRANS ("Set individually ->"), juce::dontSendNotification);
    individualNote.setFont (juce::Font (10.0f).withExtraKerningFactor (0.14f));
    individualNote.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (individualNote);
    juce::StringArray crossovers { TRANS ("Full band") };
    for (int hz = 50; hz <= 100; hz += 5)
        crossovers.add (juce::String (hz) + "Hz");
    combo (*this, crossoverSelector, crossovers,
           TRANS ("Bass Management crossover frequency between subwoofers and monitors in the group."), this);
    caption (*this, inputCaption, TRANS ("Input Mode"));
    combo (*this, inputSelector, { TRANS ("Analog"), TRANS ("Digital") },
           TRANS ("Audio input mode selection in the group."), this);
    caption (*this, sensitivityCaption, TRANS ("Group Sensitivity"));
    sensitivityCaption.setName ("groupSensitivityLabel");
    incDecSlider (*this, sensitivitySlider, TRANS ("System sensitivity to be applied to all monitors and subwoofers in the group."), this);
    sensitivitySlider.setRange (-60.0, 0.0, 0.1);
    caption (*this, phaseCaption, TRANS ("Extended Phase Linearity"));
    phaseCaption.setName ("linearPhase");
    combo (*this, phaseSelector, { TRANS ("ON"), TRANS ("OFF") },
           TRANS ("ON setting keeps the delay constant down to 100 Hz and has slightly higher input-to-output latency.")
               + "\n\n"
               + TRANS ("OFF setting keeps the delay constant down to 500 Hz and has short input-to-output latency."),
           this);
    phaseSelector.setName ("linearPhaseSelect");
    phaseSelector.setTextWhenNothingSelected (TRANS ("ON"));

    hint.setText (TRANS ("Click the monitor or subwoofer icon to edit e.g. input settings."), juce::dontSendNotification);
    hint.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hint);

    previousButton.setButtonText (TRANS ("Previous"));
    previousButton.setTooltip (TRANS ("Back to the previous page."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel the group preset definition."));
    confirmButton.setButtonText (TRANS ("Confirm Group"));
    confirmButton.setTooltip (TRANS ("Confirm the group preset definition and continue to the next phase."));
    for (auto* b : { &previousButton, &cancelButton, &confirmButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    setSize (600, 400);

    header = std::make_unique<TextProgressComponent> (2);
    addAndMakeVisible (*header);
    header->updateTextStatus (2);
    setName ("EditGroup");
    setComponentID ("EditGroup");
    c.statusBroadcaster.addChangeListener (this);
    cancelButton.setVisible (c.currentSetupPath.isNotEmpty());

    // Until the group is read the page shows an empty grid and changes nothing.
    showRead (Shown {});
    readShown();
}

void EditGroupComponent::readShown()
{
    // The setup, its groups, the units and their models are the controller
    // thread's too (a unit that comes back on line gets its model there, an
    // opened setup's group push sets every model's delay): everything the
    // page shows of them is read in one hold of its lock, when it comes free
    // within a frame, else beside the message thread (a measurement holds it
    // for a whole capture); the page is shown meanwhile, its controls off.
    auto* c = myController;
    const unsigned madeIn = groupSetup;
    auto shown = std::make_shared<Shown>();
    juce::WeakReference<EditGroupComponent> self (this);
    readUnderLock (
        &c->controllerMutex,
        [c, madeIn, shown] {
            if (c->setup == nullptr || c->setupGeneration.load() != madeIn)
                return;
            auto& s = *c->setup;
            auto& r = *shown;
            r.read = true;
            r.group = s.activeGroup();
            r.rings = s.GridSize;
            for (auto& d : s.devices)
            {
                r.devices.push_back (d.get());
                if (d->modelString == "6330A" || (d->model != nullptr && d->model->getDefaultAES_EBU_Channel (1) > 0))
                    r.inputChoice = true;
                if (d->model != nullptr && d->model->groupOn && kLinearPhaseModels.contains (d->modelString))
                    r.linearModel = true;
            }
            auto* active = r.group;
            if (s.Groups > 0 && active != nullptr)
            {
                if (active->Group_Audio == 1)
                    r.inputIndex = 1;
                else if (active->Group_Audio == 4)
                    for (auto& m : active->models)
                        if (m != nullptr && m->groupOn && hasDigitalChannel (*m))
                            r.inputIndex = 1;
            }
            if (active != nullptr)
            {
                r.delayCompensation = active->GroupDelayCompensation;
                r.maximumDelay = active->getMaximumVDCDelay();
                r.videoDelay = active->Video_Delay;
                r.sensitivity = active->Group_Sensitivity;
                r.name = active->Group_Name;
                r.bass = { true, active->Group_Crossover, active->Group_Crossover_GlobalMode };
            }
        },
        [self, shown] {
            auto* page = self.get();
            if (page == nullptr)
                return;
            if (! shown->read)
            {
                // Another setup came in before the page could read: the page
                // was asked for the group of the one that went, and goes too.
                // The main panel on the setup in place follows (nothing read again).
                log ("The group page's setup was replaced before the page could read it: the main panel follows.");
                juce::MessageManager::callAsync ([self] {
                    if (self.get() != nullptr)
                        if (auto* host = PageHost::current())
                            host->showMainPanel (false);
                });
                return;
            }
            page->showRead (*shown);
        });
}

void EditGroupComponent::showRead (const Shown& shown)
{
    setupRead = shown.read;
    group = shown.group;
    nameAsRead = shown.name;
    showBassManagement (shown.bass);

    inputChoice = shown.inputChoice;
    inputSelector.setSelectedItemIndex (inputChoice ? shown.inputIndex : 0, juce::dontSendNotification);

    if (group != nullptr)
    {
        delaySlider.setRange (0.0, (double) shown.maximumDelay, 1.0);
        delaySlider.setValue (shown.videoDelay, juce::dontSendNotification);
        sensitivitySlider.setValue (shown.sensitivity, juce::dontSendNotification);
        nameEditor.setText (ComposedName::of (nameAsRead), false);
    }

    if (grid != nullptr)
        removeChildComponent (grid.get());
    grid = std::make_unique<CustomHexLayoutComponent> (shown.rings, false);
    if (shown.read)
        grid->setLoudspeakers (shown.devices, false, groupSetup);
    grid->refresh();
    addAndMakeVisible (*grid);
    grid->toBack();
    if (getWidth() > 0)
        resized();

    linearPhase = shown.linearModel && group != nullptr;
    if (linearPhase)
    {
        const int code = shown.delayCompensation;
        if (code == 1 || code == 2)
        {
            send ([code] (GroupModel& g) {
                g.GroupDelayCompensation = code;
                for (auto& m : g.models)
                    m->setGroupDelayCompensation (code, false);
            });
            phaseSelector.setSelectedId (code == 1 ? 2 : 1, juce::dontSendNotification);
        }
    }
    else
        phaseSelector.setSelectedId (1, juce::dontSendNotification);
    enableControls();
}

void EditGroupComponent::enableControls()
{
    // Nothing is changed or confirmed before the group is read (the page may
    // be left meanwhile), and the buttons wait while a rename (or Confirm's
    // read) runs.
    for (juce::Component* control : { (juce::Component*) &nameEditor, (juce::Component*) &delaySlider,
                                      (juce::Component*) &modeSelector, (juce::Component*) &crossoverSelector,
                                      (juce::Component*) &sensitivitySlider })
        control->setEnabled (setupRead);
    inputSelector.setEnabled (setupRead && inputChoice);
    phaseCaption.setEnabled (setupRead && linearPhase);
    phaseSelector.setEnabled (setupRead && linearPhase);
    confirmButton.setEnabled (setupRead && ! renaming);
    for (auto* b : { &previousButton, &cancelButton })
        b->setEnabled (! renaming);
}

EditGroupComponent::~EditGroupComponent()
{
    if (myController != nullptr)
        myController->statusBroadcaster.removeChangeListener (this);
}

void EditGroupComponent::send (std::function<void (GroupModel&)> change, std::function<void()> then)
{
    auto* c = myController;
    auto* g = group;
    juce::WeakReference<EditGroupComponent> self (this);
    // The group is one of the setup the page was built on: another setup's
    // group may take its address.
    tasks.post (
        SetupChange::task (*c, groupSetup, "A group page's change was not applied: another setup was opened since the page was shown.",
                           [g, change] (RNXSetup& s) {
                               for (auto& each : s.groups)
                                   if (each.get() == g)
                                       return change (*g);
                           }),
        [self, then] {
            if (self.get() != nullptr && then)
                then();
        });
}

void EditGroupComponent::whenSent (std::function<void()> then)
{
    send ([] (GroupModel&) {}, std::move (then));
}

void EditGroupComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void EditGroupComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (header != nullptr)
        header->setBounds (w / 2 - 225, 0, 450, 50);
    hint.setBounds (w - 150, 264, 150, 130);
    previousButton.setBounds (0, h - 40, 150, 32);
    cancelButton.setBounds (0, h - 87, 150, 32);
    confirmButton.setBounds (w - 150, h - 40, 150, 32);

    auto area = getLocalBounds();
    area.removeFromLeft (juce::jmin (area.getWidth(), 150));
    area.removeFromRight (juce::jmin (area.getWidth(), 150));
    area.removeFromTop (juce::jmin (area.getHeight(), 50));   // below the step header
    const int side = juce::jmin (area.getWidth(), area.getHeight());
    if (grid != nullptr)
        grid->setBounds (area.getX() + (area.getWidth() - side) / 2, area.getY() + (area.getHeight() - side) / 2, side, side);

    auto column = juce::Rectangle<int> (0, 0, juce::jmin (w, 150), h);
    column.removeFromTop (32);
    juce::Component* rows[] = { &nameCaption, &nameEditor, &delayCaption, &delaySlider, &bassCaption, &modeSelector,
                                &individualNote, &inputCaption, &inputSelector, &sensitivityCaption,
                                &sensitivitySlider, &phaseCaption, &phaseSelector };
    for (int i = 0; i < 13; ++i)
    {
        rows[i]->setBounds (column.removeFromTop (juce::jmin (24, column.getHeight())));
        const int row = i + 1;
        if (row == 2 || row == 4 || row == 7 || row == 9 || row == 11)
            column.removeFromTop (juce::jmin (24, column.getHeight()));
    }
    crossoverSelector.setBounds (0, modeSelector.getBottom() + 7, column.getWidth(), individualNote.getHeight());
    // On a low page Cancel would cover the last row: it moves beside Previous.
    if (cancelButton.getY() < phaseSelector.getBottom() + 8)
        cancelButton.setBounds (juce::jmin (w, 150) + 8, h - 40, 150, 32);
}

void EditGroupComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController != nullptr && source == &myController->statusBroadcaster)
        grid->refresh();
}

void EditGroupComponent::updateBassManagementControls()
{
    // Read under the controller's lock beside the message thread, after the
    // changes queued before (a subwoofer's membership), and shown when back:
    // a caller on the message thread may hold that lock.
    auto* c = myController;
    if (c == nullptr)
        return;
    auto read = std::make_shared<BassManagement>();
    const unsigned madeIn = groupSetup;
    juce::WeakReference<EditGroupComponent> self (this);
    tasks.post (
        [c, read, madeIn] {
            std::lock_guard<std::mutex> lock (c->controllerMutex);
            auto* g = c->setupGeneration.load() == madeIn && c->setup != nullptr ? c->setup->activeGroup() : nullptr;
            if (g != nullptr)
                *read = { true, g->Group_Crossover, g->Group_Crossover_GlobalMode };
        },
        [self, read] {
            if (self.get() != nullptr)
                self->showBassManagement (*read);
        });
}

void EditGroupComponent::showBassManagement (const BassManagement& b)
{
    if (! b.read)
        return;
    if (b.crossover == 1)
        crossoverSelector.setSelectedItemIndex (0, juce::dontSendNotification);
    else
        crossoverSelector.setText (juce::String (b.crossover) + "Hz", juce::dontSendNotification);
    modeSelector.setSelectedId (b.global ? 1 : 2, juce::sendNotificationAsync);
    crossoverSelector.setVisible (b.global);
    individualNote.setVisible (! b.global);
}

int EditGroupComponent::selectedCrossover() const
{
    const int index = crossoverSelector.getSelectedItemIndex();
    return index <= 0 ? 1 : 45 + 5 * index;
}

void EditGroupComponent::setGlobalCrossover (int hz)
{
    send ([hz] (GroupModel& g) {
        g.Group_Crossover_GlobalMode = true;
        g.Group_Crossover = hz;
        for (auto& m : g.models)
        {
            int stored = 0;
            m->getSubwooferCrossover (&stored);
            if (stored > 0)
                m->setSubwooferCrossover (hz, false);
        }
    });
}

void EditGroupComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &modeSelector)
    {
        const bool global = modeSelector.getSelectedId() == 1;
        individualNote.setVisible (! global);
        crossoverSelector.setVisible (global);
        if (global)
        {
            // A crossover not in the list (no entry selected) keeps the stored one.
            if (crossoverSelector.getSelectedItemIndex() >= 0)
                setGlobalCrossover (selectedCrossover());
            else
                send ([] (GroupModel& g) { g.Group_Crossover_GlobalMode = true; });
        }
        else
            send ([] (GroupModel& g) { g.Group_Crossover_GlobalMode = false; });
    }
    else if (box == &crossoverSelector)
    {
        if (crossoverSelector.getSelectedItemIndex() >= 0)
            setGlobalCrossover (selectedCrossover());
    }
    else if (box == &inputSelector)
    {
        const int mode = inputSelector.getSelectedId() == 2 ? 1 : 4;
        auto* c = myController;
        send ([c, mode] (GroupModel& g) {
                  if (c->setup->Groups <= 0)
                      return;
                  g.Group_Audio = mode;
                  for (auto& d : c->setup->devices)
                      d->setGroupAudio (mode);
                  if (mode == 1)
                      c->setup->checkNeedForMultichannelMode();
                  c->setup->updateBassManagements();
              },
              [this] { grid->refresh(); });
    }
    else if (box == &phaseSelector)
    {
        const int code = phaseSelector.getSelectedId() == 2 ? 1 : 2;
        auto* c = myController;
        auto warn = std::make_shared<bool> (false);
        send (
            [c, code, warn] (GroupModel& g) {
                g.GroupDelayCompensation = code;
                for (auto& m : g.models)
                    m->setGroupDelayCompensation (code, false);
                int counted = 0;
                bool other = false;
                for (auto& d : c->setup->devices)
                {
                    if (d->model == nullptr || ! d->model->groupOn)
                        continue;
                    if (! kLinearPhaseModels.contains (d->modelString))
                    {
                        other = true;
                        break;
                    }
                    ++counted;
                }
                *warn = ! g.Group_Calibrated.equalsIgnoreCase ("Not calibrated!") && (other || counted > 2);
            },
            [warn] {
                if (*warn)
                    shellAlerts().showMessage (TRANS ("Phase linearity changed"),
                                               TRANS ("Phase linearity has been changed and calibrations must be run again."));
            });
    }
}

void EditGroupComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == &delaySlider)
    {
        const int ms = (int) delaySlider.getValue();
        send ([ms] (GroupModel& g) {
            g.Video_Delay = ms;
            for (auto& m : g.models)
                m->setVDCDelay (ms, false);
        });
    }
    else if (s == &sensitivitySlider)
    {
        const auto dB = (float) sensitivitySlider.getValue();
        send ([dB] (GroupModel& g) {
            g.Group_Sensitivity = dB;
            for (auto& m : g.models)
            {
                m->groupSensitivity = dB;
                m->setLevelSensitivity (m->getLevelSensitivity(), false);
            }
        });
    }
}

void EditGroupComponent::renameGroup (std::function<void (bool accepted)> then)
{
    const auto answer = [then] (bool accepted) {
        if (then != nullptr)
            then (accepted);
    };
    // A rename's copy still runs (the Return key, then Confirm): the page
    // goes on when it has ended.
    if (renaming || ! setupRead)
        return;
    auto& c = *myController;
    const auto newName = typedName();
    if (! isValidName (newName))
    {
        shellAlerts().showWarning (TRANS ("Error"),
                                   TRANS ("Group name contains invalid charaters, please type in a name without special characters.")
                                       + "\n" + refusedNameCharacters);
        nameEditor.setText (ComposedName::of (newName), false);
        return answer (false);
    }
    log ("RenameGroup START ");

    // The setup's names are read under the controller's lock on the task
    // thread (a measurement holds it for a whole capture); the rename goes
    // on when they come back, the page's buttons disabled meanwhile.
    struct Names
    {
        bool read = false, taken = false;
        juce::String current;
    };
    auto names = std::make_shared<Names>();
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    setRenaming (true);
    juce::Component::SafePointer<EditGroupComponent> page (this);
    // Confirmed: a close of the page from here on waits until the rename is
    // written (or its copy, which the close asks about, carries it).
    auto settling = PageSettling::begin();
    tasks.post (
        [controller, names, newName, generation] {
            std::lock_guard<std::mutex> lock (controller->controllerMutex);
            auto* s = controller->setup.get();
            if (s == nullptr || controller->setupGeneration.load() != generation)
                return;
            names->read = true;
            auto* active = s->activeGroup();
            names->current = active != nullptr ? active->Group_Name : juce::String();
            // Checked also for a setup never saved: two groups of one name
            // would share one data folder once the setup is saved.
            for (auto& g : s->groups)
                if (g.get() != active && g->Group_Name == newName)
                    names->taken = true;
        },
        [page, names, newName, answer, settling] {
            if (page == nullptr)
            {
                settling->release();
                log ("\tThe page went before the group names were read: nothing is renamed (RenameGroup).");
                return;
            }
            page->setRenaming (false);
            if (! names->read)
            {
                settling->release();
                log ("\tAnother setup was opened before the group names were read: nothing is renamed (RenameGroup).");
                return;
            }
            page->renameChecked (newName, names->current, names->taken, answer, settling);
        });
}

void EditGroupComponent::setRenaming (bool running)
{
    renaming = running;
    enableControls();
}

void EditGroupComponent::renameChecked (const juce::String& newName, const juce::String& currentName, bool taken,
                                        std::function<void (bool accepted)> answerAsked,
                                        std::shared_ptr<PageSettling::Hold> settling)
{
    // Settled once the answer has run: the name stored, and written when a
    // close waits (confirmed), before the page goes.
    const auto answer = [answerAsked, settling] (bool accepted) {
        answerAsked (accepted);
        settling->release();
    };
    auto& c = *myController;
    if (newName == currentName)
        return answer (true);
    if (taken)
    {
        log ("\tGroup name exists already: " + currentName);
        shellAlerts().showMessage (TRANS ("Info"), TRANS ("Group name exists, please type in an unique name."));
        nameEditor.setText (ComposedName::of (currentName), false);
        return answer (false);
    }
    if (c.files().getSetupName().isEmpty())
        return answer (true);

    const auto setupPath = c.currentSetupPath;

    // The page waits for the rename (the look at the folders, then the copy),
    // its buttons disabled (leaving it would drop the rename). The setup it
    // was asked on is the one written: a setup opened meanwhile is left alone.
    const unsigned generation = c.setupGeneration.load();
    setRenaming (true);
    juce::Component::SafePointer<EditGroupComponent> page (this);
    const auto settle = [page] {
        if (page != nullptr)
            page->setRenaming (false);
    };
    const auto anotherSetup = [generation, setupPath] {
        auto* controller = myController;
        return controller == nullptr || controller->setupGeneration.load() != generation
               || controller->currentSetupPath != setupPath;
    };

    // The folders are looked at beside the message thread (a network mount
    // can stall): the group's data folders (none where a link stands),
    // whether there is data to copy, and whether the new name was taken
    // before (a rename not carried out removes only what it made).
    struct Found
    {
        juce::File source, target;
        DataFolderCopy::Folders folders;
    };
    auto found = std::make_shared<Found>();
    ControllerTasks::shared().post (
        [found, setupPath, currentName, newName] {
            found->source = SetupPaths::groupDataFolder (setupPath, currentName);
            found->target = SetupPaths::groupDataFolder (setupPath, newName);
            if (found->source != juce::File() && found->target != juce::File())
                found->folders = DataFolderCopy::look (found->source, found->target);
        },
        [found, setupPath, answer, settle, anotherSetup, settling] {
            if (anotherSetup())
            {
                settle();
                settling->release();
                log ("\tAnother setup was opened while the group's data folder was looked at: "
                     "nothing is renamed (RenameGroup).");
                return;
            }
            const auto source = found->source, target = found->target;
            if (source == juce::File())
            {
                settle();
                log ("\tNOT directory.");
                return answer (true);
            }
            if (target == juce::File())
            {
                settle();
                log ("Failed to copy directory to with a new name (RenameGroup).");
                shellAlerts().showWarning (TRANS ("Error"),
                                           TRANS ("The calibration data of the group could not be copied to the new name."));
                return answer (false);
            }
            if (! found->folders.sourceIsFolder)
            {
                settle();
                log ("\tNOT directory.");
                return answer (true);
            }
            log ("\tCopy directory from " + source.getFullPathName() + " to " + target.getFullPathName());

            // The copy runs beside the message thread (in the job window when
            // it may take long). A rename not carried out leaves no folder
            // behind that the copy made: only what the copy made is removed,
            // whatever the user put there meanwhile stays.
            const bool targetMade = ! found->folders.targetExisted;
            const auto dropCopy = [target, targetMade] (const DataFolderCopy::Outcome& copy) {
                if (targetMade)
                    ControllerTasks::shared().post ([target, placed = copy.placed, made = copy.made] {
                        DataCopyJournal::drop (FolderListing::pathOf (target), placed, made);
                    });
            };
            // The copy's note stays until the setup is written beside (and
            // what the answer writes after it): a stop in between is told
            // truly at the next start.
            DataCopyWindow::copyHeld (
                source, target, TRANS ("Rename Group"), false, DataCopyJournal::Purpose::rename,
                [setupPath, answer, target, dropCopy, settle, anotherSetup] (const DataFolderCopy::Outcome& copy,
                                                                              std::function<void()> followed) {
                    if (myController == nullptr || anotherSetup())
                    {
                        settle();
                        if (myController != nullptr)
                        {
                            log ("\tAnother setup was opened while the group's data folder was copied: "
                                 "nothing is written (RenameGroup).");
                            dropCopy (copy);
                        }
                        followed();
                        return;
                    }
                    if (! copy.all)
                    {
                        // What the disk said, with the path (a full disk reads
                        // as a full disk); the new folder at least when the
                        // copy gave no reason.
                        const auto why = copy.reason.isNotEmpty() ? copy.reason : target.getFullPathName();
                        log ("Failed to copy directory to with a new name (RenameGroup): "
                             + OutsideText::forLog (why.replaceCharacter ('\n', ' ')));
                        shellAlerts().showWarning (
                            TRANS ("Error"),
                            TRANS ("The calibration data of the group could not be copied to the new name.")
                                + "\n" + why);
                        settle();
                        dropCopy (copy);
                        answer (false);
                        followed();
                        return;
                    }
                    SetupSave::beside (setupPath, [setupPath, answer, settle, followed] (bool) {
                        settle();
                        answer (true);
                        // After the writes the answer posted, in the task
                        // thread's order (at once when the quit follows up).
                        // The new name is written here too whatever page the
                        // answer shows (the calibration page writes nothing):
                        // the note goes once the file names the new folder, or
                        // the write was given up (told by the controller).
                        if (DataCopyWindow::quitting())
                            followed();
                        else
                            SetupSave::beside (setupPath, [followed] (bool) { followed(); });
                    });
                });
            // The copy carries the rename from here: a close asks about it.
            settling->release();
        });
}

bool EditGroupComponent::playsFullBand (RNXSetup& s)
{
    if (! s.getSubwoofersInGroup() || s.getNeedBassManagement())
        return false;
    for (auto& d : s.devices)
    {
        if (d->XPos < 0 || d->model == nullptr || ! isSubwooferClass (d->model->className) || ! d->model->groupOn)
            continue;
        int xo = 0;
        d->model->getSubwooferCrossover (&xo);
        if (xo == 1)
            return true;
    }
    return false;
}

void EditGroupComponent::buttonClicked (juce::Button* b)
{
    auto* host = PageHost::current();
    if (b == &confirmButton)
        confirm();
    else if (b == &previousButton && host != nullptr)
        host->showPage (new CreateLayoutComponent (false));
    else if (b == &cancelButton && host != nullptr)
        host->loadMainPage();
}

void EditGroupComponent::confirm()
{
    // Whether a subwoofer of the group plays full band is read under the
    // controller's lock on the task thread (a measurement holds it for a
    // whole capture); the question and the rename follow, the buttons
    // disabled meanwhile.
    auto* c = myController;
    if (c == nullptr || renaming || ! setupRead)
        return;
    const unsigned madeIn = groupSetup;
    auto fullBand = std::make_shared<bool> (false);
    setRenaming (true);
    juce::Component::SafePointer<EditGroupComponent> page (this);
    // Confirmed from the click on: a leaving action (File > Open, Open
    // Recent, New) or the page's close waits until the rename has taken its
    // own hold, or was dropped, so its save never comes before the rename.
    auto clicked = PageSettling::begin();
    tasks.post (
        [c, madeIn, fullBand] {
            std::lock_guard<std::mutex> lock (c->controllerMutex);
            if (c->setup != nullptr && c->setupGeneration.load() == madeIn)
                *fullBand = playsFullBand (*c->setup);
        },
        [page, fullBand, clicked] {
            if (page == nullptr)
                return;
            page->setRenaming (false);
            page->confirmAsked (*fullBand, clicked);
        });
}

void EditGroupComponent::confirmAsked (bool fullBand, std::shared_ptr<PageSettling::Hold> clicked)
{
    if (! fullBand)
        return renameConfirmed();
    juce::Component::SafePointer<EditGroupComponent> page (this);
    shellAlerts().askYesNo (TRANS ("Confirm Bass Management"),
                            TRANS ("The Bass Management is set to full band.To use Subalign calibration, set bass management crossover frequency.Otherwise, external bass management and phase calibration must be available.Are you sure that you want to continue?"),
                            [page, clicked] (bool yes) {
                                if (yes && page != nullptr)
                                    page->renameConfirmed();
                            });
}

void EditGroupComponent::renameConfirmed()
{
    const auto typed = typedName();
    juce::Component::SafePointer<EditGroupComponent> page (this);
    auto* confirmedGroup = group;
    const unsigned madeIn = groupSetup;
    renameGroup ([page, typed, confirmedGroup, madeIn] (bool accepted) {
        if (! accepted)
            return;
        if (page != nullptr)
            return page->confirmed (typed);
        // The page went while the rename's data was copied: what was
        // confirmed is carried out all the same, its name stored and written.
        if (auto* c = myController)
            storeName (*c, madeIn, confirmedGroup, typed.trim(), [c, madeIn] (bool stored) {
                if (stored && myController == c && c->setupGeneration.load() == madeIn)
                    SetupSave::beside (c->currentSetupPath);
            });
    });
}

juce::String EditGroupComponent::typedName() const
{
    const auto typed = nameEditor.getText().trim();
    return nameAsRead.isNotEmpty() && typed == ComposedName::of (nameAsRead) ? nameAsRead : typed;
}

void EditGroupComponent::storeName (MainController& c, unsigned madeIn, GroupModel* group, const juce::String& name,
                                    std::function<void (bool stored)> then)
{
    // The controller's copy keeps the active group's name for the views that
    // never wait for its lock (the tray's level panel).
    auto stored = std::make_shared<bool> (false);
    auto store = [&c, madeIn, group, name, stored] {
        MainController::PresetsWrite lock (c);
        if (c.setupGeneration.load() != madeIn || c.setup == nullptr)
            return;
        for (auto& each : c.setup->groups)
            if (each.get() == group)
            {
                group->Group_Name = name;
                *stored = true;
                return;
            }
    };
    // Once the quit follows up a copy the task thread may have ended, and
    // nothing else runs beside any more: stored at once, before the write.
    if (DataCopyWindow::quitting())
    {
        store();
        if (then)
            then (*stored);
        return;
    }
    // Else on the task thread, in order before the save that follows it.
    ControllerTasks::shared().post (store, [then, stored] {
        if (then)
            then (*stored);
    });
}

void EditGroupComponent::confirmed (const juce::String& typed)
{
    auto& c = *myController;
    storeName (c, groupSetup, group, typed.trim());
    // A rename whose copy the quit or the page's close waited for: the name
    // is stored and written (the close reads the setup file again), and no
    // page follows.
    // A setup never saved has no file to write it in, and its Save As is not
    // asked under a way out: the owner keeps that it was confirmed, and the
    // way out asks before it drops it.
    if (DataCopyWindow::quitting() || DataCopyWindow::pageLeaving() || PageSettling::leaving())
    {
        if (c.currentSetupPath.isEmpty())
            return c.files().confirmedInNoFile();
        return SetupSave::beside (c.currentSetupPath);
    }
    if (c.currentSetupPath.isNotEmpty())
        return afterSaved();

    // Answered while the page and its setup are still there; cancelled, or a
    // refused name (the user was told): nothing written.
    juce::Component::SafePointer<EditGroupComponent> page (this);
    const unsigned madeIn = c.setupGeneration.load();
    SetupFileChooser::chooseSetupToSave (c.setupFilesFolder,
                                         [page, madeIn] (SetupFileChooser::SaveChoice choice, const juce::File& file) {
                                             if (choice == SetupFileChooser::SaveChoice::chosen && page != nullptr)
                                                 page->saveChosen (file, madeIn);
                                         });
}

void EditGroupComponent::saveChosen (const juce::File& file, unsigned madeIn)
{
    auto* controller = myController;
    if (controller == nullptr || controller->setupGeneration.load() != madeIn)
        return;
    auto& c = *controller;
    // The level in effect, within the setup's limit, stored for the save in
    // its own turn: never the setup's copy read here and set back, which a
    // level set meanwhile by another source would find older than itself.
    c.level().stepBy (0.0f, false);
    // A failed save keeps the page and the setup as they were; the
    // controller has told the user. Written beside, the buttons disabled
    // meanwhile.
    setRenaming (true);
    juce::Component::SafePointer<EditGroupComponent> page (this);
    // A Save As until written: a leaving action (a quit) waits for it.
    const auto underWay = c.files().beginSaveAs (file.getFullPathName());
    SetupSave::beside (file.getFullPathName(), [page, file, underWay] (bool written) {
        underWay->end (written ? juce::String() : file.getFullPathName());
        if (written)
            SetupFileChooser::setupWritten (file);
        if (page == nullptr)
            return;
        page->setRenaming (false);
        if (written)
            page->afterSaved();
    });
}

void EditGroupComponent::afterSaved()
{
    auto* host = PageHost::current();
    if (host == nullptr)
        return;
    if (GroupPresetMenu::makeCalibrationPage)
        host->showPage (GroupPresetMenu::makeCalibrationPage());
    else
    {
        // Until the calibration pages exist the group is confirmed into the
        // setup file and the main control panel comes back.
        // A failed save keeps the page: reading the file back would lose
        // the group and every change made here.
        setRenaming (true);
        juce::Component::SafePointer<EditGroupComponent> page (this);
        SetupSave::beside (myController->currentSetupPath, [page] (bool written) {
            if (page == nullptr)
                return;
            page->setRenaming (false);
            if (auto* shown = PageHost::current(); shown != nullptr && written)
                shown->loadMainPage();
        });
    }
}
