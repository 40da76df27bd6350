#pragma once

#include <functional>

// When the display server goes away (it ends, its connection is cut), Xlib
// calls its IO error handler and ends the program with exit() once the
// handler returns: the framework's handler returns, so the program would end
// without its shutdown steps (setup and window place unwritten, the adapter
// left open) while its threads still run into the static objects' teardown.
//
// The handler installed here runs the program's shutdown steps at once,
// synchronously on the message thread, and then ends the process with
// _exit(1), never returning into Xlib. Xlib calls made by the steps on the
// lost connection do nothing. A lost connection met again inside the steps,
// or during a quit already under way, returns into Xlib, which is told not
// to exit then (XSetIOErrorExitHandler): the steps go on to their end.
namespace LostDisplay
{
// Message thread, once the framework has connected to the display (its own
// handler is in place then and is replaced).
void install (std::function<void()> shutdownSteps);

// The program's shutdown steps have begun (a quit, or the handler itself): a
// lost connection from here on lets them finish.
void shutdownBegun();
}
