#pragma once

#include <juce_core/juce_core.h>

class Gen2Monitor;
class ThreewayGen2;
class SubwooferGen2;

// Turns optimiser results into the stored settings of the second-generation
// models: the local result text ("[Key] value" lines), one unit's entry of the
// cloud result, and the woofer-system result of a three-way monitor. Nothing
// is sent; the caller re-sends the model, which applies the send limits.
//
// Numbers are read as text with "," accepted for "."; text without a leading
// number gives 0. A value that is not a finite number is not stored (a line
// is logged), and an entry that would land past a model's notches is dropped
// with a logged line while the rest of the result still loads.
class Gen2Calibration
{
public:
    // Local result of a monitor: delay, level, notches 1..6 and the four
    // shelves; gains of notch indices 6..15 end at 0; calibration kind 1.
    static void applyMonitorLocal (Gen2Monitor& m, juce::InputStream* in);
    // Cloud result of a monitor: delay, level, the "sos" notches (the last
    // boosting one moved to index 0) and the first HF and LF shelf into shelf
    // index 1; all four shelf gains and the unfilled notch gains become 0;
    // calibration kind 3. A result that is not an object changes nothing.
    static void applyMonitorCloud (Gen2Monitor& m, const juce::var& result);
    // Woofer-system result: bass-extension crossover and quality numbers.
    // Text that is not a JSON object changes nothing.
    static void applyWooferSystem (ThreewayGen2& m, juce::InputStream* in);

    // Local result of a subwoofer: level (less the shelf offset), notches
    // 1..12, delay 0; gains of slots 12..19 end at 0; calibration kind 1.
    static void applySubwooferLocal (SubwooferGen2& m, juce::InputStream* in);
    // Cloud result of a subwoofer: delay, level -3 - correction, "sos"
    // entries by position into at most 20 slots; calibration kind 3.
    static void applySubwooferCloud (SubwooferGen2& m, const juce::var& result);

    // Numbered result keys such as "[Notch_3_Gain_dB]" with the prefix
    // "[Notch_": the number (3) and the suffix after it ("Gain_dB]"); 0 for a
    // key of another form.
    static int keyNumber (const juce::String& key, const juce::String& prefix, juce::String& suffix);
};
