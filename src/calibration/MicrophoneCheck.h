#pragma once

#include <juce_core/juce_core.h>

class Adapter;

// The adapter's microphone as the calibration pages and the reference-level
// loop read it: one whole-dB sound pressure level, and the check made before
// a measurement starts. The adapter's values are atomics refreshed by the
// controller's poll, so any thread may read them.
namespace MicrophoneCheck
{
// dB SPL from an RMS reading (full scale 2^31) and the correction file's dB:
// 20 log10 (raw / 2^31) in single precision, cut toward zero (-186 below 1),
// plus the correction cut toward zero, plus 114.
int splOf (int raw, double correction);
// The adapter's latest reading.
int reading (const Adapter& adapter);

// The one rule for "the microphone is connected". The adapter counts the
// presence records of its polls (Adapter::micCounter: up to
// kMicConnectedCount, back to 0 at an absence record or when it goes off
// line). The reference-level page and its run take the microphone as
// connected once the count is full; the measurement pages (TuneFit, SubAlign,
// LowReach and the measuring window's next position) have always taken it as
// connected from the first record. The two differ only while the count is 1
// to 3, the first polls after the microphone is plugged in.
enum class Presence
{
    settled,       // kMicConnectedCount records
    firstRecord    // any record since the last absence
};
bool connected (const Adapter& adapter, Presence presence = Presence::settled);

enum class Result
{
    ok,
    noMicrophone,
    levelTooLow,   // below 25 dB SPL: a connection fault or a faulty microphone
    noisy          // above 65 dB SPL: the user is asked whether to go on
};
// The limits on their own.
Result levelCheck (int spl);
// In the order the user meets them: no microphone, then the level.
Result check (const Adapter& adapter, Presence presence = Presence::settled);

struct Text
{
    juce::String title, message;
};
// The alert of a check that did not pass (translated); the noisy one is a question.
Text textOf (Result result);
} // namespace MicrophoneCheck
