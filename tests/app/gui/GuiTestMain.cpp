#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "app/QueuedXEvents.h"
#include "app/XServerAtoms.h"

#include <X11/Xlib.h>

#include <iostream>

namespace
{
// Windows come and go while the tests look at them: an X error about a
// window that has just gone must not end the test run.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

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
    return RUN_ALL_TESTS();
}
