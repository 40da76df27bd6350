#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A working folder the program makes in a folder others write into (the
// cloud unpack's, the result archive's, the results copy's), and the only
// way the program later removes one it finds left: by its mark, never by its
// name's form alone.
//
// The folder's mark is a file of its own inside it (kMarkName), written and
// synced before anything else goes in: a first line of its own, a random
// token, then every name the program puts at the folder's top (noted before
// it is written, as hex of its raw bytes). A later removal opens the folder
// without following a link (a link standing at the folder is never a marked
// folder), reads the mark without following one, and removes only the noted
// names, each as it stands (a link as a link, never what it points to: see
// FolderRemoval). A name nobody noted (a user's file put inside) stays, and
// the folder and its mark stay with it.
class OwnFolder
{
public:
    static constexpr const char* kMarkName = ".rnx4-own";

    // A new folder in `parent` named `baseName`, numbered after it when that
    // is taken, with its mark in it; its raw path, empty when it could not be
    // made whole (the reason logged, nothing left of it).
    static std::string make (const juce::File& parent, const char* baseName);

    // Notes a name the program is about to put at the folder's top. False
    // when the mark could not be written, or the name is the mark's own:
    // then nothing may be put there.
    static bool note (const std::string& folder, const std::string& name);

    // True when the folder (not a link to one) holds a mark the program wrote.
    static bool carriesMark (const std::string& folder);

    // Removes the mark before the folder itself becomes something that stays
    // (put in place of the user's folder): what then stands there is no
    // leftover any more.
    static bool dropMark (const std::string& folder);

    struct Removal
    {
        bool marked = false;               // the folder carries the program's mark
        bool removed = false;              // nothing stands at the path any more
        std::vector<std::string> kept;     // names of others' that stayed inside
    };

    // Removes a marked folder as said above, logging what stays with its
    // path (`what` says which folder it is). A folder without the mark, or a
    // link at the path, is left alone and logged.
    static Removal remove (const std::string& folder, const juce::String& what);
};
