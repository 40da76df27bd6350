/*
 * Builds the page's controls at once and fills in what needs the setup or the adapter later. Both
 * constructors end in build, whose last step is readShown: it gathers the data beside the message
 * thread and then applies it to the controls, as long as the page and the setup are still there.
 * Broadcasts from the controller lead back to readShown or to a plain grid refresh, depending on
 * the setup generation last shown. Start runs a sequence of checks that share one outcome object,
 * and checked turns that outcome into a message or opens the next dialog.
 */
#include "CalibrateComponent.h"
#include "ui/ComposedName.h"

#include "WizardControls.h"
#include "WizardRoute.h"

#include "calibration/Calibration.h"
#include "calibration/TuneFitChecks.h"
#include "controller/MainController.h"
#include "controller/MicCorrectionFiles.h"
#include "jobs/CheckSequence.h"
#include "jobs/ControllerTasks.h"
#include "network/DeviceModel.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageIds.h"

#include <mutex>

using namespace WizardControls;

// A default State leaves the EQ and optimiser indexes at -1 and the serial empty, so the group and
// the adapter supply them.
CalibrateComponent::CalibrateComponent() { build ({}, true); }

CalibrateComponent::CalibrateComponent (const State& s) { build (s, false); }

void CalibrateComponent::build (const State& s, bool clearWorkFolder)
{
    // The controller and its setup must exist before a page is made, since both are used from here
    // on without a test.
    auto& c = *myController;

    label (*this, groupNameLabel, {}, 14.0f, true, juce::Justification::centredLeft);
    separator.setColour (juce::Label::backgroundColourId, juce::Colours::azure);
    addAndMakeVisible (separator);
    label (*this, micLabel, TRANS ("Mic Serial"), 14.0f, false, juce::Justification::centredLeft);
    serialEditor.setMultiLine (false);
    serialEditor.setTooltip (TRANS ("Measurement microphone serial number used to calibrate."));
    addAndMakeVisible (serialEditor);
    label (*this, modeLabel, TRANS ("Calibration Mode"), 14.0f, false, juce::Justification::topLeft);
    combo (*this, modeBox, { TRANS ("SinglePoint"), TRANS ("MultiPoint") }, TRANS ("SinglePoint"),
           TRANS ("SinglePoint: Primary listening position. MultiPoint: Primary position + optional positions within 0.5m recommended radius."),
           this);
    combo (*this, eqBox, { TRANS ("Individual EQ"), TRANS ("Symmetrical EQ") }, TRANS ("Symmetrical EQ"),
           TRANS ("Symmetrical EQ: Left/Right pair of monitors will have same calibration filters (Symmetrical rooms and layouts). Individual EQ: Left/Right pair of monitors will have individual calibration filters (Non-symmetrical rooms and layouts)."),
           this);
    combo (*this, optimiserBox, { TRANS ("Cloud TuneFit 2"), TRANS ("Local Tunefit") }, TRANS ("Cloud TuneFit 2"),
           TRANS ("Use Cloud Tunefit 2 (recommended) or Local Tunefit (need to be installed separately)."), this);
    label (*this, instructions, TRANS ("Click 'Start Calibration' button and follow instructions."), 14.0f, false,
           juce::Justification::topLeft);
    label (*this, checkingLabel, TRANS ("Checking the system..."), 14.0f, false, juce::Justification::topLeft);
    checkingLabel.setVisible (false);
    label (*this, reviewLabel, TRANS ("Click the monitor or subwoofer icon to review or edit results after calibration."),
           14.0f, false, juce::Justification::topLeft);

    startButton.setButtonText (TRANS ("Start Calibration"));
    startButton.setTooltip (TRANS ("Start the system Tunefit calibration."));
    previousButton.setButtonText (TRANS ("Previous"));
    previousButton.setTooltip (TRANS ("Back to the previous page."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    for (auto* b : { &startButton, &skipButton, &previousButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    setSize (600, 400);
    // Both flags are restored before showSkipState, which picks the button's text and the review
    // label's visibility from calibrationDone.
    calibrationDone = s.calibrationDone;
    reportRequested = s.reportRequested;
    showSkipState();

    // The units, the group's choices and the adapter's serial come from a
    // copy made beside (the serial is an exchange, and the controller's lock
    // may be held by a poll step): the page shows them when it arrives.
    grid = std::make_unique<CustomHexLayoutComponent> (c.setup->GridSize, false);
    addAndMakeVisible (*grid);
    // The grid is added after the controls, so it has to be sent behind them or it would lie on
    // top.
    grid->toBack();
    header = std::make_unique<TextProgressComponent> (3);
    addAndMakeVisible (*header);
    header->updateTextStatus (3);
    header->toFront (false);

    serialEditor.setText (s.serialText, false);
    // Limits typing to six characters, all digits; startCalibration still tests the text, as the
    // field may be empty.
    serialEditor.setInputRestrictions (6, "0123456789");

    pointMode = s.pointMode;
    // The boxes are set without notification throughout the page. Otherwise comboBoxChanged would
    // run, send the shown EQ back to the group and count a preset optimiser as the user's choice.
    modeBox.setSelectedItemIndex (pointMode, juce::dontSendNotification);
    cancelButton.setVisible (c.currentSetupPath.isNotEmpty());
    if (s.eqIndex >= 0)
        eqBox.setSelectedItemIndex (s.eqIndex, juce::dontSendNotification);

    // The last run's files go; a page rebuilt with its state keeps them.
    if (clearWorkFolder && myCalibration != nullptr)
    {
        // The task captures the calibration pointer and not the page, so it can still run after
        // the page has been closed.
        auto* calibration = myCalibration;
        ControllerTasks::shared().post ([calibration] {
            calibration->removeTunefitFiles_cloud();
            calibration->removeTunefitFiles();
        });
    }

    localInstalled = myCalibration != nullptr && myCalibration->isLocalTunefitInstalled();
    // The 2 is a JUCE item ID, not an index; the selection calls below count from zero.
    optimiserBox.setItemEnabled (2, localInstalled);
    // A remembered local choice falls back to the cloud when the local optimiser is not installed:
    // index 1 becomes 0. An index of -1 also starts at 0, and readShown may then change it to 1.
    const int optimiser = localInstalled && s.optimiserIndex >= 0 ? s.optimiserIndex : 0;
    optimiserBox.setSelectedItemIndex (optimiser, juce::dontSendNotification);
    optimiserChoice = optimiser;

    setName (PageIds::calibration);
    setComponentID (PageIds::calibration);
    // The property repeats calibrationDone for code that only sees a Component, so the two have to
    // change together, as in calibrationComplete and measurementStarts.
    getProperties().set (PageIds::calibrationComplete, calibrationDone);

    for (auto* b : { &c.statusBroadcaster, &c.groupBroadcaster })
        b->addChangeListener (this);
    // Comes last because the result is put into the grid and boxes made above. A page rebuilt with
    // a typed serial and an optimiser index of 1 calls readShown (false, false), so neither is
    // replaced.
    readShown (s.serialText.isEmpty(), s.optimiserIndex < 0);
}

// Works in two halves: the first function fills a Shown from the controller, the second applies it
// to the page. Nothing in the first half touches a component, and the second checks that the page,
// the controller and the setup are still the same before it uses the unit pointers.
void CalibrateComponent::readShown (bool askAdapter, bool optimiserFromGroup)
{
    struct Shown
    {
        // These pointers own nothing; they may be used only while the setup generation still
        // equals the one stored beside them.
        std::vector<Device*> devices;
        unsigned generation = 0;
        const GroupModel* group = nullptr;   // which group it was: compared, never read
        juce::String serial, groupName;
        bool symmetrical = true, cloud = true;
    };
    juce::Component::SafePointer<CalibrateComponent> self (this);
    readBeside<Shown> (
        [askAdapter] (MainController& controller, Shown& shown) {
            // Taken before the units, so a setup that replaces this one during the read shows up
            // as a different generation in the second half.
            shown.generation = controller.setupGeneration.load();
            for (auto& d : controller.setup->devices)
                shown.devices.push_back (d.get());
            auto* group = controller.setup->activeGroup();
            shown.group = group;
            // "0" and "1" name the default files. No serial (the adapter off
            // line or silent) leaves the group's serial as it is.
            if (askAdapter && controller.adapter != nullptr)
                shown.serial = controller.adapter->getMicrophoneSerial();
            // Without an active group the units and the serial are still shown, with an empty name
            // and the defaults of Shown: symmetrical EQ and cloud.
            if (group == nullptr)
                return;
            // The read also writes: the group keeps the normalised serial, while the editor later
            // gets the adapter's text as it came.
            if (shown.serial.isNotEmpty())
                group->Group_Microphone_Serial = MicCorrectionFiles::normalised (shown.serial);
            shown.symmetrical = group->Group_SymmetricalEQ != 0;
            shown.cloud = group->TuneFit_Cloud;
            shown.groupName = group->Group_Name;
        },
        [self, askAdapter, optimiserFromGroup] (const Shown& shown) {
            auto* controller = myController;
            if (self == nullptr || controller == nullptr)
                return;   // the page went
            auto& p = *self;
            if (controller->setupGeneration.load() != shown.generation)
            {
                // Another setup came meanwhile: its units may already be
                // gone. The page reads the setup in place now, asking the
                // adapter only while the serial is still empty.
                p.readShown (askAdapter && p.serialEditor.isEmpty(), optimiserFromGroup);
                return;
            }
            // Must be worked out before the next three lines overwrite what it compares. The first
            // read never counts as another group, so an EQ choice restored from State survives it;
            // a later read that goes from generation 4 to 5 does count, and the new group's EQ
            // replaces the one shown.
            const bool otherGroup = p.readOnce && (shown.generation != p.shownGeneration || shown.group != p.shownGroup);
            p.readOnce = true;
            p.shownGeneration = shown.generation;
            p.shownGroup = shown.group;
            p.grid->setLoudspeakers (shown.devices, true);
            p.grid->refresh();
            // What the user typed meanwhile stays.
            if (askAdapter && p.serialEditor.isEmpty())
                p.serialEditor.setText (shown.serial, false);
            // The user's choices are the group's: a read of the same group
            // leaves them as shown (a choice may still be on its way to it).
            if (p.eqBox.getSelectedItemIndex() < 0 || otherGroup)
                p.eqBox.setSelectedItemIndex (shown.symmetrical ? 1 : 0, juce::dontSendNotification);
            // Only a change to local is needed, as build already selected the cloud.
            // optimiserChosen protects a choice the user made while the read was under way.
            if (optimiserFromGroup && p.localInstalled && ! shown.cloud && ! p.optimiserChosen)
            {
                p.optimiserBox.setSelectedItemIndex (1, juce::dontSendNotification);
                p.optimiserChoice = 1;
            }
            p.groupNameLabel.setText (ComposedName::of (shown.groupName), juce::dontSendNotification);
        });
}

CalibrateComponent::~CalibrateComponent()
{
    // The controller may already be gone when the page is destroyed, and its broadcasters with it.
    if (auto* c = myController)
        for (auto* b : { &c->statusBroadcaster, &c->groupBroadcaster })
            b->removeChangeListener (this);
}

CalibrateComponent::State CalibrateComponent::state() const
{
    State s;
    s.pointMode = pointMode;
    // Still -1 if the first read has not arrived, in which case the rebuilt page takes the EQ from
    // the group itself.
    s.eqIndex = eqBox.getSelectedItemIndex();
    s.optimiserIndex = optimiserBox.getSelectedItemIndex();
    s.serialText = serialEditor.getText();
    s.calibrationDone = calibrationDone;
    s.reportRequested = reportRequested;
    return s;
}

void CalibrateComponent::showSkipState()
{
    skipButton.setButtonText (calibrationDone ? TRANS ("Confirm TuneFit") : TRANS ("Skip TuneFit"));
    skipButton.setTooltip (calibrationDone ? TRANS ("Confirm the system calibration and continue to the next phase.")
                                           : TRANS ("Skip the system calibration and continue to the next phase."));
    reviewLabel.setVisible (calibrationDone);
}

void CalibrateComponent::calibrationComplete()
{
    calibrationDone = true;
    getProperties().set (PageIds::calibrationComplete, true);
    showSkipState();
    // The flag was set by measurementStarts when this run began, so the message appears only if a
    // report was asked for.
    if (reportRequested)
        shellAlerts().showMessage (TRANS ("KAVRO Room Acoustic Report"),
                                   TRANS ("A download link to KAVRO Room Acoustic Report for this calibration is delivered to your email in a few minutes."));
}

void CalibrateComponent::measurementStarts (bool reportAsked)
{
    reportRequested = reportAsked;
    // Cleared at the start and not at the end, so a run that fails or is cancelled leaves the page
    // offering Skip instead of Confirm.
    calibrationDone = false;
    getProperties().set (PageIds::calibrationComplete, false);
    showSkipState();
}

void CalibrateComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CalibrateComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    placeGrid (grid.get(), w, h);
    // setSize in build already calls resized, before the grid and the header are made, so both can
    // be null here.
    if (header != nullptr)
        header->setBounds (w / 2 - 225, 0, 450, 50);
    reviewLabel.setBounds (w - 150, 264, 150, 130);
    skipButton.setBounds (w - 150, h - 40, 150, 32);
    previousButton.setBounds (0, h - 40, 150, 32);
    cancelButton.setBounds (0, h - 87, 150, 32);
    separator.setBounds (0, 76, 150, 2);

    // The left column; every height and gap limited to what is left.
    int y = 53;
    // Puts the next item below the last one and moves y on; a null component makes a gap. Heights
    // shrink to what is left instead of running off the page: the start button begins at 362, so
    // on a page 380 high it gets 18 of its 32 pixels, and in a very low page the last items get
    // zero.
    auto place = [&] (juce::Component* c, int height) {
        const int hgt = juce::jlimit (0, juce::jmax (0, h - y), height);
        if (c != nullptr)
            c->setBounds (0, y, 150, hgt);
        y += hgt;
    };
    place (&groupNameLabel, 24);
    place (nullptr, 7);
    place (&micLabel, 24);
    place (&serialEditor, 24);
    place (nullptr, 24);
    place (&modeLabel, 24);
    place (&modeBox, 24);
    place (nullptr, 7);
    place (&eqBox, 24);
    place (nullptr, 7);
    place (&optimiserBox, 24);
    place (nullptr, 24);
    place (&instructions, 48);
    // Shares the place of the instructions, because setChecking shows one of the two at a time.
    checkingLabel.setBounds (instructions.getBounds());
    place (nullptr, 24);
    place (&startButton, 32);
}

void CalibrateComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* c = myController;
    if (c == nullptr || grid == nullptr)
        return;
    // A group broadcast (a push ended, another group) or another setup: the
    // group's name, choices and units are read again; a unit's state alone
    // only refreshes the grid (which takes the group's units again).
    if (source == &c->groupBroadcaster || c->setupGeneration.load() != shownGeneration)
        readShown (false, false);
    else
        grid->refresh();
}

void CalibrateComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &modeBox)
        pointMode = juce::jmax (0, modeBox.getSelectedItemIndex());
    else if (box == &eqBox)
    {
        const int index = eqBox.getSelectedItemIndex();
        changeGroupBeside ([index] (GroupModel& g) { g.Group_SymmetricalEQ = index; }, "TuneFit EQ");
    }
    else if (box == &optimiserBox)
        optimiserChosen = true;
}

