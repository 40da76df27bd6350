/*
 * Turns a filter's parameters into six biquad coefficients for drawing. computed() fills a fresh
 * Filter and ends with calculateCoeff(), which picks the formulas by type, collects raw values in
 * one array and divides them by a common divisor. Changing a parameter later leaves the
 * coefficients stale until calculateCoeff() runs again.
 */
#include "Filter.h"

#include <cmath>

namespace
{
// 2*pi as the views have always taken it: rounded to single precision.
constexpr double kTwoPiF = 6.2831854820251465;
} // namespace

Filter Filter::computed (int id, const juce::String& type, double frequency, double gain, double q,
                         double sampleRate)
{
    Filter f;
    f.id = id;
    f.type = type;
    f.frequency = frequency;
    f.gain = gain;
    f.q = q;
    f.sampleRate = sampleRate;
    f.calculateCoeff();
    return f;
}

const juce::String& Filter::notchType()
{
    // Built on first use, so a Filter made during static initialisation in another source file
    // still finds its default text ready.
    static const juce::String text ("NOTCH");
    return text;
}

const juce::String& Filter::deviceSource()
{
    static const juce::String text ("DEVICE");
    return text;
}

void Filter::calculateCoeff()
{
    auto identity = [this] {
        // a0 is 0 here but about 1 after the formulas, so readers can't divide by it.
        a0 = a1 = a2 = b1 = b2 = 0.0;
        b0 = 1.0;
    };

    // A filter without gain is drawn flat, whatever its type.
    if (gain == 0.0)
    {
        identity();
        return;
    }

    const double w0 = frequency * kTwoPiF / sampleRate;
    const double cosW0 = std::cos (w0);
    // q and sampleRate must not be zero, as both are divisors.
    const double alpha = std::sin (w0) / (2.0 * q);
    // A is the square root of the linear gain: 6 dB gives 10^0.3 = 1.995 and A = 1.413. NOTCH
    // multiplies alpha by A in the numerator and divides it by A in the denominator, so at the
    // centre frequency the two combine to the full 1.995.
    const double A = std::sqrt (std::pow (10.0, gain / 20.0));
    const double shelfAlpha = 2.0 * std::sqrt (A) * alpha;

    double c[6];   // b0, b1, b2, a0, a1, a2 before normalising
    double divisor;

    if (type == "NOTCH")
    {
        c[0] = 1.0 + alpha * A;
        c[1] = -2.0 * cosW0;
        c[2] = 1.0 - alpha * A;
        c[3] = 1.0 + alpha / A;
        c[4] = -2.0 * cosW0;
        c[5] = 1.0 - alpha / A;
        // Normalised by a0 rounded to single precision: a0 ends within 1e-7 of 1.
        divisor = (double) (float) c[3];
    }
    else if (type == "LOWSHELF")
    {
        c[0] = A * ((A + 1.0) - (A - 1.0) * cosW0 + shelfAlpha);
        c[1] = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0);
        c[2] = A * ((A + 1.0) - (A - 1.0) * cosW0 - shelfAlpha);
        c[3] = (A + 1.0) + (A - 1.0) * cosW0 + shelfAlpha;
        c[4] = -2.0 * ((A - 1.0) + (A + 1.0) * cosW0);
        c[5] = (A + 1.0) + (A - 1.0) * cosW0 - shelfAlpha;
        divisor = c[3];
    }
    else if (type == "HISHELF")
    {
        c[0] = A * ((A + 1.0) + (A - 1.0) * cosW0 + shelfAlpha);
        c[1] = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW0);
        c[2] = A * ((A + 1.0) + (A - 1.0) * cosW0 - shelfAlpha);
        c[3] = (A + 1.0) - (A - 1.0) * cosW0 + shelfAlpha;
        c[4] = 2.0 * ((A - 1.0) - (A + 1.0) * cosW0);
        c[5] = (A + 1.0) - (A - 1.0) * cosW0 - shelfAlpha;
        divisor = c[3];
    }
    else if (type == "LOWPASS" || type == "HIPASS")
    {
        // A is not used here: a nonzero gain only switches these two types on.
        const bool low = type == "LOWPASS";
        c[0] = low ? (1.0 - cosW0) / 2.0 : (1.0 + cosW0) / 2.0;
        c[1] = low ? 1.0 - cosW0 : -(1.0 + cosW0);
        c[2] = c[0];
        c[3] = 1.0 + alpha;
        c[4] = -2.0 * cosW0;
        c[5] = 1.0 - alpha;
        divisor = c[3];
    }
    else if (type == "COEFF")
    {
        // Coefficients assigned by hand to such a filter are lost when this runs, so they must be
        // set afterwards.
        identity();
        return;
    }
    else
    {
        // Unknown types (the comparison is case-sensitive) keep their coefficients.
        return;
    }

    b0 = c[0] / divisor;
    b1 = c[1] / divisor;
    b2 = c[2] / divisor;
    a0 = c[3] / divisor;
    a1 = c[4] / divisor;
    a2 = c[5] / divisor;
}
