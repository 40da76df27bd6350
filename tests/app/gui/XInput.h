#pragma once

#include <string>
#include <vector>

// Real input through the X server (the XTEST extension), as a user gives it:
// the window gets the input focus as a window manager would give it on a
// click, keys go down in order and back up in reverse, the pointer moves and
// clicks at screen positions. Also a stand-in for a desktop's tray manager.
namespace XInput
{
bool available();
bool focus (void* nativeWindowHandle);
// The window's close as a window manager reports it (Alt+F4, a panel's
// close): the WM_DELETE_WINDOW message, sent from a connection of its own;
// returns once the server has sent it on.
bool closeWindow (void* nativeWindowHandle);
// A window manager's answer to a window's request to be placed (ICCCM's
// synthetic ConfigureNotify, its place on the screen and size as they are),
// sent to the window from a connection of its own; returns once the server
// has sent it on. A window manager sends it for every request, moved or not,
// and the framework asks again for a window's place when it repaints the
// window after a pause.
bool placedAgain (void* nativeWindowHandle);
// The window moved by (dx, dy) on the screen from a connection of its own,
// as a window manager moves it at a drag of its title bar (where one runs,
// the request goes to it); returns once the server has taken the request.
bool moveBy (void* nativeWindowHandle, int dx, int dy);
// Key names as X names them ("Control_L", "m", "Up"); one chord.
bool chord (const std::vector<std::string>& keys);
// Moves the pointer to a screen position and clicks the left button there.
bool click (int x, int y);
// The pointer alone, and the left button alone (for a drag: down, moves, up).
bool move (int x, int y);
bool button (bool down);
// The top-level window the server shows at a screen position (the one a
// press there reaches, the pointer not grabbed); 0 when none or unknown.
unsigned long topWindowAt (int x, int y);
// The top-level windows (the root's children: a window manager's frames
// where one runs) holding these windows, from the bottom of the server's
// stacking order to its top, one for each window given; 0 where unknown.
// The place in that order of each: larger is higher, -1 when unknown.
std::vector<int> stackingPlaces (const std::vector<void*>& nativeWindowHandles);
// The colour the screen shows at a position (0xRRGGBB), as the server has
// it; -1 when it cannot be read.
long pixel (int x, int y);

// Watches the top-level windows made and shown on the screen from its
// making on, as the X server reports them to a connection of its own.
class TopLevelWatch
{
public:
    TopLevelWatch();
    ~TopLevelWatch();
    // Reads what the server reported until this window has been shown
    // (mapped); false when it was not within the time.
    bool waitUntilShown (void* nativeWindowHandle, int timeoutMs);
    int made() const { return createdCount; }
    int shown() const { return mappedCount; }

private:
    void* display = nullptr;
    int createdCount = 0, mappedCount = 0;
};

// Holds the screen's tray selection ("_NET_SYSTEM_TRAY_S<n>") while it lives.
class TrayManager
{
public:
    TrayManager();
    ~TrayManager();
    bool holdsTray() const { return held; }

private:
    void* display = nullptr;
    unsigned long window = 0;
    bool held = false;
};
// Stands in for a window manager that maps the windows the program shows
// only when told, as a busy one maps them a moment late: while it lives a
// window's map waits (moves and sizes go through at once) until `mapWaiting`
// maps it and gives it the input focus. What still waits is mapped when it
// goes.
class LateMaps
{
public:
    LateMaps();
    ~LateMaps();
    bool active() const { return display != nullptr; }
    // True when this window's map waits (reads what the server reported).
    bool waiting (void* nativeWindowHandle);
    // Maps the window whose map waits and gives it the input focus.
    bool mapWaiting (void* nativeWindowHandle);

private:
    void read();
    void* display = nullptr;
    std::vector<unsigned long> maps;
};
} // namespace XInput
