#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// The setup archives that come from the cloud, which are outside input. An
// archive is unpacked only when it is a readable ZIP whose entries are
// exactly the setup file "N.kvo", files of its data folder "_N/...", and the
// log copy "rnx4.log" (which is not unpacked). Any other name, a name that
// is not strict UTF-8, a path that leaves its folder, an absolute path, a
// backslash or a symbolic link refuses the whole archive. The archive is unpacked into a temporary folder beside
// the setup files first; only when every file came out whole do the setup
// file and data folder of N in the setup folder give way to the new ones.
//
// An archive is also bounded: its own size (the download stops beyond it),
// the number of entries, each entry's size and the total unpacked. The sizes
// the archive declares are checked before anything is written, and each
// entry is written no further than it declared, so a small archive can
// never fill the disk. The same caps and the bounded writer serve every
// archive from outside.
// The caps of an archive from outside; generous for real setups, recordings included.
struct ArchiveLimits
{
    juce::int64 maxArchiveBytes = juce::int64 (1) << 30;   // 1 GB downloaded
    juce::int64 maxTotalBytes = juce::int64 (2) << 30;     // 2 GB unpacked
    juce::int64 maxEntryBytes = juce::int64 (512) << 20;   // 512 MB a file
    int maxEntries = 10000;
};

class CloudSetupArchive
{
public:
    using Limits = ArchiveLimits;

    enum class Outcome
    {
        unpacked,     // N.kvo and _N now hold the archive's content
        unreadable,   // not a ZIP, a torn one, no "N.kvo" in it, or an entry that is not the size it declared
        refused,      // a name the archive may not hold, or a symbolic link
        failed,       // a file could not be written or moved; the old files stay
        tooLarge      // beyond the limits: too many entries, an entry or the whole too large
    };

    // A setup name that may name files in the setup folder: strict UTF-8 in
    // its raw bytes, not empty, no path separator or control character, not
    // made of full stops only, at most maxSetupNameBytes (NameRules) long.
    static bool isSafeName (const juce::String& name);

    // Where the local "N.kvo" and "_N" step aside in the unpack folder while
    // the archive's take their place: names no setup name N gives ("#" is no
    // character of a setup name, and neither ends in ".kvo" nor starts
    // with "_"), so the downloaded files are never the local ones.
    static constexpr const char* kAsideSetupName = "#previous-setup";
    static constexpr const char* kAsideDataName = "#previous-data";

    // The folder an unpack fills beside the setup files ("Setup Files"), and
    // the numbered names after it that one left behind makes the next take.
    // Hidden, and no setup's "N.kvo" or "_N" takes such a name.
    //
    // The replace writes a marker into it first, kReplacingName (the name N
    // and whether the archive brings a data folder), and renames the marker
    // to kReplacedName once the archive's files are both in place: so what
    // an unpack that ended at any step (the program stopped, the machine
    // went off) left tells how far it came. The next start and the next
    // unpack (`recover`) roll an unfinished replace back: the archive's
    // files go back into the unpack folder, the user's own setup file and
    // data folder come back to their places, and the unpack folder (the
    // cloud's incomplete half) goes. A finished one, or one that never began
    // to replace, is simply removed. A local setup still under the aside
    // names that cannot be put back (its place taken meanwhile, a rename
    // refused, no marker to say whose files are in place) is the user's:
    // that folder is renamed to kKeptFolderName (numbered after it when
    // taken), never removed, and the user is told where it is, at every
    // unpack while it stays. An unpack that succeeded renames what it put
    // aside before removing it, so a removal that fails never leaves the
    // aside names behind.
    static constexpr const char* kUnpackFolderName = ".cloud-unpack";
    static constexpr const char* kKeptFolderName = ".cloud-unpack-kept";
    static constexpr const char* kReplacingName = "#replacing";
    static constexpr const char* kReplacedName = "#replaced";

    // What an earlier unpack left and what became of it, in the user's words.
    struct Leftovers
    {
        // The setup files put back in their places (full paths).
        juce::StringArray restored;
        // Folders that hold a local setup that could not be put back, found
        // or made now (full paths), and those kept by earlier runs.
        juce::StringArray kept, keptBefore;

        bool anyToTell (bool withKeptBefore) const
        {
            return restored.size() + kept.size() + (withKeptBefore ? keptBefore.size() : 0) > 0;
        }
        // What the user is told; empty when nothing is to be told.
        juce::String text (bool withKeptBefore) const;
    };
    static Leftovers recover (const juce::File& setupFolder);

    // The steps of an unpack, in order, for tests that stop it at one.
    enum class Step
    {
        written,       // the archive's files are in the unpack folder
        marked,        // the marker says the replace begins
        setupAside,    // the local "N.kvo" went aside
        dataAside,     // the local "_N" went aside
        setupPlaced,   // the archive's "N.kvo" is in place
        dataPlaced,    // the archive's "_N" is in place
        finished,      // the marker says the replace ended
        discarded,     // what was put aside is renamed to be given up
        putBack        // a replace that failed: the local files are back in place
    };
    using StepReached = std::function<void (Step)>;

    // Checks the archive for the setup N without unpacking anything.
    static Outcome check (const juce::File& archive, const juce::String& name);

    // Checks and unpacks the archive for the setup N into `setupFolder`,
    // after what earlier unpacks left is put right (`recover`): `leftovers`
    // gets what became of that, and the folder this unpack keeps when it
    // cannot put the local setup back.
    static Outcome unpack (const juce::File& archive, const juce::String& name, const juce::File& setupFolder,
                           const Limits& limits = Limits(), Leftovers* leftovers = nullptr,
                           const StepReached& reached = {});

    // True when the archive's entry count and declared sizes are within the limits.
    static bool withinLimits (juce::ZipFile& zip, const Limits& limits);

    // Writes entry `index` to `target` (its folder created), at most the
    // size the entry declares: false when it could not be written or its
    // content is not exactly that size (nothing is left then).
    static bool writeEntry (juce::ZipFile& zip, int index, const juce::File& target);

private:
    static Outcome checkEntries (juce::ZipFile& zip, const juce::String& name, juce::Array<int>* wanted);
    // False when the new files could not be put in place; `asideStays` true
    // when then the old ones could not be put back either (they stay in
    // `unpacked`, which must not be removed).
    static bool replaceSetup (const juce::File& unpacked, const juce::String& name, const juce::File& setupFolder,
                              bool& asideStays, const StepReached& reached);
};
