#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A shown top-level window with the desktop's own title bar that counts the
// closes the window manager asks for (WM_DELETE_WINDOW) and stays.
struct CloseCountingWindow : juce::DocumentWindow
{
    CloseCountingWindow (const juce::String& title, juce::Rectangle<int> bounds)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setBounds (bounds);
        setVisible (true);
    }
    void closeButtonPressed() override { ++closes; }
    int closes = 0;
};
