/*
 * Drives and observes windows from outside, through Xlib and XTEST. The free functions each open a
 * short-lived connection, and those that send requests call XSync before it closes, so the server
 * has taken the requests by the time the caller goes on. The classes keep one connection for their
 * lifetime instead, because event selections and selection ownership end with the client that
 * holds them. Handles arrive as pointers and are cast to window ids. A failed connection shows as
 * false, 0, -1 or a null display.
 */
#include "XInput.h"

#include <algorithm>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace XInput
{
namespace
{
// Owns a connection for one scope. `d` stays null when the server can't be reached, so users test
// it before any Xlib call.
struct Connection
{
    Display* d = open();
    static Display* open()
    {
        // A new connection is now and then refused while the server is busy
        // with another client's start: try again for a moment.
        for (int i = 0; i < 50; ++i)
        {
            if (auto* display = XOpenDisplay (nullptr))
                return display;
            // 50 tries with 20 ms after each: about a second of sleep before giving up with null.
            usleep (20000);
        }
        return nullptr;
    }
    ~Connection()
    {
        if (d != nullptr)
            XCloseDisplay (d);
    }
};
} // namespace

bool available()
{
    Connection c;
    int event = 0, error = 0, major = 0, minor = 0;
    return c.d != nullptr && XTestQueryExtension (c.d, &event, &error, &major, &minor);
}

bool focus (void* handle)
{
    Connection c;
    if (c.d == nullptr || handle == nullptr)
        return false;
    // The window must be viewable when the server handles this, or it answers with a BadMatch
    // error; `mapWaiting` polls for that state first.
    XSetInputFocus (c.d, (Window) handle, RevertToParent, CurrentTime);
    XSync (c.d, False);
    return true;
}

bool closeWindow (void* handle)
{
    Connection c;
    if (c.d == nullptr || handle == nullptr)
        return false;
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window) handle;
    e.xclient.message_type = XInternAtom (c.d, "WM_PROTOCOLS", False);
    // Format 32 makes the data an array of longs: the protocol's atom first, then the timestamp.
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (c.d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent (c.d, (Window) handle, False, NoEventMask, &e);
    XSync (c.d, False);
    return true;
}

bool placedAgain (void* handle)
{
    Connection c;
    if (c.d == nullptr || handle == nullptr)
        return false;
    const auto w = (Window) handle;
    XWindowAttributes a {};
    int x = 0, y = 0;
    Window child = 0;
    // Translating the window's own origin to the root gives its place on the screen even inside a
    // frame, where the attributes' x and y count from the frame. A window at (4, 24) in a
    // borderless frame at (100, 50) gives (104, 74).
    if (! XGetWindowAttributes (c.d, w, &a) || ! XTranslateCoordinates (c.d, w, DefaultRootWindow (c.d), 0, 0, &x, &y, &child))
        return false;
    XEvent e {};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = a.width;
    e.xconfigure.height = a.height;
    e.xconfigure.border_width = a.border_width;
    e.xconfigure.above = None;
    e.xconfigure.override_redirect = False;
    XSendEvent (c.d, w, False, StructureNotifyMask, &e);
    XSync (c.d, False);
    return true;
}

bool moveBy (void* handle, int dx, int dy)
{
    Connection c;
    if (c.d == nullptr || handle == nullptr)
        return false;
    const auto w = (Window) handle;
    int x = 0, y = 0;
    Window child = 0;
    if (! XTranslateCoordinates (c.d, w, DefaultRootWindow (c.d), 0, 0, &x, &y, &child))
        return false;
    // The offset is added to the place just read: from (200, 100), a move by (-30, 10) asks for
    // (170, 110).
    XMoveWindow (c.d, w, x + dx, y + dy);
    XSync (c.d, False);
    return true;
}

bool chord (const std::vector<std::string>& keys)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    std::vector<KeyCode> codes;
    for (auto& k : keys)
    {
        const auto sym = XStringToKeysym (k.c_str());
        const auto code = sym != NoSymbol ? XKeysymToKeycode (c.d, sym) : 0;
        // Every name is resolved before the first press, so an unknown name or a keysym without a
        // keycode returns while no key is down.
        if (code == 0)
            return false;
        codes.push_back (code);
    }
    // No repeat of a held key: on a loaded machine this thread may wait
    // longer than the repeat's delay between the press and the release, and
    // the server would type the key again (a second Tab, a second Return).
    XAutoRepeatOff (c.d);
    for (auto code : codes)
        XTestFakeKeyEvent (c.d, code, True, CurrentTime);
    // Held for a moment, as fingers do: the toolkit may read the modifiers'
    // state when it handles the key, not only from the event.
    XSync (c.d, False);
    usleep (100000);
    // Released in reverse, so modifiers outlast the key: Control_L down, m down, m up, Control_L
    // up.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (c.d, *it, False, CurrentTime);
    XSync (c.d, False);
    return true;
}
bool click (int x, int y)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    // Screen -1 means the screen the pointer is already on.
    XTestFakeMotionEvent (c.d, -1, x, y, CurrentTime);
    XSync (c.d, False);
    XTestFakeButtonEvent (c.d, 1, True, CurrentTime);
    XTestFakeButtonEvent (c.d, 1, False, CurrentTime);
    XSync (c.d, False);
    return true;
}

