#include "InfoPanel.h"

#include "ui/AppGlobals.h"
#include "ui/ComposedName.h"
#include "BinaryData.h"
#include "MainComponent.h"
#include "ui/VarkeloLookAndFeel.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"

#include <cmath>
#include <optional>

namespace
{
using LF = VarkeloLookAndFeel;

juce::Array<InfoPanel*>& livePanels()
{
    static juce::Array<InfoPanel*> panels;
    return panels;
}

// The active group's name from the controller's copy (taken again when its
// lock is free, else the one its last holder left): the message thread never
// waits for an import or a group change holding the lock, and the copy is
// the one that holder left once it is done, which its announcement brings.
juce::String activeGroupName()
{
    auto* c = myController;
    const auto p = c != nullptr ? c->levelPresets() : std::nullopt;
    return p.has_value() ? p->groupName : juce::String();
}

Adapter* adapter()
{
    return myController != nullptr ? myController->adapter.get() : nullptr;
}

juce::String oneDecimal (double v)
{
    return juce::String::formatted ("%.1f", v);
}
} // namespace

InfoPanel::InfoPanel (int delay) : delaySeconds (delay)
{
    struct LabelRow { juce::Label& label; float height; juce::Justification just; juce::Rectangle<int> bounds; };
    const LabelRow labels[] {
        { groupCaption, 12.0f, juce::Justification::topLeft, { 52, 3, 328, 17 } },
        { groupName, 25.0f, juce::Justification::topLeft, { 52, 18, 340, 28 } },
        { levelCaption, 12.0f, juce::Justification::centredLeft, { 52, 52, 152, 17 } },
        { levelValue, 60.0f, juce::Justification::centredLeft, { 56, 80, 160, 60 } },
        { micCaption, 12.0f, juce::Justification::centredLeft, { 239, 52, 157, 17 } },
        { micValue, 20.0f, juce::Justification::centredLeft, { 239, 68, 150, 22 } },
        { statusCaption, 12.0f, juce::Justification::centredLeft, { 239, 96, 152, 17 } },
        { statusValue, 20.0f, juce::Justification::centredLeft, { 239, 112, 157, 22 } },
    };
    for (auto& row : labels)
    {
        row.label.setFont (juce::Font (row.height, juce::Font::bold));
        row.label.setJustificationType (row.just);
        row.label.setEditable (false, false, false);
        row.label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        row.label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        row.label.setBounds (row.bounds);
        addAndMakeVisible (row.label);
    }
    groupCaption.setText (TRANS ("Group Preset:"), juce::dontSendNotification);
    levelCaption.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    micCaption.setText (TRANS ("Mic (dB SPL)"), juce::dontSendNotification);
    statusCaption.setText (TRANS ("System Status:"), juce::dontSendNotification);

    struct ButtonRow { juce::TextButton& button; juce::String text, tip; int y; };
    const ButtonRow buttons[] {
        { muteButton, TRANS ("M"), TRANS ("Mute"), 5 },
        { dimButton, TRANS ("D"), TRANS ("Dim"), 27 },
        { preset1Button, TRANS ("P1"), TRANS ("Preset Level1"), 49 },
        { preset2Button, TRANS ("P2"), TRANS ("Preset Level2"), 71 },
        { bmButton, TRANS ("BM"), TRANS ("Bass management bypass"), 93 },
        { calibrationButton, TRANS ("C"), TRANS ("Calibration bypass"), 115 },
    };
    for (auto& row : buttons)
    {
        row.button.setButtonText (row.text);
        row.button.setTooltip (row.tip);
        row.button.setBounds (0, row.y, 40, 18);
        row.button.addListener (this);
        addAndMakeVisible (row.button);
    }

    lookAndFeelChanged();

    for (auto* b : { &muteButton, &dimButton, &preset1Button, &bmButton, &calibrationButton })
        b->setClickingTogglesState (true);

    setSize (400, 180);
    startTimer (delaySeconds * 1000);
    resetInfo();
    listen (true);
    livePanels().add (this);
}

InfoPanel::~InfoPanel()
{
    livePanels().removeAllInstancesOf (this);
    stopTimer();
    listen (false);
}

