#include "jobs/MessageDispatch.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#undef None
#undef Bool

#include <gtest/gtest.h>

#include "app/QueuedXEvents.h"
#include "app/XServerAtoms.h"

#include "DiskWatch.h"
#include "HangLimit.h"
#include "TestParts.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <typeinfo>

namespace
{
// Windows come and go while the tests look at them: an X error about a
// window that has just gone must not end the test run.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// Before the framework closes its X connection, nothing of the tests' own
// may still have a window: the desktop deletes what its animator still
// moves only after that connection has closed, and a window deleted then
// talks to a display that is gone. An animation still running is waited
// for (bounded) and ended; a window left is a test's fault, named here.
bool endWindows()
{
    auto& desktop = juce::Desktop::getInstance();
    auto& animator = desktop.getAnimator();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
    while (animator.isAnimating() && juce::Time::getMillisecondCounter() < end)
        MessageDispatch::runFor (10);
    const bool animationsEnded = ! animator.isAnimating();
    animator.cancelAllAnimations (false);
    if (! animationsEnded)
        std::cout << "An animation still ran when the tests had ended." << std::endl;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        std::cout << "A window left when the tests had ended: \"" << c->getName() << "\" ("
                  << typeid (*c).name() << ")" << std::endl;
    }
    return animationsEnded && desktop.getNumComponents() == 0;
}
// The watch for disk calls on the message thread (when preloaded) writes what
// it finds, from this binary and from every copy of the program a test starts,
// to one file: each test begins with nothing watched and fails with what was
// found while it ran, the call, the path and the message thread's stack.
class DiskWatchFindings : public ::testing::EmptyTestEventListener
{
public:
    static void installIfLoaded()
    {
        if (! DiskWatch::loaded())
            return;
        if (std::getenv ("RNX_FSWATCH_REPORT") == nullptr)
        {
            static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getChildFile ("rnx-fswatch-" + juce::String (getpid()) + ".txt");
            setenv ("RNX_FSWATCH_REPORT", file.getFullPathName().toRawUTF8(), 1);
        }
        ::testing::UnitTest::GetInstance()->listeners().Append (new DiskWatchFindings());
    }

private:
    static juce::File report() { return juce::File (std::getenv ("RNX_FSWATCH_REPORT")); }

    void OnTestStart (const ::testing::TestInfo&) override
    {
        DiskWatch::clear();
        if (const auto late = take(); late.isNotEmpty())
            ADD_FAILURE() << "found after the previous test had ended (a copy of the program it left?):\n" << late;
    }
    // Runs before the printer's own end of the test (the listeners' ends run
    // in reverse order), so the failure is this test's.
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (const auto found = take(); found.isNotEmpty())
            ADD_FAILURE() << "the message thread called the disk under the user's folders:\n" << found;
        DiskWatch::clear();
    }
    static juce::String take()
    {
        const auto file = report();
        if (! file.existsAsFile())
            return {};
        const auto text = file.loadFileAsString();
        file.deleteFile();
        return text;
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    std::string partError;
    if (! TestParts::select (argc, argv, partError))
    {
        std::cout << "The part of the window tests to run: " << partError << std::endl;
        return 1;
    }

    // This connection stays open until the framework has its own: a server
    // left without a client resets and forgets every name interned so far.
    // Closed at once, a loaded server could read its end in the same round
    // as the names' connection below and reset after it had made them: the
    // framework, which only looks them up, then had no name for the window
    // manager's close and ignored every close for the whole run.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cout << "No X display: the window and end-to-end tests are skipped." << std::endl;
        return 77;
    }
    XSetErrorHandler (ignoreXError);
    XServerAtoms::prepare();

    juce::ScopedJuceInitialiser_GUI gui;
    // The windows here get their X events as the program's do: its start-up
    // has the events an Xlib call reads past the framework handed on, and
    // without that a close or a key read so by a paint's look for its
    // completion waits for the server's next byte, which may never come.
    juce::Desktop::getInstance().getDisplays();
    XCloseDisplay (display);
    QueuedXEvents::install();
    if (! QueuedXEvents::isInstalled())
    {
        std::cout << "The hand-over of X events read past the framework could not be installed." << std::endl;
        return 1;
    }
    // Without these names every window manager's close would be dropped
    // unseen (a test would wait its whole limit): the run stops here instead.
    const auto& atoms = juce::XWindowSystem::getInstance()->getAtoms();
    if (atoms.protocols == 0 || atoms.protocolList[juce::XWindowSystemUtilities::Atoms::DELETE_WINDOW] == 0)
    {
        std::cout << "The framework has no name for the window manager's close (the X server forgot it)." << std::endl;
        return 1;
    }
    DiskWatchFindings::installIfLoaded();
    const int result = RUN_ALL_TESTS();
    return endWindows() ? result : 1;
}
