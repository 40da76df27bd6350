/*
 * Builds each folder path from an environment variable or a fixed root and puts the maker's folder
 * at its end; nothing is created or looked up on the disk here. The variable is read anew at each
 * call, and one that is unset, empty or relative gives the fallback.
 */
#include "ShellFolders.h"

#include <unistd.h>

namespace
{
constexpr const char* makerFolder = "Varkelo";

// An XDG variable is used only when it holds an absolute path.
juce::File xdg (const char* variable, const char* homeRelative)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (homeRelative);
}
} // namespace

namespace ShellFolders
{
juce::File logFolder()            { return xdg ("XDG_STATE_HOME", ".local/state").getChildFile (makerFolder); }
juce::File userSettingsFolder()   { return xdg ("XDG_CONFIG_HOME", ".config").getChildFile (makerFolder); }
juce::File commonSettingsFolder() { return juce::File ("/etc/xdg").getChildFile (makerFolder); }

juce::File runtimeFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (value))
        return juce::File (value).getChildFile (makerFolder);
    // The uid keeps users apart in the shared /tmp: user 1000 gets /tmp/Varkelo-1000.
    return juce::File ("/tmp").getChildFile (juce::String (makerFolder) + "-" + juce::String ((int) getuid()));
}
} // namespace ShellFolders
