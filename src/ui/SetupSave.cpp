#include "SetupSave.h"

#include "DataCopyWindow.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"

namespace SetupSave
{
void beside (const juce::String& path, std::function<void (bool written)> then)
{
    auto* c = myController;
    if (c == nullptr || path.isEmpty())
    {
        // Never silent: a setup the user confirmed with no file is asked
        // where to save it by its caller (or kept for the way out to ask).
        if (c != nullptr)
            juce::Logger::writeToLog ("\tNot written: the setup has no file yet (never saved)");
        if (then)
            then (false);
        return;
    }
    if (DataCopyWindow::quitting())
    {
        // The task thread may have ended: written on a thread of its own,
        // waited for within the quit's bound.
        const bool written = c->files().saveAtQuitNow (path);
        if (then)
            then (written);
        return;
    }
    // The setup's own file is the one it has in the save's turn (a Save As
    // written before it moved it); another name is a copy asked for now.
    if (path == c->currentSetupPath)
        return c->files().saveItsFile (c->setupGeneration.load(), std::move (then));
    c->files().saveBeside (path, c->setupGeneration.load(), std::move (then));
}
} // namespace SetupSave
