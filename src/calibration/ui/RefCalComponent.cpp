#include "RefCalComponent.h"

#include "ReferenceLevelProgressWindow.h"
#include "WizardControls.h"
#include "calibration/MicrophoneCheck.h"
#include "controller/MainController.h"
#include "controller/SetupChange.h"
#include "jobs/ControllerTasks.h"
#include "jobs/CheckSequence.h"
#include "jobs/LockedRead.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/DataCopyWindow.h"
#include "ui/PageHost.h"
#include "ui/PageIds.h"
#include "ui/SetupFileChooser.h"
#include "ui/SetupSave.h"

#include <mutex>

namespace
{
void setUpLabel (juce::Component& owner, juce::Label& l, const juce::String& text, juce::Justification j)
{
    l.setName ("new label");
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f, juce::Font::plain));
    l.setJustificationType (j);
    l.setEditable (false, false, false);
    owner.addAndMakeVisible (l);
}

void setUpSlider (juce::Component& owner, juce::Slider& s, double low, double high, juce::Slider::Listener* listener)
{
    s.setName ("new slider");
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 32);
    s.setRange (low, high, 1.0);
    s.addListener (listener);
    owner.addAndMakeVisible (s);
}
} // namespace

const std::vector<RefCalComponent::Standard>& RefCalComponent::standards()
{
    static const std::vector<Standard> list {
        { "EBU R128", -23, 73 },
        { "ATSC A/85 <1,499 ft3", -20, 76 },
        { "ATSC A/85 1,500 - 4,999 ft3", -20, 78 },
        { "ATSC A/85 5,000 - 9,999 ft3", -20, 80 },
        { "ATSC A/85 10,000 - 19,000 ft3", -20, 83 },
        { "ATSC A/85 >20,000 ft3", -20, 85 },
        { "User Specified", -23, 73 },
        { "Remove Calibration", -23, 73 },
    };
    return list;
}

juce::String RefCalComponent::confirmationText (int spl, int lufs)
{
    return TRANS ("The system will automatically calibrate the standard loudness SPL") + " (" + juce::String (spl)
           + "dBSPL @" + juce::String (lufs) + "LUFS. " + ") "
           + TRANS ("Place the microphone in the listening position at ear height, and make sure the room is quiet when measuring.");
}

