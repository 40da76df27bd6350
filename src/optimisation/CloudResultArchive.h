#pragma once

#include "cloud/CloudSetupArchive.h"

#include <juce_core/juce_core.h>

// The result archive of a cloud calibration ("ToDownload.zip"), which is
// outside input. Only regular files with plain names of the kinds the result
// imports read are taken: a name that is strict UTF-8 in its raw bytes
// (OutsideText::isStrictUtf8, checked before anything else looks at it) of
// ASCII letters, digits, "-", "_" and ".", not
// starting with ".", ending in ".json", ".txt", ".tt", ".gra" or ".gtd".
// Anything else (a folder or a path, "..", an absolute name, a backslash, a
// symbolic link, a script or a program, an executable entry) refuses the
// whole archive, and so do more entries or larger sizes than the caps. Only
// the names the run expects are taken: an archive never replaces the run's
// own request files. The entries are unpacked into a fresh temporary folder first and moved into
// the work folder only when every one came out whole: a refused or torn
// archive leaves the work folder as it was.
class CloudResultArchive
{
public:
    enum class Outcome
    {
        extracted,
        unreadable,   // not a ZIP, no entry, or an entry that is not the size it declared
        refused,      // a name or kind the archive may not hold
        tooLarge,     // beyond the caps
        failed        // a file could not be written or moved
    };

    // Much smaller than a setup archive: results are a few text files.
    static ArchiveLimits limits();

    static bool isAcceptedName (const juce::String& name);

    // The temporary folder an extraction fills in the work folder (and the
    // numbered names after it that one left behind makes the next take); an
    // extraction first removes those earlier ones left (a removal that
    // failed, a program that ended midway): only one the program marked as
    // its own (OwnFolder), and of it only the names it put there; a folder of
    // the same name without the mark, and a user's file inside, stay
    // (logged). No accepted name starts with ".".
    static constexpr const char* kExtractFolderName = ".cloud-result";
    static void removeLeftovers (const juce::File& workFolder);

    // Unpacks the entries of `archive` named in `wanted` into `workFolder`;
    // `names` gets the names put there. Other entries are checked but left in
    // the archive. A name listed twice with the same bytes is one file; with
    // different bytes it refuses the archive.
    static Outcome extract (const juce::File& archive, const juce::File& workFolder, const juce::StringArray& wanted,
                            juce::StringArray& names, const ArchiveLimits& caps = limits());
};
