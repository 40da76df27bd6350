#include "DeviceControlComponent.h"

#include "PanelBackground.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/VarkeloLookAndFeel.h"
#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "jobs/OwedSends.h"
#include "firmware/ui/FirmwareUpdateProgressWindow.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
constexpr int kWidth = 250;
constexpr int kHeight = 475;
constexpr int kTickMs = 500;
constexpr int kRetryMs = 50;   // until the rows were read once
constexpr int kDipNotRead = -2;
constexpr int kCaptionWidth = 170;
constexpr int kValueX = 110;
constexpr int kValueRight = 245;

// True while the setup the pop-up was opened on is still in place: the
// worker's jobs, which may run after the pop-up has gone, ask it under the
// controller's lock before they touch the unit.
bool shownIn (unsigned generation)
{
    return myController == nullptr || myController->setupGeneration.load() == generation;
}

juce::Colour stateColour (juce::Component& c, int id, juce::Colour fallback)
{
    auto& laf = c.getLookAndFeel();
    return laf.isColourSpecified (id) ? laf.findColour (id) : fallback;
}
} // namespace

DeviceControlComponent::DeviceControlComponent (Device* d, juce::Component* parent)
    : device (d), tile (parent)
{
    // Controls, fixed bounds.
    auto titleLabel = std::make_unique<juce::Label> ("title");
    title = titleLabel.get();
    title->setBounds (3, 3, 243, 24);
    title->setFont (juce::Font (15.0f, juce::Font::bold));
    title->setJustificationType (juce::Justification::centredLeft);
    title->setColour (juce::Label::backgroundColourId, juce::Colour (0x82575959));
    addAndMakeVisible (*title);
    owned.push_back (std::move (titleLabel));

    for (int y : { 30, 60, 87, 119, 147, 177, 207, 237, 267, 313, 356, 386 })
        addDivider (y, y == 30);

    auto row = [this] (const juce::String& caption, int y, const juce::String& initial, int height = 24) {
        auto& c = addCaption (caption, y, height);
        auto& v = addValue (y, initial, height);
        rows.add (c, v);
        return &v;
    };
    modelRow = row (TRANS ("Model:"), 38, {});
    serialRow = row (TRANS ("Serial:"), 65, {});
    idRow = row (TRANS ("ID:"), 97, {});
    status = row (TRANS ("Status:"), 125, {});
    addCaption (TRANS ("Solo / Mute:"), 155);
    stored = row (TRANS ("Stored Switch:"), 186, {});

    addCaption (TRANS ("I/O Level (dBFS):"), 216);
    inputLevel = &addValue (216, {});
    inputLevel->setBounds (150, 216, 50, 24);
    slash = &addValue (216, "/", 24, juce::Justification::centred);
    slash->setBounds (196, 216, 16, 24);
    outputPeak = &addValue (216, {}, 24, juce::Justification::centredLeft);
    outputPeak->setBounds (212, 216, 33, 24);

    temperature = row (TRANS ("Temp. (deg C):"), 245, {});
    bass = row (TRANS ("Bass Management (Hz):"), 275, {}, 20);
    bassCaption = &rows.lastCaption();
    mode = row (TRANS ("Mode:"), 295, TRANS ("N/A"), 20);
    flatness = row (TRANS ("Flatness (%):"), 318, {}, 18);
    correlation = row (TRANS ("Correlated (%):"), 334, {}, 18);

    auto& inputsCaption = addCaption (TRANS ("Input(s) in Use:"), 361, 24, juce::Justification::topLeft);
    inputs = &addValue (361, {}, 24, juce::Justification::topRight);
    rows.add (inputsCaption, *inputs);

    auto& firmwareCaption = addCaption (TRANS ("Firmware Version:"), 395);
    firmware = &addValue (419, {}, 20, juce::Justification::topRight);
    firmware->setBounds (8, 419, 232, 20);
    rows.add (firmwareCaption, *firmware);

    auto button = [this] (const juce::String& text, juce::Rectangle<int> bounds) {
        auto b = std::make_unique<juce::TextButton> (text);
        auto* raw = b.get();
        raw->setBounds (bounds);
        raw->addListener (this);
        addAndMakeVisible (*raw);
        owned.push_back (std::move (b));
        return raw;
    };
    solo = button (TRANS ("S"), { 178, 151, 24, 24 });
    mute = button (TRANS ("M"), { 216, 151, 24, 24 });
    update = button (TRANS ("update"), { 160, 443, 80, 24 });

    setSize (kWidth, kHeight);

    background = std::make_unique<PanelWorker> ("Device info", myController);

    // The tile handed over a unit of the setup in effect now; the pop-up is
    // closed before that setup goes, and touches the unit only while it is
    // still the controller's.
    generation = myController != nullptr ? myController->setupGeneration.load() : 0u;
    // The rows are filled before the pop-up shows when the controller's lock
    // comes free within a frame; a measurement may hold it for a whole
    // capture, and then the rows stay empty and are filled at the first tick
    // that finds it free.
    fill();
    startTimer (filled ? kTickMs : kRetryMs);
}

