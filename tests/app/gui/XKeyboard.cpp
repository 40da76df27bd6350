/*
 * Gives a window the input focus and types key chords through XTEST. Each call uses a connection
 * of its own, closed on return; the focus is the server's state, so it carries over from `focus`
 * to a later `chord`.
 */
#include "XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace XKeyboard
{
namespace
{
struct Connection
{
    Display* d = XOpenDisplay (nullptr);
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
    int event, error, major, minor;
    return c.d != nullptr && XTestQueryExtension (c.d, &event, &error, &major, &minor);
}

bool focus (void* handle)
{
    Connection c;
    if (c.d == nullptr || handle == nullptr)
        return false;
    XSetInputFocus (c.d, (Window) handle, RevertToParent, CurrentTime);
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
        // Returns before any press, so an unknown name or unmapped key leaves nothing held down.
        if (code == 0)
            return false;
        codes.push_back (code);
    }
    for (auto code : codes)
        XTestFakeKeyEvent (c.d, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (c.d, *it, False, CurrentTime);
    // Waits until the server has processed the presses and releases, before the connection closes.
    XSync (c.d, False);
    return true;
}
} // namespace XKeyboard
