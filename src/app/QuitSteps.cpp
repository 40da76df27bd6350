#include "QuitSteps.h"

#include "ControllerLink.h"
#include "controller/Alerts.h"
#include "jobs/ControllerTasks.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/PageHost.h"

#include <cstdlib>

namespace QuitSteps
{
namespace
{
std::function<void()> orTheApplicationsQuit (std::function<void()> quit)
{
    if (quit != nullptr)
        return quit;
    return [] { juce::JUCEApplicationBase::quit(); };
}

// Message thread only.
bool quitWaits = false;
std::function<void()> installedEnd;

// The quit waits for every copy to end, in its window; meanwhile each copy's
// window offers a Cancel that ends the program at once.
void quitAfterCopies (std::function<void()> quitLater)
{
    quitWaits = true;
    DataCopyWindow::whenNoneRuns ([quit = orTheApplicationsQuit (std::move (quitLater))] {
        quitWaits = false;
        quit();
    });
    DataCopyWindow::offerEndNow (
        [] { endNow(); },
        TRANS ("Quitting when the copy has ended. Cancel quits at once and leaves the copy unfinished."));
}
} // namespace

void endNow()
{
    juce::Logger::writeToLog ("Ending at once at a second request to quit, without waiting for the data folder's copy");
    if (installedEnd != nullptr)
        return installedEnd();
    // Not 0: the program ended without its shutdown.
    std::_Exit (1);
}

void installEnd (std::function<void()> end) { installedEnd = std::move (end); }

bool waitingForCopies() { return quitWaits; }

bool mayQuit (Alerts& alerts, std::function<void()> quitLater)
{
    if (JobWindow::anyAskingBeforeQuit()
        && ! alerts.askYesNo (TRANS ("Firmware update"),
                              TRANS ("A firmware update is running. Quitting now stops it, and the unit may be left without a working program. Quit anyway?")))
        return false;
    if (! DataCopyWindow::running())
        return true;
    // The second request to quit: the user has waited for the copy already.
    if (quitWaits)
    {
        endNow();
        return false;
    }
    // Stopped halfway, a copy would leave a Save As unwritten or a group
    // without its data: it ends first, in its window.
    if (alerts.askYesNo (TRANS ("Copy in progress"),
                         TRANS ("A data folder is still being copied. Quit when the copy has ended?")))
        quitAfterCopies (std::move (quitLater));
    return false;
}

bool quitNowOrAfterCopies (std::function<void()> quitLater)
{
    if (! DataCopyWindow::running())
        return true;
    if (quitWaits)
        endNow();
    else
        quitAfterCopies (std::move (quitLater));
    return false;
}

void prepare (const std::function<void()>& closeWindows)
{
    // Every running job ends first, between two of its steps: a measurement's
    // end steps (the units given back, the user's level sent) and a cloud
    // run's last exchange go out now, before the standby that ends the quit.
    JobWindow::endAll();
    if (closeWindows)
        closeWindows();
    // The page on display goes too, before the setup is written: a page left
    // without its Confirm (the reference level's run) puts back what it
    // changed in the group, as it does when the user leaves it, so the file
    // never keeps a level the user did not confirm.
    if (auto* host = PageHost::current())
        host->showPage (nullptr);
    // Work the views handed to the task thread (a group change, a page's
    // give-back) goes out now too; the controller's quit then ends the poll
    // before its standby, so nothing follows the first standby frame.
    ControllerTasks::endShared();
    // A copy that ended on the task thread is followed up here: the message
    // loop that would have delivered its end has gone.
    DataCopyWindow::finishAll();
    ControllerLink::prepareForQuit();
}
} // namespace QuitSteps
