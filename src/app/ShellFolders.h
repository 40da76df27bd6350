#pragma once

#include <juce_core/juce_core.h>

// Where the shell keeps its files on Linux (see docs/DESIGN.md, "Folders on
// Linux"): each is the XDG folder named there, with the maker's folder
// "Varkelo" inside it.
namespace ShellFolders
{
juce::File logFolder();            // $XDG_STATE_HOME/Varkelo
juce::File userSettingsFolder();   // $XDG_CONFIG_HOME/Varkelo
juce::File commonSettingsFolder(); // /etc/xdg/Varkelo (read only)
juce::File runtimeFolder();        // $XDG_RUNTIME_DIR/Varkelo, else /tmp/Varkelo-<uid>
} // namespace ShellFolders
