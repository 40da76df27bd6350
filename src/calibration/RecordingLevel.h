#pragma once

#include <cstdint>

// The level check of a measurement recording and what the next try does.
//
// A recording in the link's buffer holds `recorded` 16-bit values of
// `channels` interleaved channels; the lead-in before kPeakStart (silence and
// the adapter's marker values) is never part of the check. Every frame from
// kPeakStart to the end of the recording is read: a sweep that peaks late in
// the recording is as clipped as one that peaks early.
namespace RecordingLevel
{
constexpr int kPeakStart = 10048;
constexpr int kMinimumRecorded = 200000;   // a recording must hold more values than this
constexpr float kClipDb = -5.0f;           // a peak above this is clipped
constexpr float kQuietDb = -55.0f;         // a peak at or below this is too quiet
constexpr float kNothingDb = -120.0f;      // nothing analysed, or nothing above zero
constexpr float kClipStepDb = 5.0f;
constexpr float kQuietStepDb = 6.0f;
constexpr int kMaxTries = 5;
constexpr int kRetryPauseMs = 500;

struct Analysis
{
    int recorded = 0;                 // values recorded (all channels)
    float peakDb = kNothingDb;        // the largest signed value, in dBFS
    float estimateDb = kNothingDb;    // RMS of the loudest channel, in dBFS
};

// Reads the recording; a null buffer, a negative count or fewer values than
// the lead-in give the -120 dBFS of "nothing analysed".
Analysis analyse (const int16_t* samples, int recorded, int channels);

enum class Outcome
{
    accepted,
    clipped,    // the next try 5 dB lower
    tooQuiet,   // the next try louder
    failed      // the sweep call failed, or the recording is lost or too short: same level
};

// The decision for one try: `ok` is the sweep call's result (and, where a
// step asks for it, the unit still on line).
Outcome decide (bool ok, const Analysis& a);

// The sweep level of the next try after `outcome` at `level`.
float nextLevel (Outcome outcome, float level, const Analysis& a);
} // namespace RecordingLevel
