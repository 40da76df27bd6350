/*
 * Collects what a room measurement needs before it starts: the room's size, a description and the
 * wish for a report. The dialog opens with stand-by room values, then takes the stored ones from a
 * copy read beside the message thread, without overwriting what the user entered meanwhile. Slider
 * changes go straight into the setup, while the description is written only when the measurement
 * starts. measure() goes directly to start() or first through a cloud check and cloudChecked(),
 * depending on the page's optimiser choice. start() posts the description and launches the
 * measurement from that task's follow-up, after the dialog has been told to close.
 */
#include "TuneFitDefinition.h"

#include "controller/SetupChange.h"

#include "BinaryData.h"
#include "CalibrateComponent.h"
#include "MeasurementProgressWindow.h"
#include "WizardControls.h"
#include "calibration/Calibration.h"
#include "cloud/CloudClient.h"
#include "controller/GroupModel.h"
#include "controller/MainController.h"
#include "jobs/CheckSequence.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageHost.h"
#include "ui/VarkeloLookAndFeel.h"
#include "ui/WindowWrapper.h"

#include <mutex>

namespace
{
// One foot in metres: dividing a length in metres by it gives feet.
constexpr double kFoot = 0.3048;
constexpr int kDescriptionLimit = GroupModel::kMaxDescriptionLength;

void label (juce::Component& owner, juce::Label& l, const juce::String& text, float size, juce::Justification just)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (size));
    l.setJustificationType (just);
    owner.addAndMakeVisible (l);
}

void roomSlider (juce::Component& owner, juce::Slider& s, double maximum, const juce::String& tip,
                 juce::Slider::Listener* listener)
{
    s.setSliderStyle (juce::Slider::IncDecButtons);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
    // The lower limit of 1 m keeps a zero or negative room out, so the volume is at least 1 m3;
    // with the limits of 20, 20 and 10 it is at most 4000 m3. setValue() pulls values into this
    // range and onto steps of 0.01.
    s.setRange (1.0, maximum, 0.01);
    s.setTooltip (tip);
    s.addListener (listener);
    owner.addAndMakeVisible (s);
}
} // namespace

