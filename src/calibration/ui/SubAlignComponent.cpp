/*
 * Lets the user start the phase search for subwoofer and monitor pairs, and keeps the room grid in
 * step with the controller. The constructor puts up a default grid, and followRoom later fills it
 * or asks gridFor() for another size. A click on Start goes through startSearch(), whose steps run
 * off the message thread and write into a shared outcome. checked() reads that outcome and either
 * explains the refusal or opens the measuring window, which reports back through searchEnded().
 * The checking flag blocks a second start while the steps run.
 */
#include "SubAlignComponent.h"
#include "ui/ComposedName.h"

#include "SubAlignProgressWindow.h"
#include "WizardControls.h"
#include "WizardRoute.h"
#include "calibration/SubAlignPhaseSearch.h"
#include "calibration/TuneFitChecks.h"
#include "controller/MainController.h"
#include "jobs/CheckSequence.h"
#include "network/DeviceModel.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageIds.h"

#include <memory>
#include <mutex>

using WizardControls::label;

// Needs myController in place, since it is used here without a test; the destructor and the later
// handlers do test it.
SubAlignComponent::SubAlignComponent()
{
    auto& c = *myController;

    label (*this, groupNameLabel, {}, 14.0f, true, juce::Justification::centredLeft);
    separator.setColour (juce::Label::backgroundColourId, juce::Colours::azure);
    addAndMakeVisible (separator);
    label (*this, pairingInstructions,
           TRANS ("Click subwoofer and monitor icons to define a calibration pair. A pair marked [1] etc."), 15.0f, false,
           juce::Justification::centredLeft);
    label (*this, startInstructions, TRANS ("Click 'Start Calibration' button and follow instructions."), 15.0f, false,
           juce::Justification::centredLeft);
    label (*this, checkingLabel, TRANS ("Checking the system..."), 15.0f, false, juce::Justification::centredLeft);
    checkingLabel.setVisible (false);

    startButton.setButtonText (TRANS ("Start Calibration"));
    startButton.setTooltip (TRANS ("Start the subwoofer SubAlign calibration."));
    skipButton.setButtonText (TRANS ("Skip SubAlign"));
    skipButton.setTooltip (TRANS ("Skip the SubAlign calibration and continue to the next phase."));
    previousButton.setButtonText (TRANS ("Previous"));
    previousButton.setTooltip (TRANS ("Back to the previous page."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    for (auto* b : { &startButton, &skipButton, &previousButton, &cancelButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    // Runs resized() at once, while grid and header are still null, which is why resized() has to
    // cope with both missing.
    setSize (600, 400);

    // The units' bass management follows the group: it sends to every unit,
    // so it runs on the task thread, before the page's checks queued there.
    WizardControls::changeSetupBeside ([] (RNXSetup& s) { s.updateBassManagements(); });
    // The tiles find their page by its ID when they are added: it comes first.
    setName (PageIds::subAlign);
    setComponentID (PageIds::subAlign);
    // The setup's rings are read with its units (the layout page writes them
    // under the controller's lock): until then the grid has the default's.
    gridFor (7);
    header = std::make_unique<TextProgressComponent> (4);
    addAndMakeVisible (*header);
    header->updateTextStatus (4);
    header->toFront (false);

    for (auto* b : { &c.statusBroadcaster, &c.groupBroadcaster })
        b->addChangeListener (this);
    refreshGrid();
    // Without a stored setup path there is no last setup for Cancel to read again, so the button
    // is hidden.
    cancelButton.setVisible (c.currentSetupPath.isNotEmpty());
    // The units and the group's name come when the controller's lock is free.
    WizardControls::followRoom (*grid, &groupNameLabel, true, sizedGrid());
}

// Replacing the grid destroys the old one with its tiles, so a tile pointer from tileOf() or a
// grid reference must not be kept across a call with another ring count. With an unchanged count
// the same grid comes back untouched.
CustomHexLayoutComponent& SubAlignComponent::gridFor (int rings)
{
    if (grid == nullptr || grid->rings != rings)
    {
        grid = std::make_unique<CustomHexLayoutComponent> (rings, false);
        addAndMakeVisible (*grid);
        // A new child lands on top of its siblings; behind them it cannot cover the labels and
        // buttons that were added earlier.
        grid->toBack();
        // The new grid has no bounds yet, and the page's own size has not changed, so the layout
        // must be run by hand.
        resized();
    }
    return *grid;
}

WizardControls::SizedGrid SubAlignComponent::sizedGrid()
{
    // Called only while the grid it replaces is there, and so this page.
    return [this] (int rings) -> CustomHexLayoutComponent& { return gridFor (rings); };
}

SubAlignComponent::~SubAlignComponent()
{
    // The controller may already be gone when the page is destroyed; then there is no broadcaster
    // left to leave.
    if (auto* c = myController)
        for (auto* b : { &c->statusBroadcaster, &c->groupBroadcaster })
            b->removeChangeListener (this);
}

void SubAlignComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void SubAlignComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    WizardControls::placeGrid (grid.get(), w, h);
    if (header != nullptr)
        header->setBounds (w / 2 - 225, 0, 450, 50);
    groupNameLabel.setBounds (0, 53, 200, 24);
    separator.setBounds (0, 76, 150, 2);
    // The inner jmax keeps the upper limit from going below zero, which jlimit does not allow. At
    // a height of 400 the text gets its full 96, so startY is 196 and the start text its full 75.
    // At a height of 100 the pairing text shrinks to 24, startY is 124 and the start text gets 0.
    const int pairingHeight = juce::jlimit (0, juce::jmax (0, h - 76), 96);
    pairingInstructions.setBounds (0, 76, 150, pairingHeight);
    const int startY = 76 + pairingHeight + 24;
    startInstructions.setBounds (0, startY, 150, juce::jlimit (0, juce::jmax (0, h - startY), 75));
    // Both labels share one place because setChecking() shows exactly one of them at a time.
    checkingLabel.setBounds (startInstructions.getBounds());
    startButton.setBounds (0, 378, 150, 32);
    skipButton.setBounds (w - 150, h - 40, 150, 32);
    previousButton.setBounds (0, h - 40, 150, 32);
    cancelButton.setBounds (0, h - 87, 150, 32);
}

void SubAlignComponent::refreshGrid()
{
    // The grid marks the pairs' numbers under the tiles itself, and tries
    // again by itself while the controller's lock is busy.
    if (grid != nullptr)
        grid->refresh();
}

// Searches ring by ring and returns the first match, or null when no tile holds the unit. A null
// unit matches the first tile whose getDevice() is null. The tile stays owned by the grid.
HexTestComponent* SubAlignComponent::tileOf (const Device* unit) const
{
    if (grid != nullptr)
        for (auto& ring : grid->cells)
            for (auto& cell : ring)
                if (cell->getDevice() == unit)
                    return cell.get();
    return nullptr;
}

void SubAlignComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr || grid == nullptr)
        return;
    // The group's name is read again only for a group change; a status change passes null and
    // leaves the label alone.
    WizardControls::followRoom (*grid, source == &myController->groupBroadcaster ? &groupNameLabel : nullptr, false,
                                sizedGrid());
}

void SubAlignComponent::buttonClicked (juce::Button* b)
{
    // Skip, Previous and Cancel share one route, which tells them apart by the button passed on.
    if (b == &startButton)
        startSearch();
    else
        WizardRoute::follow (*this, WizardRoute::Page::subAlign, b, leaving);
}

void SubAlignComponent::setChecking (bool on)
{
    checking = on;
    for (auto* b : { &startButton, &skipButton, &previousButton, &cancelButton })
        b->setEnabled (! on);
    // The loop above has just switched Skip on again with the others; this keeps it off while its
    // next page is still being looked up.
    skipButton.setEnabled (! on && ! leaving);
    startInstructions.setVisible (! on);
    checkingLabel.setVisible (on);
}

void SubAlignComponent::startSearch()
{
    auto* c = myController;
    if (checking || c == nullptr)
        return;
    // The pairs and the hardware are checked beside, one after the other: the
    // click does not wait for the controller's lock.
    setChecking (true);
    // The defaults matter when a step never runs: with no setup in place pairsReady stays false,
    // and checked() then asks for the pairs instead of reporting hardware.
    struct Outcome
    {
        bool pairsReady = false;
        TuneFitChecks::Hardware hardware = TuneFitChecks::Hardware::ok;
    };
    // Written on the task thread and read on the message thread, and shared so that the steps can
    // still write after the page has gone.
    auto outcome = std::make_shared<Outcome>();
    juce::Component::SafePointer<SubAlignComponent> self (this);
    CheckSequence()
        .onTaskThread ("pairs",
                       [c, outcome] {
                           // Held through the whole step, because the raw device pointers
                           // collected below are valid only while nobody can change the setup.
                           std::lock_guard<std::mutex> g (c->controllerMutex);
                           if (c->setup != nullptr)
                           {
                               std::vector<Device*> devices;
                               for (auto& d : c->setup->devices)
                                   devices.push_back (d.get());
                               outcome->pairsReady = SubAlignPhaseSearch::pairsReady (devices);
                           }
                           // The result is also kept in the outcome, so that checked() can tell
                           // missing pairs from a later refusal.
                           return outcome->pairsReady;
                       })
        .onTaskThread ("hardware", [c, outcome] { return TuneFitChecks::hardwareStep (*c, false, outcome->hardware); })
        .question ("background noise",
                   [self, outcome] (std::function<void (bool)> answered) {
                       // This page is no longer checking while it asks.
                       self->setChecking (false);
                       WizardControls::goOnDespiteNoise (outcome->hardware == TuneFitChecks::Hardware::noisy,
                                                         std::move (answered));
                   })
        .question ("start",
                   [] (std::function<void (bool)> answered) {
                       shellAlerts().askOkCancel (TRANS ("Start SubAlign"),
                                                  TRANS ("The system will automatically calibrate the correct phase between the subwoofer and monitor pair(s). Place the microphone in the listening position at ear height, and make sure the room is quiet when measuring."),
                                                  TRANS ("Start"), TRANS ("Cancel"), std::move (answered));
                   })
        .start ([self] { return self != nullptr; },
                [self, outcome] (bool passed) { self->checked (outcome->pairsReady, (int) outcome->hardware, passed); });
}

// The hardware result travels as an int because the header does not include TuneFitChecks; it is
// cast back below. Missing pairs are reported first, as the hardware step comes after them and its
// default value would say nothing.
void SubAlignComponent::checked (bool pairsReady, int hardware, bool passed)
{
    using H = TuneFitChecks::Hardware;
    setChecking (false);
    if (! pairsReady)
    {
        shellAlerts().showMessage (TRANS ("Select the subwoofer and monitor pair(s)"),
                                   TRANS ("Please select the subwoofer and monitor pair(s) by first clicking the subwoofer icon, then clicking the monitor icon that is used to calibrate the subwoofer phase.Then click the Calibrate button again."));
        return;
    }
    const auto outcome = (H) hardware;
    if (TuneFitChecks::stops (outcome))
    {
        auto text = TuneFitChecks::textOf (outcome);
        // Only the title is replaced for this page; the message stays the one textOf() gives.
        if (outcome == H::loudspeakersOffline)
            text.title = TRANS ("Loudspeakers offline");
        return shellAlerts().showMessage (text.title, text.message);
    }
    // When the pairs and the hardware are fine but a question was declined, passed is false and
    // the page simply stays as it is, without a message.
    if (passed)
        SubAlignProgressWindow::launch (*this);
}

void SubAlignComponent::searchEnded (bool completed)
{
    refreshGrid();
    // An aborted search leaves the button as it was, so a Confirm earned by an earlier completed
    // search stays.
    if (! completed)
        return;
    skipButton.setButtonText (TRANS ("Confirm SubAlign"));
    skipButton.setTooltip (TRANS ("Confirm the calibration and continue to the next phase."));
}
