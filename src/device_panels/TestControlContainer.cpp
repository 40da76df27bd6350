#include "TestControlContainer.h"

#include "PanelBackground.h"
#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kSignalGroup = 1;
constexpr int kOffFrequency = 85;
constexpr int kSendSlot = 0;
constexpr int kReadAgainMs = 50;

// The panels open now (message thread only), in the order they were opened.
std::vector<TestControlContainer*>& openPanels()
{
    static std::vector<TestControlContainer*> panels;
    return panels;
}

void setUpToggle (juce::ToggleButton& b, const juce::String& text, const juce::String& tooltip,
                  juce::Rectangle<int> bounds)
{
    b.setButtonText (text);
    b.setTooltip (tooltip);
    b.setBounds (bounds);
}
} // namespace

TestControlContainer::TestControlContainer (Device* unit)
    : device (unit),
      generation (myController != nullptr ? myController->setupGeneration.load() : 0u),
      background (std::make_unique<PanelWorker> ("Test signal", myController))
{
    for (auto* label : { &title, &muteTitle })
    {
        label->setFont (juce::Font (15.0f));
        label->setEditable (false);
        addAndMakeVisible (*label);
    }
    title.setText (TRANS ("Test Signals:"), juce::dontSendNotification);
    muteTitle.setText (TRANS ("Driver Mute:"), juce::dontSendNotification);

    setUpToggle (off, TRANS ("Off"), TRANS ("Turn the test signal generator OFF."), { 10, 37, 150, 24 });
    setUpToggle (pink, TRANS ("Pink (500-2000 Hz)"), TRANS ("Turn the band limited pink noise ON."), { 10, 61, 150, 24 });
    setUpToggle (sine, TRANS ("Sine Tone"), TRANS ("Turn tone generator ON at the selected frequency."),
                 { 10, 101, 150, 24 });
    for (auto* b : { &off, &pink, &sine })
        b->setRadioGroupId (kSignalGroup);
    off.setToggleState (true, juce::dontSendNotification);

    setUpToggle (woofer, TRANS ("Woofer"), TRANS ("Mute woofer driver."), { 228, 41, 150, 24 });
    setUpToggle (middle, TRANS ("Middle"), TRANS ("Mute mid frequency driver."), { 228, 66, 150, 24 });
    setUpToggle (tweeter, TRANS ("Tweeter"), TRANS ("Mute tweeter driver."), { 228, 90, 150, 24 });

    frequency.setSliderStyle (juce::Slider::LinearHorizontal);
    frequency.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 20);
    frequency.setRange (20.0, 15000.0, 1.0);
    frequency.setValue (20.0, juce::dontSendNotification);
    frequency.setBounds (16, 136, 160, 33);

    for (auto* b : { &off, &pink, &sine, &woofer, &middle, &tweeter })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }
    addAndMakeVisible (frequency);
    frequency.addListener (this);

    setSize (400, 244);
    enableControls();
    openPanels().push_back (this);
}

TestControlContainer::~TestControlContainer()
{
    stopTimer();
    auto& panels = openPanels();
    panels.erase (std::remove (panels.begin(), panels.end(), this), panels.end());

    // Another panel of the same unit keeps the generator as it shows it.
    TestControlContainer* other = nullptr;
    for (auto* p : panels)
        if (p->device == device && device != nullptr)
            other = p;

    // The panel's jobs use only what they captured: the worker ends beside,
    // so a close never waits for a measurement that holds the controller's
    // lock, and the generator still goes off after what was clicked before.
    if (other != nullptr || device == nullptr)
        PanelWorker::finishBeside (std::move (background));
    else
        PanelWorker::finishBeside (std::move (background), [unit = device, made = generation] {
            // Runs under the controller's lock, possibly after the panel (when
            // a firmware update held the adapter): only on a unit still in the setup.
            auto* c = myController;
            bool known = c == nullptr;
            if (c != nullptr && c->setup != nullptr && c->setupGeneration.load() == made)
                for (auto& d : c->setup->devices)
                    known |= d.get() == unit;
            if (known)
                if (auto* m = unit->model)
                    m->setTestSignal (false, false, false, false, false, false, false, false, false, 0, kOffFrequency);
        });

    if (other != nullptr)
        other->setSignalGenerator();
}

