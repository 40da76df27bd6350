#pragma once

#include <juce_core/juce_core.h>

class RNXSetup;

// The names of the result files an optimiser run writes for the units of the
// active group, as the result imports read them. Call with the controller's
// lock held.
namespace OptimiserResultNames
{
// "<serial>.txt" of every unit that takes TuneFit results.
juce::StringArray tuneFit (RNXSetup& setup);
// "<serial>_WS.txt" of every woofer extension in the group.
juce::StringArray wooferSystem (RNXSetup& setup);
} // namespace OptimiserResultNames
