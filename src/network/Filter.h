#pragma once

#include <juce_core/juce_core.h>

// One second-order filter for display and exchange between the models and the
// views: parameters plus the six normalised coefficients computed from them.
// The coefficients sent to the units are computed elsewhere.
class Filter
{
public:
    Filter() = default;

    // Recomputes the coefficients from type, frequency, gain, q and sampleRate
    // with the audio-EQ-cookbook formulas; gain 0 gives the identity.
    void calculateCoeff();

    // A filter of the given parameters with its coefficients computed.
    static Filter computed (int id, const juce::String& type, double frequency, double gain, double q,
                            double sampleRate);

    // The type names, shared: every model holds dozens of filters, and a
    // shared text is copied without allocating.
    static const juce::String& notchType();
    static const juce::String& deviceSource();

    int id = 1;
    juce::String source = deviceSource();
    juce::String type = notchType();   // NOTCH, LOWSHELF, HISHELF, LOWPASS, HIPASS or COEFF
    double frequency = 10.0;
    double gain = 0.0;
    double q = 1.0;
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double sampleRate = 96000.0;
    bool enabled = true;
};