RefCalComponent::RefCalComponent()
{
    setUpLabel (*this, descriptionLabel,
                TRANS ("Calibrate the listening SPL level to standard loudness. The calibrated monitoring level will be set to Level Preset1. "),
                juce::Justification::centred);
    setUpLabel (*this, standardLabel, TRANS ("Standard"), juce::Justification::centredLeft);
    setUpLabel (*this, lufsLabel, TRANS ("Standard Loudness Level (LUFS):"), juce::Justification::centredLeft);
    // One text over two lines, translated as a whole.
    const juce::String splText ("SPL at Standard\nLevel (dB SPL):");
    setUpLabel (*this, splLabel, TRANS (splText), juce::Justification::centredLeft);

    standardList.setName ("new combo box");
    standardList.setEditableText (false);
    standardList.setJustificationType (juce::Justification::centredLeft);
    standardList.setTextWhenNothingSelected (TRANS ("EBU R128"));
    standardList.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    int id = 1;
    for (const auto& s : standards())
        standardList.addItem (TRANS (s.name), id++);
    standardList.addListener (this);
    addAndMakeVisible (standardList);

    setUpSlider (*this, lufsSlider, -30.0, 0.0, this);
    setUpSlider (*this, splSlider, 70.0, 100.0, this);

    for (auto [b, text] : std::initializer_list<std::pair<juce::TextButton*, const char*>> {
             { &startButton, "Start Calibration" }, { &helpButton, "Help" }, { &cancelButton, "Cancel" },
             { &confirmButton, "Confirm" } })
    {
        b->setName ("new button");
        b->setButtonText (TRANS (text));
        b->addListener (this);
        addAndMakeVisible (b);
    }
    helpButton.setVisible (false);   // no help for this page

    auto* c = myController;
    RNXSetup* setup = c != nullptr ? c->setup.get() : nullptr;
    grid = std::make_unique<CustomHexLayoutComponent> (setup != nullptr ? setup->GridSize : 7, false);
    grid->setName ("new component");
    grid->refresh();
    addAndMakeVisible (*grid);
    if (c != nullptr)
        readOpening();

    standardLabel.setBounds (0, 83, 216, 24);
    standardList.setBounds (0, 111, 150, 24);
    lufsLabel.setBounds (0, 151, 150, 40);
    lufsSlider.setBounds (0, 188, 152, 32);
    splLabel.setBounds (0, 228, 150, 40);
    splSlider.setBounds (0, 266, 152, 32);
    startButton.setBounds (0, 376, 150, 32);

    // The tiles act as this page's monitor chooser.
    setComponentID (PageIds::referenceLevel);
    setSize (800, 600);
    if (c != nullptr)
        for (auto* b : { &c->statusBroadcaster, &c->groupBroadcaster })
            b->addChangeListener (this);
    confirmEnabled = false;
    confirmButton.setEnabled (false);
    // The page always opens on the first standard's values.
    standardList.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

RefCalComponent::~RefCalComponent()
{
    // Left while Confirm's save is on its way: the save's follow-up keeps
    // the result when the file took it, and gives it back otherwise.
    if (saving && leftWhileSaving != nullptr && ! keepFields)
    {
        keepFields = true;
        *leftWhileSaving = { true, found, openGeneration };
    }
    // Left without Confirm (Cancel, or another page chosen from the menu).
    giveBackFields();
    if (auto* c = myController)
        for (auto* b : { &c->statusBroadcaster, &c->groupBroadcaster })
            b->removeChangeListener (this);
}

std::optional<RefCalComponent::FoundGroup> RefCalComponent::activeGroupFields()
{
    auto* group = activeGroup();
    if (group == nullptr)
        return std::nullopt;
    return FoundGroup { group, { group->VolumePreset1, group->Loudness_Calibrated_Level, group->ReferenceLevelActive,
                                 group->Loudness_Signal_Level, group->Loudness_Target_Level } };
}

void RefCalComponent::note (const FoundGroup& group)
{
    if (foundOf (group.group) == nullptr)
        found.push_back (group);
}

void RefCalComponent::readOpening()
{
    // The setup's units and the active group's fields are the controller
    // thread's: read under its lock when it is free within a frame, else
    // beside the message thread (a measurement holds it for a whole capture).
    // Start waits for them.
    auto* c = myController;
    struct Opening
    {
        unsigned generation = 0;
        std::vector<Device*> devices;
        std::optional<FoundGroup> group;
    };
    auto opening = std::make_shared<Opening>();
    reading = true;
    startButton.setEnabled (false);
    juce::Component::SafePointer<RefCalComponent> self (this);
    readUnderLock (
        &c->controllerMutex,
        [c, opening] {
            opening->generation = c->setupGeneration.load();
            if (c->setup != nullptr)
                for (auto& d : c->setup->devices)
                    opening->devices.push_back (d.get());
            opening->group = activeGroupFields();
        },
        [self, opening] {
            if (self == nullptr)
                return;
            self->reading = false;
            self->startButton.setEnabled (! self->saving);
            self->openGeneration = opening->generation;
            self->grid->setLoudspeakers (opening->devices, true, opening->generation);
            if (! opening->group.has_value())
                return;
            self->note (*opening->group);
            self->keepFields = false;
            // The standard's values, once chosen, stand.
            if (self->standardList.getSelectedItemIndex() < 0)
            {
                self->lufsSlider.setValue (opening->group->fields.signal, juce::dontSendNotification);
                self->splSlider.setValue (opening->group->fields.target, juce::dontSendNotification);
            }
        });
}

const RefCalComponent::FoundGroup* RefCalComponent::foundOf (const GroupModel* group) const
{
    for (const auto& f : found)
        if (f.group == group)
            return &f;
    return nullptr;
}

void RefCalComponent::giveBackFields()
{
    auto* c = myController;
    if (keepFields || c == nullptr)
        return;
    keepFields = true;
    giveBack (found, openGeneration);
}

void RefCalComponent::giveBack (const std::vector<FoundGroup>& groups, unsigned generation)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    // Each into the group it came from, whichever is active now; another
    // setup opened meanwhile has fields of its own.
    auto put = [c, groups, generation] {
        MainController::PresetsWrite w (*c);
        for (const auto& f : groups)
        {
            if (! c->holdsGroup (f.group, generation))
                continue;
            f.group->VolumePreset1 = f.fields.preset1;
            f.group->Loudness_Calibrated_Level = f.fields.calibrated;
            f.group->ReferenceLevelActive = f.fields.active;
            f.group->Loudness_Signal_Level = f.fields.signal;
            f.group->Loudness_Target_Level = f.fields.target;
        }
    };
    // Once the quit follows up a copy the task thread may have ended and
    // nothing runs beside any more: given back at once.
    if (DataCopyWindow::quitting())
        return put();
    // Else on the task thread, never waiting for the lock here: in order
    // before every save or open asked after the page went (the quit, too,
    // runs the task thread's work before it writes the setup).
    ControllerTasks::shared().post (std::move (put));
}

