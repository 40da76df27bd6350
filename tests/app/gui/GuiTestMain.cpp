#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "app/QueuedXEvents.h"
#include "app/XServerAtoms.h"

#include "HangLimit.h"
#include "TestParts.h"

#include <X11/Xlib.h>

#include <iostream>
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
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

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cout << "No X display: the window and end-to-end tests are skipped." << std::endl;
        return 77;
    }
    XCloseDisplay (display);
    XSetErrorHandler (ignoreXError);
    XServerAtoms::prepare();

    juce::ScopedJuceInitialiser_GUI gui;
    // The windows here get their X events as the program's do: its start-up
    // has the events an Xlib call reads past the framework handed on, and
    // without that a close or a key read so by a paint's look for its
    // completion waits for the server's next byte, which may never come.
    juce::Desktop::getInstance().getDisplays();
    QueuedXEvents::install();
    if (! QueuedXEvents::isInstalled())
    {
        std::cout << "The hand-over of X events read past the framework could not be installed." << std::endl;
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    return endWindows() ? result : 1;
}
