#pragma once

#include <functional>

// When the display server goes away (it ends, its connection is cut), Xlib
// calls its IO error handler and ends the program with exit() once the
// handler returns: the framework's handler returns, so the program would end
// without its shutdown steps (setup and window place unwritten, the adapter
// left open) while its threads still run into the static objects' teardown.
//
// The handler installed here tells Xlib not to exit when it returns
// (XSetIOErrorExitHandler, libX11 1.7 and later), returns into the call that
// met the loss, which may hold any lock the steps need, and has the
// program's shutdown steps run from the message loop; they end the process
// with _exit(1). Xlib calls on the lost connection, the steps' included, do
// nothing, and the framework's read finds no event waiting from the loss on
// (the events Xlib had queued would each make requests into a buffer that is
// never sent, until Xlib has no room left and the caller falls). A lost
// connection met during a quit already under way returns too: the quit goes
// on to its end. With an older Xlib the steps run inside the handler, which
// never returns.
namespace LostDisplay
{
// Message thread, once the framework has connected to the display (its own
// handler is in place then and is replaced).
void install (std::function<void()> shutdownSteps);

// The program's shutdown steps have begun (a quit, or the handler itself): a
// lost connection from here on lets them finish.
void shutdownBegun();

// The connection to the display was lost (the handler has run).
bool lost();
}
