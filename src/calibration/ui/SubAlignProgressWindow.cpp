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
    auto search = std::make_shared<SubAlignPhaseSearch> (*myController);
    juce::Component::SafePointer<SubAlignComponent> safePage (&page);
    MeasuringWindow::launch ([search] (JobProgress& progress) { search->run (progress); },
                             [search, safePage] (bool userCancelled) {
                                 if (userCancelled || search->outcome == SubAlignPhaseSearch::Outcome::cancelled)
                                     return shellAlerts().showWarning (TRANS ("SubAlign"), TRANS ("SubAlign aborted!"));
                                 shellAlerts().showMessage (TRANS ("SubAlign completed"),
                                                            TRANS ("SubAlign was succesfully completed."));
                                 if (auto* p = safePage.getComponent())
                                     p->searchCompleted();
                             });
}

std::unique_ptr<juce::Component> picture()
{
    JobWindow::Options options { TRANS ("Measuring"), JobWindow::Bar::determinate, true, TRANS ("Preparing...") };
    return JobWindow::picture (options, 0.5, TRANS ("Calibrating subwoofer ") + "1 / 2" + TRANS (", please wait..."));
}
} // namespace SubAlignProgressWindow
