#pragma once

// Delivers the message thread's messages for `ms` milliseconds, on the
// message thread; false once the application's loop was asked to stop.
//
// The framework's own form of this (and every modal loop) is switched off in
// the build: no question or dialog waits in a loop of its own. This one is
// only for what runs before the application's loop does (the start's wait
// for a folder that does not answer) and for tests and benchmarks that stand
// in for the application's loop.
namespace MessageDispatch
{
bool runFor (int ms);
}
