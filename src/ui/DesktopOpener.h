#pragma once

#include <juce_core/juce_core.h>

// Opens a file or a web page with the desktop's own program (xdg-open). The
// target travels as one argument of its own, never through a shell, so no
// character in it can change the command.
namespace DesktopOpener
{
bool open (const juce::String& fileOrUrl, const juce::String& opener = "xdg-open");
}
