#include "calibration/RecordingLevel.h"
#include "network/vrkUSB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace RecordingLevel;

namespace
{
// A stereo recording as the link leaves it: the lead-in, then `frames` frames
// of a 1 kHz tone on the first channel peaking at peakDb, the second silent.
std::vector<int16_t> recording (double peakDb, int frames = 97000)
{
    std::vector<int16_t> v ((size_t) (10050 + 2 * frames), 0);
    for (int i = 10000; i < 10048; ++i)
        v[(size_t) i] = 28671;
    // Whole sample values never above the peak asked for.
    const double a = std::floor (32767.0 * std::pow (10.0, peakDb / 20.0));
    for (int f = 0; f < frames; ++f)
        v[(size_t) (10050 + 2 * f)] = (int16_t) std::lround (a * std::sin (2.0 * M_PI * (f % 48) / 48.0));
    return v;
}

Analysis of (const std::vector<int16_t>& v) { return analyse (v.data(), (int) v.size(), 2); }
} // namespace

TEST (RecordingLevel, DecisionAndNextLevelFollowTheRule)
{
    struct Case
    {
        const char* what;
        bool ok;
        double peakDb;
        int frames;
        float level;
        Outcome outcome;
        float next;
    };
    const Case cases[] = {
        { "clipped at 0 dB", true, -3.0, 97000, 0.0f, Outcome::clipped, -5.0f },
        { "clipped again", true, -3.0, 97000, -5.0f, Outcome::clipped, -10.0f },
        { "just clipped", true, -4.9, 97000, -2.0f, Outcome::clipped, -7.0f },
        { "peak exactly -5 accepted", true, -5.0, 97000, 0.0f, Outcome::accepted, 0.0f },
        { "just above the quiet limit", true, -54.5, 97000, -8.0f, Outcome::accepted, -8.0f },
        // A -55 dBFS tone has an RMS near -58 dBFS: one 6 dB step up, never above 0 dB.
        { "peak exactly -55 too quiet", true, -55.0, 97000, -10.0f, Outcome::tooQuiet, -4.0f },
        { "too quiet near the top", true, -56.0, 97000, -3.0f, Outcome::tooQuiet, 0.0f },
        // Far too quiet (RMS below -60 dBFS): straight back to 0 dB.
        { "far too quiet", true, -70.0, 97000, -20.0f, Outcome::tooQuiet, 0.0f },
        { "sweep call failed", false, -20.0, 97000, -5.0f, Outcome::failed, -5.0f },
        // 10050 + 2 * 94975 = 200000 values: not more than the rule asks.
        { "exactly the minimum is too short", true, -20.0, 94975, -5.0f, Outcome::failed, -5.0f },
        { "too short even when clipped", true, -1.0, 40000, 0.0f, Outcome::failed, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto v = recording (c.peakDb, c.frames);
        const Analysis a = of (v);
        const Outcome o = decide (c.ok, a);
        EXPECT_EQ (o, c.outcome) << c.what;
        EXPECT_FLOAT_EQ (nextLevel (o, c.level, a), c.next) << c.what;
    }
}

TEST (RecordingLevel, LostRecordingMarkIsNeverAccepted)
{
    auto v = recording (-20.0, 120000);
    Analysis a = analyse (v.data(), vrkUSB::kLostReportsIndex, 2);
    EXPECT_EQ (decide (true, a), Outcome::failed);
}

TEST (RecordingLevel, PeakIsReadOverEveryFrameFromTheStartIndexButNotTheLeadIn)
{
    // A clip in the last frame (beyond the first half, where a count of
    // values divided by the channels would stop reading) is found.
    auto v = recording (-20.0);
    v[v.size() - 2] = 32000;
    EXPECT_GT (of (v).peakDb, -1.0f);

    // The lead-in's marker values (at -1.2 dBFS) are not the recording.
    EXPECT_NEAR (of (recording (-20.0)).peakDb, -20.0f, 0.05f);

    // The largest signed value: a recording that only goes negative has no peak.
    auto negative = recording (-20.0);
    for (size_t i = 10050; i < negative.size(); ++i)
        negative[i] = (int16_t) -std::abs (negative[i]);
    EXPECT_EQ (analyse (negative.data(), (int) negative.size(), 1).peakDb, kNothingDb);

    // Nothing past the start index, or no buffer: nothing analysed.
    EXPECT_EQ (analyse (v.data(), kPeakStart, 2).peakDb, kNothingDb);
    EXPECT_EQ (analyse (nullptr, 300000, 2).estimateDb, kNothingDb);
}

TEST (RecordingLevel, EstimateIsTheLoudestChannelsLevel)
{
    // A full-scale sine has an RMS 3 dB below its peak, whichever channel it is on.
    const auto v = recording (-10.0);
    EXPECT_NEAR (of (v).estimateDb, -13.0f, 0.1f);
    std::vector<int16_t> swapped (v.size(), 0);
    for (size_t i = 10050; i + 1 < v.size(); i += 2)
        swapped[i + 1] = v[i];
    EXPECT_NEAR (of (swapped).estimateDb, -13.0f, 0.1f);
}
