#pragma once

// The framework's message loop sleeps on the X connection's socket and hands
// Xlib's queued events on only when that socket becomes readable. Any Xlib
// call made outside that hand-over reads what the server has sent meanwhile
// into Xlib's queue and leaves the socket quiet: a round trip (a window
// property, the pointer's place, the tray's selection owner, XSync), a plain
// flush, the framework's own look for its paint completions on every frame.
// An event read so (the close button's message, a click) would wait there
// until the server sends the next byte, which on an idle desktop may be never.
//
// Installed here, Xlib's queueing of an event, whichever call read it, posts
// a message that has the framework hand Xlib's queue on: the event is acted
// on in the next pass of the loop. So does every request Xlib sends: an
// event that came with (after) a reply is read off the socket but can stay in
// the connection's own queue, which only the hand-over's look takes in.
namespace QueuedXEvents
{
// Message thread, once the framework has connected to the display; again
// for the same display does nothing.
void install();
// True while the hand-over is installed on the framework's display (message
// thread): what the start-up is checked for.
bool isInstalled();
} // namespace QueuedXEvents
