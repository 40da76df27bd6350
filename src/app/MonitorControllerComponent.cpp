#include "MonitorControllerComponent.h"
#include "controller/FrameLock.h"
#include "outside/OutsideNumber.h"

#include "calibration/TuneFitChecks.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/ComposedName.h"
#include "BinaryData.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "ui/PageHost.h"
#include "ui/RNXSettings.h"
#include "ui/VarkeloLookAndFeel.h"
#include "ui/WindowWrapper.h"
#include "device_panels/InfoPanels.h"
#include "calibration/MicrophoneCheck.h"
#include "cloud/CloudClient.h"
#include "cloud/JuceHttpClient.h"
#include "controller/LevelState.h"
#include "controller/MainController.h"
#include "controller/SetupChange.h"
#include "controller/SetupFileOwner.h"
#include "network/DeviceModel.h"

#include <cmath>
#include <cstdio>

std::function<juce::String()> MonitorControllerComponent::updateCheck;

namespace
{
const char* const clickModes[] { "solo", "mute", "info", "edit" };

std::unique_ptr<juce::Drawable> drawable (const void* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::PropertySet* userSettings()
{
    return applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr;
}

// A typed level must start with a number (after blanks and a sign).
bool startsWithNumber (const juce::String& text)
{
    auto t = text.trimStart();
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
        t = t.substring (1).trimStart();
    if (t.startsWithChar ('.') || t.startsWithChar (','))
        t = t.substring (1);
    return t.isNotEmpty() && juce::CharacterFunctions::isDigit (t[0]);
}

// The active group's presets and reference level as the controller copied
// them under its lock: a reference-level run writes them on its worker.
std::optional<MainController::LevelPresets> levelPresets()
{
    return myController != nullptr ? myController->levelPresets() : std::nullopt;
}
} // namespace

RNXSetup* MonitorControllerComponent::setup()
{
    return myController != nullptr ? myController->setup.get() : nullptr;
}

MonitorControllerComponent::MonitorControllerComponent()
{
    setName ("MonitorController");
    // A page made while the lock is held starts with an empty grid and
    // nameless group buttons, and takes the setup at its timer once it is free.
    const auto copy = copySetup();
    if (copy.has_value())
    {
        shownSetup = copy->generation;
        devices = copy->devices;
        setupShown = true;
    }

    auto text = [this] (juce::TextButton& b, const juce::String& t, const juce::String& tip) {
        b.setButtonText (t);
        b.setTooltip (tip);
        b.addListener (this);
        addAndMakeVisible (b);
    };
    auto label = [this] (juce::Label& l, const juce::String& t, const juce::String& tip, float height,
                         juce::Justification j) {
        l.setText (t, juce::dontSendNotification);
        l.setTooltip (tip);
        l.setFont (juce::Font (height, juce::Font::plain));
        l.setJustificationType (j);
        l.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
        l.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (l);
    };

    addAndMakeVisible (linkComponent);

    masterSlider.setName (VarkeloLookAndFeel::masterSliderName);
    masterSlider.setSliderStyle (juce::Slider::LinearVertical);
    masterSlider.setRange (-130.0, 0.0, 0.5);
    masterSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    masterSlider.addListener (this);
    addAndMakeVisible (masterSlider);

    const auto presetTip = TRANS ("Set system level to preset level. A new preset level value can be set by first adjusting the system level at the desired level and then click the Set Current Level to Preset -menu from the Group Preset : Set Preset Levels -menu.");
    text (muteButton, TRANS ("Mute All"), TRANS ("Toggles system mute."));
    muteButton.setClickingTogglesState (true);
    text (dimButton, TRANS ("Dim All"), TRANS ("Dim system level -20dB."));
    text (presetButton1, TRANS ("-40 dB"), presetTip);
    text (presetButton2, TRANS ("-20 dB"), presetTip);
    text (bassManagementButton, TRANS ("Bass Man"), TRANS ("Bypass the bass management processing and direct all main channel frequencies to the monitors, including the low bass frequencies."));
    label (setupNameLabel, {}, TRANS ("Current RNX setup name."), 15.0f, juce::Justification::centredRight);
    label (splLabel, TRANS ("120 dB SPL"), TRANS ("Microphone sound pressure level (Z-weighted)."), 20.0f, juce::Justification::centredLeft);
    label (statusLabel, TRANS ("Status: OK"), TRANS ("RNX status. OK: network is working normally. Adapter Offline: check RNX adapter USB connection. LS Offline: check that all loudspeakers are powered and network cables connected."), 15.0f, juce::Justification::centredRight);

    clickModeBox.setTooltip (TRANS ("Select action when the monitor or subwoofer icon clicked in the layout."));
    clickModeBox.setEditableText (false);
    clickModeBox.setJustificationType (juce::Justification::centredLeft);
    clickModeBox.setTextWhenNothingSelected (TRANS ("Solo"));
    clickModeBox.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    clickModeBox.addListener (this);
    addAndMakeVisible (clickModeBox);

    text (standardSplButton, TRANS ("No Ref Level"), TRANS ("Standard loudness SPL level (calibration from the Group Preset : Standard Loudness SPL Calibration -menu)"));
    text (playAllButton, TRANS ("Play All"), TRANS ("Clear system mute and solo states."));
    text (calibrationBypassButton, TRANS ("Calibrated"), TRANS ("Bypass of the system acoustic calibration settings. Not calibrated -status means that the group has not been calibrated."));
    label (levelLabel, {}, {}, 20.0f, juce::Justification::centred);
    label (maxLevelLabel, TRANS ("Level Restriction Set"), TRANS ("Level Restriction is set under the Setup Tab"), 15.0f, juce::Justification::centred);
    maxLevelLabel.setName ("maxLevelLabel");

    adapterPicture = drawable (BinaryData::adapter_svg, BinaryData::adapter_svgSize);
    microphonePicture = drawable (BinaryData::microphone_svg, BinaryData::microphone_svgSize);

    updateGroupButtons();
    auto* s = setup();
    layoutView = std::make_unique<CustomHexLayoutComponent> (copy.has_value() ? copy->rings : 7, false);
    addAndMakeVisible (*layoutView);
    setSize (600, 400);

    if (copy.has_value())
        layoutView->setLoudspeakers (devices, true, copy->generation);

    showState (muteButton, MUTED);
    for (auto* b : { &dimButton, &presetButton1, &presetButton2, &standardSplButton })
        b->setClickingTogglesState (true);

    levelValue = s != nullptr ? (double) s->Volume.load() : (double) MASTER_LEVEL_POSITION.load();
    masterSlider.getValueObject().referTo (levelValue);

    const float limit = restriction();
    maxLevelLabel.setVisible (! (limit == 0.0f || (s != nullptr && limit > s->Volume)));
    bassManagementButton.setClickingTogglesState (true);

    // Sooner while the setup was not read yet.
    startTimer (setupShown ? 500 : 50);
    if (myController != nullptr)
    {
        setupNameLabel.setText (ComposedName::of (myController->files().getSetupName()), juce::dontSendNotification);
        for (auto* b : { &myController->level().volumeBroadcaster, &myController->spareBroadcaster,
                         &myController->level().bypassBroadcaster, &myController->level().dimBroadcaster,
                         &myController->level().muteBroadcaster, &myController->statusBroadcaster,
                         &myController->knobActionBroadcaster, &myController->groupBroadcaster })
            b->addChangeListener (this);
        if (auto* a = myController->adapter.get())
            for (auto* b : { &a->micBroadcaster, &a->potBroadcaster, &a->potLevelBroadcaster })
                b->addChangeListener (this);
    }
    masterSlider.setEnabled (! potentiometerHoldsLevel());
    setComponentID ("MonitorController");

    UpdateControlStates();
    checkStandardSPL();
    playAllButton.toFront (false);
    lookAndFeelChanged();

    masterSlider.onStep = [this] (double step) { stepLevel (step); };
    levelLabel.setEditable (true, true, false);
    levelLabel.onTextChange = [this] { typedLevel(); };

    if (commandManager != nullptr)
        addKeyListener (commandManager->getKeyMappings());

    clickModeBox.addItem (TRANS ("Solo"), 1);
    clickModeBox.addItem (TRANS ("Mute"), 2);
    clickModeBox.addItem (TRANS ("Info"), 3);
    clickModeBox.addItem (TRANS ("Edit"), 4);
    juce::String mode = "edit";
    if (auto* settings = userSettings())
        mode = settings->getValue ("clickmode", "edit");
    int item = 0;
    if (mode.equalsIgnoreCase ("solo") || mode.equalsIgnoreCase ("solo-x")) item = 1;
    else if (mode.equalsIgnoreCase ("mute")) item = 2;
    else if (mode.equalsIgnoreCase ("info")) item = 3;
    else if (mode.equalsIgnoreCase ("edit")) item = 4;
    clickModeBox.setSelectedId (item, juce::dontSendNotification);
    // The choice is applied once the page is complete, also when nothing is selected.
    juce::Component::SafePointer<MonitorControllerComponent> self (this);
    juce::MessageManager::callAsync ([self] { if (self != nullptr) self->comboBoxChanged (&self->clickModeBox); });

    initBypassTunefitButton();
    updateStatus();   // the first status shown is read, not assumed

    startUpdateCheck();
    // Never from a question or another window over the panel: the keys the
    // user types there would come here, where they answer nothing.
    focusLater.start (2000, [self] {
        if (self != nullptr && self->isShowing() && ! self->isCurrentlyBlockedByAnotherModalComponent())
            self->grabKeyboardFocus();
    });
}

MonitorControllerComponent::~MonitorControllerComponent()
{
    if (commandManager != nullptr)
        removeKeyListener (commandManager->getKeyMappings());
    if (myController != nullptr)
    {
        if (auto* a = myController->adapter.get())
            for (auto* b : { &a->micBroadcaster, &a->potBroadcaster, &a->potLevelBroadcaster })
                b->removeChangeListener (this);
        for (auto* b : { &myController->level().volumeBroadcaster, &myController->spareBroadcaster,
                         &myController->level().bypassBroadcaster, &myController->level().dimBroadcaster,
                         &myController->level().muteBroadcaster, &myController->statusBroadcaster,
                         &myController->knobActionBroadcaster, &myController->groupBroadcaster })
            b->removeChangeListener (this);
    }
}

void MonitorControllerComponent::startUpdateCheck()
{
    // The check may wait for the network: it runs beside the message thread
    // and its answer is dropped when the page has gone.
    juce::Component::SafePointer<MonitorControllerComponent> self (this);
    updateCheckLater.start (updateCheckDelayMs, [self] {
        if (self == nullptr)
            return;
        auto job = updateCheck;
        if (job == nullptr)
        {
            const auto root = myCloud != nullptr ? myCloud->calibrationRoot : juce::String();
            job = [root] {
                JuceHttpClient http;
                return UpdateCheck::isRNXUpdateAvailable (http, root, RNX_VERSION_TEXT);
            };
        }
        self->updatePending = UpdateCheck::runBeside (std::move (job), [] (const juce::String& answer) {
            if (answer == "yes")
                programAlerts().showMessage (TRANS ("Software update available"), TRANS ("RNX update available."));
        });
    });
}

// ---------------------------------------------------------------------------
// Layout and painting
// ---------------------------------------------------------------------------

void MonitorControllerComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    auto take = [] (int& rest, int amount) { const int t = juce::jmin (amount, juce::jmax (0, rest)); rest -= t; return t; };