GroupModel* RefCalComponent::activeGroup()
{
    auto* c = myController;
    return c != nullptr && c->setup != nullptr ? c->setup->activeGroup() : nullptr;
}

void RefCalComponent::paint (juce::Graphics& g)
{
    confirmButton.setEnabled (confirmEnabled && ! saving);
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void RefCalComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    cancelButton.setBounds (0, h - 40, 150, 32);
    helpButton.setBounds (0, h - 87, 150, 32);
    descriptionLabel.setBounds (w - 150, 88, 150, 408);
    confirmButton.setBounds (w - 150, h - 40, 150, 32);

    auto area = getLocalBounds();
    area.removeFromLeft (std::min (w, 150));
    area.removeFromRight (std::min (area.getWidth(), 150));
    area.removeFromTop (std::min (h, 40));
    const int side = std::min (area.getWidth(), area.getHeight());
    grid->setBounds (area.getX() + (area.getWidth() - side) / 2, area.getY() + (area.getHeight() - side) / 2, side, side);
}

void RefCalComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A group broadcast too: a unit that joined the group (a push under way
    // when the page was made) becomes a tile to choose. The page stays with
    // the setup it was made for (Start refuses another), so its grid does not
    // take another setup's units.
    if (myController != nullptr && (source == &myController->statusBroadcaster || source == &myController->groupBroadcaster))
        grid->refresh();
}

void RefCalComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &standardList)
        return;
    const int position = standardList.getSelectedItemIndex();
    const auto& list = standards();
    // The ATSC rows carry their own targets; every other choice starts from EBU R128's.
    const auto& s = position >= 1 && position <= 5 ? list[(size_t) position] : list[0];
    lufsSlider.setValue (s.lufs, juce::dontSendNotification);
    splSlider.setValue (s.spl, juce::dontSendNotification);
    confirmEnabled = position == kRemoveCalibration;
    confirmButton.setEnabled (confirmEnabled);
    repaint();
}

void RefCalComponent::buttonClicked (juce::Button* b)
{
    if (saving)
        return;   // Confirm's save is on its way
    if (b == &startButton)
        start();
    else if (b == &confirmButton)
        confirm();
    else if (b == &cancelButton)
    {
        giveBackFields();
        if (auto* host = PageHost::current())
            host->showMainPanel (false);   // this page is gone afterwards
    }
}

void RefCalComponent::start()
{
    auto* c = myController;
    if (c == nullptr || c->adapter == nullptr || standardList.getSelectedItemIndex() >= kRemoveCalibration)
        return;
    const int lufs = (int) lufsSlider.getValue();
    const int spl = (int) splSlider.getValue();
    if (reading)
        return;   // the page's opening, or an earlier press, is still read
    // The run is for the setup and group of this press, whatever comes in
    // while the checks ask. They are read under the controller's lock, beside
    // the message thread while it is held; the button waits meanwhile.
    struct Press
    {
        unsigned generation = 0;
        std::optional<FoundGroup> group;
    };
    auto press = std::make_shared<Press>();
    reading = true;
    startButton.setEnabled (false);
    juce::Component::SafePointer<RefCalComponent> self (this);
    readUnderLock (
        &c->controllerMutex,
        [c, press] {
            press->generation = c->setupGeneration.load();
            press->group = activeGroupFields();
        },
        [self, press, lufs, spl] {
            if (self == nullptr)
                return;
            self->reading = false;
            self->startButton.setEnabled (! self->saving);
            self->startChecks (press->generation, press->group, lufs, spl);
        });
}

