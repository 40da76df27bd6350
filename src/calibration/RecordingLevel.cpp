#include "RecordingLevel.h"

#include <algorithm>
#include <cmath>

namespace RecordingLevel
{
Analysis analyse (const int16_t* samples, int recorded, int channels)
{
    Analysis a;
    a.recorded = recorded;
    if (samples == nullptr || channels < 1 || recorded <= kPeakStart)
        return a;

    // One pass over every value from the start index: the signed peak over all
    // channels, and each channel's sum of squares for the level estimate.
    int peak = 0;
    bool any = false;
    double sums[8] {};
    long long counts[8] {};
    const int kept = std::min (channels, 8);
    int channel = kPeakStart % channels;
    for (int k = kPeakStart; k < recorded; ++k)
    {
        const int v = samples[k];
        if (! any || v > peak)
            peak = v;
        any = true;
        if (channel < kept)
        {
            sums[channel] += (double) v * v;
            ++counts[channel];
        }
        if (++channel == channels)
            channel = 0;
    }

    const double linearPeak = peak / 32767.0;
    if (linearPeak > 0.0)
        a.peakDb = (float) (20.0 * std::log10 (linearPeak));

    double loudest = 0.0;
    for (int c = 0; c < kept; ++c)
        if (counts[c] > 0)
            loudest = std::max (loudest, std::sqrt (sums[c] / (double) counts[c]) / 32767.0);
    if (loudest > 0.0)
        a.estimateDb = (float) (20.0 * std::log10 (loudest));
    return a;
}

Outcome decide (bool ok, const Analysis& a)
{
    // A lost recording carries the link's mark (exactly the minimum), so it
    // is never long enough to be judged.
    if (! ok || a.recorded <= kMinimumRecorded)
        return Outcome::failed;
    if (a.peakDb > kClipDb)
        return Outcome::clipped;
    if (a.peakDb <= kQuietDb)
        return Outcome::tooQuiet;
    return Outcome::accepted;
}

float nextLevel (Outcome outcome, float level, const Analysis& a)
{
    switch (outcome)
    {
        case Outcome::clipped:
            return level - kClipStepDb;
        case Outcome::tooQuiet:
            // Far too quiet: start again from the top; otherwise one step up,
            // never above 0 dB.
            if (a.estimateDb + 110.0f < 50.0f)
                return 0.0f;
            return std::min (level + kQuietStepDb, 0.0f);
        case Outcome::accepted:
        case Outcome::failed:
            break;
    }
    return level;
}
} // namespace RecordingLevel
