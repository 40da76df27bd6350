#include "WindowWrapper.h"

#include "AppGlobals.h"
#include "PageHost.h"

juce::Array<juce::Component::SafePointer<juce::Component>> windows;

namespace
{
// The modal dialogs opened by openDialogWindow; each deletes itself when dismissed.
juce::Array<juce::Component::SafePointer<juce::Component>> dialogs;
} // namespace

WindowWrapper::WindowWrapper (const juce::String& title, juce::Colour background, int buttons)
    : juce::DocumentWindow (title, background, buttons, true)
{
}

WindowWrapper::~WindowWrapper() = default;

void WindowWrapper::closeButtonPressed()
{
    if (auto* closing = dynamic_cast<ClosingContent*> (getContentComponent()))
        return closing->closeRequested();
    delete this;
}

juce::Component* placementAnchorWindow()
{
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        return active;
    if (auto* host = PageHost::current())
        if (auto* page = host->getCurrentPage())
            if (auto* top = page->getTopLevelComponent(); top != nullptr && top->isOnDesktop())
                return top;
    return nullptr;
}

namespace
{
juce::Colour windowBackground()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
}

WindowWrapper* findEqualWindow (const juce::Component& content)
{
    for (auto& entry : windows)
    {
        auto* wrapper = dynamic_cast<WindowWrapper*> (entry.getComponent());
        if (wrapper == nullptr || wrapper->getContentComponent() == nullptr)
            continue;
        if (auto* single = dynamic_cast<SingleWindowContent*> (wrapper->getContentComponent()))
            if (single->showsSameAs (content))
                return wrapper;
    }
    return nullptr;
}
} // namespace

void openInNewWindow (juce::Component* content, const juce::String& title, int width, int height)
{
    auto* anchor = placementAnchorWindow();

    if (content != nullptr && ! windows.isEmpty())
    {
        if (auto* open = findEqualWindow (*content))
        {
            open->toFront (true);
            delete content;
            return;
        }
    }

    auto* window = new WindowWrapper (title, windowBackground(), juce::DocumentWindow::allButtons);
    window->setContentOwned (content, false);

    if (anchor != nullptr)
        window->setBounds (anchor->getX() + 20, anchor->getY() + 20, width, height);
    else
        window->centreWithSize (width, height);

    window->setResizable (true, false);
    window->setUsingNativeTitleBar (true);
    window->setFullScreen (false);
    window->setVisible (true);

    windows.add (window);
}

void openDialogWindow (juce::Component* content, const juce::String& title, int width, int height)
{
    auto* anchor = placementAnchorWindow();

    juce::DialogWindow::LaunchOptions options;
    if (content != nullptr)
        content->setSize (width, height);
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (0x00000000);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = nullptr;

    if (auto* dialog = options.launchAsync())
    {
        dialogs.removeIf ([] (auto& entry) { return entry == nullptr; });
        dialogs.add (dialog);
        if (anchor != nullptr)
            dialog->setBounds (anchor->getBounds());
        dialog->setTitleBarTextCentred (false);
        dialog->repaint();
    }
}

namespace
{
// A call-out box that owns its content, can be deleted directly, and stays
// until the user closes it: Escape, or a press outside it (taken by the
// close, as the desktop's own pop-ups take it, so it never acts on what lies
// under the box), or the window it points into moved, hidden or minimised.
//
// The framework's box goes at every input attempt on a window it blocks, and
// on X it counts as one every configure event of a window with a title bar.
// A window manager answers each request of a window to be placed with such
// an event, moved or not, and the framework asks again for its window's place
// when it repaints the window after a pause of a few seconds (its picture let
// go meanwhile): under a window manager an S or M click, which repaints the
// room grid, closed the pop-up it was made in. So an attempt closes the box
// only when the pointer was pressed outside it or its window went away from it.
class OwningCallOutBox : public juce::CallOutBox
{
public:
    OwningCallOutBox (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area, juce::Component* pointedInto)
        : juce::CallOutBox (*c, area, nullptr), content (std::move (c)), window (pointedInto),
          windowBounds (pointedInto != nullptr ? pointedInto->getScreenBounds() : juce::Rectangle<int>())
    {
    }

    void inputAttemptWhenModal() override
    {
        if (pressedOutside() || windowWentAway())
            dismiss();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (! key.isKeyCode (juce::KeyPress::escapeKey))
            return false;
        dismiss();
        return true;
    }

    // The close that dismiss() posts: the keyboard the box held goes back to
    // the window it points into, as a desktop's pop-up gives it back (the
    // server would give it to no window of the program).
    void handleCommandMessage (int id) override
    {
        const bool hadKeyboard = hasKeyboardFocus (true);
        juce::CallOutBox::handleCommandMessage (id);
        if (hadKeyboard && ! isCurrentlyModal (false) && window != nullptr && window->isShowing()
            && ! window->isCurrentlyBlockedByAnotherModalComponent())
            window->grabKeyboardFocus();
    }

private:
    bool pressedOutside() const
    {
        const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
        return mouse.isDragging() && ! getScreenBounds().contains (mouse.getScreenPosition().roundToInt());
    }

    bool windowWentAway() const
    {
        if (window == nullptr)
            return true;
        auto* peer = window->getPeer();
        return peer == nullptr || peer->isMinimised() || ! window->isShowing()
               || window->getScreenBounds() != windowBounds;
    }

    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> window;   // the window the box points into
    juce::Rectangle<int> windowBounds;                      // where it was when the box opened
};
} // namespace

juce::CallOutBox& openCallOut (std::unique_ptr<juce::Component> content, juce::Component& anchor,
                               juce::Rectangle<int> area)
{
    auto* box = new OwningCallOutBox (std::move (content), anchor.localAreaToGlobal (area), anchor.getTopLevelComponent());
    box->setVisible (true);
    box->enterModalState (true, nullptr, true); // deleted when dismissed
    return *box;
}

void closeAllSecondaryWindows()
{
    for (auto& entry : windows)
        if (auto* window = entry.getComponent())
            delete window;
    windows.clear();

    auto& desktop = juce::Desktop::getInstance();
    juce::Array<juce::Component::SafePointer<juce::CallOutBox>> boxes;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)))
            boxes.add (box);

    for (auto& box : boxes)
    {
        if (auto* owned = dynamic_cast<OwningCallOutBox*> (box.getComponent()))
        {
            delete owned; // the modal manager lets go of a deleted component
        }
        else if (auto* other = box.getComponent())
        {
            other->setVisible (false);
            other->dismiss();
        }
    }
}

void closeDialogWindows()
{
    // The modal manager lets go of a dialog deleted here (it no longer
    // deletes it itself).
    for (auto& entry : dialogs)
        if (auto* dialog = entry.getComponent())
            delete dialog;
    dialogs.clear();
}
