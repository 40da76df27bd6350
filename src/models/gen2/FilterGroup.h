#pragma once

#include "GFilter.h"

// A named bank of precomputed biquads, a plain record owned by value by its
// model and copied whole (name, the two integers, both delay values and all
// filters). What the integers and delays mean is up to the model that fills
// the bank; the three-way monitor only holds and copies them.
struct FilterGroup
{
    static constexpr int kSize = 40;

    juce::String name;
    int integer1 = 0;
    int integer2 = 0;
    float delayA = 0.0f;
    float delayB = 0.0f;
    GFilter filters[kSize];
};
