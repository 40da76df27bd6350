#pragma once

#include "controller/DataCopier.h"
#include "controller/DataFolderCopy.h"

#include <juce_core/juce_core.h>

#include <functional>

// A data folder's copy the user asked for (File > Save As, a group preset
// duplicated or renamed, a converted setup's data on open), never on the
// message thread: one that may take longer than a moment
// (DataFolderCopy::mayTakeLong) runs in the job window with its progress
// ("Copying the data folder...") and, where asked, a Cancel; a short one runs
// on the task thread. `done` gets the outcome on the message thread.
//
// A copy the user asked for is never dropped by a quit: its follow-up (the
// setup file written, the group saved) is what makes it whole. The shutdown
// waits for it (JobWindow's finishBeforeQuit, and finishAll for a copy on the
// task thread) and runs its `done` before the setup is written; a quit the
// user starts meanwhile asks first and comes once none runs (whenNoneRuns).
namespace DataCopyWindow
{
using Done = std::function<void (const DataFolderCopy::Outcome& copy)>;

// The copy is noted (DataCopyJournal, for `purpose`) before it writes
// anything, and the note goes once `done` has run: a copy stopped before
// then is cleared, and told, at the next start.
void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel,
           DataCopyJournal::Purpose purpose, Done done);

// The copier the controller asks (DataCopier::install).
DataCopier& copier();

// True (message thread) from a copy's start until its `done` has run.
bool running();
// `then` once no copy runs (at once when none does).
void whenNoneRuns (std::function<void()> then);
// A page's close while a copy runs: `ask` (a question to the user) says
// whether the page goes when no copy runs, and then `then` leaves it. From
// the question on (a copy may end while it is open) until `then`, quitting()
// is true: a follow-up writes what its copy was for (the page's going reads
// the setup file again) and opens no page. False when `ask` said no.
bool leaveWhenNoneRuns (const std::function<bool()>& ask, std::function<void()> then);
// While a quit waits for the copies: each copy's window (one started later
// too) offers Cancel, which runs `end` (the program's end at once) and shows
// `note` for its status. A short copy on the task thread has no window.
void offerEndNow (std::function<void()> end, const juce::String& note);
// The shutdown's step after the task thread has ended: the `done` of every
// copy that ended there and whose follow-up the ended message loop will
// never deliver.
void finishAll();
// True while the shutdown runs a copy's `done` (JobWindow::endAll, finishAll)
// or a page's close waits for the copies (leaveWhenNoneRuns): a follow-up
// writes what the copy was for but opens no page.
bool quitting();
} // namespace DataCopyWindow
