// The framework's X classes, declared only with its X headers; X's "None" and "Bool"
// would stand for names of the test framework's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#undef None
#undef Bool

#include "CloseCountingWindow.h"
#include "GuiFixture.h"
#include "XInput.h"

#include "app/QueuedXEvents.h"
#include "app/SystemTrayComponent.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

// The framework hands X events on only when the connection's socket is
// readable. An Xlib call made outside that hand-over reads what has arrived
// into Xlib's queue and leaves the socket quiet; the close button's message
// read so must still be acted on in the next pass of the loop, with no other
// X event to wake it.
namespace
{
// Waits until the close message has reached the connection's socket, unread:
// the server may write other events first (a new window's), and a read made
// before the message is there would not take it in. With no reply under way
// the socket holds only events, 32 bytes each.
bool closeMessageArrives (int fd)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, 100) <= 0)
            continue;
        unsigned char bytes[16384];
        const auto n = ::recv (fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
        for (ssize_t at = 0; at + 32 <= n; at += 32)
            if ((bytes[at] & 0x7f) == ClientMessage)
                return true;
        std::this_thread::yield();
    }
    return false;
}
} // namespace

TEST_F (GuiFixture, AnEventReadPastTheFrameworksHandOverIsActedOnInTheNextLoopPass)
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    QueuedXEvents::install();   // as the application's start-up does
    const int fd = XConnectionNumber (display);

    // Calls that read the socket outside the hand-over: round trips (one of
    // ours, the framework's look at whether a window is minimised, XSync) and
    // reads with no request at all (a flush with nothing to send, a look for
    // one kind of event as the framework's paint check makes every frame).
    struct Case { const char* name; std::function<void (juce::Component&)> readPast; };
    const Case cases[] {
        { "the tray's check", [] (juce::Component&) { SystemTrayComponent::desktopHasTray(); } },
        { "a window's state", [] (juce::Component& w) { w.isShowing(); } },
        { "XSync", [display] (juce::Component&) { juce::XWindowSystemUtilities::ScopedXLock l; XSync (display, False); } },
        { "a flush", [display] (juce::Component&) { juce::XWindowSystemUtilities::ScopedXLock l; XFlush (display); } },
        { "a look for one kind of event", [display] (juce::Component& w) {
              juce::XWindowSystemUtilities::ScopedXLock l;
              XEvent e;
              XCheckTypedWindowEvent (display, (::Window) (juce::pointer_sized_int) w.getWindowHandle(), MappingNotify, &e);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CloseCountingWindow window ("Queued events", { 40, 40, 200, 120 });
        ASSERT_TRUE (dispatchUntil ([&] { return window.isShowing(); }));
        // Nothing left over from the window's own start: what the server has
        // sent so far is handed on, as the loop does when the socket is readable.
        XSync (display, False);
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
        ASSERT_TRUE (deliverPosted());
        ASSERT_EQ (window.closes, 0);

        ASSERT_TRUE (XInput::closeWindow (window.getWindowHandle()));
        ASSERT_TRUE (closeMessageArrives (fd));

        c.readPast (window);
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the call read it into Xlib's queue";

        // A marker posted now runs in the loop's next pass; by then the close
        // button has been acted on.
        int closesAtMarker = -1;
        juce::MessageManager::callAsync ([&] { closesAtMarker = window.closes; });
        ASSERT_TRUE (dispatchUntil ([&] { return closesAtMarker >= 0; }));
        EXPECT_EQ (closesAtMarker, 1);
    }
}