    int h = H;
    const int T = take (h, 24);
    const int Hrem = H - T;

    int w = W;
    const int L = take (w, 100);
    const int G = take (w, 8);
    const int S = take (w, 100);
    const int Xs = L + G;
    const int R = take (w, L + S + 8);
    const int W4 = w;

    const int Q = juce::jmin (W4, Hrem);
    layoutView->setBounds (Xs + S + (W4 - Q) / 2, T + (Hrem - Q) / 2, Q, Q);

    {
        int rest = Hrem, y = T;
        for (int i = 0; i < groupButtons.size(); ++i)
        {
            y += take (rest, i == 0 ? 32 : 24);
            const int bh = take (rest, 32);
            groupButtons[i]->setBounds (W - R, y, R, bh);
            y += bh;
        }
    }

    int rest = Hrem, y = T;
    firstGap = 0;
    controlHeight = 0;
    juce::Component* left[] { &muteButton, &dimButton, &standardSplButton, &presetButton1, &presetButton2,
                              &bassManagementButton, &calibrationBypassButton, &clickModeBox };
    for (int i = 0; i < 8; ++i)
    {
        const int gap = take (rest, i == 0 ? 32 : 24);
        if (i == 0)
            firstGap = gap;
        y += gap;
        const int ch = take (rest, 32);
        if (i == 0)
            controlHeight = ch;
        left[i]->setBounds (0, y, L, ch);
        y += ch;
    }

