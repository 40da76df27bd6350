/*
 * A nesting counter decides whether requests are refused, and flags limit how often the user is
 * told.
 */
#include "MeasuringGate.h"

#include <juce_core/juce_core.h>

void MeasuringGate::close()
{
    // Only the outermost close, 0 to 1, resets these; a nested sweep keeps them.
    if (depth.fetch_add (1) == 0)
    {
        told = false;
        endStepsBegun = false;
    }
}

void MeasuringGate::open()
{
    if (depth.fetch_sub (1) == 1 && onOpened)
        onOpened();
}

bool MeasuringGate::refuses (const char* what, bool pressNow)
{
    if (! isClosed())
        return false;
    juce::Logger::writeToLog (juce::String ("A measurement is running: ") + what + " refused");
    auto& toldOnce = pressNow && endStepsBegun ? pressToldInEnd : told;
    // The exchange lets just one of several threads refused together call onRefusal.
    if (! toldOnce.exchange (true) && onRefusal)
        onRefusal();
    return true;
}
