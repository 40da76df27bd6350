#include "HelpMenuActions.h"

#include "ui/AlertWindowAlerts.h"
#include "jobs/ControllerTasks.h"
#include "ui/DesktopOpener.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"

#include <atomic>
#include <memory>

namespace HelpMenuActions
{
juce::File applicationsFolder()
{
    return juce::File ("/usr/local/bin");
}

void openManual (const juce::File& folder, const juce::String& opener)
{
    const auto manual = folder.getChildFile ("RNX4").getChildFile ("RNX4Manual.pdf");
    if (! manual.existsAsFile())
    {
        // Nothing installs a manual with this program: say where it would be.
        shellAlerts().showWarning (TRANS ("Error"), TRANS ("The RNX manual is not installed. It is expected here:") + "\n"
                                                        + manual.getFullPathName());
        return;
    }
    // The path travels as one argument of its own to the desktop's opener.
    DesktopOpener::open (manual.getFullPathName(), opener);
}

bool perform (int itemId)
{
    if (itemId == manualItem)
    {
        openManual (applicationsFolder());
        return true;
    }
    if (itemId == exportItem)
    {
        if (myController == nullptr)
            return true;
        // Packing the setup, its data folder and the log is file work: it runs
        // beside the message thread and the answer comes back here.
        auto& tasks = ControllerTasks::shared();
        auto* controller = myController;
        auto done = std::make_shared<std::atomic<bool>> (false);
        auto reason = std::make_shared<juce::String>();
        tasks.post ([controller, done, reason] { *done = controller->files().CompressSetup ("Desktop", reason.get()); },
                     [done, reason] {
                         if (*done)
                             shellAlerts().showMessage (TRANS ("Export Setup to Desktop"),
                                                        TRANS ("Setup has been exported to the desktop."));
                         else
                             shellAlerts().showWarning (TRANS ("Export Setup to Desktop"),
                                                        TRANS ("Failed to export the setup to the desktop.")
                                                            + (reason->isNotEmpty() ? "\n" + *reason : juce::String()));
                     });
        return true;
    }
    return false;
}
} // namespace HelpMenuActions
