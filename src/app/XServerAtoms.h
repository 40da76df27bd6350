#pragma once

// A bare X server (a headless run, a desktop without a window manager) lacks
// the atoms a window manager makes ("WM_STATE", "WM_PROTOCOLS", the
// "_NET_WM_..." ones). The framework looks them up once, at start, and then
// asks for "the window property named by no atom" on every check of a
// window's state (whether it is minimised, which one is active); the server
// answers each with a BadAtom error, many times a second. Interning those
// names before the framework connects gives each question a valid name, and
// the answer is simply "no such property". Nothing happens without a display;
// with one, a connection of its own stays open (a server left without clients
// resets and forgets the names).
namespace XServerAtoms
{
void prepare();
}
