#pragma once

#include <juce_core/juce_core.h>

// The copy of a converted setup's data folder, its paths taken on the
// message thread after the swap (`due` false when the open converted
// nothing). SetupOpening::open runs it beside the message thread
// (DataCopier) and then finishes the open with what it carried.
struct ConversionCopy
{
    bool due = false;
    juce::String target;   // the converted setup's file
    juce::File from, to;   // the data folders
};
