/*
 * Runs a SubAlignPhaseSearch in the measuring window and, when it ends, shows the outcome and
 * passes it to the page if that is still there.
 */
#include "SubAlignProgressWindow.h"

#include "MeasuringWindow.h"
#include "SubAlignComponent.h"
#include "calibration/SubAlignPhaseSearch.h"
#include "controller/MainController.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/JobWindow.h"

namespace SubAlignProgressWindow
{
void launch (SubAlignComponent& page)
{
    if (myController == nullptr)
        return;
    // Held by both functions below, so the outcome written by the worker is still there to be read
    // at the end.
    auto search = std::make_shared<SubAlignPhaseSearch> (*myController);
    juce::Component::SafePointer<SubAlignComponent> safePage (&page);
    MeasuringWindow::launch ([search] (JobProgress& progress) { search->run (progress); },
                             [search, safePage] (bool userCancelled) {
                                 // Either sign of a stop counts: with userCancelled false but the
                                 // outcome cancelled, the search is still reported as aborted.
                                 const bool completed = ! userCancelled
                                                        && search->outcome != SubAlignPhaseSearch::Outcome::cancelled;
                                 if (! completed)
                                     shellAlerts().showWarning (TRANS ("SubAlign"), TRANS ("SubAlign aborted!"));
                                 else
                                     shellAlerts().showMessage (TRANS ("SubAlign completed"),
                                                                TRANS ("SubAlign was succesfully completed."));
                                 // The page is told after an aborted search too, because its grid
                                 // has to be refreshed in both cases.
                                 if (auto* p = safePage.getComponent())
                                     p->searchEnded (completed);
                             });
}

std::unique_ptr<juce::Component> picture()
{
    JobWindow::Options options { TRANS ("Measuring"), JobWindow::Bar::determinate, true, TRANS ("Preparing...") };
    return JobWindow::picture (options, 0.5, TRANS ("Calibrating subwoofer ") + "1 / 2" + TRANS (", please wait..."));
}
} // namespace SubAlignProgressWindow
