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
// What a cloud run takes beside its results: each group unit's response
// curves ("<serial>.tt", a woofer extension's "<serial>_we.tt") and each
// woofer extension's main "<main serial>_Main.txt".
juce::StringArray companions (RNXSetup& setup);
} // namespace OptimiserResultNames
