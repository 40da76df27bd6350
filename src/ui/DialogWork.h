#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Runs the file dialog's file-system calls beside the message thread, each
// call on a thread of its own that nothing waits for: a stalled mount holds
// only the call that met it, so Up, the places and another folder answer at
// once, and a dialog that closes (Cancel, quit) leaves the thread to finish.
// The job posts its answer to the message thread itself, guarded by the
// dialog's SafePointer and its generation, so a late answer is dropped.
namespace DialogWork
{
void beside (std::function<void()> job);
// The jobs started and not yet returned (each has posted its answer by
// then): what a stand-in of the disk waits for before it goes, since a job
// may call it again after a stalled call has returned.
int running();
}
