#pragma once

#include <juce_core/juce_core.h>

namespace sim
{
// A local optimiser package of our own in `tunefitFolder` (the
// "Varkelo/Tunefit" folder of a data folder): the files the program looks for
// and copies ("run_stereo.sh", "stereo.app", ...) and two entry scripts that
// answer at once from the measurement's recordings in their working folder:
// "v_stereo.sh" writes a result "<serial>.txt" for each primary recording
// "<serial>.wav", "v_we_cal.sh" the woofer systems' "<serial>_WS.txt" and
// their partners' "<serial>_Main.txt"; and the package's flat microphone
// correction files for the serials 000000 and 000001 ("Microphones"). False
// when a file could not be written.
bool writeFakeOptimiser (const juce::File& tunefitFolder);
} // namespace sim