    linkComponent.setBounds (standardSplButton.getRight(), standardSplButton.getY() + standardSplButton.getHeight() / 2, 16, 56);
    levelLabel.setBounds (Xs, T, S, firstGap);

    const int F = take (rest, 32);
    const int m = juce::jmin (L, 32);
    adapterArea = juce::Rectangle<int> (0, H - F, L - m, F).toFloat();
    microphoneArea = juce::Rectangle<int> (L - m, H - F, m, F).toFloat();

    splLabel.setBounds (Xs, H - controlHeight, S, controlHeight);
    splLabel.toFront (false);

    const int a = juce::jmin (20, S);
    const int b = juce::jmin (20, S - a);
    masterSlider.setBounds (Xs + a, T + firstGap, S - a - b, juce::jmax (0, Hrem - firstGap - controlHeight));

    setupNameLabel.setBounds (W - 273, 0, 272, 24);
    statusLabel.setBounds (W - 273, 24, 272, 24);
    playAllButton.setBounds (W / 2 - 49, H - 36, 100, 30);
    // The restriction note sits in the top strip, above the level readout.
    maxLevelLabel.setBounds (Xs, 0, 2 * S, T);

    playAllButton.setVisible (W >= 500);
    layoutView->setVisible (W >= 500);
    statusLabel.setVisible (W >= 300);
    setupNameLabel.setVisible (W >= 300);
}

void MonitorControllerComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    if (adapterPicture != nullptr)
        adapterPicture->drawWithin (g, adapterArea, juce::RectanglePlacement::centred, 1.0f);

    if (myController != nullptr && myController->adapter != nullptr
        && myController->adapter->micCounter >= Adapter::kMicConnectedCount && microphonePicture != nullptr)
        microphonePicture->drawWithin (g, microphoneArea, juce::RectanglePlacement::centred, 1.0f);
}

void MonitorControllerComponent::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();
    for (auto* b : groupButtons)
        b->setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::activeStateColourId));
    muteButton.setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::alertStateColourId));
    dimButton.setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::cautionStateColourId));
    for (auto* b : { &presetButton1, &presetButton2, &standardSplButton })
        b->setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::activeStateColourId));
    bassManagementButton.setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::alertStateColourId));
    calibrationBypassButton.setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::activeStateColourId));
    calibrationBypassButton.setColour (juce::TextButton::buttonColourId, lf.findColour (juce::TextButton::buttonColourId));

    const auto line = lf.findColour (VarkeloLookAndFeel::iconLineColourId);
    const auto fill = lf.findColour (VarkeloLookAndFeel::iconFillColourId).withAlpha ((juce::uint8) 0);
    if (adapterPicture != nullptr)
    {
        adapterPicture->replaceColour (pictureFillColour, fill);
        adapterPicture->replaceColour (pictureLineColour, line);
    }
    if (microphonePicture != nullptr)
        microphonePicture->replaceColour (pictureLineColour, line);
    pictureLineColour = line;
    pictureFillColour = fill;

    if (myController != nullptr)
        initBypassTunefitButton();
    repaint();
}

void MonitorControllerComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* a = myController != nullptr ? myController->adapter.get() : nullptr;
    if (a == nullptr || ! (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown()))
        return;
    const auto p = e.getPosition();
    const auto area = adapterArea;
    if (! ((float) p.x >= area.getX() && (float) p.y >= area.getY() && (float) p.x < area.getRight() && (float) p.y < area.getBottom()))
        return;
    // The box points at the adapter picture, left of the microphone readout.
    const auto target = splLabel.getBounds().translated (-(splLabel.getWidth() + (int) microphoneArea.getWidth()), 0);
    InfoPanels::openAdapterInfo (*a, *this, target);
}

// ---------------------------------------------------------------------------
// Periodic refresh and broadcasts
// ---------------------------------------------------------------------------

int MonitorControllerComponent::microphoneSpl (int raw, double correction)
{
    return MicrophoneCheck::splOf (raw, correction);
}

bool MonitorControllerComponent::showsSetup() const
{
    return setupShown && ! groupButtonsStale
           && (myController == nullptr || myController->setupGeneration.load() == shownSetup);
}