void InfoPanel::listen (bool on)
{
    if (myController == nullptr)
        return;
    auto& c = *myController;
    for (auto* b : { &c.level().volumeBroadcaster, &c.spareBroadcaster, &c.level().bypassBroadcaster,
                     &c.level().dimBroadcaster, &c.level().muteBroadcaster, &c.statusBroadcaster,
                     &c.knobActionBroadcaster, &c.groupBroadcaster })
        on ? b->addChangeListener (this) : b->removeChangeListener (this);
    // The adapter's own messages only keep the panel registered; they change nothing shown.
    if (auto* a = adapter())
        for (auto* b : { &a->potLevelBroadcaster, &a->micBroadcaster, &a->potBroadcaster })
            on ? b->addChangeListener (this) : b->removeChangeListener (this);
}

void InfoPanel::deleteAll()
{
    while (! livePanels().isEmpty())
        delete livePanels().getLast();
}

int InfoPanel::liveCount()
{
    return livePanels().size();
}

int InfoPanel::microphoneLevel (int rms, double correction1, double correction2)
{
    int v = -186;
    if (rms >= 1)
        v = (int) (20.0f * std::log10 ((float) rms * 4.656613e-10f)); // single precision, cut toward zero
    return v + 114 + (int) correction1 + (int) correction2;
}

void InfoPanel::resetInfo()
{
    updateLevel();

    const auto name = ComposedName::of (activeGroupName());
    groupName.setText (name, juce::dontSendNotification);
    groupName.setTooltip (name);

    auto* a = adapter();
    if (a == nullptr || a->micCounter == 0)
        micValue.setText ("-", juce::dontSendNotification);
    else
        micValue.setText (oneDecimal (microphoneLevel (a->micRms, a->micCorrection, 0.0)), juce::dontSendNotification);

    updateStatus();
}

void InfoPanel::updateLevel()
{
    const float level = MASTER_LEVEL_POSITION;
    // As the controller copied them under its lock: a reference-level run writes them on its worker.
    const auto p = myController != nullptr ? myController->levelPresets() : std::nullopt;
    if (p.has_value() && p->referenceLevelActive && p->calibratedLevel > -120.0f)
    {
        levelCaption.setText (TRANS ("Level (dB SPL)"), juce::dontSendNotification);
        levelValue.setText (oneDecimal (level - p->calibratedLevel + (float) p->targetLevel),
                            juce::dontSendNotification);
    }
    else
    {
        levelCaption.setText (TRANS ("Level (dBFS)"), juce::dontSendNotification);
        levelValue.setText (oneDecimal (level), juce::dontSendNotification);
    }

    const int colour = MUTED ? LF::alertStateColourId : DIMMED ? LF::cautionStateColourId : LF::iconFillColourId;
    showOn (levelValue, colour);
}

void InfoPanel::showOn (juce::Label& label, int backgroundId)
{
    // On a state colour (red, amber) the text is black or white, whichever
    // reads; on the plain background it keeps the theme's text colour.
    auto& lf = getLookAndFeel();
    const auto background = lf.findColour (backgroundId);
    label.setColour (juce::Label::backgroundColourId, background);
    label.setColour (juce::Label::textColourId,
                     backgroundId == LF::iconFillColourId ? lf.findColour (juce::Label::textColourId)
                     : background.getPerceivedBrightness() > 0.6f ? juce::Colours::black
                                                                  : juce::Colours::white);
}

