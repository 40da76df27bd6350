#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A secondary window beside the main window (acoustic editor, tone-profile
// window, store-settings window, test controls). It owns its content and
// deletes itself when its close button is pressed.
class WindowWrapper : public juce::DocumentWindow, public juce::ChangeListener
{
public:
    WindowWrapper (const juce::String& title, juce::Colour background, int buttons);
    ~WindowWrapper() override;

    void closeButtonPressed() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
};

// Content of which at most one window may be open at a time: opening an equal
// content again brings the open window to the front instead (one acoustic
// editor per device, one tone-profile window).
class SingleWindowContent
{
public:
    virtual ~SingleWindowContent() = default;
    virtual bool showsSameAs (const juce::Component& otherContent) const = 0;
};

// Content that decides itself how its window closes (it may ask the user
// first, or finish work beside the message thread): the close button asks it
// instead of deleting the window, and the content deletes the window when it
// is ready. Deleting the window any other way (closeAllSecondaryWindows) still
// deletes the content at once.
class ClosingContent
{
public:
    virtual ~ClosingContent() = default;
    virtual void closeRequested() = 0;
};

// The open secondary windows. An entry turns null when its window is deleted;
// entries are only removed all at once, by closeAllSecondaryWindows.
extern juce::Array<juce::Component::SafePointer<juce::Component>> windows;

// Shows content (owned from now on) in a new secondary window of width x
// height, 20 pixels right of and below the active window, or brings an equal
// open window to the front and deletes content.
void openInNewWindow (juce::Component* content, const juce::String& title, int width, int height);

// Shows content (owned from now on) in a modal dialog laid exactly over the
// active window; Escape closes it. Returns at once.
void openDialogWindow (juce::Component* content, const juce::String& title, int width, int height);

// Shows content (owned by the box) in a call-out box pointing at area (in
// anchor's coordinates), as a device's pop-up does. The box is a window of
// its own, modal, and stays until the user closes it (Escape, a press outside
// it) or the anchor's window moves, hides or is minimised. Such a box can be
// closed at once by closeAllSecondaryWindows, so its panel never outlives its
// device.
juce::CallOutBox& openCallOut (std::unique_ptr<juce::Component> content, juce::Component& anchor,
                               juce::Rectangle<int> area);

// Deletes every open secondary window and empties the list; also deletes
// every call-out box opened by openCallOut (any other call-out box is
// dismissed and hidden), since those show a device's panel and must not
// outlive a setup that is being replaced.
void closeAllSecondaryWindows();

// Deletes every dialog still open from openDialogWindow (its content reverts
// what was not confirmed, as a close does). The application's quit does it
// while the settings and the controller such content uses are still there;
// left to the framework, the dialogs would go only after them.
void closeDialogWindows();

// The window new windows are placed from: the active top-level window, else
// the main window, else none.
juce::Component* placementAnchorWindow();
