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

void stayInXlib (::Display*, void*) {}

// Xlib from 1.7 on lets a returning IO error handler return into the call
// that met the lost connection instead of exiting. Looked up in the library
// the framework loaded, as older ones lack it.
void keepProgramAfterReturn (::Display* display)
{
    using SetExitHandler = void (*) (::Display*, XIOErrorExitHandler, void*);
    if (void* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        if (auto set = reinterpret_cast<SetExitHandler> (::dlsym (library, "XSetIOErrorExitHandler")))
            set (display, stayInXlib, nullptr);
        ::dlclose (library);
    }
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
    if (ending.exchange (true))
        return 0;   // the steps are running (or ran): let them go on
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
    keepProgramAfterReturn (windowSystem->getDisplay());
    x->xSetIOErrorHandler (onLostConnection);
}

void shutdownBegun()
{
    ending = true;
}
} // namespace LostDisplay
