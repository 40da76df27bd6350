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
// A call-out box that owns its content and can be deleted directly.
class OwningCallOutBox : public juce::CallOutBox
{
public:
    OwningCallOutBox (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area, juce::Component* parent)
        : juce::CallOutBox (*c, area, parent), content (std::move (c))
    {
    }

private:
    std::unique_ptr<juce::Component> content;
};
} // namespace

juce::CallOutBox& openCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                               juce::Component* parent)
{
    auto* box = new OwningCallOutBox (std::move (content), area, parent);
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
