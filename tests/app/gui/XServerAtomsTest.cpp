#include "GuiFixture.h"

#include <X11/Xlib.h>

namespace
{
int badAtoms = 0;
int countBadAtom (Display*, XErrorEvent* e)
{
    if (e->error_code == BadAtom)
        ++badAtoms;
    return 0;
}
} // namespace

// Headless runs have no window manager. The framework asks for a window's
// "WM_STATE" on every check of whether it is shown or minimised; the test
// program prepares its server as the application does, so that question
// names an existing atom and the server answers "no such property" instead
// of a BadAtom error.
TEST_F (GuiFixture, WindowStateQuestionsNameAnAtomTheServerKnows)
{
    juce::Component window;
    window.setSize (100, 80);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    dispatch (50);

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const Atom state = XInternAtom (display, "WM_STATE", True);
    EXPECT_NE (state, 0ul) << "made before the framework connected";

    XSync (display, False);
    auto previous = XSetErrorHandler (countBadAtom);
    badAtoms = 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty (display, (Window) (juce::pointer_sized_int) window.getWindowHandle(), state, 0, 64, False,
                        state, &type, &format, &items, &after, &data);
    if (data != nullptr)
        XFree (data);
    XSync (display, False);
    XSetErrorHandler (previous);
    XCloseDisplay (display);
    EXPECT_EQ (badAtoms, 0);
    EXPECT_TRUE (window.isShowing());
    window.removeFromDesktop();
}
