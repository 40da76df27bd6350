#pragma once

#include <juce_core/juce_core.h>

// The texts of the adapter information panel, from the values it reads. Pure
// functions, so that each table of values and texts is tested on its own.
namespace AdapterInfoTexts
{
// What one refresh reads of the adapter, taken on the message thread.
struct Reading
{
    bool online = false;
    bool busy = false;             // a firmware update runs
    int micCounter = 0;            // 4: the microphone is connected
    int potPresent = 0;
    int potLevel = -1400;          // tenths of a dB
    int micPeak = 0, micRms = 0;   // linear, full scale 2^31
    juce::String lastCommand { "-" };
};

struct Refreshed
{
    juce::String status, potentiometer, level, microphone, peak, rms, remote, lastCommand;
};

Refreshed refreshed (const Reading& r);

// The potentiometer's level to the nearest half decibel, 0 at most: -12.5, -12, 0.
juce::String potentiometerLevel (int tenths);
// 20 log10 (x / 2^31) in single precision, towards zero; -186 for x <= 0.
int microphoneLevel (int raw);
} // namespace AdapterInfoTexts
