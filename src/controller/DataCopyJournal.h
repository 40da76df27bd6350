#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Where a data folder's copy the user asked for (Save As, a group preset
// duplicated or renamed, an older setup's conversion) is going, noted before
// it writes anything, so that the next start can clear what a copy stopped
// midway left (the program killed, ended at once by a second request to quit,
// the machine gone off) wherever it was going, and tell the user truly what
// had happened.
//
// Each copy has an entry of its own in the program's own folder (in the
// state folder, beside the log; no outside name is ever one of its names):
// what the copy was for, the copy's mark, its target, each folder it made
// there (with the folder's device and inode, taken once made), and how far
// it came: its files all under their names (`copied`), then what it was for
// written (`followed`). The entry goes when the copy's follow-up has run; one
// still there at a start is a copy that did not end.
//
// Only what the program can show the copy made is ever removed: every
// temporary name the copy writes carries its mark (AtomicFile::temporaryName),
// and `recover` removes below the target only names of the temporary form
// that carry the mark of that entry, never a name merely of the same form,
// never through a symbolic link (at the target or below it); then the folders
// the entry says the copy made, when they are the target or inside it, are
// still the very folders it made (the same device and inode) and are empty.
// A copy that had ended (`copied`) is cleared of nothing: what it made is the
// user's data.
class DataCopyJournal
{
public:
    enum class Purpose
    {
        saveAs,
        duplicate,
        rename,
        conversion,
        // Not a copy: the setup written at a quit. Its note stands while the
        // write runs, so an end before it has ended (the user's Cancel, a
        // second request to quit, a kill) is told at the next start; nothing
        // is cleared for it.
        quitSave,
        // Not a copy: a Save As a quit waited for was not written, and the
        // quit, with nobody to ask (a signal), left the file saved away from
        // as it was. Noted for the next start to tell; nothing is cleared.
        saveAsNotWritten,
        // Not a copy: a Save As written whose follow-up ran only in the
        // shutdown (the display lost); its note stands until the last-used
        // setting and the recent list that name it are on the disk, so a
        // record that did not land is told. Nothing is cleared.
        notRecorded
    };
    // True for a purpose that is a note only (nothing of a copy to clear).
    static bool isNoteOnly (Purpose purpose);

    // How far a copy that did not end had come.
    enum class Stage
    {
        stopped,   // while it copied: what it was for was not written
        copied,    // after its files were all under their names, before what it was for was surely written
        followed   // what it was for was written; only the entry was left
    };

    // Why what a note for the next start tells (a Save As, the setup's own
    // save) was not done, for its text then. Stored after the note's last
    // field and not ended by a NUL: a reader of the NUL-ended fields alone
    // (an older program) drops it and tells the note as it always did; a
    // note without it reads as `unsaid`, that older meaning.
    struct Told
    {
        enum class Why
        {
            unsaid,        // a note of an older program: "could not be written"
            notAnswered,   // ended by a request to quit while it waited for the user's answer
            notWritten,    // its write failed: `reason` says why, with the path
            endedFirst     // the program ended while the quit still waited for it
        };
        // No member initialisers, so that `{}` (unsaid) may be a default
        // argument inside this class.
        Why why;
        std::string reason;   // as shown to a person (notWritten; notAnswered: what was asked)
    };

    // The folder of the entries; an empty File: copies note nothing (tests
    // that do not look at it). Made when the first entry is written.
    static void install (const juce::File& folder);
    // That folder's raw path; empty when none is installed. Other notes of
    // the program's for the next start (GroupAsideNote) live there too,
    // under names of their own.
    static std::string folderPath();
    // Makes that folder (and the folders above it) when it is not there
    // yet; false, errno set, when it cannot be made. Two notes made at once
    // (the quit's and a Delete's, each on a thread of its own) may both find
    // it missing: the one whose make meets the other's folder takes it.
    static bool makeFolder (const std::string& folder);
    // That folder, as shown to a person (empty: none).
    static juce::String folderShown();
    // An absolute path without empty, "." or ".." parts whose last part is
    // not the root: what a note of the program's own may name.
    static bool isPlainPath (const std::string& path);
    // The fields of a note of that folder, each ended by a NUL, read from at
    // most `maxBytes` (a longer or unreadable note gives none); `tail`, when
    // given, takes what follows the last NUL.
    static std::vector<std::string> readNoteFields (const std::string& path, juce::int64 maxBytes,
                                                    std::string* tail = nullptr);

    // One copy's entry, written and synced when made, removed when
    // destroyed. A copy goes on without one when it cannot be written (the
    // reason is logged): nothing of the user's depends on it. Made beside
    // the message thread: while a start's clearing runs (clearingBegins to
    // recover) it waits for it, so that no copy writes where a stopped copy
    // is being cleared. A quit that cuts the clearing short (clearingCut)
    // ends that wait: the entry is written all the same and the copy is
    // given up (givenUp), so the next start tells that what it was for was
    // not done.
    class Entry
    {
    public:
        Entry (const std::string& target, Purpose purpose, const Told& told = {});
        ~Entry();
        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;

        // Sixteen hex digits of this copy's own, carried by every temporary
        // name it makes.
        const std::string& mark() const { return copyMark; }

        // The quit came while the entry waited for a start's clearing: the
        // copy writes nothing, no step is noted, and the entry stays when
        // destroyed, for the next start to tell.
        bool givenUp() const { return gaveUp; }

