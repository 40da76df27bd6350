#include "GroupPresetInfo.h"

#include "ui/ComposedName.h"
#include "ui/SetupSave.h"

#include "controller/GroupModel.h"
#include "controller/FrameLock.h"
#include "jobs/ControllerTasks.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"

#include <mutex>

namespace
{
constexpr double kFoot = 0.3048;
constexpr int kReadAgainMs = 50;

// Fixed notation with `decimals` places; the framework's conversion ignores the locale.
juce::String fixed (double v, int decimals) { return juce::String (v, decimals); }

juce::String calibrationLine (const GroupModel& g)
{
    if (g.Group_Calibrated.equalsIgnoreCase ("Not calibrated!"))
        return TRANS ("Calibrated: No");
    int lastFlag = 0;
    for (auto& m : g.models)
    {
        if (m == nullptr || ! m->groupOn)
            continue;
        if (m->calibrationStatusFlag == 4)
            return TRANS ("Calibrated: Yes (TuneFit 2 - Modified)");
        if (m->calibrationStatusFlag == 2)
            return TRANS ("Calibrated: Yes (TuneFit 1 - Modified)");
        lastFlag = m->calibrationStatusFlag;
    }
    if (lastFlag == 3)
        return TRANS ("Calibrated: Yes (TuneFit 2)");
    if (lastFlag == 1)
        return TRANS ("Calibrated: Yes (TuneFit 1)");
    return TRANS ("Calibrated: Yes");
}

juce::String profileName (int profile)
{
    switch (profile)
    {
        case 1: return TRANS ("HF Tilt: 6kHz, -2dB");
        case 2: return TRANS ("HF Tilt: 6kHz, -4dB");
        case 3: return TRANS ("Video Screen: 6kHz, +3.0dB");
        case 4: return TRANS ("Modified X-Curve");
        case 5: return TRANS ("Manual");
        default: return TRANS ("None");
    }
}
} // namespace

juce::String GroupPresetInfo::summaryText (const RNXSetup& s, const GroupModel& g, const juce::String& setupName,
                                           const std::vector<Device*>& devices)
{
    const double l = s.RoomLenght, w = s.RoomWidth, h = s.RoomHeight;
    juce::String t;
    t << TRANS ("Setup Name") << ": " << ComposedName::of (setupName) << "\n";
    t << TRANS ("Group Name") << ": " << ComposedName::of (g.Group_Name) << "\n\n";
    t << TRANS ("Room Dimensions (L x W x H): ") << fixed (l, 2) << " m x " << fixed (w, 2) << " m x " << fixed (h, 2)
      << " m  (" << fixed (l / kFoot, 1) << " ft x " << fixed (w / kFoot, 1) << " ft x " << fixed (h / kFoot, 1)
      << " ft)\n";
    t << TRANS ("Room Volume: ") << fixed (w * l * h, 1) << " m3 (" << fixed ((w / kFoot) * (l / kFoot) * (h / kFoot), 1)
      << " ft3)\n\n";
    t << calibrationLine (g) << "\n";

    bool digital = g.Group_Audio != 4;
    for (auto& m : g.models)
        if (m != nullptr && m->groupOn && (m->getInput() & 3) != 0)
            digital = true;
    t << (digital ? TRANS ("Signal: Digital") : TRANS ("Signal: Analog")) << "\n\n";

    t << TRANS ("Bass Management") << ": ";
    if (g.Group_Crossover_GlobalMode)
        t << TRANS ("Global") << ", "
          << (g.Group_Crossover == 1 ? TRANS ("Full Band") : juce::String (g.Group_Crossover) + "Hz");
    else
        t << TRANS ("Individual");
    t << "\n";
    t << TRANS ("Tone Contour Shaper") << ": " << profileName (g.Group_RoomProfile) << "\n";
    t << "\n";
    t << TRANS ("System Delay") << ": " << juce::String (g.Video_Delay) << "ms\n";
    t << TRANS ("Group Sensitivity") << ": " << fixed (g.Group_Sensitivity, 1) << "dB\n";
    t << "\n";

    bool linearityModel = false;
    for (auto* d : devices)
        if (d != nullptr && d->model != nullptr && d->model->groupOn
            && juce::StringArray { "6231A", "6241A", "6251B", "6261A" }.contains (d->modelString))
            linearityModel = true;
    if (linearityModel)
        t << TRANS ("Extended Phase Linearity") << ": " << (g.GroupDelayCompensation == 2 ? "ON" : "OFF") << "\n";
    t << "\n";
    t << "\n" << TRANS ("Description") << ": \n" << g.Calibration_Description;
    return t;
}

