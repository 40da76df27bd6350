#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Where a data folder's copy the user asked for (Save As, a group preset
// duplicated or renamed, an older setup's conversion) is going, noted before
// it writes anything, so that the next start can clear what a copy stopped
// midway left (the program killed, ended at once by a second request to quit,
// the machine gone off) wherever it was going, and tell the user what did
// not end.
//
// Each copy has an entry of its own in the program's own folder (in the
// state folder, beside the log; no outside name is ever one of its names):
// what the copy was for, its target, and each folder it made there, added
// once made. The entry goes when the copy's follow-up (the setup file or the
// group written) has run; one still there at a start is a copy that did not
// end. `recover` then removes below its target only names of the form a
// copy writes before its rename (AtomicFile::isTemporaryName; never through
// a symbolic link) and then the folders the entry says the copy made, when
// they are empty: the user's own files, and what the copy had already put
// under its names, stay.
class DataCopyJournal
{
public:
    enum class Purpose
    {
        saveAs,
        duplicate,
        rename,
        conversion
    };

    // The folder of the entries; an empty File: copies note nothing (tests
    // that do not look at it). Made when the first entry is written.
    static void install (const juce::File& folder);

    // One copy's entry, written and synced when made, removed when
    // destroyed. A copy goes on without one when it cannot be written (the
    // reason is logged): nothing of the user's depends on it.
    class Entry
    {
    public:
        Entry (const std::string& target, Purpose purpose);
        ~Entry();
        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;

        // A folder the copy has made (its raw path), noted before anything
        // is written into it.
        void made (const std::string& folder);

    private:
        std::string path;   // the entry's file; empty when none was written
        int fd = -1;
    };

    // What copies that did not end had left, cleared; in the user's words.
    struct Cleared
    {
        std::vector<std::pair<Purpose, juce::String>> copies;   // each copy's target, as shown to a person
        bool anyToTell() const { return ! copies.empty(); }
        juce::String text() const;
    };

    // At the start: every entry found is cleared as said above and removed;
    // one whose copy still runs (its entry locked) is left alone.
    static Cleared recover();
};