TuneFitDefinition::TuneFitDefinition()
{
    label (*this, placementText, {}, 15.0f, juce::Justification::topLeft);
    label (*this, dimensionsLabel, TRANS ("Room Dimensions:"), 15.0f, juce::Justification::centredLeft);
    label (*this, descriptionTitle, TRANS ("Description of the system to be calibrated:"), 15.0f,
           juce::Justification::centredLeft);
    // A label's clicks do not reach its parent by themselves; listening here brings them to
    // mouseUp(). The destructor takes the listener off again.
    descriptionTitle.addMouseListener (this, false);
    label (*this, lengthLabel, TRANS ("L") + "\n", 15.0f, juce::Justification::centredLeft);
    label (*this, widthLabel, TRANS ("W"), 15.0f, juce::Justification::centredLeft);
    label (*this, heightLabel, TRANS ("H") + "\n", 15.0f, juce::Justification::centredLeft);
    heightLabel.setTooltip (TRANS ("Room height in meters"));
    roomSlider (*this, lengthSlider, 20.0, TRANS ("Room lenght in meters (Optional information)"), this);
    roomSlider (*this, widthSlider, 20.0, TRANS ("Room width in meters (Optional information)"), this);
    roomSlider (*this, heightSlider, 10.0, TRANS ("Room height in meters (Optional information)"), this);
    for (auto* feet : { &lengthFeet, &widthFeet, &heightFeet })
        label (*this, *feet, "10 ft", 12.0f, juce::Justification::centredLeft);
    label (*this, volumeTitle, TRANS ("Room Volume:"), 15.0f, juce::Justification::centredLeft);
    label (*this, volumeLabel, "3.0 m3 (32 ft3)", 15.0f, juce::Justification::centredLeft);
    volumeLabel.setTooltip (TRANS ("Room volume"));

    description.setMultiLine (true, true);
    description.setReturnKeyStartsNewLine (true);
    description.setScrollbarsShown (true);
    description.setTooltip (TRANS ("Describe the purpose for the Group Preset and how the measurements were taken, for example where the calibration microphone was placed when taking the measurements."));
    addAndMakeVisible (description);
    label (*this, counter, "0/1000", 15.0f, juce::Justification::centredRight);
    label (*this, reportLabel, TRANS ("Generate KAVRO Report"), 15.0f, juce::Justification::centredRight);
    reportToggle.setTooltip (TRANS ("The KAVRO Room Acoustic Report is generated after TuneFit finishes (you must be logged-in). The KAVRO report is delivered to your email."));
    addAndMakeVisible (reportToggle);
    label (*this, checkingLabel, TRANS ("Checking the cloud connection..."), 15.0f, juce::Justification::centredLeft);
    checkingLabel.setVisible (false);

    cancelButton.setButtonText (TRANS ("Cancel"));
    measureButton.setButtonText (TRANS ("Measure"));
    for (auto* b : { &cancelButton, &measureButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    // Read once for the text and the picture, so the dialog keeps the mode it opened with. With no
    // TuneFit page shown it falls back to the single-point mode, 0.
    auto* current = page();
    pointMode = current != nullptr ? current->pointMode : 0;
    placementText.setText (pointMode == 0
                               ? TRANS ("Place the microphone at the listening position (A). The microphone should point upwards at ear height (B). Make sure the room is quiet when measuring.")
                               : TRANS ("Place the microphone at the listening position first, then to optional measurement positions. Optional positions should be within 0.5m from the listening position (A). The microphone should point upwards and at the ear height (B). Make sure the room is quiet when measuring."),
                           juce::dontSendNotification);
    loadPicture();

    // The 1000 is written out here and in the counter's first text, so neither follows a change of
    // kDescriptionLimit.
    description.onTextChange = [this] { counter.setText (juce::String (description.getTotalNumChars()) + "/1000", juce::dontSendNotification); };
    description.setInputRestrictions (kDescriptionLimit);
    setSize (600, 400);
    // The report starts off and disabled, and can be ticked only after the copy below shows a
    // cloud group and the user turns out to be logged in.
    reportToggle.setToggleState (false, juce::dontSendNotification);
    reportToggle.setEnabled (false);
    reportLabel.setEnabled (false);

    // The room, the description and the group's optimiser come from a copy
    // made beside (the controller's lock may be held by a poll step).
    struct Shown
    {
        bool cloudGroup = false;
        juce::String text;
        double w = 3.0, l = 4.0, h = 2.5;
    };
    // Gives the feet and volume labels real values until the stored room arrives, replacing the
    // placeholder texts set above.
    showRoom (3.0, 4.0, 2.5);
    // The dialog may be closed before the copy is ready, so the follow-up tests this pointer
    // before it touches a control.
    juce::Component::SafePointer<TuneFitDefinition> self (this);
    WizardControls::readBeside<Shown> (
        [] (MainController& c, Shown& shown) {
            auto& s = *c.setup;
            if (auto* g = s.activeGroup())
            {
                shown.cloudGroup = g->TuneFit_Cloud;
                shown.text = g->Calibration_Description;
            }
            shown.w = s.RoomWidth;
            shown.l = s.RoomLenght;
            shown.h = s.RoomHeight;
        },
        [self] (const Shown& shown) {
            if (self == nullptr)
                return;
            const bool loggedIn = myCloud != nullptr && myCloud->identity().loggedIn;
            const bool reportAllowed = shown.cloudGroup && loggedIn;
            self->reportToggle.setEnabled (reportAllowed);
            self->reportLabel.setEnabled (reportAllowed);
            // What the user typed meanwhile stays.
            if (self->description.isEmpty())
                self->description.setText (shown.text.substring (0, kDescriptionLimit), true);
            // A room the user set meanwhile stays; else the stored one, stored
            // back as the sliders hold it.
            if (! self->roomTouched)
            {
                self->showRoom (shown.w, shown.l, shown.h);
                // Called by hand because showRoom() changes the sliders silently. It writes all
                // three values whichever slider is passed: a stored width of 25 is shown as 20 and
                // goes back into the setup as 20.
                self->sliderValueChanged (&self->heightSlider);
            }
            // Set last, so that later slider changes no longer count as made before the stored
            // room came.
            self->roomArrived = true;
        });
}

// The sliders are set without notification, so showing a room neither writes it to the setup nor
// marks it as touched by the user. The labels therefore have to be recalculated here.
void TuneFitDefinition::showRoom (double w, double l, double h)
{
    widthSlider.setValue (w, juce::dontSendNotification);
    lengthSlider.setValue (l, juce::dontSendNotification);
    heightSlider.setValue (h, juce::dontSendNotification);
    calculateRoomVolume();
}

TuneFitDefinition::~TuneFitDefinition()
{
    descriptionTitle.removeMouseListener (this);
}

void TuneFitDefinition::open (CalibrateComponent&)
{
    openDialogWindow (new TuneFitDefinition(), TRANS ("Preparations for Measurements"), 600, 700);
}

// Looked up anew at each use, since the shown page can change while the dialog is open or a check
// is running. Null means that there is no host or that another page is shown, and each caller
// handles that.
CalibrateComponent* TuneFitDefinition::page() const
{
    auto* host = PageHost::current();
    return host != nullptr ? dynamic_cast<CalibrateComponent*> (host->getCurrentPage()) : nullptr;
}

// One decimal place: 3.0 m divided by 0.3048 is 9.84, shown as "9.8 ft".
juce::String TuneFitDefinition::feetText (double metres)
{
    return juce::String (metres / kFoot, 1) + " ft";
}

// Each side is converted before multiplying, which gives cubic feet. A room of 3 by 4 by 2.5 m
// shows "30.0 m3 (1059.4 ft3)".
juce::String TuneFitDefinition::volumeText (double w, double l, double h)
{
    return juce::String (w * l * h, 1) + " m3 (" + juce::String ((w / kFoot) * (l / kFoot) * (h / kFoot), 1) + " ft3)";
}

void TuneFitDefinition::loadPicture()
{
    // The names must match the embedded resources letter for letter; an unknown name gives null
    // data, and the dialog then goes without a picture.
    const char* name = pointMode == 0 ? "micophonepositionsinglepoint_svg" : "micophonepositionmultipoint_svg";
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    picture = data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
    if (picture == nullptr)
        return;
    // The drawing follows the theme: its light grey lines and dark grey fills.
    auto& lf = getLookAndFeel();
    picture->replaceColour (juce::Colour (0xffd7d7d7), lf.findColour (VarkeloLookAndFeel::iconLineColourId));
    picture->replaceColour (juce::Colour (0xff3c3c3c), lf.findColour (VarkeloLookAndFeel::iconFillColourId));
}

void TuneFitDefinition::lookAndFeelChanged()
{
    // Loaded afresh because the first colouring replaced the two greys that the replacement looks
    // for; a drawing already coloured could not be matched again.
    loadPicture();
    repaint();
}

void TuneFitDefinition::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    if (picture != nullptr)
        picture->drawWithin (g, juce::Rectangle<float> (2.0f, 100.0f, (float) getWidth() - 4.0f, 200.0f),
                             juce::RectanglePlacement::centred, 1.0f);
    // The editor can take the focus only once it is on screen, so the first paint that finds it
    // showing asks for it. The flag makes this happen once; otherwise later repaints would pull
    // the focus away from the sliders.
    if (! focusGiven && description.isShowing())
    {
        focusGiven = true;
        juce::Component::SafePointer<juce::TextEditor> editor (&description);
        // The focus changes after this paint has returned, and the pointer and isShowing() are
        // tested again because the dialog may have closed by then.
        juce::MessageManager::callAsync ([editor] {
            if (editor != nullptr && editor->isShowing())
                editor->grabKeyboardFocus();
        });
    }
}

// The placement text hangs from the top and everything else from the bottom edge, with the
// picture's fixed band in between. At a height of 700 the picture ends at 300 and the first
// controls start at 386.
void TuneFitDefinition::resized()
{
    const int W = getWidth(), H = getHeight();
    placementText.setBounds (5, 16, W - 16, 64);
    dimensionsLabel.setBounds (4, H - 314, 172, 27);
    descriptionTitle.setBounds (192, H - 314, 411, 26);
    lengthLabel.setBounds (4, H - 278, 20, 24);
    lengthSlider.setBounds (30, H - 278, 104, 24);
    lengthFeet.setBounds (136, H - 277, 48, 24);
    widthLabel.setBounds (4, H - 242, 20, 24);
    widthSlider.setBounds (30, H - 242, 104, 24);
    widthFeet.setBounds (136, H - 241, 47, 24);
    heightLabel.setBounds (4, H - 206, 20, 24);
    heightSlider.setBounds (30, H - 206, 104, 24);
    heightFeet.setBounds (136, H - 205, 48, 24);
    volumeTitle.setBounds (0, H - 169, 172, 20);
    volumeLabel.setBounds (4, H - 144, 156, 20);
    description.setBounds (192, H - 282, W - 206, 160);
    counter.setBounds (W - 102, H - 122, 88, 24);
    reportLabel.setBounds (W - 627, H - 98, 588, 40);
    reportToggle.setBounds (W - 35, H - 90, 24, 24);
    checkingLabel.setBounds (160, H - 42, W - 320, 32);
    cancelButton.setBounds (0, H - 42, 150, 32);
    measureButton.setBounds (W - 150, H - 42, 150, 32);
}

void TuneFitDefinition::sliderValueChanged (juce::Slider*)
{
    // Remembers a change made before the stored room arrived, which then must not replace it.
    // Changes made later do not need the mark.
    roomTouched = roomTouched || ! roomArrived;
    const double w = widthSlider.getValue(), l = lengthSlider.getValue(), h = heightSlider.getValue();
    // The values are captured as plain numbers because the change runs off the message thread,
    // where the sliders must not be read.
    WizardControls::changeSetupBeside (
        [w, l, h] (RNXSetup& s) {
            s.RoomWidth = w;
            s.RoomLenght = l;
            s.RoomHeight = h;
        },
        "room dimensions");
    calculateRoomVolume();
}

void TuneFitDefinition::calculateRoomVolume()
{
    const double w = widthSlider.getValue(), l = lengthSlider.getValue(), h = heightSlider.getValue();
    widthFeet.setText (feetText (w), juce::dontSendNotification);
    lengthFeet.setText (feetText (l), juce::dontSendNotification);
    heightFeet.setText (feetText (h), juce::dontSendNotification);
    volumeLabel.setText (volumeText (w, l, h), juce::dontSendNotification);
}

void TuneFitDefinition::mouseUp (const juce::MouseEvent& e)
{
    // Clicking the title selects the whole description, ready to be replaced. While the editor has
    // the focus the click is ignored, so it cannot select everything in the middle of typing.
    if (e.eventComponent == &descriptionTitle && ! description.hasKeyboardFocus (false))
    {
        description.selectAll();
        description.grabKeyboardFocus();
    }
}

void TuneFitDefinition::buttonClicked (juce::Button* b)
{
    if (b == &cancelButton)
        close();
    else if (b == &measureButton)
        measure();
}

void TuneFitDefinition::close()
{
    // Outside a dialog window, as when the component is shown by itself, nothing happens. The
    // callers do no more work on the dialog after this call.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}

// Choice 1 starts at once without the cloud, 0 and 2 need the cloud check first, and other values
// close the dialog without measuring.
void TuneFitDefinition::measure()
{
    if (checking)
        return;
    auto* shown = page();
    if (shown == nullptr)
    {
        shellAlerts().showWarning (TRANS ("Preparations for Measurements"),
                                   TRANS ("The TuneFit page is not open. Please start the calibration again from the Group Preset menu."));
        return close();
    }
    const int choice = shown->optimiserChoice;
    if (choice == 1)
        return start (*shown, false);
    if (choice != 0 && choice != 2)
        return close();

    WizardControls::changeSetupBeside ([] (RNXSetup& s) {
        if (auto* g = s.activeGroup())
            g->TuneFit_Cloud = true;
    });
    // The service's answer may take its whole time-out: the dialog waits
    // for it beside the message thread.
    checking = true;
    // The button is off and the flag set until cloudChecked() undoes both, so only one check runs
    // at a time. Cancel stays usable during the wait.
    measureButton.setEnabled (false);
    checkingLabel.setVisible (true);
    auto* c = myController;
    auto* calibration = myCalibration;
    // Copied now, as the worker must not read the text editor.
    const auto serial = shown->serialEditor.getText();
    // Shared with the worker, which may still be writing its answer after the dialog was closed.
    auto outcome = std::make_shared<TuneFitChecks::Outcome>();
    juce::Component::SafePointer<TuneFitDefinition> self (this);
    // The ending function uses self untested and relies on the test given before it. It ignores
    // the passed flag, because cloudChecked() decides by the stored answer.
    CheckSequence (CheckSequence::standard (TuneFitChecks::cloudWorker (*calibration)))
        .onWorker ("cloud", [c, calibration, serial, outcome] { return TuneFitChecks::cloudStep (*c, *calibration, serial, true, *outcome); })
        .start ([self] { return self != nullptr; }, [self, outcome] (bool) { self->cloudChecked (outcome->cloud); });
}

// Ends the waiting state first, whatever the answer. A refusal is explained and closes the dialog,
// so the user starts again from the page; otherwise the page is looked up again, since it may have
// changed during the wait.
void TuneFitDefinition::cloudChecked (TuneFitChecks::Cloud answer)
{
    checking = false;
    measureButton.setEnabled (true);
    checkingLabel.setVisible (false);
    if (answer != TuneFitChecks::Cloud::ok)
    {
        const auto text = TuneFitChecks::textOf (answer);
        shellAlerts().showWarning (text.title, text.message);
        return close();
    }
    auto* p = page();
    if (p == nullptr)
        return close();
    start (*p, true);
}

void TuneFitDefinition::start (CalibrateComponent& p, bool cloud)
{
    const auto text = description.getText();
    // The report needs the cloud: with optimiser choice 1, cloud is false and a ticked box has no
    // effect.
    p.measurementStarts (cloud && reportToggle.getToggleState());
    // The measurement starts once the description (and the room's
    // dimensions, posted before it) are in the group, and only in the setup
    // the page showed: an open that came in first takes neither.
    juce::Component::SafePointer<CalibrateComponent> shown (&p);
    auto* c = myController;
    // Carries the result from the task to its follow-up. It stays false when the setup was not the
    // one the page showed, and then no measurement is launched.
    auto applied = std::make_shared<bool> (false);
    ControllerTasks::shared().post (
        SetupChange::task (
            *c, p.setupShown(),
            "The room calibration did not start: another setup was opened since its page was shown.",
            [text] (RNXSetup& s) {
                if (auto* g = s.activeGroup())
                    g->Calibration_Description = text;
            },
            applied),
        [shown, applied] {
            // The mode and the optimiser are read from the page at this moment, not when Measure
            // was pressed.
            if (shown != nullptr && *applied)
                MeasurementProgressWindow::launch (*shown, 0, shown->pointMode, shown->optimiserChoice);
        });
    // Does not wait for the posted task: its follow-up holds the page and the flag, and nothing of
    // this dialog.
    close();
}