void MonitorControllerComponent::followSetup()
{
    // The controller may have opened another setup while this page is shown
    // (its units and groups are new, the old ones go): the page takes the new
    // ones before it touches any unit again.
    const unsigned generation = myController != nullptr ? myController->setupGeneration.load() : 0u;
    if (setupShown && generation == shownSetup)
        return;
    const auto copy = copySetup();
    if (! copy.has_value())
        return;   // the lock is busy: the timer tries again
    shownSetup = copy->generation;
    devices = copy->devices;
    setupShown = true;
    if (getTimerInterval() != 500)
        startTimer (500);
    const int rings = copy->rings;
    if (rings != layoutView->rings)
    {
        removeChildComponent (layoutView.get());
        layoutView = std::make_unique<CustomHexLayoutComponent> (rings, false);
        addAndMakeVisible (*layoutView);
        if (const int index = clickModeBox.getSelectedItemIndex(); index >= 0 && index <= 3)
            layoutView->setClickMode (clickModes[index]);
        resized();
    }
    layoutView->setLoudspeakers (devices, true, shownSetup);
    updateGroupButtons (true);
    setupNameLabel.setText (myController != nullptr ? ComposedName::of (myController->files().getSetupName()) : juce::String(),
                            juce::dontSendNotification);
}

void MonitorControllerComponent::timerCallback()
{
    followSetup();
    layoutView->refresh();
    if (groupButtonsStale)
        updateGroupButtons();
    if (groupTextsStale && refreshGroupTexts())
        initBypassTunefitButton();

    auto* a = myController != nullptr ? myController->adapter.get() : nullptr;
    if (a != nullptr && a->micCounter >= Adapter::kMicConnectedCount)
        splLabel.setText (juce::String (microphoneSpl (a->micRms, a->micCorrection)) + " dBSPL",
                          juce::dontSendNotification);
    else
        splLabel.setText ({}, juce::dontSendNotification);

    updateStatus();
}

void MonitorControllerComponent::updateStatus()
{
    if (myController == nullptr)
        return;
    using S = MainController::SystemStatus;
    bool known = false;
    const auto status = myController->systemStatus (known);
    if (known)
        statusLabel.setText (status == S::adapterOffline ? TRANS ("Status: Adapter Offline")
                             : status == S::unitsOffline ? TRANS ("Status: LS Offline")
                                                         : TRANS ("Status: OK"),
                             juce::dontSendNotification);
    setupNameLabel.setText (ComposedName::of (myController->files().getSetupName()), juce::dontSendNotification);
}

void MonitorControllerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr)
        return;
    followSetup();
    auto* a = myController->adapter.get();
    if (source == &myController->level().volumeBroadcaster || source == &myController->knobActionBroadcaster
        || source == &myController->spareBroadcaster)
        handleVolumeChange();
    else if (source == &myController->level().bypassBroadcaster)
        showState (bassManagementButton, BM_BYPASSED);
    else if (source == &myController->level().muteBroadcaster)
        showState (muteButton, MUTED);
    else if (source == &myController->level().dimBroadcaster)
        showState (dimButton, DIMMED);
    else if (source == &myController->groupBroadcaster)
    {
        updateGroupButtons();
        handleGroupChange();
    }
    else if (source == &myController->statusBroadcaster)
        updateStatus();
    else if (a != nullptr && source == &a->potBroadcaster)
        masterSlider.setEnabled (! potentiometerHoldsLevel());
    else if (a != nullptr && source == &a->potLevelBroadcaster)
        handleVolumeChange();
    else if (a != nullptr && source == &a->micBroadcaster)
        repaint();
}

void MonitorControllerComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &clickModeBox)
        return;
    followSetup();
    clearSoloMutes (false);
    playAllButton.setVisible (true);
    const int index = clickModeBox.getSelectedItemIndex();
    if (index < 0 || index > 3)
        return;
    layoutView->setClickMode (clickModes[index]);
    if (auto* settings = userSettings())
        settings->setValue ("clickmode", clickModes[index]);
}

// ---------------------------------------------------------------------------
// Level and state buttons
// ---------------------------------------------------------------------------

void MonitorControllerComponent::showRestrictionIndicator (bool visible)
{
    maxLevelLabel.setVisible (visible);
}

bool MonitorControllerComponent::restrictionIndicatorShown() const
{
    return maxLevelLabel.isVisible();
}

float MonitorControllerComponent::restriction() const
{
    auto* s = setup();
    return s != nullptr ? s->Volume_Max_Limit.load() : 0.0f;
}

float MonitorControllerComponent::limitedLevel (float v) const
{
    const float r = restriction();
    return juce::jmax (-130.0f, juce::jmin (v, r));
}

bool MonitorControllerComponent::splMode() const
{
    const auto p = levelPresets();
    return standardSplButton.getToggleState() && p.has_value() && p->calibratedLevel > -120.0f;
}

bool MonitorControllerComponent::potentiometerHoldsLevel() const
{
    auto* a = myController != nullptr ? myController->adapter.get() : nullptr;
    return a != nullptr && ! a->busy && a->potPresent != 0;
}

void MonitorControllerComponent::applyLevel (float level)
{
    level = limitedLevel (level);
    if (myController != nullptr)
        myController->level().set (level, false);
    else
        MASTER_LEVEL_POSITION = level;
}

void MonitorControllerComponent::stepLevel (double step)
{
    if (myController == nullptr)
    {
        masterSlider.setValue (masterSlider.getValue() + step, juce::sendNotificationSync);
        return;
    }
    myController->level().stepBy ((float) step, false);
    handleVolumeChange();
}

void MonitorControllerComponent::resendLevel()
{
    if (myController == nullptr)
    {
        // Without a controller the slider's value is the level.
        applyLevel ((float) masterSlider.getValue());
        return;
    }
    myController->level().resend();
    handleVolumeChange();
}

void MonitorControllerComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &masterSlider)
        return;
    // The value the user moved the slider to, limited here: springing back
    // is not a second notification, which would read the slider again later,
    // when it may still show an older level than another source set since.
    float v = (float) masterSlider.getValue();
    const float r = restriction();
    if (r == 0.0f || v < r)
        maxLevelLabel.setVisible (false);
    else
    {
        v = r;
        masterSlider.setValue (r, juce::dontSendNotification);
        maxLevelLabel.setVisible (true);
    }
    applyLevel (v);
    checkStandardSPL();
    updatePresetButtons();
}

void MonitorControllerComponent::runOnController (std::function<void()> task, std::function<void()> then)
{
    ++pendingWork;
    juce::Component::SafePointer<MonitorControllerComponent> self (this);
    tasks.post (std::move (task), [self, then] {
        if (self == nullptr)
            return;
        self->followSetup();
        --self->pendingWork;
        if (then)
            then();
    });
}

void MonitorControllerComponent::clearSoloMutes (bool unmute, std::function<void (bool unmuted)> then)
{
    // Every unit's group mode is sent again: beside the message thread, under
    // the controller's lock, as the poll touches the same units. The solos
    // cleared are those of the setup shown: an open queued before keeps its own.
    auto* c = myController;
    if (c == nullptr)
        return;
    auto applied = std::make_shared<bool> (false);
    auto clear = SetupChange::task (*c, c->setupGeneration.load(),
                                    "The solos were not cleared: another setup was opened since it was asked for.",
                                    [] (RNXSetup& s) { s.setClearSoloMutes(); }, applied);
    auto unmuted = std::make_shared<bool> (false);
    runOnController (
        [c, clear, applied, unmute, unmuted] {
            clear();
            if (*applied && unmute && MUTED.load())
            {
                c->level().setMute (false, false);
                *unmuted = true;
            }
        },
        [applied, unmuted, then] {
            if (*applied && then)
                then (*unmuted);
        });
}

void MonitorControllerComponent::afterClick()
{
    withGroupStates ([this] (const GroupStates& states) { bassManagementButton.setEnabled (states.needBassManagement); });
}

void MonitorControllerComponent::buttonClicked (juce::Button* b)
{
    followSetup();
    const bool toggle = b->getToggleState();
    auto* c = myController;
    // A group, a bypass or the solos belong to the setup the click was made
    // on: queued behind an open, they are not applied to the setup opened.
    // Mute and dim are the user's level, which goes with whatever setup is in.
    const unsigned shown = c != nullptr ? c->setupGeneration.load() : 0;

    // Operations that wait for the controller's lock, its pauses or many
    // exchanges run beside the message thread; their follow-up comes back.
    if (const int i = groupButtons.indexOf (static_cast<juce::TextButton*> (b)); i >= 0)
    {
        if (toggle && c != nullptr)
            runOnController ([c, i, shown] { c->changeGroup (i + 1, false, shown); },
                             [this] { updateGroupButtons(); handleGroupChange(); afterClick(); });
        return;
    }
    // Mute, dim and the bypass: each click turns over the state in effect at
    // its turn, in the order clicked. What the button shows may be behind a
    // change another source or a group's stored state made just before, and
    // a click that asked for the opposite of it would change nothing.
    if (b == &muteButton)
    {
        if (c != nullptr)
        {
            ++clicksOnTheirWay[b];
            runOnController ([c] { c->level().toggleMute (false); }, [this] {
                --clicksOnTheirWay[&muteButton];
                layoutView->repaint();
                UpdateControlStates();
                afterClick();
            });
        }
        return;
    }
    if (b == &dimButton)
    {
        if (c != nullptr)
        {
            ++clicksOnTheirWay[b];
            runOnController ([c] { c->level().toggleDim(); }, [this] {
                --clicksOnTheirWay[&dimButton];
                UpdateControlStates();
                afterClick();
            });
        }
        return;
    }
    if (b == &bassManagementButton)
    {
        if (c != nullptr)
        {
            ++clicksOnTheirWay[b];
            // For the setup the click was made on; it acts on the group
            // active at its turn, after the group changes clicked before it.
            const auto origin = c->bypassOrigin();
            runOnController ([c, origin] { c->toggleBypassBM (origin); }, [this] {
                --clicksOnTheirWay[&bassManagementButton];
                // A bypass dropped leaves the button as the state it did not change.
                showState (bassManagementButton, BM_BYPASSED);
                afterClick();
            });
        }
        return;
    }
    if (b == &calibrationBypassButton)
    {
        if (c != nullptr)
            runOnController ([c, toggle, shown] { c->setBypassEQ (toggle, shown); },
                             [this] { initBypassTunefitButton(); afterClick(); });
        return;
    }

    const auto presets = levelPresets();
    if ((b == &presetButton1 || b == &presetButton2) && presets.has_value())
    {
        const float p = b == &presetButton1 ? presets->preset1 : presets->preset2;
        const float r = restriction();
        const bool restricted = r != 0.0f && r < p;
        const float level = restricted ? r : p;
        levelValue = (double) level;
        maxLevelLabel.setVisible (restricted);
        applyLevel (level);
        checkStandardSPL();
        updatePresetButtons();
    }
    else if (b == &standardSplButton && c != nullptr && presets.has_value())
    {
        // Its store takes the controller's lock, which a measurement holds
        // for a capture: on the task thread, in the order of the clicks.
        const auto generation = c->setupGeneration.load();
        runOnController ([c, toggle, generation] { c->setReferenceLevelActive (toggle, generation); },
                         [this] { UpdateControlStates(); });
    }
    else if (b == &playAllButton)
    {
        // A muted system is unmuted in the same task, in the order of the
        // clicks: a mute clicked after it stands.
        clearSoloMutes (true, [this] (bool unmuted) {
            if (unmuted)
            {
                layoutView->repaint();
                UpdateControlStates();
            }
            layoutView->refresh();
        });
    }
    afterClick();
}

