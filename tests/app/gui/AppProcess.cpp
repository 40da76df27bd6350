#include "AppProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
juce::String nameOf (Display* d, Window w)
{
    // The title as the window gives it: _NET_WM_NAME, else WM_NAME, in any encoding.
    for (auto* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, w, XInternAtom (d, property, False), 0, 1024, False, AnyPropertyType,
                                &type, &format, &items, &after, &data) == Success && data != nullptr)
        {
            const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
            XFree (data);
            if (name.isNotEmpty())
                return name;
        }
    }
    return {};
}
} // namespace

bool AppProcess::focusWindow (const juce::String& title)
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    bool found = false;
    Window root = DefaultRootWindow (d), parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (d, root, &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n && ! found; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable || nameOf (d, children[i]) != title)
                continue;
            XSetInputFocus (d, children[i], RevertToParent, CurrentTime);
            XSync (d, False);
            found = true;
        }
        XFree (children);
    }
    XCloseDisplay (d);
    return found;
}

int AppProcess::countWindows (const juce::String& title, juce::Rectangle<int>* bounds)
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return 0;
    int count = 0;
    Window root = DefaultRootWindow (d), parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (d, root, &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable)
                continue;
            if (nameOf (d, children[i]) != title)
                continue;
            if (count++ == 0 && bounds != nullptr)
            {
                int x = 0, y = 0;
                Window child;
                XTranslateCoordinates (d, children[i], root, 0, 0, &x, &y, &child);
                *bounds = { x, y, a.width, a.height };
            }
        }
        XFree (children);
    }
    XCloseDisplay (d);
    return count;
}

bool AppProcess::waitForWindow (const juce::String& title, int timeoutMs, juce::Rectangle<int>* bounds)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        if (countWindows (title, bounds) > 0)
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}
