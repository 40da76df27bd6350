#pragma once

#include "controller/WayOutTable.h"

#include <juce_core/juce_core.h>

// Where the program's leaving sequence stands, as one value (message thread
// only): which way out it is (a quit the user asked for, a signal's, the
// shutdown's steps at the display's loss), whether it waits for the disk,
// which of its questions is up, and whether the setup is still to be written
// in place at its end and, if not, why. The quit's steps read and move it;
// what they do with the user's work is the cell of WayOutTable for the way
// out it holds.
class QuitState
{
public:
    using Way = WayOutTable::Way;

    // What the shutdown does with the setup in place.
    enum class Save
    {
        inPlace,      // written at the shutdown (unless the quit's save wrote these bytes)
        leftByUser,   // the user chose to quit without saving
        notWritten    // refused and gone on without the user's word: the program ends with an error code
    };

    // The way out the quit is: the shutdown's steps count as the display's
    // loss while they run, a signal's quit as a signal, any other as the quit.
    Way way() const;

    bool waits() const { return waiting; }
    void setWaiting (bool waits) { waiting = waits; }

    // The firmware's or the copy's question, asked before the quit's save.
    bool askingOwn() const { return ownQuestion; }
    void setAskingOwn (bool asking) { ownQuestion = asking; }
    // "Setup not saved" about the quit's save, asked about `reason` (it may
    // stand over the copy's question of a second close).
    bool askingNotSaved() const { return notSavedQuestion; }
    void askNotSaved (const juce::String& reason);
    void answeredNotSaved();
    const juce::String& askedAbout() const { return about; }

    // A signal's quit: begun (its run counted, so the bound of one never ends
    // a later one) and handed over to its end.
    bool signalled() const { return bySignal; }
    int signalRun() const { return run; }
    int beginSignal();
    void endSignal();

    bool shutdownSteps() const { return shutdown; }
    void setShutdownSteps (bool running) { shutdown = running; }

    Save save() const { return saving; }
    void decide (Save how) { saving = how; }
    // Why the quit does not write the setup (the log's words); the first
    // reason given is kept by giveReasonIfNone.
    const juce::String& whyNotSaved() const { return why; }
    void because (const juce::String& reason) { why = reason; }
    void giveReasonIfNone (const juce::String& reason);
    // Read at the shutdown's end: what it is, and the decision starts again.
    QuitState takeDecision();

private:
    bool waiting = false;
    bool ownQuestion = false;
    bool notSavedQuestion = false;
    juce::String about;
    bool bySignal = false;
    int run = 0;
    bool shutdown = false;
    Save saving = Save::inPlace;
    juce::String why;
};
