#pragma once

#include <juce_core/juce_core.h>

// The fuzz targets' log goes nowhere: millions of inputs would fill a disk.
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};
