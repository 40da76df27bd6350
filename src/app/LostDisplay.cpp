#include "LostDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <dlfcn.h>
#include <iostream>
#include <unistd.h>

namespace LostDisplay
{
namespace
{
std::function<void()> steps;   // set once on the message thread, before any handler call
std::atomic<bool> ending { false };
std::atomic<bool> lostConnection { false };
std::atomic<bool> mayReturn { false };   // Xlib lets the handler return without exiting

void stayInXlib (::Display*, void*) {}

// The framework's read of the connection (the loop's hand-over, a key's
// look ahead) asks Xlib how many events wait and takes them one by one while
// any do. Once the connection is lost, Xlib still hands on what it had
// queued, and acting on each of them makes requests into a buffer that is
// never sent again: a flood queued before the loss (property changes) fills
// it, and Xlib gives back no room for the next request, which the caller
// writes through. So from the loss on no event waits: the read returns, and
// the loop runs the shutdown's steps.
using Pending = int (*) (::Display*);
Pending frameworksPending = nullptr;

int pendingWhileConnected (::Display* display)
{
    if (lostConnection)
        return 0;
    const int waiting = frameworksPending (display);
    return lostConnection ? 0 : waiting;
}

// Xlib from 1.7 on lets a returning IO error handler return into the call
// that met the lost connection instead of exiting. Looked up in the library
// the framework loaded, as older ones lack it.
bool keepProgramAfterReturn (::Display* display)
{
    using SetExitHandler = void (*) (::Display*, XIOErrorExitHandler, void*);
    bool kept = false;
    if (void* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        if (auto set = reinterpret_cast<SetExitHandler> (::dlsym (library, "XSetIOErrorExitHandler")))
        {
            set (display, stayInXlib, nullptr);
            kept = true;
        }
        ::dlclose (library);
    }
    return kept;
}

[[noreturn]] void shutDownAndEnd()
{
    std::cerr << "RNX4: the connection to the display was lost; shutting down." << std::endl;
    juce::Logger::writeToLog ("The connection to the display was lost: shutting down");
    steps();
    ::_exit (1);
}

int onLostConnection (::Display*)
{
    lostConnection = true;
    if (ending.exchange (true))
        return 0;   // the steps are running (or ran): let them go on
    // The call that met the loss may stand anywhere, holding any lock (a
    // page's refresh lays out its cells under the controller's lock), and
    // the steps take those locks: run here, they would wait for their own
    // thread for ever. So the steps run from the message loop, once that
    // call has returned; Xlib answers it and every later call at once.
    if (mayReturn)
    {
        juce::MessageManager::callAsync ([] { shutDownAndEnd(); });
        return 0;
    }
    // An Xlib that exits when the handler returns: the steps run in place.
    if (juce::MessageManager::existsAndIsCurrentThread())
        shutDownAndEnd();
    // Only the message thread uses the display; should another thread meet
    // the lost connection first, the steps still run there, and this thread
    // waits in place for the end.
    juce::MessageManager::callAsync ([] { shutDownAndEnd(); });
    for (;;)
        ::pause();
}
} // namespace

void install (std::function<void()> shutdownSteps)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (x == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    steps = std::move (shutdownSteps);
    mayReturn = keepProgramAfterReturn (windowSystem->getDisplay());
    if (frameworksPending == nullptr)
    {
        frameworksPending = x->xPending;
        x->xPending = pendingWhileConnected;
    }
    x->xSetIOErrorHandler (onLostConnection);
}

void shutdownBegun()
{
    ending = true;
}

bool lost()
{
    return lostConnection;
}
} // namespace LostDisplay
