/*
 * Runs a ReferenceLevelRun on the job window's worker, then turns its outcome into an alert on the
 * message side and, after a calibrated run, tells the page if it still exists.
 */
#include "ReferenceLevelProgressWindow.h"

#include "RefCalComponent.h"
#include "controller/MainController.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"

#include <memory>

namespace ReferenceLevelProgressWindow
{
namespace
{
JobWindow::Options windowOptions()
{
    return { TRANS ("Measuring"), JobWindow::Bar::determinate, true, TRANS ("Preparing...") };
}
} // namespace

void launch (RefCalComponent& page, unsigned generation, GroupModel* group)
{
    if (myController == nullptr)
        return;
    // Shared by the worker, which fills in the outcome, and the ending function, which reads it,
    // so the run outlives this call.
    auto run = std::make_shared<ReferenceLevelRun> (*myController, generation, group);
    juce::WeakReference<RefCalComponent> self (&page);
    JobWindow::launch (
        windowOptions(),
        [run] (JobControl& control) {
            run->run (control);
            return juce::String();
        },
        [run, self] (const juce::String&) {
            const auto report = ReferenceLevelRun::reportFor (run->outcome);
            if (report.warning)
                shellAlerts().showWarning (report.title, report.message);
            else
                shellAlerts().showMessage (report.title, report.message);
            // The alert comes up with or without the page, and other outcomes leave the page's
            // Confirm as it was.
            if (run->outcome == ReferenceLevelRun::Outcome::calibrated)
                if (auto* p = self.get())
                    p->calibrationSucceeded();
        });
}

std::unique_ptr<juce::Component> picture()
{
    return JobWindow::picture (windowOptions(), 0.5, TRANS ("Calibrating, please wait..."));
}
} // namespace ReferenceLevelProgressWindow