void RefCalComponent::startChecks (unsigned generation, const std::optional<FoundGroup>& read, int lufs, int spl)
{
    auto* c = myController;
    if (c == nullptr || saving)
        return;
    GroupModel* group = nullptr;
    if (generation == openGeneration && ! keepFields && read.has_value())
    {
        note (*read);
        group = read->group;
    }
    if (group == nullptr)
    {
        juce::Logger::writeToLog (generation != openGeneration ? "Reference level: not started, the page's setup is no longer current"
                                                               : "Reference level: not started, no group preset");
        return;
    }

    // The adapter's values are atomics the poll keeps fresh: the checks read
    // them here, so the whole sequence runs at once on the message thread.
    using Result = MicrophoneCheck::Result;
    auto result = std::make_shared<Result> (Result::ok);
    juce::Component::SafePointer<RefCalComponent> self (this);
    CheckSequence()
        .ask ("microphone",
              [c, result] {
                  *result = MicrophoneCheck::check (*c->adapter, MicrophoneCheck::Presence::settled);
                  return *result != Result::noMicrophone && *result != Result::levelTooLow;
              })
        .question ("background noise",
                   [result] (std::function<void (bool)> answered) {
                       WizardControls::goOnDespiteNoise (*result == Result::noisy, std::move (answered));
                   })
        .question ("start",
                   [spl, lufs] (std::function<void (bool)> answered) {
                       shellAlerts().askOkCancel (TRANS ("Standard Loudness SPL Calibration"), confirmationText (spl, lufs),
                                                  TRANS ("Start"), TRANS ("Cancel"), std::move (answered));
                   })
        .start ([self] { return self != nullptr; },
                [self, result, lufs, spl, generation, group] (bool passed) {
                    self->checked (*result, passed, lufs, spl, generation, group);
                });
}

void RefCalComponent::checked (MicrophoneCheck::Result result, bool passed, int lufs, int spl, unsigned generation,
                               GroupModel* group)
{
    using Result = MicrophoneCheck::Result;
    if (result == Result::noMicrophone || result == Result::levelTooLow)
    {
        const auto text = MicrophoneCheck::textOf (result);
        return shellAlerts().showMessage (text.title, text.message);
    }
    auto* c = myController;
    if (! passed || c == nullptr)
        return;
    const auto* noted = foundOf (group);
    if (noted == nullptr)
        return juce::Logger::writeToLog ("Reference level: not started, the group was not found on the page");
    // The targets go into the group on the task thread (never waiting for
    // the lock here), and the run starts once they are in, while the page
    // is there: Start waits meanwhile.
    const float preset1 = noted->fields.preset1;
    auto written = std::make_shared<bool> (false);
    reading = true;
    startButton.setEnabled (false);
    juce::Component::SafePointer<RefCalComponent> self (this);
    ControllerTasks::shared().post (
        [c, generation, group, lufs, spl, preset1, written] {
            MainController::PresetsWrite w (*c);
            if (! c->holdsGroup (group, generation))
                return;
            group->Loudness_Signal_Level = lufs;
            group->Loudness_Target_Level = spl;
            // An earlier run's result goes with its calibration: preset 1 is
            // the user's again, whatever this run's outcome.
            group->Loudness_Calibrated_Level = -120.0f;
            group->VolumePreset1 = preset1;
            *written = true;
        },
        [self, generation, group, written] {
            if (self == nullptr)
                return;
            self->reading = false;
            self->startButton.setEnabled (! self->saving);
            if (! *written)
                return juce::Logger::writeToLog ("Reference level: not started, another setup came in after Start");
            // Only this run's success enables Confirm again.
            self->confirmEnabled = false;
            self->confirmButton.setEnabled (false);
            self->repaint();
            ReferenceLevelProgressWindow::launch (*self, generation, group);
        });
}

