#pragma once

#include <juce_core/juce_core.h>

// A name as it is read: a letter followed by a combining accent (as some
// systems write names, "U" and U+0308 for "Ü") composed into the one letter
// where Latin-1, Latin Extended-A, Greek and Cyrillic have it, as the
// canonical composition does (marks taken in their order; one that does not
// compose blocks a later one of the same or a lower class). The file dialog
// sorts and draws a name so, and opens it by its own bytes: the framework's
// text drawing puts no accent on a letter from a separate mark.
//
// Linear in the name's length; a name without a combining mark comes back
// as it is.
struct ComposedName
{
    static juce::String of (const juce::String& name);

    // The letter `base` followed by `mark` composes into; 0 where it does not.
    static juce::juce_wchar compose (juce::juce_wchar base, juce::juce_wchar mark);
};
