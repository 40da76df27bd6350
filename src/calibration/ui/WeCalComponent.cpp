/*
 * Runs the woofer-system wizard page: it builds the controls, keeps a page copy of the active
 * group's mode and crossover limits, and leads from the Start button through a chain of checks to
 * the measuring window. The group's fields are read under the controller's lock beside the message
 * thread, and Start, the mode and the limits stay disabled until that read has come back. A change
 * by the user goes into the page's copy first, then to the group and back to the controls. The
 * start checks fill one shared outcome, which checked() turns into a message or a launch.
 */
#include "WeCalComponent.h"

#include "jobs/LockedRead.h"
#include "ui/ComposedName.h"

#include "WeCalMeasurementProgressWindow.h"
#include "WizardControls.h"
#include "WizardRoute.h"

#include "calibration/Calibration.h"
#include "calibration/WeCalChecks.h"
#include "controller/MainController.h"
#include "jobs/CheckSequence.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageIds.h"

#include <cmath>

using namespace WizardControls;

namespace
{
// Sets up one crossover limit as a value box above its step buttons. The caller passes a range
// that already leaves room for the gap, so the low slider cannot reach the top limit nor the high
// slider the bottom one.
void limitSlider (juce::Component& owner, juce::Slider& s, int from, int to, juce::Slider::Listener* listener)
{
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 50, 20);
    s.setRange (from, to, WeCalChecks::kLimitStep);
    s.setTooltip (TRANS ("Select a crossover window for the woofer system calibration algorithm."));
    s.addListener (listener);
    owner.addAndMakeVisible (s);
}
} // namespace

