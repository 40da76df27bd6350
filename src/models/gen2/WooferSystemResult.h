#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The woofer-system optimiser's result for one woofer extension, a JSON
// object: the crossover to the main monitor ("XO_to_main"), two quality
// numbers and groups of precomputed biquads ("filtergroups", each with a
// "name" and "filters"). parse() turns it into what the model stores:
// filters already placed by their group's name and "ndx", and only those that
// fit their bank and hold finite numbers. It stores and sends nothing.
struct WooferSystemResult
{
    enum class Bank { bs, md, room, lowAllPass };

    struct Placed
    {
        Bank bank = Bank::bs;
        int position = 0;     // record of the bank's filter group
        float fx = 0.0f, db = 0.0f, q = 0.0f;
        float coeffs[5] {};   // b0/a0, b1/a0, b2/a0, -a1/a0, -a2/a0
    };

    int crossover = 0;        // Hz
    float flatness = 0.0f;
    float correlation = 0.0f;
    std::vector<Placed> filters;   // in the result's order; a later one may replace an earlier one

    // False, with out untouched, when the text is not a JSON object (also
    // when it is empty, blanks or no text at all). Members that are
    // missing or do not convert count as 0; numbers that are not finite are
    // rejected with a log line (a filter holding one is skipped).
    static bool parse (const juce::String& text, WooferSystemResult& out);
    // The same from a stream (a result file), read no further than the
    // outside-input bound: a larger one is refused with a log line.
    static bool read (juce::InputStream& in, WooferSystemResult& out);

    // Whether a parsed value can be a result at all: a JSON object. An empty
    // text, blanks or bytes that are no text parse to an empty value, and a
    // number, a text or an array (which the framework also calls an object)
    // hold no result: read as one, each would give a 0 Hz crossover.
    static bool isResult (const juce::var& json);

    // "XO_to_main" of a result: the whole-number part of its number (or of
    // the leading number of its text); 0 when it is missing, and 0 with a log
    // line when it is not finite or does not fit an int.
    static int crossoverOf (const juce::var& json);
};
