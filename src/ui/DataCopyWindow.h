#pragma once

#include "controller/DataCopier.h"
#include "controller/DataFolderCopy.h"

#include <juce_core/juce_core.h>

#include <functional>

// A data folder's copy the user asked for (File > Save As, a group preset
// duplicated or renamed, a converted setup's data on open), never on the
// message thread, which makes no disk call for it, at its start either: the
// copy starts at once on the job window's worker, and its window (the
// progress, "Copying the data folder...", and where asked a Cancel) stays
// hidden until the worker finds the source large
// (DataFolderCopy::mayTakeLong) or the copy has run for half a second (a
// slow disk); a copy that ends before shows nothing. `done` gets the outcome
// on the message thread.
//
// A copy the user asked for is never dropped by a quit: its follow-up (the
// setup file written, the group saved) is what makes it whole. The shutdown
// waits for it (JobWindow's finishBeforeQuit) and runs its `done` before the
// setup is written; a quit the user starts meanwhile asks first and comes
// once none runs (whenNoneRuns).
namespace DataCopyWindow
{
using Done = std::function<void (const DataFolderCopy::Outcome& copy)>;

// The copy is noted (DataCopyJournal, for `purpose`) before it writes
// anything, and the note goes once `done` has run (on the task thread, after
// what `done` queued there: DataCopyJournal::followedInTurn): a copy stopped before
// then is cleared, and told, at the next start.
void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
           DataCopyJournal::Purpose purpose, Done done);
// The same for a follow-up that writes beside the message thread: `done`
// gets `followed` too, which it runs (once) when what the copy was for has
// been written or given up. Until then the copy counts as running (running,
// whenNoneRuns) and its note stays, so an end in between is told truly at
// the next start.
using HeldDone = std::function<void (const DataFolderCopy::Outcome& copy, std::function<void()> followed)>;
void copyHeld (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
               DataCopyJournal::Purpose purpose, HeldDone done);

// The copier the controller asks (DataCopier::install).
DataCopier& copier();

// True (message thread) from a copy's start until its `done` has run.
bool running();
// `then` once no copy runs (at once when none does).
void whenNoneRuns (std::function<void()> then);
// A page's close while a copy runs: `ask` (a question to the user) says
// whether the page goes when no copy runs, and then `then` leaves it. A copy
// that ends while the question is open is followed up after the answer, so
// the answer acts on the state when it is given: after No as if nothing had
// been asked, after Yes with pageLeaving() true until `then`. `ask` gives
// its answer to the function it is given (later); after No `stayed` runs.
using Ask = std::function<void (std::function<void (bool yes)>)>;
void leaveWhenNoneRuns (Ask ask, std::function<void()> then, std::function<void()> stayed);
// While a quit waits for the copies: each copy's window (one started later
// too) shows, also one still hidden, and offers Cancel, which runs `end` (the
// program's end at once) and shows `note` for its status.
void offerEndNow (std::function<void()> end, const juce::String& note);
// The shutdown's step after the task thread has ended: the `done` of every
// copy that has ended and whose follow-up the ended message loop will never
// deliver (JobWindow::endAll runs those of the copies' windows already).
void finishAll();
// True while the shutdown runs a copy's `done` (JobWindow::endAll, finishAll):
// a follow-up writes what the copy was for but opens no page. What waited
// for the copies (whenNoneRuns) is not started then.
bool quitting();
// True from a Yes to a page's close (leaveWhenNoneRuns) until the page goes:
// a follow-up that would open a page of its own writes what it was for
// instead; one that shows the main panel shows it (the page the user closed
// has gone, and nothing reads the setup again).
bool pageLeaving();
} // namespace DataCopyWindow
