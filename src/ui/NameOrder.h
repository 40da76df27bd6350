#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The order of names in the file dialog, as a desktop's file manager sorts
// them in any language: a run of digits counts by its value ("take_9" before
// "take_10", "take_09" before "take_010"), letters count without their case
// and without their accents ("Übung" among the U's, after "alpha"), and only
// names alike in all that are told apart, by the length of their digit runs
// ("take_9" before "take_09") and then by their letters folded to lower case,
// accents kept. A letter written decomposed (followed by its combining
// accent) counts as the composed letter (see ComposedName). The
// framework's natural order compares the bytes of a letter outside ASCII (in the C locale the program runs in), so "Übung" came
// before every other name, and zero-padded runs before plain ones.
//
// Linear in the names' length; names that compare equal here are the same
// name up to case (a caller that needs a strict order breaks the tie itself).
struct NameOrder
{
    // Negative, zero or positive, as `a` comes before, alike or after `b`.
    static int compare (const juce::String& a, const juce::String& b);

    // A name's order made once, for sorting many: two keys compare as
    // sequences as `compare`'s first look (values, letters without case or
    // accent) at the names, so a sort decodes each name once, not in every
    // comparison.
    using Key = std::u32string;
    static Key keyOf (const juce::String& name);

    // As `compare (a, b)`, given their keys.
    static int compare (const Key& keyA, const juce::String& a, const Key& keyB, const juce::String& b);

    // A code point in lower case (Latin, Greek and Cyrillic), as a per-code-point fold.
    static juce::juce_wchar folded (juce::juce_wchar c);
};
