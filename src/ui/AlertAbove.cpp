#include "AlertAbove.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace AlertAbove
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// The root's child holding the window (a window manager's frame where one
// runs), 0 when the server does not know it.
::Window topLevelOf (juce::X11Symbols& x, ::Display* display, ::Window root, ::Window w)
{
    for (int depth = 0; w != 0 && depth < 16; ++depth)
    {
        ::Window r = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree (display, w, &r, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            x.xFree (children);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// Puts every shown window of the program that the server stacks above the
// box under it, in their order; true when one was.
bool raise (juce::AlertWindow& box)
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x = juce::X11Symbols::getInstance();
    auto* peer = box.getPeer();
    if (windows == nullptr || x == nullptr || peer == nullptr || windows->getDisplay() == nullptr)
        return false;
    auto* display = windows->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x->xDefaultRootWindow (display);
    const auto boxTop = topLevelOf (*x, display, root, (::Window) peer->getNativeHandle());
    if (boxTop == 0)
        return false;
    std::vector<::Window> others;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != &box && c->isVisible())
            if (auto* p = c->getPeer())
                if (const auto top = topLevelOf (*x, display, root, (::Window) p->getNativeHandle()); top != 0 && top != boxTop)
                    others.push_back (top);
    if (others.empty())
        return false;
    ::Window r = 0, parent = 0;
    ::Window* stack = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, root, &r, &parent, &stack, &count) == 0 || stack == nullptr)
        return false;
    // The stack runs from the bottom to the top: what is above the box, from
    // the top down.
    std::vector<::Window> restacked { boxTop };
    bool boxSeen = false;
    std::vector<::Window> above;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (stack[i] == boxTop)
            boxSeen = true;
        else if (boxSeen && std::find (others.begin(), others.end(), stack[i]) != others.end())
            above.push_back (stack[i]);
    }
    x->xFree (stack);
    if (! boxSeen || above.empty())
        return false;
    restacked.insert (restacked.end(), above.rbegin(), above.rend());
    // The first stays where it is, the others go under it in this order.
    x->xRestackWindows (display, restacked.data(), (int) restacked.size());
    x->xFlush (display);
    return true;
}
#else
bool raise (juce::AlertWindow&) { return false; }
#endif

// While an alert waits for the user, the topmost of them: raised again when another
// window of the program comes above it (the framework's raise of the waiting
// windows comes at a click or a focus, when the box is up already).
struct Keeper : juce::Timer
{
    juce::Component::SafePointer<juce::AlertWindow> box;

    void timerCallback() override
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        juce::AlertWindow* top = nullptr;
        for (int i = 0; i < modal.getNumModalComponents() && top == nullptr; ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)); alert != nullptr && alert->isVisible())
                top = alert;
        if (top == nullptr)
        {
            stopTimer();
            box = nullptr;
            return;
        }
        box = top;
        if (raise (*top))
            // Where a window manager stacks the frames, it is asked as well.
            if (auto* peer = top->getPeer())
                peer->toFront (false);
    }
};

Keeper& keeper()
{
    static Keeper k;
    return k;
}
} // namespace

void mark (juce::AlertWindow& box)
{
    box.setAlwaysOnTop (true);
}

void keep (juce::AlertWindow& box)
{
    auto& k = keeper();
    k.box = &box;
    k.timerCallback();
    if (! k.isTimerRunning())
        k.startTimer (50);
}
} // namespace AlertAbove
