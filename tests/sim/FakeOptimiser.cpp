/*
 * Writes small shell scripts that stand in for the optimiser, with fixed results in place of any
 * computation. Each step reports failure at once, leaving what was already written in the folder.
 */
#include "FakeOptimiser.h"

#include <sys/stat.h>

namespace sim
{
namespace
{
bool script (const juce::File& folder, const char* name, const juce::String& body)
{
    const auto f = folder.getChildFile (name);
    // Line feeds are asked for because JUCE writes CRLF by default, which would break the
    // interpreter line; the mode bits let the script be run directly.
    return f.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n")
           && ::chmod (f.getFullPathName().toRawUTF8(), 0755) == 0;
}
} // namespace

bool writeFakeOptimiser (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;
    const juce::String json = R"({"XO_to_main": 120, "RateFlatness": 0.8, "RateCorrelated": 0.9})";
    // A name with an underscore is passed over: "000123.wav" yields "000123.txt", "000123_W0.wav"
    // yields nothing.
    const juce::String stereo = "for f in *.wav; do\n"
                                "  s=${f%.wav}\n"
                                "  case \"$s\" in *_*) continue ;; esac\n"
                                "  printf '[Time_of_Flight_s] 0.02\\n[Level_dB] 0\\n' > \"$s.txt\"\n"
                                "done\n";
    // The name is cut at its first underscore, so "000123_0F0.wav" gives "000123_WS.txt". A
    // pattern without a match stays literal in sh, hence the existence test; the closing exit 0
    // keeps that failed test from becoming the script's status.
    const juce::String weCal = "for f in *W0.wav *_0F0.wav *_0B0.wav; do\n"
                               "  [ -e \"$f\" ] && printf '%s' '" + json + "' > \"${f%%_*}_WS.txt\"\n"
                               "done\n"
                               "for f in *_0X0.wav; do\n"
                               "  [ -e \"$f\" ] && printf '%s' '" + json + "' > \"${f%%_*}_Main.txt\"\n"
                               "done\n"
                               "exit 0\n";
    // The package's two microphone correction files (flat), copied to the
    // user's microphone folder at start-up.
    const auto microphones = folder.getChildFile ("Microphones");
    if (! microphones.createDirectory())
        return false;
    for (auto* name : { "Varkelo6800A000000.txt", "Varkelo6800A000001.txt" })
        if (! microphones.getChildFile (name).replaceWithText ("20 0.0\n1000 0.0\n20000 0.0\n", false, false, "\n"))
            return false;
    return script (folder, "v_stereo.sh", stereo) && script (folder, "v_we_cal.sh", weCal)
           && script (folder, "run_stereo.sh", "exit 0\n") && script (folder, "run_we_cal.sh", "exit 0\n")
           && script (folder, "stereo.app", "exit 0\n") && script (folder, "we_cal.app", "exit 0\n");
}
} // namespace sim