GroupPresetInfo::GroupPresetInfo()
{
    const auto tip = TRANS ("Describe the purpose for the Group Preset and how the measurements were taken, for example where the calibration microphone was placed when taking the measurements.");

    summaryEditor.setMultiLine (true);
    summaryEditor.setReturnKeyStartsNewLine (true);
    summaryEditor.setReadOnly (true);
    summaryEditor.setScrollbarsShown (true);
    summaryEditor.setCaretVisible (false);
    summaryEditor.setPopupMenuEnabled (true);
    summaryEditor.setTooltip (tip);
    addAndMakeVisible (summaryEditor);

    closeButton.setButtonText (TRANS ("Close"));
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    headerLabel.setText (TRANS ("Summary of the group preset:"), juce::dontSendNotification);
    headerLabel.setFont (juce::Font (15.0f));
    headerLabel.setJustificationType (juce::Justification::centredLeft);
    headerLabel.addMouseListener (this, false);
    addAndMakeVisible (headerLabel);

    descriptionEditor.setMultiLine (true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setScrollbarsShown (true);
    descriptionEditor.setCaretVisible (true);
    descriptionEditor.setPopupMenuEnabled (true);
    // Typed or pasted, as on the TuneFit page; a longer description read from
    // a file is shown and kept whole.
    descriptionEditor.setInputRestrictions (GroupModel::kMaxDescriptionLength);
    descriptionEditor.setTooltip (tip);
    addChildComponent (descriptionEditor);

    editSaveButton.setButtonText (TRANS ("Edit"));
    editSaveButton.setTooltip (TRANS ("Edit the group preset description."));
    editSaveButton.addListener (this);
    addAndMakeVisible (editSaveButton);

    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);

    fillOverView();
    if (auto* c = myController)
        for (auto* b : { &c->groupBroadcaster, &c->statusBroadcaster })
            b->addChangeListener (this);
    setSize (600, 700);
}

GroupPresetInfo::~GroupPresetInfo()
{
    stopTimer();
    if (auto* c = myController)
        for (auto* b : { &c->groupBroadcaster, &c->statusBroadcaster })
            b->removeChangeListener (this);
    headerLabel.removeMouseListener (this);
}

GroupPresetInfo::Described GroupPresetInfo::activeDescription (juce::String& description) const
{
    if (group == nullptr || myController == nullptr || myController->setup == nullptr)
        return Described::notActive;
    const auto g = lockWithinAFrame (myController->controllerMutex);
    if (! g.owns_lock())
        return Described::busy;
    if (! myController->holdsGroup (group, groupSetup) || group != myController->setup->activeGroup())
        return Described::notActive;
    description = group->Calibration_Description;
    return Described::found;
}

bool GroupPresetInfo::fillOverView()
{
    if (myController == nullptr || myController->setup == nullptr)
        return true;
    juce::String text;
    {
        // The units with the group, in one hold of the lock, taken when it
        // comes free within a frame (a measurement holds it for a whole
        // capture); else the summary stays as it is and is read again shortly.
        const auto g = lockWithinAFrame (myController->controllerMutex);
        if (! g.owns_lock())
        {
            startTimer (kReadAgainMs);
            return false;
        }
        stopTimer();
        std::vector<Device*> devices;
        for (auto& d : myController->setup->devices)
            devices.push_back (d.get());
        group = myController->setup->activeGroup();
        groupSetup = myController->setupGeneration.load();
        if (group != nullptr)
            text = summaryText (*myController->setup, *group, myController->files().getSetupName(), devices);
    }
    if (text != summaryEditor.getText())   // a selection stays while nothing changed
        summaryEditor.setText (text, true);
    return true;
}

