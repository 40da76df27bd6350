#pragma once

#include <juce_core/juce_core.h>

// One precomputed biquad of a second-generation unit's filter bank, a plain
// record copied by value. The coefficients are held in the order and sign
// convention of the float biquad frame: b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0,
// and are sent as held. An unfilled record is the identity filter, so sending
// it passes the signal unchanged.
struct GFilter
{
    int index = 0;
    int rate = 0;         // sample rate, Hz
    float fx = 0.0f;      // frequency, Hz
    float db = 0.0f;      // gain, dB
    float q = 0.0f;
    float coeffs[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    juce::String type;    // last: the record packs without padding
};