void MonitorControllerComponent::UpdateControlStates()
{
    // The level in effect, never the slider's: the slider follows a level
    // another source set only when its announcement arrives, and this runs
    // after a mute, dim, group or preset change whether it has or not.
    resendLevel();
    checkStandardSPL();
    updatePresetButtons();

    // The group's stored states are applied beside the message thread, in
    // the order of the clicks (a group switched brings its own); the
    // buttons then only show the states in effect. A button set with a
    // notification would act again on a read made before a click that came
    // meanwhile and set that click back.
    withGroupStates ([this] (const GroupStates& states) {
        bassManagementButton.setEnabled (states.needBassManagement);
        showState (dimButton, DIMMED);
        showState (muteButton, MUTED);
        showState (bassManagementButton, BM_BYPASSED);
    }, true);
}

void MonitorControllerComponent::showState (juce::Button& b, bool state)
{
    // A click of the button still on its way shows what the user clicked
    // until its own follow-up shows what it did: a state read before it
    // does not flip the button back meanwhile.
    if (clicksOnTheirWay[&b] == 0)
        b.setToggleState (state, juce::dontSendNotification);
}

void MonitorControllerComponent::withGroupStates (std::function<void (const GroupStates&)> apply, bool applyStored)
{
    // The controller thread writes the group's stored states and the units'
    // group membership under its lock: they are read under that lock, beside
    // the message thread, and shown when they come back.
    auto* c = myController;
    if (c == nullptr)
        return;
    auto states = std::make_shared<GroupStates>();
    runOnController (
        [c, states, applyStored] {
            if (applyStored)
            {
                c->applyGroupStates (false);
                // The poll's pass over the changed devices stores the states
                // in effect into the active group: only once the group's own
                // stored states have been applied, else a group just
                // switched to would lose them to the last group's.
                c->devicesChanged = true;
            }
            std::lock_guard<std::mutex> lock (c->controllerMutex);
            auto* s = c->setup.get();
            auto* g = s != nullptr ? s->activeGroup() : nullptr;
            if (g == nullptr)
                return;
            states->valid = true;
            states->needBassManagement = s->getNeedBassManagement();
        },
        [states, apply] {
            if (states->valid)
                apply (*states);
        });
}

void MonitorControllerComponent::handleVolumeChange()
{
    levelValue = (double) MASTER_LEVEL_POSITION.load();
    const float r = restriction();
    maxLevelLabel.setVisible (r != 0.0f && r <= MASTER_LEVEL_POSITION);
    showState (muteButton, MUTED);
    updatePresetButtons();
    checkStandardSPL();
}

void MonitorControllerComponent::checkStandardSPL()
{
    const double v = masterSlider.getValue();
    const auto p = levelPresets();
    if (splMode() && p.has_value())
    {
        const float spl = (float) (v - p->calibratedLevel + p->targetLevel);
        levelLabel.setText (juce::String::formatted ("%.1f dBSPL", (double) spl), juce::dontSendNotification);
    }
    else
        levelLabel.setText (juce::String::formatted ("%.1f dB", v), juce::dontSendNotification);
}

void MonitorControllerComponent::updatePresetButtons()
{
    const auto presets = levelPresets();
    if (! presets.has_value())
        return;
    const float c = presets->calibratedLevel;
    const int t = presets->targetLevel;
    const float p1 = presets->preset1, p2 = presets->preset2;

    if (presets->referenceLevelActive && c > -120.0f)
    {
        standardSplButton.setButtonText (TRANS ("SPL"));
        standardSplButton.setEnabled (true);
        standardSplButton.setToggleState (true, juce::dontSendNotification);
        linkComponent.setVisible (true);
        auto spl = [c, t] (float p) { char b[32]; std::snprintf (b, sizeof b, "%g", (double) (float) (p - c + (float) t)); return juce::String (b) + " dBSPL"; };
        presetButton1.setButtonText (spl (p1));
        presetButton2.setButtonText (spl (p2));
    }
    else
    {
        if (c <= -120.0f)
        {
            standardSplButton.setButtonText (TRANS ("No Ref Level"));
            standardSplButton.setEnabled (false);
            linkComponent.setVisible (false);
        }
        else
        {
            standardSplButton.setButtonText (TRANS ("SPL"));
            standardSplButton.setEnabled (true);
            linkComponent.setVisible (true);
        }
        standardSplButton.setToggleState (false, juce::dontSendNotification);
        presetButton1.setButtonText (juce::String (p1, 1) + " dB");
        presetButton2.setButtonText (juce::String (p2, 1) + " dB");
    }
    presetButton1.setToggleState (p1 == MASTER_LEVEL_POSITION.load(), juce::dontSendNotification);
    presetButton2.setToggleState (p2 == MASTER_LEVEL_POSITION.load(), juce::dontSendNotification);
}

void MonitorControllerComponent::typedLevel()
{
    const auto text = levelLabel.getText();
    // A text without a number is not a level: the readout comes back and nothing is sent.
    if (! startsWithNumber (text))
    {
        checkStandardSPL();
        return;
    }

    const float x = (float) OutsideNumber::readDouble (text.trimStart().replaceCharacter (',', '.'));
    float level = x;
    if (const auto p = levelPresets(); p.has_value() && splMode())
        level = x - (float) p->targetLevel + p->calibratedLevel;
    else if (x > 0.0f)
        level = -x;

    const float L = limitedLevel (level);
    // Compared with the level in effect, not the slider, which may still show
    // an older one: the level typed is never dropped as if it were in effect.
    const float inEffect = myController != nullptr ? MASTER_LEVEL_POSITION.load() : (float) masterSlider.getValue();
    if (L != inEffect && ! potentiometerHoldsLevel())
    {
        masterSlider.setValue (L, juce::dontSendNotification);
        applyLevel (L);
    }
    checkStandardSPL();
}

