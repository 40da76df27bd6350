/*
 * Looks at and acts on the windows of an X display from outside the program that owns them. Each
 * window call opens its own connection and closes it before returning, so nothing is kept between
 * calls. Apart from the focus lookup, which climbs up from the focused window, windows are sought
 * among the root's direct children, and those not viewable are skipped. A display that cannot be
 * opened gives an empty title, false or zero. Two helpers stand apart: one finds a display number
 * without a server, the other has gdb print a process's threads.
 */
#include "AppProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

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
        // Reads up to 1024 units of 32 bits, so 4096 bytes. A window without the property also
        // gives Success, but with null data, hence the second condition; an empty title falls
        // through to WM_NAME.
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

namespace
{
// Runs `act` on the first viewable top-level window of this title, on the
// display named (null: DISPLAY); false when there is none (or no display).
bool withWindow (const juce::String& title, const std::function<void (Display*, Window)>& act,
                 const char* display = nullptr)
{
    Display* d = XOpenDisplay (display);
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
            // The viewable check also serves focusWindow: X refuses the focus to a window that is
            // not viewable.
            if (XGetWindowAttributes (d, children[i], &a) == 0 || a.map_state != IsViewable || nameOf (d, children[i]) != title)
                continue;
            act (d, children[i]);
            // Waits until the server has processed the requests of act, so they have taken effect
            // there when the caller goes on.
            XSync (d, False);
            found = true;
        }
        XFree (children);
    }
    XCloseDisplay (d);
    return found;
}
} // namespace

juce::String AppProcess::topWindow()
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};
    juce::String title;
    Window root = DefaultRootWindow (d), parent, *children = nullptr;
    unsigned int n = 0;
    // The children come bottom first, as the server stacks them.
    if (XQueryTree (d, root, &root, &parent, &children, &n) != 0)
    {
        // Starts at the topmost: n = 3 visits 2, 1, 0 and n = 0 visits nothing. Windows without a
        // title are passed over, since title stays empty.
        for (unsigned int i = n; i-- > 0 && title.isEmpty();)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (d, children[i], &a) != 0 && a.map_state == IsViewable)
                title = nameOf (d, children[i]);
        }
        XFree (children);
    }
    XCloseDisplay (d);
    return title;
}

juce::String AppProcess::focusedWindow()
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return {};
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (d, &focus, &revert);
    juce::String title;
    // The top-level window it lies in.
    const Window root = DefaultRootWindow (d);
    // The focus may sit on an inner window, so this climbs from parent to parent until one has a
    // title. No focus, PointerRoot or the root itself ends the climb with an empty result.
    while (focus != 0 && focus != PointerRoot && focus != root && title.isEmpty())
    {
        title = nameOf (d, focus);
        Window r, parent, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (d, focus, &r, &parent, &children, &n) == 0)
            break;
        if (children != nullptr)
            XFree (children);
        focus = parent;
    }
    XCloseDisplay (d);
    return title;
}

bool AppProcess::focusWindow (const juce::String& title)
{
    return withWindow (title, [] (Display* d, Window w) { XSetInputFocus (d, w, RevertToParent, CurrentTime); });
}

bool AppProcess::pressCloseButton (const juce::String& title)
{
    return withWindow (title, [] (Display* d, Window w) {
        // The message a window manager sends for its close button: a request the program handles
        // itself, not a forced close. With an empty event mask the server hands it to the client
        // that created the window.
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent (d, w, False, NoEventMask, &e);
    });
}

bool AppProcess::floodWithPropertyChanges (const juce::String& title, int changes, const std::string& display)
{
    return withWindow (title, [changes] (Display* d, Window w) {
        const Atom property = XInternAtom (d, "FLOOD_OF_CHANGES", False);
        // The counter is a long because Xlib takes format 32 data as longs, whatever their width.
        // Replacing keeps the property at one value, while each change still sends a
        // PropertyNotify to clients that listen for it.
        for (long i = 0; i < changes; ++i)
            XChangeProperty (d, w, property, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*> (&i), 1);
    }, display.c_str());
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
            // The bounds are those of the first match, the lowest in stacking order, and stay
            // untouched when nothing matches.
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
    // Looks before it sleeps, so a timeout of 0 still looks once and 100 looks at 0, 50 and 100.
    // Only the sleeps are counted; the time the looks take comes on top.
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        if (countWindows (title, bounds) > 0)
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}

std::string AppProcess::unservedDisplay()
{
    // High numbers, far from those desktops and xvfb-run pick; each is tried
    // in full (socket file or abstract socket), so a server that is there is
    // never taken for absent.
    for (int n = 4700;; ++n)
    {
        const auto name = ":" + std::to_string (n);
        // A leftover socket or lock file rules a number out too, even with no server behind it.
        if (juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists() || juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
            continue;
        if (Display* d = XOpenDisplay (name.c_str()))
        {
            XCloseDisplay (d);
            continue;
        }
        return name;
    }
}

juce::String AppProcess::threadStacks (pid_t pid)
{
    juce::ChildProcess gdb;
    // Attaches to the running process, prints up to 40 frames of each thread and leaves. With -nx
    // no gdb start-up file can change the output. The result is empty when pid is not positive or
    // gdb does not start.
    if (pid <= 0 || ! gdb.start (juce::StringArray { "gdb", "-p", juce::String (pid), "-batch", "-nx",
                                                     "-ex", "thread apply all bt 40" }))
        return {};
    // Read to the end before waiting: gdb would block on a full pipe if nobody emptied it.
    const auto text = gdb.readAllProcessOutput();
    gdb.waitForProcessToFinish (60000);
    return text;
}
