#include "QueuedXEvents.h"
#include "LostDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xproto.h>

#include <atomic>
#include <dlfcn.h>

namespace QueuedXEvents
{
namespace
{
// Xlib turns each event it reads into its queued form with the converter
// registered for the event's number, just before it queues it; the one
// installed here is that converter and then the note that an event waits.
using Converter = Bool (*) (::Display*, XEvent*, xEvent*);
using SetConverter = Converter (*) (::Display*, int, Converter);
using AfterRequest = int (*) (::Display*);
using SetAfterRequest = AfterRequest (*) (::Display*, AfterRequest);

constexpr int firstEventNumber = 2;   // 0 and 1 are an error and a reply
constexpr int eventNumbers = 128;

Converter previous[eventNumbers] {};
AfterRequest previousAfterRequest = nullptr;
::Display* watched = nullptr;
int connection = -1;
std::atomic<bool> handOverPosted { false };

// On the message thread, from the loop: the framework's own hand-over, as
// when the socket is readable; it reads on while Xlib has events queued.
void handOver()
{
    handOverPosted = false;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() != watched || LostDisplay::lost())
        return;   // the connection is closed (its number may be another file's now) or dead
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

// One hand-over waits at a time: it takes every event queued before it runs.
void postHandOver()
{
    if (! handOverPosted.exchange (true))
        if (! juce::MessageManager::callAsync (handOver))
            handOverPosted = false;   // no loop to run it (none yet, or a quit posted)
}

// Called by Xlib with the display locked: it only posts (no Xlib call).
Bool convertAndNote (::Display* display, XEvent* event, xEvent* wire)
{
    const auto converter = previous[wire->u.u.type & 0x7f];
    const Bool queued = converter != nullptr && converter (display, event, wire);
    if (queued)
        postHandOver();
    return queued;
}

// After every request Xlib sends on the display (with the display unlocked).
// A request with a reply reads the socket while it waits: an event that came
// with or after the reply can stay read but not yet converted in the
// connection's own queue, which only the hand-over's look takes in.
int afterRequest (::Display* display)
{
    postHandOver();
    return previousAfterRequest != nullptr ? previousAfterRequest (display) : 0;
}

// Looked up in the library the framework loaded (the program does not link it).
template <typename Function>
Function findInXlib (const char* name)
{
    Function found = nullptr;
    if (void* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        found = reinterpret_cast<Function> (::dlsym (library, name));
        ::dlclose (library);   // the framework keeps the library loaded
    }
    return found;
}
} // namespace

void install()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || display == watched)
        return;
    const auto set = findInXlib<SetConverter> ("XESetWireToEvent");
    const auto setAfterRequest = findInXlib<SetAfterRequest> ("XSetAfterFunction");
    if (set == nullptr || setAfterRequest == nullptr)
        return;

    watched = display;
    connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    // Numbers no extension has claimed keep Xlib's default converter, which
    // drops the event: it still does, and nothing is posted for it. Under the
    // display's lock, so no event is converted before its old converter is noted.
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        for (int number = firstEventNumber; number < eventNumbers; ++number)
            previous[number] = set (display, number, convertAndNote);
        previousAfterRequest = setAfterRequest (display, afterRequest);
    }
    // What an earlier call may already have queued.
    postHandOver();
}

bool isInstalled()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return watched != nullptr && windowSystem != nullptr && windowSystem->getDisplay() == watched;
}
} // namespace QueuedXEvents