        // A folder the copy has made (its raw path), noted before anything
        // is written into it.
        void made (const std::string& folder);
        // The copy's files are all under their names (or given up): what it
        // made is kept from now on.
        void copied();
        // What the copy was for has been written.
        void followed();
        // The entry stays when destroyed, for the next start to tell (a
        // note, not a copy).
        void keep() { kept = true; }

    private:
        void add (const std::string& field, bool sync);

        std::string copyMark;
        std::string path;   // the entry's file; empty when none was written
        int fd = -1;
        // A note that says why (Told) ends with that, unended: no step follows.
        bool toldWhy = false;
        bool gaveUp = false;
        bool kept = false;
    };

    // What copies that did not end had left, cleared; in the user's words.
    struct Cleared
    {
        struct Copy
        {
            Purpose purpose;
            juce::String target;   // as shown to a person
            Stage stage;
            Told told {};
        };
        std::vector<Copy> copies;
        // The notes of the copies told (raw paths): they go only once the
        // user has read what they told (forget, at the message's OK), so a
        // quit before that, which closes the message unread, leaves them
        // for the next start, which tells them then.
        std::vector<std::string> notes;
        // A quit cut the clearing short: what it found is not told, and
        // the notes it had not come to stay too.
        bool cutShort = false;
        bool anyToTell() const { return ! copies.empty(); }
        juce::String title() const;
        juce::String text() const;
    };

    // Something a copy made (a file or link under its final name, or a
    // folder), with its identity taken once made: whatever is put at the
    // same path later is not it.
    struct Made
    {
        unsigned long long dev = 0, ino = 0;
        std::string path;   // raw
    };

    // What a copy that ended made, removed when what it was for is not
    // carried out: each name it placed in `target` (or below it) that is
    // still what it placed there (the same device and inode), never through
    // a symbolic link (a link is removed as a link, a folder is not
    // entered); then the folders it made there, the deepest first, when
    // they are still the very folders and empty. Whatever else is there
    // (the user's) stays, and everything of the copy left is logged with
    // its path. Beside the message thread: it waits on the disk.
    static void drop (const std::string& target, const std::vector<Made>& placed, const std::vector<Made>& folders);

    // On the message thread at a start, before `recover` runs beside it:
    // entries made from now until it has ended wait for it.
    static void clearingBegins();
    // The quit cut the start's clearing short (CopyClearing::cutShort): the
    // entries waiting for it give up their copies at once.
    static void clearingCut();

    // What the copy of `entry` was for has been written, or given up: by
    // the caller itself (a quit's follow-up writes at once) or by work it
    // queued on the program's task thread before this call (the setup's
    // write in its turn). The entry notes it (`followed`, synced) and goes
    // on the task thread, after that work and in order with it, never on
    // the message thread: the state folder is a disk too. The quit's
    // shutdown runs what is queued there before the program ends
    // (ControllerTasks::endShared), so the note lands before the end; one
    // that cannot be written is logged with its path, and the next start
    // then tells the copy as stopped after it had copied, removing nothing.
    static void followedInTurn (std::shared_ptr<Entry> entry);

    // An entry made at once on a thread of its own, for work queued behind
    // other work (the quit's save of the setup): the message thread makes
    // no disk call for it, and the note does not wait for the queue, so an
    // end while the work still waits its turn is told too. `wait` before
    // that work; the entry goes with the last of this and the thread.
    class EntryBeside
    {
    public:
        EntryBeside (const std::string& target, Purpose purpose, const Told& told = {});
        // Until the entry is written, or its failure logged.
        void wait() const;
        // Lets `note` go on a thread of its own (its end is a disk call),
        // once its entry is made: removed, or with `keep` left for the next
        // start to tell. With `after`, only once that note is made too: a
        // note replaced by one that tells more is never gone before it.
        static void letGo (std::shared_ptr<EntryBeside> note, bool keep, std::shared_ptr<EntryBeside> after = {});
        // Waits at most `boundMs` until every note let go has been kept or
        // removed (the program's end: a kept note is on the disk before the
        // process goes); false when one had not (logged by the caller).
        static bool settle (int boundMs);

    private:
        std::shared_future<std::shared_ptr<Entry>> entry;
    };

    // More than none while a note for the next start is on its way to the
    // disk: from before an entry's making starts (an EntryBeside's thread
    // made) until it is written and synced, or its failure logged. A second request to
    // quit lets them land before the process ends (ShellSignals). Safe in a
    // signal handler: a lock-free load. The threads that make them hold
    // SIGTERM and SIGINT back meanwhile, so that the handler never runs on
    // one and waits for itself.
    static int notesOnTheirWay();

    // What a start's clearing answers to.
    struct Watch
    {
        // True once the clearing is to stop (the quit): it stops at its next
        // safe point, between two removals; each removal is whole by itself,
        // and the note of a copy not cleared to its end stays.
        std::function<bool()> stopped;
        // Where its log lines go; the program's log when empty.
        std::function<void (const juce::String&)> log;
    };

    // Every entry found is cleared as said above; one whose copy still runs
    // (its entry locked) is left alone. An entry that does not read as one
    // is removed at once; the others are listed in `notes`, for `forget`
    // once what they tell has been shown. Then the entries waiting
    // (clearingBegins) go on. Waits on the disks the entries name: never on
    // the message thread.
    static Cleared recover (const Watch& watch = {});

    // The notes of copies whose end the user has read (the OK of the
    // message that told them): removed.
    static void forget (const std::vector<std::string>& notes);
};