void MonitorControllerComponent::initBypassTunefitButton()
{
    // The stamp from the controller's copy: a calibration import writes it on its worker.
    const auto presets = levelPresets();
    auto& lf = getLookAndFeel();
    const auto off = lf.findColour (juce::TextButton::buttonColourId);
    if (! presets.has_value() || ! presets->calibrated)
    {
        calibrationBypassButton.setEnabled (false);
        calibrationBypassButton.setToggleState (false, juce::dontSendNotification);
        calibrationBypassButton.setButtonText (TRANS ("Not Calibrated"));
        calibrationBypassButton.setColour (juce::TextButton::buttonOnColourId, off);
        calibrationBypassButton.setColour (juce::TextButton::buttonColourId, off);
        return;
    }

    calibrationBypassButton.setColour (juce::TextButton::buttonColourId, off);
    calibrationBypassButton.setColour (juce::TextButton::buttonOnColourId, lf.findColour (VarkeloLookAndFeel::activeStateColourId));
    calibrationBypassButton.setEnabled (true);
    const bool modified = calibrationModified;
    if (! EQ_Bypassed)
    {
        calibrationBypassButton.setButtonText (TRANS ("Calibrated") + (modified ? "*" : ""));
        calibrationBypassButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        calibrationBypassButton.setToggleState (false, juce::dontSendNotification);
        calibrationBypassButton.setButtonText (TRANS ("Cal Bypassed"));
    }
}

// ---------------------------------------------------------------------------
// Group buttons
// ---------------------------------------------------------------------------

std::optional<MonitorControllerComponent::SetupCopy> MonitorControllerComponent::copySetup()
{
    SetupCopy copy;
    if (myController == nullptr)
        return copy;
    // The controller thread adds units and the layout editor writes the grid
    // under the lock; the generation read with them names their setup.
    const auto lock = lockWithinAFrame (myController->controllerMutex);
    if (! lock.owns_lock())
        return std::nullopt;
    copy.generation = myController->setupGeneration.load();
    if (auto* s = myController->setup.get())
    {
        for (auto& d : s->devices)
            copy.devices.push_back (d.get());
        copy.rings = s->GridSize;
    }
    return copy;
}

void MonitorControllerComponent::updateGroupButtons (bool renew)
{
    // The groups' names, copied under the controller's lock: a group
    // duplicated, deleted or renamed on the task thread changes them there.
    // It is taken only when free (the page's making and a new setup's groups
    // too: a measurement holds it for a whole capture): else the buttons
    // keep what they show and the timer tries again.
    juce::StringArray names;
    bool namesRead = true;   // none to read without a setup: the buttons' own texts
    // Which group is lit needs no lock (the number is atomic): a follow-up
    // that meets the lock held (the next group change's, a poll step) still
    // lights the group in effect, never the one clicked before a change that
    // came after it, until a retry.
    int active = 0;
    if (auto* s = setup())
    {
        // New buttons and another setup's names may wait a frame for it.
        auto lock = renew || groupButtons.size() < 10
                        ? lockWithinAFrame (myController->controllerMutex)
                        : std::unique_lock<std::mutex> (myController->controllerMutex, std::try_to_lock);
        active = s->Active_Group.load();
        if (! lock.owns_lock())
        {
            groupButtonsStale = true;
            namesRead = false;   // buttons made now get their texts at the retry
            if (groupButtons.size() == 10)
            {
                for (int i = 0; i < 10; ++i)
                    groupButtons[i]->setToggleState (i + 1 == active && groupButtons[i]->isVisible(),
                                                     juce::dontSendNotification);
                return;
            }
        }
        else
        {
            for (auto& g : s->groups)
                names.add (g->Group_Name);
            active = s->activeGroup() != nullptr ? s->Active_Group.load() : 0;
            groupButtonsStale = false;
        }
    }
    const int count = names.size();

    for (int i = 0; i < 10; ++i)
    {
        const bool shown = i < count;
        const juce::String text = shown ? ComposedName::of (names[i]) : "Group preset " + juce::String (i + 1);
        const bool on = shown && i + 1 == active;

        if (i >= groupButtons.size())
        {
            auto* b = groupButtons.add (new juce::TextButton (text));
            addAndMakeVisible (b);
            b->addListener (this);
            b->setRadioGroupId (11);
            b->setClickingTogglesState (true);
            b->setColour (juce::TextButton::buttonOnColourId,
                          getLookAndFeel().findColour (VarkeloLookAndFeel::activeStateColourId));
            b->setEnabled (shown);
        }
        auto* b = groupButtons[i];
        if (namesRead)
        {
            // As the setup has them now: another setup's groups, or a group
            // duplicated, deleted or renamed since they were last read.
            b->setButtonText (text);
            b->setEnabled (shown);
        }
        b->setToggleState (on, juce::dontSendNotification);
        b->setVisible (shown);
    }
    refreshGroupTexts();
}