void RefCalComponent::calibrationSucceeded()
{
    confirmEnabled = true;
    confirmButton.setEnabled (true);
    repaint();
}

void RefCalComponent::save()
{
    auto& c = *myController;
    auto path = c.currentSetupPath;
    // A setup without a file is saved where the user says, never skipped
    // (a refused name was reported by the chooser). The file the chooser
    // named (and asked about when it was there), as every Save As writes it:
    // never one of another name, such as the same name with its extension in
    // other letters, which nobody was asked about.
    if (path.isNotEmpty())
        return saveTo (path, {});
    // Answered while the page and the setup it was opened on are still
    // there; the user cancelled the file or was told why it was refused: the
    // page stays.
    juce::Component::SafePointer<RefCalComponent> asking (this);
    SetupFileChooser::chooseSetupToSave (c.setupFilesFolder,
                                         [asking] (SetupFileChooser::SaveChoice choice, const juce::File& chosen) {
                                             if (choice != SetupFileChooser::SaveChoice::chosen || asking == nullptr
                                                 || asking->saving || ! asking->onItsSetup())
                                                 return;
                                             asking->saveTo (chosen.getFullPathName(), chosen);
                                         });
}

bool RefCalComponent::onItsSetup() const
{
    return myController != nullptr && myController->setupGeneration.load() == openGeneration;
}

void RefCalComponent::saveTo (const juce::String& path, const juce::File& chosen)
{
    setSaving (true);
    auto left = std::make_shared<LeftWhileSaving>();
    leftWhileSaving = left;
    juce::Component::SafePointer<RefCalComponent> page (this);
    SetupSave::beside (path, [page, chosen, left] (bool written) {
        if (written && chosen != juce::File())
            SetupFileChooser::setupWritten (chosen);
        if (auto* p = page.getComponent())
            return p->saved (written);
        if (! left->left)
            return;
        // The page has gone: a result whose save failed (told by the
        // controller) is not kept, as leaving the page would have done.
        if (written)
            juce::Logger::writeToLog ("Reference level: the confirmed calibration was saved after its page had gone");
        else
        {
            juce::Logger::writeToLog ("Reference level: the save failed after its page had gone; the fields are given back");
            giveBack (left->found, left->generation);
        }
    });
}

void RefCalComponent::saved (bool written)
{
    setSaving (false);
    leftWhileSaving.reset();
    if (! written)
        return;   // told by the controller; the page stays with the result unsaved
    keepFields = true;   // saved: the group keeps what the page confirmed
    if (auto* host = PageHost::current())
        host->showMainPanel (false);
}

void RefCalComponent::setSaving (bool running)
{
    saving = running;
    startButton.setEnabled (! running);
    cancelButton.setEnabled (! running);
    confirmButton.setEnabled (confirmEnabled && ! running);
}

void RefCalComponent::confirm()
{
    auto* c = myController;
    if (c == nullptr || ! confirmEnabled || saving || reading)
        return;
    if (standardList.getSelectedItemIndex() == kRemoveCalibration)
    {
        juce::Component::SafePointer<RefCalComponent> asking (this);
        shellAlerts().askYesNo (TRANS ("Remove Standard Loudness SPL Calibration"),
                                TRANS ("The standard loudness SPL calibration will be removed, are you sure?"),
                                [asking] (bool yes) {
                                    if (yes && asking != nullptr && asking->confirmEnabled && ! asking->saving
                                        && ! asking->reading)
                                        asking->removeConfirmed();
                                });
        return;
    }
    save();
}

void RefCalComponent::removeConfirmed()
{
    auto* c = myController;
    if (c == nullptr)
        return;
    // The answer acts on the setup the page was opened on: one opened
    // while the question was up has a calibration of its own. The
    // removal runs on the task thread, before the save that follows.
    const juce::String notRemoved ("Reference level: the calibration was not removed, another setup came in meanwhile");
    if (c->setupGeneration.load() != openGeneration)
        return juce::Logger::writeToLog (notRemoved);
    ControllerTasks::shared().post (SetupChange::task (*c, openGeneration, notRemoved, [] (RNXSetup& s) {
        if (auto* group = s.activeGroup())
            group->Loudness_Calibrated_Level = -120.0f;
    }));
    save();
}