DeviceControlComponent::~DeviceControlComponent()
{
    stopTimer();
    // The jobs use only what they captured, never the pop-up: the worker ends
    // beside, so a close (its own, or the windows closed before a change or
    // a swap) never waits for the controller's lock, and a solo or mute
    // clicked before it still reaches the units, in order.
    PanelWorker::finishBeside (std::move (background));
}

juce::Label& DeviceControlComponent::addCaption (const juce::String& text, int y, int height, juce::Justification j)
{
    auto label = std::make_unique<juce::Label> ("caption", text);
    label->setBounds (0, y, kCaptionWidth, height);
    label->setFont (juce::Font (12.0f, juce::Font::bold));
    label->setJustificationType (j);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    auto& ref = *label;
    addAndMakeVisible (ref);
    owned.push_back (std::move (label));
    return ref;
}

juce::Label& DeviceControlComponent::addValue (int y, const juce::String& initial, int height, juce::Justification j)
{
    auto label = std::make_unique<juce::Label> ("value", initial);
    label->setBounds (kValueX, y, kValueRight - kValueX, height);
    label->setFont (juce::Font (12.0f));
    label->setJustificationType (j);
    label->setMinimumHorizontalScale (0.7f);
    auto& ref = *label;
    addAndMakeVisible (ref);
    owned.push_back (std::move (label));
    return ref;
}

void DeviceControlComponent::addDivider (int y, bool first)
{
    auto label = std::make_unique<juce::Label>();
    label->setBounds (5, y, 240, 2);
    label->setColour (juce::Label::backgroundColourId, first ? juce::Colours::azure : juce::Colour (0xff495358));
    if (! first)
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xff506060));
    addAndMakeVisible (*label);
    owned.push_back (std::move (label));
}

void DeviceControlComponent::paint (juce::Graphics& g)
{
    PanelBackground::fill (g, *this);
}

// ---------------------------------------------------------------- rows set once

bool DeviceControlComponent::stillShown() const
{
    return shownIn (generation);
}

void DeviceControlComponent::fill()
{
    // The unit, its model and the setup are the controller thread's too (a
    // unit back on line gets its model there): the rows are read under its lock.
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
    {
        lock = lockWithinAFrame (myController->controllerMutex);
        if (! lock.owns_lock() || ! stillShown())
            return;
    }

    title->setText (device != nullptr ? device->name : juce::String(), juce::dontSendNotification);
    if (device != nullptr)
    {
        modelRow->setText (device->modelString, juce::dontSendNotification);
        serialRow->setText (device->getSerialString(), juce::dontSendNotification);
        idRow->setText (juce::String (device->deviceId), juce::dontSendNotification);
        firmware->setText (device->infoLine, juce::dontSendNotification);
    }
    fillOnce();
    refresh();
    resendCrossover();
    const bool dips = device != nullptr && device->getHasDips();
    lock = {};
    filled = true;

    // The switches are an exchange: read beside the message thread, the
    // first at once (the row is empty until then), then every tick.
    if (dips)
    {
        juce::Component::SafePointer<DeviceControlComponent> self (this);
        background->postRead ([unit = device, made = generation, dip = storedDip, self] {
            if (! shownIn (made))
                return;
            if (auto* m = unit->model)
                *dip = m->readStoredDip();
            juce::MessageManager::callAsync ([self] {
                if (self != nullptr)
                    self->timerCallback();
            });
        });
        background->setRepeating ([unit = device, made = generation, dip = storedDip] {
            if (! shownIn (made))
                return;
            if (auto* m = unit->model)
                *dip = m->readStoredDip();
        }, kTickMs);
    }
}