// Builds the controls first, then the grid, and starts the group read last, because that read
// disables and later fills controls that must exist by then. Until it returns the page shows its
// own defaults.
WeCalComponent::WeCalComponent()
{
    auto& c = *myController;
    // Named before the grid is added: its tiles look for their page when they are added.
    setName (PageIds::wooferSystem);
    setComponentID (PageIds::wooferSystem);

    label (*this, groupNameLabel, {}, 14.0f, true, juce::Justification::centredLeft);
    groupNameLabel.setTooltip (TRANS ("Group preset name."));
    separator.setColour (juce::Label::backgroundColourId, juce::Colours::azure);
    addAndMakeVisible (separator);
    label (*this, modeCaption, TRANS ("Calibration Mode"), 15.0f, false, juce::Justification::topLeft);
    combo (*this, modeBox,
           { TRANS ("Complementary"), TRANS ("Continuous Directivity"), TRANS ("Back Reduction"), TRANS ("Side Reduction"),
             TRANS ("Floor Reduction") },
           TRANS ("Complementary"),
           TRANS ("Select the woofer system operating mode. Check the RNX manual for more info about the modes."), this);
    combo (*this, optimiserBox, { TRANS ("Cloud Lowreach"), TRANS ("Local Lowreach") }, TRANS ("Cloud Lowreach"),
           TRANS ("Use Cloud Lowreach (recommended) or Local Lowreach (need to be installed separately)."), this);
    label (*this, limitsCaption, TRANS ("Select the crossover limits to main monitor."), 15.0f, false,
           juce::Justification::bottomLeft);
    limitSlider (*this, lowSlider, WeCalChecks::kLowestLimit, WeCalChecks::kHighestLimit - WeCalChecks::kGap, this);
    label (*this, dashLabel, "-", 15.0f, false, juce::Justification::centredLeft);
    limitSlider (*this, highSlider, WeCalChecks::kLowestLimit + WeCalChecks::kGap, WeCalChecks::kHighestLimit, this);
    label (*this, unitLabel, TRANS ("Hz"), 10.0f, false, juce::Justification::centredLeft);
    label (*this, pairingHint,
           TRANS ("Click a woofer extension and monitor icons to define a calibration pair. A pair marked [1] etc."), 14.0f,
           false, juce::Justification::topLeft);
    label (*this, startHint, TRANS ("Click 'Start Calibration' button and follow instructions."), 14.0f, false,
           juce::Justification::topLeft);
    label (*this, checkingLabel, TRANS ("Checking the system..."), 14.0f, false, juce::Justification::topLeft);
    checkingLabel.setVisible (false);
    label (*this, reviewHint,
           TRANS ("Click the woofer extension or monitor icon to review or edit results after calibration."), 14.0f,
           false, juce::Justification::topLeft);
    reviewHint.setVisible (false);
    // The hints wrap onto more lines rather than squeeze their letters.
    for (auto* hint : { &limitsCaption, &pairingHint, &startHint, &checkingLabel, &reviewHint })
        hint->setMinimumHorizontalScale (1.0f);

    startButton.setButtonText (TRANS ("Start Calibration"));
    startButton.setTooltip (TRANS ("Start the woofer system calibration."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    previousButton.setButtonText (TRANS ("Previous"));
    previousButton.setTooltip (TRANS ("Back to the previous page."));
    skipButton.setButtonText (TRANS ("Skip LowReach"));
    skipButton.setTooltip (TRANS ("Skip the woofer system calibration and continue to the next phase."));
    for (auto* b : { &startButton, &cancelButton, &previousButton, &skipButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    header = std::make_unique<TextProgressComponent> (5);
    addAndMakeVisible (*header);
    header->updateTextStatus (5);

    // The grid is added after the controls, so it would lie over them; it is sent to the back and
    // the header raised to the front.
    grid = std::make_unique<CustomHexLayoutComponent> (c.setup->GridSize, false);
    addAndMakeVisible (*grid);
    grid->toBack();
    header->toFront (false);

    for (auto* b : { &c.statusBroadcaster, &c.groupBroadcaster })
        b->addChangeListener (this);
    // Cancel is offered only while a setup path is current.
    cancelButton.setVisible (c.currentSetupPath.isNotEmpty());

    optimiserBox.setSelectedItemIndex (0, juce::dontSendNotification);
    localInstalled = myCalibration != nullptr && myCalibration->isLocalTunefitInstalled();
    // setItemEnabled takes an item ID, while the selection calls take a zero-based index: ID 2
    // here and index 1 elsewhere both mean the local optimiser.
    optimiserBox.setItemEnabled (2, localInstalled);

    setMeasurementStarted (false);
    // Setting the size calls resized() at once, so this comes after the grid and the header have
    // been made.
    setSize (600, 400);
    // Shows the defaults of the page's copy, the first mode with 150 to 250 Hz, until the group's
    // own values arrive.
    showMode();
    // The units, and the group's name, optimiser, mode and limits, come when
    // the controller's lock is free: Start waits for them.
    WizardControls::followRoom (*grid, nullptr, true);
    UpdateCalibrationMode();
}

// Both broadcasters belong to the controller and could still call this page after it is gone, so
// it takes itself off their lists. With no controller left there is nothing to leave.
WeCalComponent::~WeCalComponent()
{
    if (auto* c = myController)
        for (auto* b : { &c->statusBroadcaster, &c->groupBroadcaster })
            b->removeChangeListener (this);
}

bool WeCalComponent::measurementStarted() const { return PageIds::isWooferSystemMeasured (this); }

void WeCalComponent::setMeasurementStarted (bool started)
{
    getProperties().set (PageIds::measurementStarted, started ? 1 : 0);
}

// Marks the page as calibrated and turns Skip into Confirm. A later Start does not undo this: it
// clears the measurement-started property but not the calibrated flag.
void WeCalComponent::calibrationComplete()
{
    calibrated = true;
    skipButton.setButtonText (TRANS ("Confirm LowReach"));
    skipButton.setTooltip (TRANS ("Confirm the calibration and continue to the next phase."));
    reviewHint.setVisible (true);
}

// Moves both sliders without notification; otherwise showing a value would come back through
// sliderValueChanged() and be stored as if the user had set it.
void WeCalComponent::showLimits (int lowLimit, int highLimit)
{
    lowSlider.setValue (lowLimit, juce::dontSendNotification);
    highSlider.setValue (highLimit, juce::dontSendNotification);
}

// Reads the group in two halves: the first copies its fields under the controller's lock, the
// second shows them on the page. The optimiser box is only ever moved to local here, and only if
// that optimiser is installed and the user has not used the box; a group set to cloud leaves the
// box as it is.
void WeCalComponent::UpdateCalibrationMode()
{
    auto* c = myController;
    if (c == nullptr)
        return;
    struct Group
    {
        bool found = false, cloud = true;
        juce::String name;
        int mode = 0, low = 0, high = 0;
    };
    // Shared by both halves, so the copied fields live until the second has run, even if this call
    // returned long before.
    auto read = std::make_shared<Group>();
    // What stores into the group waits for it, as Start does: a mode or a
    // limit set before the read would store the page's defaults over the
    // group's own limits.
    groupRead = false;
    for (juce::Component* part : { (juce::Component*) &startButton, (juce::Component*) &modeBox,
                                   (juce::Component*) &lowSlider, (juce::Component*) &highSlider })
        part->setEnabled (false);
    // The page may be closed before the read comes back; the pointer then turns null and the
    // second half does nothing.
    juce::Component::SafePointer<WeCalComponent> self (this);
    readUnderLock (
        &c->controllerMutex,
        [c, read] {
            auto* g = c->setup != nullptr ? c->setup->activeGroup() : nullptr;
            // Without a setup or an active group, found stays false and the page keeps the values
            // it already shows.
            if (g == nullptr)
                return;
            *read = { true, g->TuneFit_Cloud, g->Group_Name, g->Group_BE_Mode, g->Group_BE_XOMin, g->Group_BE_XOMax };
        },
        [self, read] {
            if (self == nullptr)
                return;
            auto& p = *self;
            p.groupRead = true;
            // The read can finish while start checks are running; Start then stays disabled, and
            // setChecking (false) enables it later because groupRead is now true.
            p.startButton.setEnabled (! p.checking);
            for (juce::Component* part : { (juce::Component*) &p.modeBox, (juce::Component*) &p.lowSlider,
                                           (juce::Component*) &p.highSlider })
                part->setEnabled (true);
            if (! read->found)
                return;
            p.groupNameLabel.setText (ComposedName::of (read->name), juce::dontSendNotification);
            // What the user chose meanwhile stays.
            if (p.localInstalled && ! read->cloud && ! p.optimiserChosen)
                p.optimiserBox.setSelectedItemIndex (1, juce::dontSendNotification);
            // Set once the user has changed a mode or a limit, and not cleared again, so later
            // reads refresh the name but leave the page's mode and limits alone.
            if (p.limitsChosen)
                return;
            // A mode outside the table is shown as the first; the stored
            // value stays until the user changes the mode or a limit.
            p.mode = WeCalChecks::shownMode (read->mode);
            p.low = read->low;
            p.high = read->high;
            p.showMode();
        });
}

// The continuous directivity mode has no crossover window: its sliders, caption, dash and unit are
// hidden, but low and high keep their values and reappear with the next mode that uses them.
void WeCalComponent::showMode()
{
    modeBox.setSelectedItemIndex (mode, juce::dontSendNotification);

    const bool window = mode != WeCalChecks::kContinuousDirectivity;
    if (window)
        showLimits (low, high);
    for (juce::Component* part : { (juce::Component*) &lowSlider, (juce::Component*) &highSlider,
                                   (juce::Component*) &limitsCaption, (juce::Component*) &dashLabel,
                                   (juce::Component*) &unitLabel })
        part->setVisible (window);
}

void WeCalComponent::storeBeside()
{
    // Copied by value because the change may run after this call has returned, or after the page
    // has closed. Mode and limits are written together, so the group gets one matching set.
    const int l = low, h = high, m = mode;
    changeGroupBeside (
        [l, h, m] (GroupModel& g) {
            g.Group_BE_XOMin = l;
            g.Group_BE_XOMax = h;
            g.Group_BE_Mode = m;
        },
        "LowReach limits");
}

void WeCalComponent::xoChanged()
{
    // The page's copy holds what the group stores; the group follows beside.
    limitsChosen = true;
    // The previous pair goes in with the two slider values, so the gap rule can compare the new
    // positions with the last accepted ones.
    const auto limits = WeCalChecks::keepGap ((int) lowSlider.getValue(), (int) highSlider.getValue(), { low, high });
    low = limits.low;
    high = limits.high;
    storeBeside();
    // Each slider's range is bounded by the other's value: with 150 and 250 Hz and a gap of 50,
    // the low one ends at 200 and the high one starts at 200. The ranges are set before the
    // values, since a slider clips a value to its current range.
    lowSlider.setRange (WeCalChecks::kLowestLimit, high - WeCalChecks::kGap, WeCalChecks::kLimitStep);
    highSlider.setRange (low + WeCalChecks::kGap, WeCalChecks::kHighestLimit, WeCalChecks::kLimitStep);
    showLimits (low, high);
}

void WeCalComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void WeCalComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    placeGrid (grid.get(), w, h);
    if (header != nullptr)
        header->setBounds (w / 2 - 225, 0, 450, 50);

    groupNameLabel.setBounds (0, 53, 200, 24);
    separator.setBounds (0, 76, 150, 2);
    modeCaption.setBounds (0, 90, 150, 24);
    modeBox.setBounds (0, 114, 150, 24);
    optimiserBox.setBounds (0, 142, 150, 24);
    limitsCaption.setBounds (0, 176, 164, 40);
    lowSlider.setBounds (0, 231, 64, 55);
    highSlider.setBounds (72, 231, 64, 55);
    // The dash and the unit between and after the value boxes, tall enough for their text.
    const int small = juce::jmax (20, (int) std::lround (0.0234 * h));
    // The height is 2.34 % of the page but at least 20: a page 400 high gives 9, raised to 20, and
    // one 1000 high gives 23.
    dashLabel.setBounds (60, 233, 24, small);
    unitLabel.setBounds (130, 237, 24, small);
    pairingHint.setBounds (0, 296, 164, 70);
    startHint.setBounds (0, 376, 163, 52);
    // Shares the start hint's place; setChecking() shows one of the two at a time.
    checkingLabel.setBounds (startHint.getBounds());
    startButton.setBounds (0, 435, 150, 32);
    reviewHint.setBounds (w - 150, 270, 150, 130);
    // On a short page the bottom buttons keep clear of Start rather than cover it.
    const int cancelY = juce::jmax (h - 87, startButton.getBottom() + 8);
    // Start ends at 467, so Cancel sits no higher than 475, which takes effect on pages less than
    // 562 high. On a page 600 high Cancel is at 513 and Previous at 560.
    cancelButton.setBounds (0, cancelY, 150, 32);
    previousButton.setBounds (0, juce::jmax (h - 40, cancelY + 40), 150, 32);
    skipButton.setBounds (w - 150, h - 40, 150, 32);
    // Done last, because fitting the lines depends on the bounds set above.
    for (auto* hint : { &limitsCaption, &pairingHint, &startHint, &checkingLabel, &reviewHint })
        fitLines (*hint);
}

void WeCalComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr || grid == nullptr)
        return;
    // Only a group change passes the name label along; a status change refreshes the grid alone.
    // Neither reads the mode, limits or optimiser again.
    followRoom (*grid, source == &myController->groupBroadcaster ? &groupNameLabel : nullptr);
}

void WeCalComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == &lowSlider || s == &highSlider)
        xoChanged();
}

