#include "DesktopOpener.h"

namespace DesktopOpener
{
bool open (const juce::String& fileOrUrl, const juce::String& opener)
{
    if (fileOrUrl.isEmpty())
        return false;

    // xdg-open returns at once, handing the target to the desktop; its own
    // process is left to finish by itself.
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { opener, fileOrUrl }, 0))
    {
        juce::Logger::writeToLog ("Could not start " + opener + " for " + fileOrUrl);
        return false;
    }
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}
} // namespace DesktopOpener