void DeviceControlComponent::fillOnce()
{
    DeviceModel* m = device != nullptr ? device->model : nullptr;

    inputs->setText (DeviceInfoTexts::inputs (m != nullptr ? m->getInput() : 0), juce::dontSendNotification);

    // Until the crossover resend is acknowledged the crossover is not known
    // to be in the unit.
    int code = 0;
    if (m != nullptr)
        m->getSubwooferCrossover (&code);
    bass->setText (device != nullptr && device->dbmFilter ? DeviceInfoTexts::crossover (code) : TRANS ("N/A"),
                   juce::dontSendNotification);

    fillWooferExtensionRows();

    float flat = 0.0f, correlated = 0.0f;
    const bool quality = m != nullptr && m->getQualityNumbers (&flat, &correlated);
    flatness->setText (quality ? DeviceInfoTexts::quality (flat) : TRANS ("N/A"), juce::dontSendNotification);
    correlation->setText (quality ? DeviceInfoTexts::quality (correlated) : TRANS ("N/A"), juce::dontSendNotification);

    solo->setClickingTogglesState (true);
    mute->setClickingTogglesState (true);
    solo->setColour (juce::TextButton::buttonOnColourId,
                     stateColour (*this, VarkeloLookAndFeel::activeStateColourId, juce::Colour (0xff3a9a5b)));
    mute->setColour (juce::TextButton::buttonOnColourId,
                     stateColour (*this, VarkeloLookAndFeel::alertStateColourId, juce::Colour (0xffc0392b)));
    const juce::String place = device != nullptr ? device->userPlaceState() : juce::String();
    solo->setToggleState (place == "soloed", juce::dontSendNotification);
    mute->setToggleState (place == "muted", juce::dontSendNotification);

    juce::String statusText;
    const int available = device != nullptr ? device->getUpdateAvailable (&statusText) : -1;
    update->setButtonText (available == 0 ? TRANS ("Up-to-date") : TRANS ("update"));
    update->setEnabled (available == 0 || available == 1);
}

void DeviceControlComponent::fillWooferExtensionRows()
{
    DeviceModel* m = device != nullptr ? device->model : nullptr;
    if (m == nullptr)
        return;

    bool fill = false;
    const juce::String& cls = m->className;
    if (cls.equalsIgnoreCase ("WooferExtensionGen2") || cls.equalsIgnoreCase ("SubwooferGen2")
        || cls.equalsIgnoreCase ("SubwooferGen1"))
    {
        fill = device->modelString == "R550A";
    }
    else if (const auto partner = m->getSubwooferPhaseWith();
             partner.isNotEmpty() && myController != nullptr && myController->setup != nullptr)
    {
        const auto own = device->getSerialString();
        for (auto& other : myController->setup->devices)
        {
            DeviceModel* om = other->model;
            if (om == nullptr || ! om->className.equalsIgnoreCase ("WooferExtensionGen2")
                || om->getSerialString() != partner || om->getSubwooferPhaseWith() != own)
                continue;
            if (om->groupOn)
            {
                fill = true;
                break;
            }
        }
    }
    if (! fill)
        return;

    int placement = 0, xo = 0;
    m->getBassExtension (&placement, &xo);
    mode->setText (DeviceInfoTexts::placementMode (placement), juce::dontSendNotification);
    bassCaption->setText (TRANS ("WS Crossover (Hz):"), juce::dontSendNotification);
    bass->setText (DeviceInfoTexts::bassExtensionCrossover (xo), juce::dontSendNotification);
    wooferRowsFilled = true;
}

void DeviceControlComponent::resendCrossover()
{
    if (device == nullptr || device->model == nullptr || device->dbmFilter)
        return;
    // Sent once per unit: from the first pop-up whose resend the unit
    // acknowledges (a pop-up closed before its resend leaves it to the next).
    background->postRead ([unit = device, made = generation,
                           self = juce::Component::SafePointer<DeviceControlComponent> (this)] {
        if (! shownIn (made))
            return;
        DeviceModel* m = unit->model;
        if (m == nullptr)
            return;
        int code = 0;
        m->getSubwooferCrossover (&code);
        const bool acknowledged = m->setSubwooferCrossover (code, true);
        if (acknowledged)
            unit->dbmFilter = true;
        m->getSubwooferCrossover (&code);
        juce::MessageManager::callAsync ([self, acknowledged, code] {
            if (self != nullptr)
                self->showCrossover (acknowledged, code);
        });
    });
}

