#pragma once

namespace juce
{
class AlertWindow;
}

// Keeps the alert the user must answer (the topmost of the windows that wait
// for the user, when it is a message or a question) above every other window
// of the program on the screen: the copy's and the jobs' windows, the main
// window, the tone and editor windows. Message thread only.
//
// The framework raises the windows that wait for the user whenever one of
// the windows under them gets the keyboard or a click; on this system its
// raise stacks each lower waiting window above the one it means to keep on
// top, and a window manager, where one runs, is asked only to activate the
// box: without a window manager the question ended under the job window. The
// box is put in the window manager's layer above the others, and while it is
// up it is raised again (the windows of the program above it put under it,
// in their order) whenever the server shows another of them above it.
namespace AlertAbove
{
// A question's box, before it is first shown: in the layer above (marked
// on its native window, which the framework makes again for it).
void mark (juce::AlertWindow& box);
// The box just shown: raised now, and kept above while it is up.
void keep (juce::AlertWindow& box);
} // namespace AlertAbove
