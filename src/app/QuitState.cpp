/*
 * Derives the way out from two flags and changes related fields together.
 */
#include "QuitState.h"

QuitState::Way QuitState::way() const
{
    // Tested first, so a signal's quit already in the shutdown's steps counts as displayLost.
    if (shutdown)
        return Way::displayLost;
    return bySignal ? Way::signal : Way::quit;
}

void QuitState::askNotSaved (const juce::String& reason)
{
    notSavedQuestion = true;
    about = reason;
}

void QuitState::answeredNotSaved()
{
    notSavedQuestion = false;
    about = {};
}

int QuitState::beginSignal()
{
    bySignal = true;
    return ++run;
}

// Run 1 ends as 2, so the next begins as 3.
void QuitState::endSignal()
{
    bySignal = false;
    ++run;
}

void QuitState::giveReasonIfNone (const juce::String& reason)
{
    if (why.isEmpty())
        why = reason;
}

QuitState QuitState::takeDecision()
{
    // Copied before the reset, which leaves the flags and the run number alone.
    QuitState taken = *this;
    saving = Save::inPlace;
    why = {};
    return taken;
}
