#include "OptimisationHandOver.h"

#include "ui/AlertWindowAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OptimisationHandOver
{
Launch local;
Launch cloud;

void launch (CalibrateComponent& page, int positions, int count, int mode)
{
    juce::Logger::writeToLog ("Measurement complete: " + juce::String (positions) + " position(s), "
                              + juce::String (count) + " loudspeaker(s), optimiser " + juce::String (mode));
    const auto& window = mode == 1 ? local : cloud;
    if (window)
        return window (page, positions, count);
    juce::Logger::writeToLog (mode == 1 ? "The local optimisation window is not available"
                                        : "The cloud optimisation window is not available");
    shellAlerts().showMessage (TRANS ("Optimization"),
                               mode == 1 ? TRANS ("The local TuneFit optimization is not available in this version. The measurements are kept in the work folder.")
                                         : TRANS ("The cloud TuneFit 2 optimization is not available in this version. The measurements are kept in the work folder."));
}
} // namespace OptimisationHandOver
