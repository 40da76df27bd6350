#pragma once

// The process signals the program answers, installed by its entry before the
// framework starts (also by the tests-only build on the simulated network, so
// that a run ended by a signal ends as the program does).
namespace ShellSignals
{
// SIGPIPE is ignored (a peer that leaves early is a failed write, never the
// end of the program); SIGTERM (logout, system shutdown) is noted, and a
// timer of the application object, running from the start of its start-up,
// answers it with the orderly quit: the shutdown steps run (setup written,
// units to standby), after a data folder's copy the user asked for has
// ended. A second request to end (SIGTERM or SIGINT again) ends the program
// at once, whatever it waits for (a copy on a disk that no longer answers):
// the process ends by that signal, without its shutdown, once a note for
// the next start on its way to the disk has landed (within 2 s). A copy it stops
// writes under temporary names and the setup file last, and the next start
// clears what it left (DataCopyJournal).
void install();

// SIGINT (a terminal's Ctrl+C) answered as SIGTERM is. The framework puts its
// own handler in place when its message loop is made (it quits at once,
// without asking whether a copy runs): called after that, at the start of
// the start-up.
void answerInterrupts();

// Whether SIGTERM (or SIGINT, once answered) has arrived since install().
bool terminationRequested();
// How many requests to end have arrived since install() (the second is
// being answered once this is 2).
int terminationsRequested();
} // namespace ShellSignals
