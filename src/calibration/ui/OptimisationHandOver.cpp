/*
 * Picks the optimisation window for a finished measurement from the makers held by WizardRoute and
 * calls it with the page and the counts. Both functions follow the same path: log the result,
 * choose the local or cloud maker, and return through it if it is set. Otherwise they log the gap
 * and show a message, leaving the page as it is.
 */
#include "OptimisationHandOver.h"

#include "WizardRoute.h"

#include "ui/AlertWindowAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace OptimisationHandOver
{
void launch (CalibrateComponent& page, int positions, int count, int mode)
{
    juce::Logger::writeToLog ("Measurement complete: " + juce::String (positions) + " position(s), "
                              + juce::String (count) + " loudspeaker(s), optimiser " + juce::String (mode));
    const auto& route = WizardRoute::makers();
    // Only mode 1 selects the local maker; every other value, not just 0, goes to the cloud. The
    // same test picks the log line and message below, so the three must stay in step.
    const auto& window = mode == 1 ? route.localOptimisation : route.cloudOptimisation;
    if (window)
        return window (page, positions, count);
    juce::Logger::writeToLog (mode == 1 ? "The local optimisation window is not available"
                                        : "The cloud optimisation window is not available");
    shellAlerts().showMessage (TRANS ("Optimization"),
                               mode == 1 ? TRANS ("The local TuneFit optimization is not available in this version. The measurements are kept in the work folder.")
                                         : TRANS ("The cloud TuneFit 2 optimization is not available in this version. The measurements are kept in the work folder."));
}

// Unlike launch, mode does not choose the optimiser here: local does, and mode is only logged and
// passed on. Mode 1 with local false still goes to the cloud.
void launchWooferSystem (CalibrationResultPage& page, int mode, int recordings, bool local)
{
    juce::Logger::writeToLog ("Woofer-system measurement complete: mode " + juce::String (mode) + ", "
                              + juce::String (recordings) + " recording(s), " + (local ? "local" : "cloud") + " optimiser");
    const auto& route = WizardRoute::makers();
    const auto& window = local ? route.wooferSystemLocal : route.wooferSystemCloud;
    if (window)
        return window (page, mode, recordings);
    juce::Logger::writeToLog (local ? "The local woofer-system optimisation window is not available"
                                    : "The cloud woofer-system optimisation window is not available");
    shellAlerts().showMessage (TRANS ("Optimization"),
                               local ? TRANS ("The local LowReach optimization is not available in this version. The measurements are kept in the work folder.")
                                     : TRANS ("The cloud LowReach optimization is not available in this version. The measurements are kept in the work folder."));
}
} // namespace OptimisationHandOver