bool move (int x, int y)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    XTestFakeMotionEvent (c.d, -1, x, y, CurrentTime);
    XSync (c.d, False);
    return true;
}

bool button (bool down)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    // The server keeps the button's state after this connection closes, which lets separate `move`
    // calls drag; a press needs a later call with false.
    XTestFakeButtonEvent (c.d, 1, down ? True : False, CurrentTime);
    XSync (c.d, False);
    return true;
}

TrayManager::TrayManager()
{
    auto* d = XOpenDisplay (nullptr);
    display = d;
    if (d == nullptr)
        return;
    const int screen = DefaultScreen (d);
    // Never mapped: the window exists only to own the selection.
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, 1, 1, 0, 0, 0);
    const auto name = "_NET_SYSTEM_TRAY_S" + std::to_string (screen);
    const Atom selection = XInternAtom (d, name.c_str(), False);
    XSetSelectionOwner (d, selection, (Window) window, CurrentTime);
    XSync (d, False);
    // Setting the owner returns no verdict, so the server is asked who owns the selection now. The
    // answer is stored once and not refreshed.
    held = XGetSelectionOwner (d, selection) == (Window) window;
}

TrayManager::~TrayManager()
{
    if (auto* d = static_cast<Display*> (display))
    {
        XDestroyWindow (d, (Window) window); // gives the selection up
        XSync (d, False);
        XCloseDisplay (d);
    }
}
TopLevelWatch::TopLevelWatch()
{
    auto* d = Connection::open();
    if (d == nullptr)
        return;
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    // Once this returns the selection is in force, so a window created right after the constructor
    // is reported.
    XSync (d, False);
    display = d;
}

TopLevelWatch::~TopLevelWatch()
{
    if (auto* d = static_cast<Display*> (display))
        XCloseDisplay (d);
}

// The counts advance only while this reads events, and it returns at the wanted map, leaving later
// events queued for the next call. A map already read by an earlier call isn't seen again.
bool TopLevelWatch::waitUntilShown (void* handle, int timeoutMs)
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr || handle == nullptr)
        return false;
    const auto root = DefaultRootWindow (d);
    // Counts the sleeps only, so the real wait can be longer. A timeout of 0 still reads once; 20
    // reads up to five times.
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        while (XPending (d) > 0)
        {
            XEvent e {};
            XNextEvent (d, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root)
                ++createdCount;
            else if (e.type == MapNotify && e.xmap.event == root)
            {
                ++mappedCount;
                if (e.xmap.window == (Window) handle)
                    return true;
            }
        }
        usleep (5000);
    }
    return false;
}

unsigned long topWindowAt (int x, int y)
{
    Connection c;
    if (c.d == nullptr)
        return 0;
    const auto root = DefaultRootWindow (c.d);
    int atX = 0, atY = 0;
    Window child = 0;
    // Root to root leaves the coordinates unchanged; the call is made for `child`, the root's
    // mapped child containing the point, or 0 over the bare root.
    if (! XTranslateCoordinates (c.d, root, root, x, y, &atX, &atY, &child))
        return 0;
    return child;
}

std::vector<int> stackingPlaces (const std::vector<void*>& handles)
{
    // Starting at -1 means an early return or a window not found needs no further handling.
    std::vector<int> places (handles.size(), -1);
    Connection c;
    if (c.d == nullptr)
        return places;
    const auto root = DefaultRootWindow (c.d);
    const auto query = [&c] (Window w, Window& parent, std::vector<Window>& children) {
        Window r = 0, p = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (XQueryTree (c.d, w, &r, &p, &list, &count) == 0)
            return false;
        parent = p;
        children.assign (list, list + count);   // bottom to top
        if (list != nullptr)
            XFree (list);
        return true;
    };
    Window unused = 0;
    std::vector<Window> stack;
    // One snapshot serves all the handles, so their places can be compared with each other.
    if (! query (root, unused, stack))
        return places;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        // For a window in a frame, the first query yields the frame and the second yields the
        // root, so `w` ends as the frame; third from the bottom gives place 2. A null handle skips
        // the climb and keeps -1, and the depth limit bounds it.
        auto w = (Window) handles[i];
        std::vector<Window> none;
        // Up to the root's child that holds it.
        for (int depth = 0; w != 0 && depth < 16; ++depth)
        {
            Window parent = 0;
            if (! query (w, parent, none))
            {
                w = 0;
                break;
            }
            if (parent == root)
                break;
            w = parent;
        }
        const auto at = std::find (stack.begin(), stack.end(), w);
        if (w != 0 && at != stack.end())
            places[i] = (int) (at - stack.begin());
    }
    return places;
}