void InfoPanel::updateStatus()
{
    // The same reading as the main panel's status line.
    using S = MainController::SystemStatus;
    bool known = myController != nullptr;
    const auto state = myController != nullptr ? myController->systemStatus (known) : S::adapterOffline;
    if (known || myController == nullptr)
    {
        statusValue.setText (state == S::adapterOffline ? TRANS ("Adapter Offline")
                             : state == S::unitsOffline ? TRANS ("LS Offline")
                                                        : TRANS ("OK"),
                             juce::dontSendNotification);
        showOn (statusValue, state == S::ok ? LF::iconFillColourId : LF::alertStateColourId);
    }

    muteButton.setToggleState (MUTED, juce::dontSendNotification);
    dimButton.setToggleState (DIMMED, juce::dontSendNotification);
    bmButton.setToggleState (BM_BYPASSED, juce::dontSendNotification);

    // Lit means the room correction is in effect; the button only shows it.
    // The stamp from the controller's copy: a calibration import writes it on its worker.
    const auto p = myController != nullptr ? myController->levelPresets() : std::nullopt;
    calibrationButton.setEnabled (false);
    calibrationButton.setToggleState (p.has_value() && p->calibrated && ! EQ_Bypassed, juce::dontSendNotification);

    const float level = MASTER_LEVEL_POSITION;
    preset1Button.setToggleState (p.has_value() && level == p->preset1, juce::dontSendNotification);
    preset2Button.setToggleState (p.has_value() && level == p->preset2, juce::dontSendNotification);
}

void InfoPanel::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();
    const std::pair<juce::TextButton*, int> onColours[] {
        { &muteButton, LF::alertStateColourId }, { &dimButton, LF::cautionStateColourId },
        { &preset1Button, LF::activeStateColourId }, { &preset2Button, LF::activeStateColourId },
        { &bmButton, LF::alertStateColourId }, { &calibrationButton, LF::activeStateColourId },
    };
    for (auto& [button, id] : onColours)
        button->setColour (juce::TextButton::buttonOnColourId, lf.findColour (id));
    calibrationButton.setColour (juce::TextButton::buttonColourId, lf.findColour (juce::TextButton::buttonColourId));
    updateLevel();
    if (myController != nullptr)
        updateStatus();
    repaint();
}

void InfoPanel::loadLogo()
{
    logo = juce::Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);
    if (logo != nullptr && ! MainComponent::themeIsDark())
        logo->replaceColour (juce::Colours::white, juce::Colour (0xff007a53));
}

void InfoPanel::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    loadLogo();
    if (logo != nullptr)
        logo->drawWithin (g, juce::Rectangle<float> (0.0f, (float) getHeight() - 24.0f, (float) getWidth(), 12.0f),
                          juce::RectanglePlacement::centred, 1.0f);
}

void InfoPanel::timerCallback()
{
    stopTimer();
    setVisible (false);
    delete this;
}

void InfoPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr)
        return;
    auto& c = *myController;
    if (source == &c.level().volumeBroadcaster || source == &c.knobActionBroadcaster || source == &c.groupBroadcaster)
        resetInfo();
    else if (source == &c.level().bypassBroadcaster)
        bmButton.setToggleState (BM_BYPASSED, juce::dontSendNotification);
    else if (source == &c.level().muteBroadcaster)
        muteButton.setToggleState (MUTED, juce::dontSendNotification);
    else if (source == &c.level().dimBroadcaster)
        dimButton.setToggleState (DIMMED, juce::dontSendNotification);
    else if (source == &c.spareBroadcaster)
        updateLevel();
    else if (source == &c.statusBroadcaster)
        updateStatus();
}

void InfoPanel::buttonClicked (juce::Button* button)
{
    if (myController == nullptr)
        return;
    auto& c = *myController;
    // Each press turns over the state in effect at its turn, never the
    // value the button shows (a change from another source may not have
    // reached it yet); the owner tells every view what came of it. On the
    // task thread, as the main panel's click: the store into the group takes
    // the controller's lock, which a measurement holds for a capture.
    auto* controller = &c;
    if (button == &muteButton)
        ControllerTasks::shared().post ([controller] { controller->level().toggleMute (true); });
    else if (button == &dimButton)
        ControllerTasks::shared().post ([controller] { controller->level().toggleDim(); });
    else if (button == &bmButton)
        // Its pauses and its turn beside the message thread, for the setup
        // in place now and the group active at its turn.
        c.bypassBeside (std::nullopt, c.bypassOrigin(), false);
    else if (button == &preset1Button || button == &preset2Button)
    {
        const auto p = c.levelPresets();
        if (! p.has_value() || c.setup == nullptr)
            return;
        const float preset = button == &preset1Button ? p->preset1 : p->preset2;
        c.level().set (juce::jmin (preset, c.setup->Volume_Max_Limit.load()), true);
    }
}
