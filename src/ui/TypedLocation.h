#pragma once

#include <juce_core/juce_core.h>

// What a path typed into the file dialog names, as a desktop dialog reads it:
// "~" and "~/..." from the home folder, "/..." from the root, anything else
// from the folder shown. "." and ".." are taken as written (".." the folder
// above in the typed path, not through a link), repeated "/" as one, and a
// "/" at the end (or a last "." or "..") asks for a folder.
struct TypedLocation
{
    juce::File target;
    bool folderAsked = false;
    bool valid = false;   // false for an empty text

    static TypedLocation of (const juce::String& typed, const juce::File& shown, const juce::File& home);
};
