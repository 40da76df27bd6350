#include "AdapterInfoTexts.h"

#include "network/Adapter.h"

#include <cmath>

namespace AdapterInfoTexts
{
Refreshed refreshed (const Reading& r)
{
    Refreshed t;
    // The state words are shown as they stand, in every language.
    t.status = r.online ? TRANS ("Online") : TRANS ("Offline");
    const bool reporting = r.online && ! r.busy;
    const bool microphone = reporting && r.micCounter == Adapter::kMicConnectedCount;
    const bool potentiometer = reporting && r.potPresent != 0;
    t.microphone = microphone ? "Connected" : "Disconnected";
    t.potentiometer = potentiometer ? "Connected" : "Disconnected";

    // Levels are shown only while what measures them is connected: the values
    // the poll resets them to are not shown as measured.
    t.level = potentiometer ? potentiometerLevel (r.potLevel) : juce::String ("-");
    t.peak = microphone ? juce::String (microphoneLevel (r.micPeak)) : juce::String ("-");
    t.rms = microphone ? juce::String (microphoneLevel (r.micRms)) : juce::String ("-");

    // The receiver sits in the adapter and reports no link of its own: what is
    // known is whether the adapter is there and whether a key has arrived.
    if (! r.online)
        t.remote = "Disconnected";
    else
        t.remote = r.lastCommand == "-" ? TRANS ("No key received") : TRANS ("Key received");
    t.lastCommand = r.lastCommand;
    return t;
}

juce::String potentiometerLevel (int tenths)
{
    const double v = std::min (tenths / 10.0, 0.0);
    const double n = std::nearbyint (v);   // ties to the even whole number
    const double d = v - n;
    double shown = v;
    if (std::abs (d) < 0.25)
        shown = n;
    else if (d < -0.25)
        shown = n - 0.5;
    else if (d > 0.25)
        shown = n + 0.5;

    if (shown == 0.0)
        return "0";
    if (shown == std::floor (shown))
        return juce::String ((long long) shown);
    return juce::String (shown, 1);
}

int microphoneLevel (int raw)
{
    if (raw <= 0)
        return -186;
    const float dB = 20.0f * std::log10 ((float) raw / 2147483648.0f);
    return (int) dB;   // towards zero
}
} // namespace AdapterInfoTexts
