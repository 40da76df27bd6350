#pragma once

#include <juce_core/juce_core.h>

// The setup archives that come from the cloud, which are outside input. An
// archive is unpacked only when it is a readable ZIP whose entries are
// exactly the setup file "N.kvo", files of its data folder "_N/...", and the
// log copy "rnx4.log" (which is not unpacked). Any other name, a path that
// leaves its folder, an absolute path, a backslash or a symbolic link refuses
// the whole archive. The archive is unpacked into a temporary folder beside
// the setup files first; only when every file came out whole do the setup
// file and data folder of N in the setup folder give way to the new ones.
class CloudSetupArchive
{
public:
    enum class Outcome
    {
        unpacked,     // N.kvo and _N now hold the archive's content
        unreadable,   // not a ZIP, a torn one, or no "N.kvo" in it
        refused,      // a name the archive may not hold, or a symbolic link
        failed        // a file could not be written or moved; the old files stay
    };

    // A setup name that may name files in the setup folder: not empty, no
    // path separator or control character, not made of full stops only.
    static bool isSafeName (const juce::String& name);

    // Checks the archive for the setup N without unpacking anything.
    static Outcome check (const juce::File& archive, const juce::String& name);

    // Checks and unpacks the archive for the setup N into `setupFolder`.
    static Outcome unpack (const juce::File& archive, const juce::String& name, const juce::File& setupFolder);

private:
    static Outcome checkEntries (juce::ZipFile& zip, const juce::String& name, juce::Array<int>* wanted);
    static bool replaceSetup (const juce::File& unpacked, const juce::String& name, const juce::File& setupFolder);
};
