#include "network/HidapiBackend.h"
#include "network/vrkVNetEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A first, small window: it starts the frame engine and the adapter link and
// shows whether the adapter is reachable. The full shell replaces it.
namespace
{
class LinkStatusComponent : public juce::Component, private juce::Timer
{
public:
    explicit LinkStatusComponent (vrkVNetEngine& e) : engine (e)
    {
        addAndMakeVisible (status);
        status.setJustificationType (juce::Justification::centred);
        status.setFont (juce::Font (18.0f));
        setSize (480, 200);
        refresh();
        startTimer (500);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202226)); }
    void resized() override { status.setBounds (getLocalBounds().reduced (20)); }

private:
    void timerCallback() override { refresh(); }
    void refresh()
    {
        const bool up = engine.link != nullptr && engine.link->connected;
        status.setText (up ? TRANS ("Adapter connected") : TRANS ("Adapter not found"), juce::dontSendNotification);
    }

    vrkVNetEngine& engine;
    juce::Label status;
};

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, juce::Component* content)
        : DocumentWindow (title, juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (content, true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

class RNX4Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "RNX4"; }
    const juce::String getApplicationVersion() override { return RNX_VERSION_TEXT; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override
    {
        engine = std::make_unique<vrkVNetEngine> (HidapiBackend::instance());
        window = std::make_unique<MainWindow> ("RNX4  " + getApplicationVersion(), new LinkStatusComponent (*engine));
    }

    void shutdown() override
    {
        window = nullptr;
        engine = nullptr;
    }

    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<vrkVNetEngine> engine;
    std::unique_ptr<MainWindow> window;
};

START_JUCE_APPLICATION (RNX4Application)