bool MonitorControllerComponent::refreshGroupTexts()
{
    // The tooltips and the calibration button read the group's unit models,
    // which the controller thread changes under its lock: read only while
    // that lock can be had at once, else again at the next refresh.
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
    {
        lock = std::unique_lock<std::mutex> (myController->controllerMutex, std::try_to_lock);
        // The page's units are the setup's it shows: once another setup came
        // in, they are read only after the page took the new ones.
        if (! lock.owns_lock() || myController->setupGeneration.load() != shownSetup)
        {
            groupTextsStale = true;
            return false;
        }
    }
    auto* s = setup();
    const int count = s != nullptr ? juce::jmin (groupButtons.size(), (int) s->groups.size()) : 0;
    for (int i = 0; i < count; ++i)
        groupButtons[i]->setTooltip (getGroupTooltipString (i));

    calibrationModified = false;
    for (auto* d : devices)
        if (d->model != nullptr && d->model->groupOn
            && (d->model->calibrationStatusFlag == 2 || d->model->calibrationStatusFlag == 4))
            calibrationModified = true;
    groupTextsStale = false;
    return true;
}

void MonitorControllerComponent::closeSecondaryWindows()
{
    if (auto* host = PageHost::current())
        host->closeSecondaryWindows();
    else
        closeAllSecondaryWindows();
}

void MonitorControllerComponent::handleGroupChange()
{
    // The page's units are those of the setup it shows, tagged with it: a
    // setup opened since makes the grid drop them, not read them.
    if (myController != nullptr)
        layoutView->setLoudspeakers (devices, true, shownSetup);
    UpdateControlStates();
    closeSecondaryWindows();
    initBypassTunefitButton();
}

void MonitorControllerComponent::changeGroup()
{
    auto* c = myController;
    if (c == nullptr || setup() == nullptr)
        return;
    // The page that asked changed this setup's group: an open queued before
    // the re-apply keeps its own group and states.
    const unsigned generation = c->setupGeneration.load();
    runOnController (
        [c, generation] {
            int active = 0;
            {
                std::lock_guard<std::mutex> g (c->controllerMutex);
                active = c->setup != nullptr ? c->setup->Active_Group.load() : 0;
            }
            c->changeGroup (active, false, generation);
            // Each stored state only over the one in effect when it was
            // read: a state another source sets meanwhile stands.
            c->applyGroupStates (true, generation);
        },
        [this] {
            layoutView->setLoudspeakers (devices, true, shownSetup);
            UpdateControlStates();
            closeSecondaryWindows();
        });
}

void MonitorControllerComponent::updateTooltipsAfterGroupEdit()
{
    // Every group's tooltip is built again (the active one is among them,
    // whatever Active_Group holds), then the calibration button.
    refreshGroupTexts();
    initBypassTunefitButton();
}

juce::String MonitorControllerComponent::getGroupTooltipString (int index)
{
    auto* s = setup();
    if (s == nullptr || index < 0 || index >= (int) s->groups.size())
        return {};
    const GroupModel& g = *s->groups[(size_t) index];
    juce::String text;

    // Calibration.
    if (g.Group_Calibrated.equalsIgnoreCase ("Not calibrated!"))
        text << TRANS ("Calibrated: No") << "\n";
    else if (g.models.empty())
        text << TRANS ("Calibrated: Yes") << "\n";
    else
    {
        int flag = 0;
        bool modified = false;
        for (auto& m : g.models)
        {
            if (! m->groupOn)
                continue;
            flag = m->calibrationStatusFlag;
            if (flag == 4 || flag == 2)
            {
                modified = true;
                break;
            }
        }
        if (modified && flag == 4)      text << TRANS ("Calibrated: Yes (TuneFit 2 - Modified)");
        else if (modified && flag == 2) text << TRANS ("Calibrated: Yes (TuneFit 1 - Modified)");
        else if (flag == 3)             text << TRANS ("Calibrated: Yes (TuneFit 2)");
        else if (flag == 1)             text << TRANS ("Calibrated: Yes (TuneFit 1)");
        else                            text << TRANS ("Calibrated: Yes");
        text << "\n";
    }

    // Signal.
    bool digitalInput = false;
    for (auto& m : g.models)
        if (m->groupOn && (m->getInput() & 3) != 0)
            digitalInput = true;
    text << (g.Group_Audio == 4 && ! digitalInput ? TRANS ("Signal: Analog") : TRANS ("Signal: Digital")) << "\n\n";

    // Bass management.
    text << TRANS ("Bass Management") << ": ";
    if (! g.Group_Crossover_GlobalMode)
        text << TRANS ("Individual");
    else if (g.Group_Crossover == 1)
        text << TRANS ("Global") << ", " << TRANS ("Full Band");
    else
        text << TRANS ("Global") << ", " << juce::String (g.Group_Crossover) << "Hz";
    text << "\n";

    // Tone profile.
    juce::String profile;
    switch (g.Group_RoomProfile)
    {
        case 1: profile = TRANS ("HF Tilt: 6kHz, -2dB"); break;
        case 2: profile = TRANS ("HF Tilt: 6kHz, -4dB"); break;
        case 3: profile = TRANS ("Video Screen: 6kHz, +3.0dB"); break;
        case 4: profile = TRANS ("Modified X-Curve"); break;
        case 5: profile = TRANS ("Manual"); break;
        default: profile = TRANS ("None"); break;
    }
    text << TRANS ("Tone Contour Shaper") << ": " << profile << "\n\n";

    text << TRANS ("System Delay") << ": " << juce::String (g.Video_Delay) << "ms\n";
    text << TRANS ("Group Sensitivity") << ": " << juce::String (g.Group_Sensitivity, 1) << "dB\n\n";

    for (auto* d : devices)
        if (d->model != nullptr && d->model->groupOn
            && (d->modelString == "6231A" || d->modelString == "6241A" || d->modelString == "6251B"
                || d->modelString == "6261A"))
        {
            text << TRANS ("Extended Phase Linearity") << ": "
                 << (g.GroupDelayCompensation == 2 ? TRANS ("ON") : TRANS ("OFF")) << "\n";
            break;
        }
    return text;
}
