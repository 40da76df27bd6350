#pragma once

#include "controller/MainController.h"

#include <functional>

// Opens a setup, reads the last used one again or makes a new one without
// holding the message thread: the wait for the poll step, the settling
// pause, the file read, an import's data folder copy and file write, and the
// exchanges run on the program's task thread
// (ControllerTasks::shared()), the rest (the file's path, the recent list,
// what the user is told) on the message thread, where `done` follows.
//
// The setup itself is swapped on the message thread (views there read it
// without the controller's lock), in a short step while the controller
// thread is held; the exchanges after it (the re-read's level, New's
// bass-management reset) run beside again.
//
// Requests run one after the other in the order chosen, so the later choice
// is the one that stays: an earlier request's follow-up still runs, but a
// page it shows is replaced by the later one's.
namespace SetupOpening
{
using Opened = std::function<void (const MainController::SetupOpen& open, bool loaded)>;
// The setup a request leaves could not be written to its file (`reason`,
// with its path): the user is asked before anything of it is dropped, and
// `answered (goOn)` runs on the message thread once the answer has done its
// part: true to go on (left unsaved, or saved under another name), false to
// stay on it (the request then ends without a change).
using NotSaved = std::function<void (const juce::String& reason, std::function<void (bool goOn)> answered)>;

// File > Open and the recent list. With
// `leaving` the setup it leaves is written to its file first, in the
// request's turn while the setup is still the one of the choice: at once, or,
// while a calibration is being applied beside (its files not yet in the
// group's data folder), once that has been kept whole or given back. A file
// that could not be written goes to `leaving`, and the request goes on only
// as its answer says.
void open (MainController& c, const juce::String& path, Opened done, NotSaved leaving = {});
// The cloud's open, once its download has put the setup picked at `path`:
// as `open`, its leaving save in its turn, but for a setup left whose own
// file is `path` (the same name picked from the cloud): the download replaced
// that file with the one the user chose, and writing the setup left over it
// would undo the choice; only a Save As under way ends first.
void openDownloaded (MainController& c, const juce::String& path, Opened done, NotSaved leaving);
// File > Import: the question before a setup of the file's name is replaced
// (once the look for it beside has ended; also before the one an import
// chosen earlier will store), then
// the read beside, the swap, the copy of its data folder and the write
// beside, and the path and the recent list, in turn as an open's parts;
// `done` gets what the import came to (declined once asked, or when the
// answer to `leaving` stays). `leaving` as with `open`: the setup the import
// leaves is saved first.
void import (MainController& c, const juce::String& path, std::function<void (MainController::ImportResult)> done,
             NotSaved leaving = {});
// The shared template setup copied into "Setup Files" and read beside, then
// swapped in as an open's is; `done` gets whether it was read (false
// without a template).
void importTemplate (MainController& c, std::function<void (bool loaded)> done);
// The last used setup read again (Cancel back to the main page, a page's
// close); the level the user has stays. Which file is decided in its turn,
// after a Save As under way has ended and the writes asked before it have
// been followed up. A setup of the previous version is converted as an
// open converts it. A setup the user confirmed that is in no file (its Save
// As failed) is asked about first (`leaving`, as an open asks): nothing is
// read when the answer keeps it.
void loadPrevious (MainController& c, Opened done, NotSaved leaving = {});
// The conversion the start-up left (MainController::openAtStart): the data
// folder of the last used setup, of the previous version, copied beside the
// message thread (the job window, "Opening a setup"), then its converted file
// written and the open ended, in the open's turn (`running` meanwhile, later
// requests after it). Nothing when the start-up converted nothing.
void convertAtStart (MainController& c, Opened done = {});
// A new setup after `first` (New's unit reset) has run on the task thread,
// both under one held silence (LevelOwner::holdSilence);
// `done` gets whether it was made and whether it is still the current one
// (false when a setup was chosen after it: that one follows).
// `leaving` as with `open`; an answer that stays ends it with nothing run
// (no `first`, no `done`).
void createNew (MainController& c, std::function<void()> first, std::function<void (bool made, bool current)> done,
                NotSaved leaving = {});

// True (message thread) from a request until its follow-up has run: the
// setup in the controller may already be the one on its way, while its file
// is not yet the current one.
bool running (const MainController& c);
} // namespace SetupOpening