// Selections the page makes itself in showMode() and UpdateCalibrationMode() are sent without
// notification, so they do not count as the user's choice here.
void WeCalComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The optimiser box is read when Start is pressed.
    optimiserChosen = optimiserChosen || box == &optimiserBox;
    if (box != &modeBox)
        return;
    limitsChosen = true;
    // With nothing selected the index is -1, which becomes the first mode.
    mode = juce::jmax (0, modeBox.getSelectedItemIndex());
    storeBeside();
    showMode();
}

void WeCalComponent::buttonClicked (juce::Button* b)
{
    if (b == &startButton)
        startCalibration();
    else
        WizardRoute::follow (*this, WizardRoute::Page::lowReach, b, leaving);
}

// Switches the page between checking and idle. Going idle does not enable everything blindly:
// Start also needs the group read, and Previous must not already be looking up its page.
void WeCalComponent::setChecking (bool on)
{
    checking = on;
    startButton.setEnabled (! on && groupRead);
    skipButton.setEnabled (! on);
    previousButton.setEnabled (! on && ! leaving);
    cancelButton.setEnabled (! on);
    startHint.setVisible (! on);
    checkingLabel.setVisible (on);
}

void WeCalComponent::startCalibration()
{
    auto* c = myController;
    // Guards against a second run during the checks and against starting before the group's values
    // are known.
    if (checking || ! groupRead || c == nullptr)
        return;
    // Cleared before the checks, so a run that fails or is cancelled leaves the page as not
    // measured.
    setMeasurementStarted (false);
    setChecking (true);

    // The steps run on different threads and leave their findings here; the sequence itself
    // reports only whether it passed.
    auto outcome = std::make_shared<WeCalChecks::Outcome>();
    juce::Component::SafePointer<WeCalComponent> self (this);
    auto* calibration = myCalibration;
    CheckSequence (CheckSequence::standard (TuneFitChecks::cloudWorker (*calibration)))
        .onTaskThread ("pairs",
                       [c, outcome] {
                           // The pairs are checked on the task thread, so waiting for the
                           // controller's lock does not freeze the page.
                           std::lock_guard<std::mutex> g (c->controllerMutex);
                           outcome->pairsOk = c->setup != nullptr && WeCalChecks::pairsComplete (*c->setup);
                           return outcome->pairsOk;
                       })
        .onTaskThread ("hardware", [c, outcome] { return TuneFitChecks::hardwareStep (*c, true, outcome->hardware); })
        .question ("background noise",
                   [outcome] (std::function<void (bool)> answered) {
                       goOnDespiteNoise (outcome->hardware == TuneFitChecks::Hardware::noisy, std::move (answered));
                   })
        .question ("start",
                   [] (std::function<void (bool)> answered) {
                       shellAlerts().askOkCancel (TRANS ("Start LowReach"),
                                                  TRANS ("System will sweep through all monitors. Place your microphone to the Primary listening position at ear height and make sure room is quiet when measuring."),
                                                  TRANS ("Start"), TRANS ("Cancel"), std::move (answered));
                   })
        // The choice as the box shows it once the start was answered.
        .ask ("optimiser choice",
              [self, outcome] {
                  outcome->local = self->optimiserBox.getSelectedItemIndex() == 1;
                  return true;
              })
        // The group keeps the choice even when the cloud half fails.
        .onTaskThread ("optimiser", [c, outcome] { return WeCalChecks::optimiserStep (*c, *outcome); })
        .onWorker ("cloud", [calibration, outcome] { return WeCalChecks::cloudStep (*calibration, *outcome); })
        .start ([self] { return self != nullptr; }, [self, outcome] (bool passed) { self->checked (*outcome, passed); });
}

// Picks the message from the findings, not from passed, so a user who cancels a question sees
// none. Incomplete pairs are reported ahead of a hardware problem.
void WeCalComponent::checked (const WeCalChecks::Outcome& outcome, bool passed)
{
    if (! outcome.pairsOk)
        show (WeCalChecks::pairsText());
    else if (TuneFitChecks::stops (outcome.hardware))
        show (WeCalChecks::textOf (outcome.hardware));
    // Comes before the returns below, so the buttons come back however the checks ended.
    setChecking (false);
    if (outcome.cloud != TuneFitChecks::Cloud::ok)
        return show (WeCalChecks::textOf (outcome.cloud));
    if (! passed)
        return;
    WeCalMeasurementProgressWindow::launch (*this, outcome.local);
    setMeasurementStarted (true);
}
