/*
 * Turns the adapter's raw RMS reading into a whole-number sound pressure level and judges whether
 * a measurement may start. check() tests the presence count first and only then passes reading()
 * to levelCheck(); textOf() supplies the alert's words for the result.
 */
#include "MicrophoneCheck.h"

#include "network/Adapter.h"

#include <cmath>

namespace MicrophoneCheck
{
int splOf (int raw, double correction)
{
    // For raw 2097152 (2^21) the ratio is 2^-10, or -60.2 dB, cut to -60; a correction of 1.7 adds
    // 1, so the result is 55. Below 1 the logarithm is skipped, and -186 equals what raw 1 gives.
    const int base = raw < 1 ? -186 : (int) (20.0f * std::log10 ((float) raw * (float) std::pow (2.0, -31.0)));
    return base + (int) correction + 114;
}

int reading (const Adapter& adapter)
{
    return splOf (adapter.micRms, adapter.micCorrection);
}

bool connected (const Adapter& adapter, Presence presence)
{
    return adapter.micCounter >= (presence == Presence::settled ? Adapter::kMicConnectedCount : 1);
}

Result levelCheck (int spl)
{
    // Readings of exactly 25 and 65 pass.
    if (spl < 25)
        return Result::levelTooLow;
    if (spl > 65)
        return Result::noisy;
    return Result::ok;
}

Result check (const Adapter& adapter, Presence presence)
{
    if (! connected (adapter, presence))
        return Result::noMicrophone;
    return levelCheck (reading (adapter));
}

Text textOf (Result result)
{
    switch (result)
    {
        case Result::noMicrophone:
            return { TRANS ("Microphone not connected"),
                     TRANS ("The calibration microphone is not connected, please check the connection and re-try.") };
        case Result::levelTooLow:
            return { TRANS ("Microphone level problem"),
                     TRANS ("The microphone level is too low! There may be a connection issue, or the microphone may be faulty.") };
        case Result::noisy:
            return { TRANS ("High background noise level"),
                     TRANS ("The background noise measured by the microphone is high. Continue anyway?") };
        case Result::ok: break;
    }
    return {};
}
} // namespace MicrophoneCheck