long pixel (int x, int y)
{
    Connection c;
    if (c.d == nullptr)
        return -1;
    const auto root = DefaultRootWindow (c.d);
    XWindowAttributes a {};
    // The position is checked against the root's size first, because XGetImage fails with an error
    // for an area outside it.
    if (XGetWindowAttributes (c.d, root, &a) == 0 || x < 0 || y < 0 || x >= a.width || y >= a.height)
        return -1;
    auto* image = XGetImage (c.d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    const auto value = XGetPixel (image, 0, 0);
    // Scales one channel to 0..255 whatever its width. With mask 0xF800 the shift is 11 and `top`
    // is 31, so bits of 16 give 16 * 255 / 31 = 131. The zero test also keeps the shift loop from
    // running forever.
    auto channel = [value] (unsigned long mask) {
        if (mask == 0)
            return 0L;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto bits = (long) ((value & mask) >> shift), top = (long) (mask >> shift);
        return bits * 255 / top;
    };
    const long rgb = (channel (image->red_mask) << 16) | (channel (image->green_mask) << 8) | channel (image->blue_mask);
    XDestroyImage (image);
    return rgb;
}

LateMaps::LateMaps()
{
    auto* d = Connection::open();
    if (d == nullptr)
        return;
    // Other clients' requests to map, configure or restack the root's children now arrive here as
    // events instead of taking effect. Only one client at a time may select this on the root, so
    // no window manager can be running.
    XSelectInput (d, DefaultRootWindow (d), SubstructureRedirectMask);
    XSync (d, False);
    display = d;
}

LateMaps::~LateMaps()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return;
    // A last read picks up requests still queued, so they are carried out too before the
    // connection closes.
    read();
    for (auto w : maps)
        XMapWindow (d, (Window) w);
    XSync (d, False);
    XCloseDisplay (d);
}

// Needs a non-null display, which its callers check. Map requests are stored; the others are
// carried out here, since the server has not done so itself.
void LateMaps::read()
{
    auto* d = static_cast<Display*> (display);
    while (XPending (d) > 0)
    {
        XEvent e {};
        XNextEvent (d, &e);
        if (e.type == MapRequest)
            maps.push_back (e.xmaprequest.window);
        else if (e.type == ConfigureRequest)
        {
            const auto& r = e.xconfigurerequest;
            XWindowChanges changes {};
            changes.x = r.x;
            changes.y = r.y;
            changes.width = r.width;
            changes.height = r.height;
            changes.border_width = r.border_width;
            changes.sibling = r.above;
            changes.stack_mode = r.detail;
            // The client's own value mask is passed on, so fields it didn't ask to change are
            // ignored.
            XConfigureWindow (d, r.window, (unsigned int) r.value_mask, &changes);
        }
        else if (e.type == CirculateRequest)
        {
            if (e.xcirculaterequest.place == PlaceOnTop)
                XRaiseWindow (d, e.xcirculaterequest.window);
            else
                XLowerWindow (d, e.xcirculaterequest.window);
        }
    }
    XFlush (d);
}

// Redirected requests are handled only when this reads them, so polling it also lets other
// windows' moves and sizes through.
bool LateMaps::waiting (void* handle)
{
    if (display == nullptr)
        return false;
    read();
    for (auto w : maps)
        if (w == (unsigned long) handle)
            return true;
    return false;
}

bool LateMaps::mapWaiting (void* handle)
{
    auto* d = static_cast<Display*> (display);
    // Also covers a null display, for which `waiting` returns false.
    if (! waiting (handle))
        return false;
    // Drops every entry for the window, as it may have asked more than once; the destructor then
    // won't map it again.
    maps.erase (std::remove (maps.begin(), maps.end(), (unsigned long) handle), maps.end());
    XMapRaised (d, (Window) handle);
    XSync (d, False);
    // As a window manager focuses a window it has just mapped, once it is viewable.
    for (int i = 0; i < 200; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (d, (Window) handle, &attributes) && attributes.map_state == IsViewable)
        {
            XSetInputFocus (d, (Window) handle, RevertToParent, CurrentTime);
            XSync (d, False);
            return true;
        }
        usleep (5000);
    }
    // About a second of polling has passed: the map was requested and the window no longer waits,
    // but it got no focus.
    return false;
}

} // namespace XInput