void CalibrateComponent::buttonClicked (juce::Button* b)
{
    if (b == &startButton)
        startCalibration();
    else
        WizardRoute::follow (*this, WizardRoute::Page::tuneFit, b, leaving);
}

void CalibrateComponent::setChecking (bool on)
{
    checking = on;
    startButton.setEnabled (! on);
    // Skip stays disabled after the checks if its next page is still being looked up. Previous and
    // Cancel are not touched, so the page can be closed while checks run.
    skipButton.setEnabled (! on && ! leaving);
    instructions.setVisible (! on);
    checkingLabel.setVisible (on);
}

void CalibrateComponent::startCalibration()
{
    // A second start during the checks is ignored; setChecking (false) in checked opens the way
    // again.
    if (checking || myController == nullptr)
        return;
    // Copied now, so typing during the checks does not change the serial being checked.
    const auto serial = serialEditor.getText();
    if (! TuneFitChecks::acceptsTypedSerial (serial))
    {
        shellAlerts().showWarning (TRANS ("Mic Serial"), TRANS ("Please type the serial number of the measurement microphone (digits only)."));
        return;
    }
    setChecking (true);
    auto* c = myController;
    // Shared by the steps and the final callback, so it lives as long as any of them, even when
    // the page is gone.
    auto outcome = std::make_shared<TuneFitChecks::Outcome>();
    juce::Component::SafePointer<CalibrateComponent> self (this);
    auto* calibration = myCalibration;
    // The order matters: the noise question reads the hardware result, and the optimiser choice is
    // stored in the outcome before the cloud step receives it, so that the worker does not have to
    // read the box.
    CheckSequence (CheckSequence::standard (TuneFitChecks::cloudWorker (*calibration)))
        .onTaskThread ("hardware", [c, outcome] { return TuneFitChecks::hardwareStep (*c, true, outcome->hardware); })
        .question ("background noise",
                   [outcome] (std::function<void (bool)> answered) {
                       goOnDespiteNoise (outcome->hardware == TuneFitChecks::Hardware::noisy, std::move (answered));
                   })
        .ask ("optimiser", [self, outcome] {
            // The choice as the box shows it now, kept by the group even when the cloud half fails.
            self->optimiserChoice = juce::jmax (0, self->optimiserBox.getSelectedItemIndex());
            outcome->optimiser = self->optimiserChoice;
            const bool cloud = outcome->optimiser == 0;
            changeGroupBeside ([cloud] (GroupModel& g) { g.TuneFit_Cloud = cloud; });
            return true;
        })
        .onWorker ("cloud", [c, calibration, outcome, serial] { return TuneFitChecks::cloudStep (*c, *calibration, serial, false, *outcome); })
        .start ([self] { return self != nullptr; }, [self, outcome] (bool passed) { self->checked (*outcome, passed); });
}

void CalibrateComponent::checked (const TuneFitChecks::Outcome& outcome, bool passed)
{
    if (TuneFitChecks::stops (outcome.hardware))
        show (TuneFitChecks::textOf (outcome.hardware));
    // Done before the returns below, so that the page can be started again however the checks
    // ended.
    setChecking (false);
    if (outcome.cloud != TuneFitChecks::Cloud::ok)
        return show (TuneFitChecks::textOf (outcome.cloud));
    // Catches the stops that have no cloud message, such as a hardware result already shown above
    // or a noise question answered with no.
    if (! passed)
        return;
    // The dialog's maker is a function installed from elsewhere; while none is set, passing the
    // checks opens nothing.
    if (auto& open = WizardRoute::makers().preparations)
        open (*this);
}
