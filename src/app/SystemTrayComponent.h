#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

// The program's icon in the desktop's tray, for the whole run. A click
// brings the user interface back (command 21); a change of level, mute, dim,
// group, bass-management bypass or a knob action while the program is in the
// background (or its user interface hidden) pops up the level panel for the
// chosen time at the chosen place. The application object creates it only
// where the desktop has a tray.
class SystemTrayComponent : public juce::SystemTrayIconComponent,
                            public juce::ChangeListener,
                            private juce::Timer
{
public:
    static constexpr int panelWidth = 420;
    static constexpr int panelHeight = 180;

    SystemTrayComponent();
    ~SystemTrayComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // True when a tray manager holds the desktop's tray selection.
    static bool desktopHasTray();

    // Where a panel goes in the user area for a "toastPanelLocation" value
    // (0..8; any other value as 0), measured from the area's origin.
    static juce::Point<int> panelPosition (int location, juce::Rectangle<int> userArea);

    // The master level at the last panel shown.
    float lastPanelLevel = 0.0f;

    // What the tray asks of the desktop and the application; tests replace them.
    std::function<bool()> isForeground = [] { return juce::Process::isForegroundProcess(); };
    std::function<juce::Rectangle<int>()> mainUserArea = defaultUserArea;
    std::function<void()> resumeUserInterface = performResume;

private:
    void timerCallback() override {}
    void listen (bool on);

    static juce::Rectangle<int> defaultUserArea();
    static void performResume();
};