void GroupPresetInfo::startEditing()
{
    // Edits the group the summary shows; another group may have become
    // active meanwhile, then the summary is brought up to date first (once
    // the controller's lock is free: the edit opens then).
    // The description is read under the controller's lock, as the
    // groups change on the task thread.
    // A lock held past a frame puts the edit off to the summary's timer.
    juce::String description;
    auto described = activeDescription (description);
    if (described == Described::notActive)
    {
        editWanted = ! fillOverView();
        if (editWanted)
            return;
        described = activeDescription (description);
        // The group moved on again between the two reads (another setup or
        // group came in): the click is not dropped, the edit opens on the
        // group in place once a read finds it steady.
        if (described == Described::notActive && group != nullptr)
        {
            editWanted = true;
            return startTimer (kReadAgainMs);
        }
    }
    if (described == Described::busy)
    {
        editWanted = true;
        return startTimer (kReadAgainMs);
    }
    if (described != Described::found)
        return;
    editWanted = false;
    descriptionEditor.setVisible (true);
    descriptionEditor.setText (description, false);
    editSaveButton.setButtonText (TRANS ("Save"));
    headerLabel.setText (TRANS ("Edit the group preset description"), juce::dontSendNotification);
}

void GroupPresetInfo::timerCallback()
{
    if (descriptionEditor.isVisible())
        return stopTimer();
    if (fillOverView() && editWanted)
        startEditing();
}

void GroupPresetInfo::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The description being edited keeps its group: the summary follows once
    // the user is back to viewing. A read here stops the summary's timer, so
    // an Edit still waiting for the lock opens here once the read is had.
    if (! descriptionEditor.isVisible() && fillOverView() && editWanted)
        startEditing();
}

void GroupPresetInfo::backToViewing()
{
    fillOverView();
    editSaveButton.setButtonText (TRANS ("Edit"));
    descriptionEditor.setVisible (false);
    headerLabel.setText (TRANS ("Summary of the group preset:"), juce::dontSendNotification);
}

void GroupPresetInfo::buttonClicked (juce::Button* b)
{
    const bool editing = descriptionEditor.isVisible();
    if (b == &closeButton || (b == &cancelButton && ! editing))
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            delete window;
        return;
    }
    if (b == &cancelButton)
    {
        backToViewing();
        return;
    }
    if (b != &editSaveButton)
        return;

    if (! editing)
        return startEditing();

    auto* c = myController;
    if (group == nullptr || c == nullptr || c->setup == nullptr)
        return backToViewing();
    // Looked for and written in one hold of the lock, on the task thread
    // after the changes queued there (the task thread may remove the group
    // in between); then the setup is written beside. Save, Cancel and the
    // text are held meanwhile (nothing typed then is dropped unseen); back
    // to viewing once the write has ended (a failure is told by the
    // controller).
    const auto hold = [this] (bool held) {
        editSaveButton.setEnabled (! held);
        cancelButton.setEnabled (! held);
        descriptionEditor.setReadOnly (held);
    };
    hold (true);
    auto stored = std::make_shared<bool> (false);
    juce::Component::SafePointer<GroupPresetInfo> page (this);
    ControllerTasks::Options options;
    options.lock = &c->controllerMutex;
    ControllerTasks::shared().post (
        [c, target = group, generation = groupSetup, text = descriptionEditor.getText(), stored] {
            if (c->holdsGroup (target, generation))
            {
                target->Calibration_Description = text;
                *stored = true;
            }
        },
        [c, page, hold, stored, generation = groupSetup] {
            if (page == nullptr)
                return;
            // Only into the file of the setup the description went into.
            if (*stored && c->setupGeneration.load() == generation && c->currentSetupPath.isNotEmpty())
                return SetupSave::beside (c->currentSetupPath, [page, hold] (bool) {
                    if (page == nullptr)
                        return;
                    hold (false);
                    page->backToViewing();
                });
            if (! *stored)
                juce::Logger::writeToLog ("The group's description was not stored: the group is no longer in the setup");
            else if (c->setupGeneration.load() != generation)
                juce::Logger::writeToLog ("The group's description was not written to a file: another setup was opened meanwhile");
            hold (false);
            page->backToViewing();
        },
        options);
}

void GroupPresetInfo::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &headerLabel && ! summaryEditor.hasKeyboardFocus (true))
    {
        summaryEditor.selectAll();
        summaryEditor.grabKeyboardFocus();
    }
}

void GroupPresetInfo::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void GroupPresetInfo::resized()
{
    const int w = getWidth(), h = getHeight();
    headerLabel.setBounds (5, h - 642, 611, 26);
    editSaveButton.setBounds (w - 165, h - 639, 150, 24);
    summaryEditor.setBounds (5, h - 610, w - 16, 440);
    descriptionEditor.setBounds (5, h - 610, w - 22, 440);
    cancelButton.setBounds (0, h - 42, 150, 32);
    closeButton.setBounds (w - 150, h - 42, 150, 32);
}
