#pragma once

#include <juce_core/juce_core.h>

// What a path typed into the file dialog names, as a desktop dialog reads it:
// only "~" and "~/..." from the home folder ("~name" is a name like any
// other: no other user's home), "/..." from the root, anything else from
// the folder shown, so a plain name (no "/") is that name in the folder
// shown. The text is taken as typed, spaces included. "." and ".." are
// taken as written (".." the folder above in the typed path, not through a
// link), repeated "/" as one, and a "/" at the end (or a last "." or "..")
// asks for a folder.
struct TypedLocation
{
    juce::File target;
    bool folderAsked = false;
    bool valid = false;   // false for an empty (or only blank) text

    static TypedLocation of (const juce::String& typed, const juce::File& shown, const juce::File& home);

    // An absolute path with its "." and ".." steps taken as written and
    // repeated "/" as one ("/a/b/../c/." is "/a/c"); empty for a path that
    // does not begin with "/".
    static juce::String canonical (const juce::String& absolutePath);
};
