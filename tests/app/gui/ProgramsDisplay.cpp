/*
 * Makes one locked round trip on JUCE's own X connection, or returns at once without one.
 */
#include "ProgramsDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace ProgramsDisplay
{
void sync()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x = juce::X11Symbols::getInstance();
    if (windows == nullptr || windows->getDisplay() == nullptr || x == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // False keeps the events already queued; True would discard them.
    x->xSync (windows->getDisplay(), False);
}
} // namespace ProgramsDisplay