void DeviceControlComponent::showCrossover (bool acknowledged, int code)
{
    if (acknowledged && ! wooferRowsFilled)
        bass->setText (DeviceInfoTexts::crossover (code), juce::dontSendNotification);
}

// ---------------------------------------------------------------- live rows

DeviceInfoTexts::Reading DeviceControlComponent::read() const
{
    DeviceInfoTexts::Reading r;
    if (device == nullptr)
        return r;
    r.secondGeneration = Device::isSecondGenerationClass (device->modelClass());
    r.online = device->rid != 0 && device->initialised;
    r.temperature = device->temperature;
    r.inputLevel = device->inputLevel;
    r.outputPeak = device->getDAPeak();
    r.clipped = device->getClipON();
    r.protection = device->getProtectionON();
    r.placeState = device->userPlaceState();
    r.hasDips = device->getHasDips();
    r.storedDip = storedDip->load();
    return r;
}

void DeviceControlComponent::refresh()
{
    auto t = DeviceInfoTexts::refreshed (read());
    if (storedDip->load() == kDipNotRead)
        t.storedSwitch = {};
    outputPeak->setText (t.outputPeak, juce::dontSendNotification);
    inputLevel->setText (t.inputLevel, juce::dontSendNotification);
    temperature->setText (t.temperature, juce::dontSendNotification);
    status->setText (t.status, juce::dontSendNotification);
    stored->setText (t.storedSwitch, juce::dontSendNotification);
}

void DeviceControlComponent::timerCallback()
{
    // A setup opened since (the pop-up was opened while it was read): the
    // unit may already be deleted. Nothing of it is read again, and the
    // pop-up goes, as the shell's windows go before a setup is replaced.
    if (! stillShown())
    {
        stopTimer();
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        return;
    }
    if (! filled)
    {
        fill();
        if (filled)
            startTimer (kTickMs);
        return;
    }
    // The unit's model is read under the controller's lock, taken only when
    // free: a poll step holding it leaves the rows as they are until the next tick.
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
    {
        lock = std::unique_lock<std::mutex> (myController->controllerMutex, std::try_to_lock);
        if (! lock.owns_lock() || ! stillShown())
            return;
    }
    refresh();
}

// ---------------------------------------------------------------- buttons

void DeviceControlComponent::buttonClicked (juce::Button* b)
{
    if (b == solo)
        soloOrMuteClicked (true);
    else if (b == mute)
        soloOrMuteClicked (false);
    else if (b == update)
        startUpdate();
}

void DeviceControlComponent::soloOrMuteClicked (bool soloClicked)
{
    juce::Button* other = soloClicked ? mute : solo;
    const bool on = (soloClicked ? solo : mute)->getToggleState();
    if (on)
        other->setToggleState (false, juce::dontSendNotification);
    const bool clearAll = ! solo->getToggleState() && ! mute->getToggleState();

    // The setup's solo and mute send a group mode to every unit: beside the
    // message thread, under the controller mutex like the poll that reads the
    // place states. The status row follows at the next tick. Owed until it
    // has run: a change asked off the message thread closes the pop-up and
    // waits for it first, so it lands in the group it was clicked in.
    background->post ([unit = device, made = generation, soloClicked, on, clearAll, owed = OwedSends::owe()] {
        if (myController == nullptr || myController->setup == nullptr || ! shownIn (made))
            return;
        auto& setup = *myController->setup;
        if (clearAll)
            setup.setClearSoloMutes();
        else if (soloClicked)
            setup.setDeviceSolo (unit, on, false);
        else
            setup.setDeviceMute (unit, on, false);
    });
}

void DeviceControlComponent::startUpdate()
{
    // The box closes first; the question and the update use only the unit,
    // taken now, and find it again in the setup before they touch it.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        box->setVisible (false);
        box->dismiss();
    }
    Device* unit = device;
    juce::MessageManager::callAsync ([unit, shown = generation] {
        if (unit != nullptr)
            FirmwareUpdateProgressWindow::confirmAndStart (*unit, shown, shellAlerts());
    });
}
