#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class EndWatch;
class SystemTrayComponent;

// The application object: starts the program in a fixed order (splash, log,
// settings, language, controller, MIDI handler, main window, commands),
// hides and resumes the user interface, runs the application commands, and
// stops the program in a fixed order.
class DURe4Zododovuded : public juce::JUCEApplication, private juce::Timer
{
public:
    DURe4Zododovuded();
    ~DURe4Zododovuded() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void resumed() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    bool perform (const InvocationInfo& info) override;

    // The main window: the page host with the menu bar as content, placed from
    // the saved bounds; its close button quits on the main control panel and
    // returns to it from any other page.
    class MainWindow : public juce::DocumentWindow, private juce::Timer
    {
    public:
        explicit MainWindow (const juce::String& title);
        ~MainWindow() override;

        void handleSizing();
        void storeBounds();

        void resized() override;
        void moved() override;
        void activeWindowStatusChanged() override;
        void focusGained (FocusChangeType) override;
        void closeButtonPressed() override;

    private:
        // While an opened setup's group goes to the units (on the controller
        // thread), a line at the foot of the window shows how far it is.
        void timerCallback() override;
        juce::Label groupPushLabel;
        // The place while the display was there: once it is lost, the
        // framework's reads of the window's geometry come back empty, and
        // the shutdown that follows stores this one instead.
        void notePlace();
        juce::Rectangle<int> placeOnDisplay;

        // The place kept: the window manager's frame's corner (the window's
        // own without one) and the inside's size.
        juce::Rectangle<int> placeToKeep() const;
        juce::BorderSize<int> frameNow() const;
        // After a placement, once the frame is known: the whole window, frame
        // included, brought onto the user area.
        void fitOnceFramed();
        // How long a shown window waits for its frame: a loaded desktop may
        // tell it seconds late; without a window manager none ever comes.
        static constexpr juce::uint32 kFitMs = 10000;
        juce::uint32 fitUntilMs = 0;
        juce::Point<int> frameCorner;   // asked for by the last placement
    };

    MainWindow* getMainWindow() const { return mainWindow.get(); }

    enum CommandIds
    {
        hideUI = 20,
        resumeUI = 21,
        keypressEnableDisable = 22
    };

private:
    void timerCallback() override;
    void hideUserInterface();
    void resumeUserInterface();

    // A SIGTERM noted since the last tick starts the orderly quit (the
    // framework's, as for Ctrl+C); it ticks from the start of initialise to
    // the start of shutdown, whether or not a main window exists.
    struct TerminationWatch : juce::Timer
    {
        void timerCallback() override;
    };
    TerminationWatch terminationWatch;

    bool noDisplay = false;
    juce::String mainWindowTitle;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SystemTrayComponent> trayIcon;
    juce::Component::SafePointer<juce::SplashScreen> fadingSplash;
    // From the start of the shutdown to the application object's end.
    std::unique_ptr<EndWatch> endWatch;
};
