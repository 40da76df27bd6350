#include "LogFile.h"

namespace LogFile
{
std::unique_ptr<juce::FileLogger> open (const juce::File& file)
{
    // The framework's file logger trims at a line break through a temporary
    // file and writes exactly this banner; every message gets its own CR LF.
    return std::make_unique<juce::FileLogger> (file, welcome, maxInitialSize);
}

juce::String timeText (juce::Time t)
{
    return t.toString (true, true);
}
} // namespace LogFile