TestControlContainer::Mutes TestControlContainer::mutesFor (const juce::String& cls)
{
    const auto is = [&cls] (std::initializer_list<const char*> names) {
        for (auto* n : names)
            if (cls.equalsIgnoreCase (n))
                return true;
        return false;
    };
    if (is ({ "WooferExtensionGen2" }))
        return { true, true, false, true };
    if (is ({ "ThreewayGen2", "ThreewayGen1", "ThreewayGen1_1" }))
        return { true, true, true, false };
    if (is ({ "TwowayGen2", "TwowayGen1" }))
        return { true, false, true, false };
    if (is ({ "SubwooferGen2", "SubwooferGen1", "KXSubwooferGen1" }))
        return { true, false, false, false };
    return {};
}

void TestControlContainer::enableControls()
{
    // The unit's model is the controller thread's too: its class is read
    // under its lock, when it comes free within a frame. Until then (a
    // measurement holds it for a whole capture) no mute toggle is offered,
    // and the read is tried again shortly.
    juce::String cls;
    if (device != nullptr)
    {
        std::unique_lock<std::mutex> lock;
        if (myController != nullptr)
        {
            lock = lockWithinAFrame (myController->controllerMutex);
            if (! lock.owns_lock())
            {
                for (auto* b : { &woofer, &middle, &tweeter })
                    b->setEnabled (false);
                return startTimer (kReadAgainMs);
            }
            if (myController->setupGeneration.load() != generation)
                return stopTimer();   // the window goes with its setup
        }
        cls = device->modelClass();
    }
    stopTimer();
    const auto mutes = mutesFor (cls);
    if (mutes.wooferExtension)
    {
        woofer.setButtonText (TRANS ("Rear Woofer"));
        woofer.setTooltip (TRANS ("Mute rear woofer driver."));
        middle.setButtonText (TRANS ("Front Woofer"));
        middle.setTooltip (TRANS ("Mute front woofer driver."));
        tweeter.setVisible (false);
    }
    woofer.setEnabled (mutes.woofer);
    middle.setEnabled (mutes.middle);
    tweeter.setEnabled (mutes.tweeter);
}

TestControlContainer::State TestControlContainer::state() const
{
    State s;
    s.pink = pink.getToggleState();
    s.sine = sine.getToggleState();
    // A toggle that is disabled or hidden mutes nothing.
    s.woofer = woofer.isEnabled() && woofer.getToggleState();
    s.middle = middle.isEnabled() && middle.getToggleState();
    s.tweeter = tweeter.isEnabled() && tweeter.isVisible() && tweeter.getToggleState();
    s.frequency = (int) frequency.getValue();
    return s;
}

void TestControlContainer::setSignalGenerator()
{
    if (device != nullptr)
        send (state());
}

void TestControlContainer::send (const State& s)
{
    background->post ([unit = device, s, made = generation] {
        // Under the controller's lock: the unit of a setup replaced since (the
        // window may have been opened while another setup was read) may be
        // deleted, and is not touched.
        if (myController != nullptr && myController->setupGeneration.load() != made)
            return;
        if (auto* m = unit->model)
            m->setTestSignal (false, s.pink, false, s.sine, false, false, s.woofer, s.middle, s.tweeter, 0,
                              s.frequency);
    }, kSendSlot);
}

void TestControlContainer::buttonClicked (juce::Button* b)
{
    // A radio toggle that is switched off by another one reports a click too:
    // only the toggle that is now on sends, so a change of signal sends once.
    if ((b == &off || b == &pink || b == &sine) && ! b->getToggleState())
        return;
    if (b == &off || b == &pink || b == &sine || b == &woofer || b == &middle || b == &tweeter)
        setSignalGenerator();
}

void TestControlContainer::sliderValueChanged (juce::Slider* s)
{
    if (s == &frequency)
        setSignalGenerator();
}

void TestControlContainer::resized()
{
    title.setBounds (9, 12, 150, 24);
    muteTitle.setBounds (227, 10, 150, 24);
    woofer.setBounds (228, 41, 150, 24);
    middle.setBounds (228, 66, 150, 24);
    tweeter.setBounds (228, 90, 150, 24);
}

void TestControlContainer::paint (juce::Graphics& g)
{
    PanelBackground::fill (g, *this);
}
