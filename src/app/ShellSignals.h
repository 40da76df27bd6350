#pragma once

// The process signals the program answers, installed by its entry before the
// framework starts (also by the tests-only build on the simulated network, so
// that a run ended by a signal ends as the program does).
namespace ShellSignals
{
// SIGPIPE is ignored (a peer that leaves early is a failed write, never the
// end of the program); SIGTERM (logout, system shutdown) is noted, and a
// timer of the application object, running from the start of its start-up,
// answers it with the framework's orderly quit, as the framework answers
// Ctrl+C: the shutdown steps run (setup written, units to standby).
void install();

// Whether SIGTERM has arrived since install().
bool terminationRequested();
} // namespace ShellSignals
