#include "XServerAtoms.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace XServerAtoms
{
void prepare()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* x = juce::X11Symbols::getInstance();
    if (x == nullptr || ! x->loadAllSymbols())
        return;
    // The names the framework takes only when they exist. An atom lives as
    // long as the server, but a server with no client left resets and forgets
    // its atoms (a headless one does, between this and the framework's own
    // connection): this connection stays open for the program's life, held
    // here so that a leak check at exit sees it is still in use.
    static ::Display* kept = nullptr;
    if (kept != nullptr)
        return;
    ::Display* display = x->xOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    kept = display;
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        x->xInternAtom (display, name, False);
   #endif
}
} // namespace XServerAtoms
