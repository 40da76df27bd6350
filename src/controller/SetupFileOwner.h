#pragma once

#include "DataCopyJournal.h"
#include "DataFolderCopy.h"
#include "DiskFailure.h"
#include "MainController.h"
#include "RecentSetupFiles.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The one owner of the setup's file: every open's read and swap, every save
// (File > Save, Save As, a page's save, the wizard's end, the leaving save,
// the quit's save), the import, the template, and the setup's path, the
// last-used setting and the recent list. The saves run one after the other
// on the program's task thread, in the order asked, with every other job of
// the controller posted there (the open's read included). A save's path and
// the setup it writes are decided in its turn, from the owner's state then
// (`fileInTurn`), never taken at the ask; a Save As's file becomes the
// setup's in the same turn, so a save asked after it writes there. A
// follow-up changes the path, the last-used setting or the recent list only
// while the setup it wrote is still the one in place (its generation).
// One place writes the setup's bytes to a file: `writeSetupBytes`.
//
// A leaving action (an open, New, the cloud's open, the quit) first lets a
// Save As under way end (`afterSaveAs`), then saves, then opens.
class SetupFileOwner
{
public:
    using SetupOpen = MainController::SetupOpen;
    using ConversionCopy = MainController::ConversionCopy;
    using SetupImport = MainController::SetupImport;
    using ImportResult = MainController::ImportResult;

    explicit SetupFileOwner (MainController& controller) : c (controller) {}

    static constexpr const char* kLastUsedSetting = "lastUsedSetup";
    // The recent list as the menus show it (message thread; written beside).
    RecentSetupFiles recentSetupFiles;
    // The last used setup of the previous version read at start-up: swapped
    // in (ahead of its path, so nothing saves it), its data folder's copy and
    // its converted file left to SetupOpening::convertAtStart, which the shell
    // asks for once its window is up: the start-up never waits for the copy.
    // Null when the start-up converted nothing (message thread only).
    std::shared_ptr<SetupOpen> openAtStart;
    // Opens, re-reads and new setups asked for and not yet followed up on the
    // message thread, and those waiting for the one on its way to end
    // (SetupOpening; message thread only).
    int setupRequestsPending = 0;
    std::deque<std::function<void()>> setupRequestsWaiting;
    // Where the imports asked for and not yet followed up will store their
    // setups (one entry per import; SetupOpening, message thread only): an
    // import of the same name asks before replacing one on its way as it
    // asks before replacing a file.
    std::vector<juce::String> importTargetsOnTheirWay;
    // Calibration results being applied beside (an import and the copy of its
    // files) whose follow-up has not yet run (message thread only): the save
    // of the setup an open or New leaves waits for them (SetupOpening).
    int resultsBeingApplied = 0;

    // True from a swap until its follow-up has set the path: the setup is not
    // yet the current file's, and nothing is to be placed by that path.
    bool isSetupAheadOfPath() const { return swappedAheadOfPath; }
    // The path of the setup in place, the one a swap ahead of its path will
    // set included: with the setup in one hold of controllerMutex (the caller
    // holds it), a job beside never pairs one setup's path with another's units.
    juce::String setupPathLocked() const;
    // The setup's file name, as the panels show it (message thread).
    juce::String getSetupName() const;

    // File > Save and a page's save of the setup's own file: the path is the
    // one the setup has in the save's turn (a Save As written before it
    // included), while the setup in place is the one of `generation` (read
    // where the user asked; another one opened meanwhile is not written, and
    // told). `then (written)` on the message thread.
    void saveItsFile (unsigned generation, std::function<void (bool written)> then = {});
    // A Save As under way, from the press of Save in its dialog (or its
    // answer) to its follow-up, whatever it came to (message thread). It is
    // begun only here and ended only through the handle this returns, once
    // (`end`): every way out of the setup that waits for it goes through
    // afterSaveAs (the opens' leaving save, the last setup read again, the
    // quit's save), so the save it makes writes the file the Save As chose.
    // `notWrittenTo`: the file the Save As was to write and could not (a
    // cancel is no failure): a leaving action that waited for it writes
    // nothing in place, and is told why, so what was meant for the new file
    // never goes into the one saved away from. An end once the controller
    // that began it has gone does nothing.
    class SaveAsUnderWay
    {
    public:
        SaveAsUnderWay (const SaveAsUnderWay&) = delete;
        SaveAsUnderWay& operator= (const SaveAsUnderWay&) = delete;
        // `unanswered`: not written as it was ended, by a request to quit,
        // while it waited for the user's answer (its name's check, "Replace
        // the file?"), not by a failed write.
        void end (const juce::String& notWrittenTo = {}, bool unanswered = false);

    private:
        friend class SetupFileOwner;
        explicit SaveAsUnderWay (MainController& owner);
        MainController* controller;
        unsigned instance;
        bool ended = false;
    };
    // `target`: the file it is to write, when known (the note a quit takes
    // names it).
    [[nodiscard]] std::shared_ptr<SaveAsUnderWay> beginSaveAs (const juce::String& target = {});
    void afterSaveAs (std::function<void()> next);
    // A quit from its ask (its "Copy in progress" included) to its end or
    // until it is given up (message thread): a Save As that ends unwritten
    // meanwhile is kept for the quit's save (saveBeforeQuitBeside), which
    // then writes nothing in place, even when the quit waited for the
    // Save As's copy rather than for the Save As itself. A Save As under
    // way is noted for the next start at once (noteQuitWaitsForSaveAs),
    // before the quit waits for anything, its copy included.
    void watchSaveAsForQuit (bool watching);
    // At a quit with nobody to ask: the Save As it waited for and that was
    // not written is noted for the next start to tell, beside the message
    // thread and not behind the task thread's queue: the note the quit took
    // when it began to wait is kept, or one is made at once on a thread of
    // its own.
    // True when there was one to note.
    bool noteSaveAsNotWrittenForNextStart();
    // At the program's end: a setup with no file of its own whose last Save
    // As was not written (the wizard's end on a new setup, its disk full) is
    // in no file once the program goes: noted for the next start to tell,
    // as above; so is one confirmed while a way out was under way, before
    // it could be asked where to save it (confirmedInNoFile), told as a
    // question nobody was there to answer. True when there was one.
    bool noteFailedSaveAsForNextStart();
    // A setup with no file of its own that the user confirmed to be written
    // (message thread): its last Save As was not written, or its page's
    // Confirm came while a way out was under way, before it could ask where
    // to save it (confirmedInNoFile). A way out with someone to answer asks
    // "Setup not saved" with this reason before it drops the setup; empty
    // when there is nothing to ask about.
    juce::String confirmedButInNoFile() const;
    void confirmedInNoFile();
    // A quit begins while a Save As is under way (message thread): a note
    // that it may not be written stands in the copies' journal from now on,
    // made beside, so an end meanwhile (a second request to quit, a kill,
    // the bound of a signal's quit) is told at the next start. It goes when
    // the Save As ends written, when the user was asked about it, or when
    // the quit is given up; it is kept at a quit with nobody to ask, then
    // saying why the Save As was not written (not answered, or its write's
    // failure) once that is known.
    void noteQuitWaitsForSaveAs();
    // At a quit with nobody to ask (a signal, also one that came while
    // "Setup not saved" was up): the setup's own save that failed at the
    // quit is noted for the next start to tell, with its file and the
    // disk's reason. True when there was one.
    bool noteSetupNotSavedForNextStart();
    // The recent list with `path` in front, written beside.
    void putRecent (const juce::String& path);
    // At the shutdown, once the task thread's queue has run (QuitSteps::
    // prepare), its message loop gone (the display lost): a Save As written
    // whose follow-up was posted to the message thread and has not run is
    // followed up here, for the setup it wrote only (its generation): its
    // file becomes the setup's, the last used and the first of the recent
    // list, so the next start opens it. A note for the next start names the
    // file until the recent list is on the disk (the task thread's queue run
    // here) and `settingsWritten` (the settings' writes landed within their
    // bound) says the last-used setting is: what did not land is told then.
    // With `settingsLate` (the quit gave up waiting for the settings'
    // folder) the setup's file is noted so too when this run recorded it
    // (a Save As, an open): the start after may open the older one.
    // True when there was one to record.
    bool followUpSaveAsAtQuit (const std::function<bool()>& settingsWritten, bool settingsLate = false);

    // Before a quit (and before an open or a new setup leaves this one),
    // while the program can still stay: the setup written to its file beside
    // the message thread, as saveBeside does, in the task thread's order.
    // `then (reason)` on the message thread: empty when written or when there
    // is nothing to write (no file, a setup not read whole, one on its way,
    // another opened meanwhile); the reason for a person (the disk's words
    // and the path), not shown, when the file could not be written. While
    // the write runs its note stands in the copies' journal, so an end
    // before it has ended is told at the next start. Not when the
    // controller went meanwhile.
    void saveBeforeQuitBeside (std::function<void (const juce::String& reason)> then);
    bool ReadSetup (const juce::String& path);
    // Reads and parses the file, holds the controller thread between two
    // steps and lets the units settle (any thread but the controller's and,
    // for its waits, not the message thread); nothing is swapped yet.
    SetupOpen readSetupBeside (const juce::String& path);
    // The swap of what readSetupBeside read, and the end of its hold
    // (message thread; waits for no exchange).
    void swapInSetup (SetupOpen& open);
    // The same for a setup whose path will not be the file it was read from
    // (an import: where it is stored), recorded with it under the lock;
    // `fileOnItsWay` when no file of it is there yet (written beside next).
    void swapInSetup (SetupOpen& open, const juce::String& pathItWillHave, bool fileOnItsWay = false);
    // The path, the recent list and the alerts of an open (message thread).
    // A setup of the previous version is written converted into "Setup
    // Files" with its data folder, copied here, at once.
    bool finishSetupOpen (const SetupOpen& open);
    ConversionCopy conversionCopyOf (const SetupOpen& open);
    bool finishSetupOpen (const SetupOpen& open, const ConversionCopy& conversion,
                          const juce::StringArray& notCarried);
    // True when the setup was written; false (and the user told) when not.
    // With `duplicateData` the data folder goes along first, at once: the
    // caller waits for its copy (File > Save As copies it in parts instead:
    // saveAsRefused, the copy beside, finishSaveAs). With `notSaved` a file
    // the disk refused is not told but its reason put there (logged); a write
    // refused for another reason leaves it empty.
    bool WriteSetup (const juce::String& path, bool duplicateData, juce::String* notSaved = nullptr);
    // The setup file whose data folder a Save As carries: the setup's own,
    // or, for a setup read only in part, the file it was read from (its path
    // is still the previous file's, whose data is another setup's).
    juce::String dataOwnerPath() const;
    // New's last part (message thread): the new setup has no file yet.
    void finishNewSetup (bool made);
    // The refusals of a write at `target`, compared as written (a setup not
    // read whole over its file, a setup still ahead of its path), logged and
    // told; false when the write may go on.
    bool saveAsRefused (const juce::String& target);
    // Save As's last part, once the data folder `from` was copied beside for
    // the setup generation `generation` (message thread): a Cancel ends it
    // with nothing written; a setup opened meanwhile is not written (told);
    // otherwise whatever the copy did not carry is told (never a setup saved
    // without its data in silence) and the setup file is written, after its
    // data folder is on the disk.
    // With `atQuit` (the message loop is gone) the file is written as
    // saveAtQuitNow writes it.
    bool finishSaveAs (const juce::String& target, const juce::String& from, unsigned generation,
                       const DataFolderCopy::Outcome& copy, bool atQuit = false);
    // The setup written at `path` at the shutdown, when the message loop is
    // gone: on a thread of its own, waited for as prepareForQuit's write; a
    // written file becomes the setup's. A failure is logged (no window is
    // left to show it in).
    bool saveAtQuitNow (const juce::String& path);
    // The same with the file written beside (saveBeside): `then (written)`
    // on the message thread.
    void finishSaveAsBeside (const juce::String& target, const juce::String& from, unsigned generation,
                             const DataFolderCopy::Outcome& copy, std::function<void (bool written)> then);
    // The setup written at `path` beside the message thread (a network mount
    // can stall each call for seconds): the refusals are checked here (message
    // thread), the setup is put into bytes on the task thread under the
    // controller's lock, and only while it is still the setup of `generation`
    // (another one opened meanwhile is not written under this path: logged,
    // `then (false)`), and the bytes are written after the lock has gone.
    // `then (written)` runs on the message thread; a write the disk refused
    // is told there with its path, a written one becomes the setup's file (as
    // WriteSetup). Jobs on the task thread posted before come first. A copy
    // (`becomesItsFile` false: a converted setup's file) only joins the
    // recent list after the setup's own file.
    void saveBeside (const juce::String& path, unsigned generation, std::function<void (bool written)> then = {},
                     bool becomesItsFile = true);
    // The user is told which files of the data folder `from` did not reach
    // the new one (they are still in `from`; "*": none), and why when the
    // copy knows (`reason`, with the path in the new folder); logged too.
    void tellDataNotCopied (const juce::String& from, const juce::StringArray& notCarried,
                            const juce::String& reason = {});
    // Reads the last used setup. At start-up the level stored in it becomes
    // the master level; read again later (back to the main page), the level
    // the user has stays, lowered only to the setup's limit.
    void LoadPrevious (bool takeStoredLevel = true);
    // LoadPrevious in its parts; `path` is the last used setup: beside, the
    // swap (swapInSetup), the level beside again, then the message thread's part.
    SetupOpen loadPreviousBeside (const juce::String& path, bool takeStoredLevel);
    // The start's part beside the message thread: the program's own folders
    // made, its version written, the recent list and the last setup read.
    void readAtStart (StartRead& read);
    void afterLoadPrevious (const SetupOpen& open);
    // With a conversion: once its data folder was copied beside (as
    // finishSetupOpen's); without, a setup of the previous version is
    // converted and its data copied here, at once.
    bool finishLoadPrevious (const SetupOpen& open, const ConversionCopy* conversion = nullptr,
                             const juce::StringArray* notCarried = nullptr);
    juce::String lastUsedSetupPath() const;
    // The last used setup in the settings; the recent list is a step of its
    // own (updateRecentSetupFilesList), so an operation writes each file once.
    void writeLastUsedSetupFile();
    // A setup just written whole under `target`: it is the setup's file now,
    // the last used and among the recent ones; unless a later write moved
    // the path in turn on meanwhile (it only joins the recent list then).
    void becameItsFile (const juce::String& target);
    void updateRecentSetupFilesList();
    static void getDataFolder (juce::String& path);
    void doublicateFolder (const juce::String& from, const juce::String& to);
    // Packs the current setup into an archive ("SetupDir": "setup.zip" in the
    // setup files; "Desktop": "<name>.zip" on the desktop, whose folder is
    // made when missing). On failure `reason`, when given, says why in the
    // user's words.
    bool CompressSetup (const juce::String& target, juce::String* reason = nullptr);
    // The same for the setup file at `setupPath`: work beside the message
    // thread takes the path once (currentSetupPathSnapshot) and packs and
    // names by that one, so an open landing meanwhile cannot mix two setups.
    bool CompressSetupFile (const juce::String& setupPath, const juce::String& target, juce::String* reason = nullptr);
    // The shared template setup (its file and data folder) copied into
    // "Setup Files" as "SetupFromTemplate", beside the message thread (the
    // disk may be slow); the path of the copy to read, empty without a
    // template. SetupOpening::importTemplate reads and swaps it in.
    juce::String copyTemplateBeside();
    // Imports a setup file of the previous major version: it is read into a
    // setup of its own, which replaces the current one only when the whole
    // file was read; its layout is converted and it is stored, with its own
    // data folder, in "Setup Files" under the file's name (asking first
    // before an existing setup of that name is replaced). A failed read or a
    // refusal leaves the current setup and its file as they were.
    ImportResult importPreviousSetup (const juce::String& path);
    // The same in parts, run through the open's queue (SetupOpening::import),
    // so an import never swaps the setup between two parts of an open nor in
    // the middle of a pass on the task thread: the question (message thread;
    // false when declined), readSetupBeside, the swap with the path it will
    // have (swapInImport, message thread; false when the import ends there,
    // `result` says why), the data folder copied and the file written beside
    // (storeImportBeside, task thread: the message thread never waits for
    // the copy), then the path, the recent list and the alerts
    // (finishImport, message thread).
    // `targetExists`: importTargetExists, looked at beside the message
    // thread (a disk call).
    void confirmImport (const juce::String& path, bool targetExists, std::function<void (bool confirmed)> then);
    bool importTargetExists (const juce::String& path) const;
    // Where an import of the file at `path` stores its setup ("Setup Files"
    // itself for a path without a file name).
    juce::File importTargetOf (const juce::String& path) const;
    bool swapInImport (SetupOpen& open, SetupImport& import);
    void storeImportBeside (SetupImport& import);
    ImportResult finishImport (SetupImport& import);
    // A job beside that packs the setup's file (the support request) waits
    // here, holding `lock` on controllerMutex, while the setup in place is an
    // import whose file is still being stored beside: until then the file at
    // its path is another setup's, or none. False (at once) when `stop` says
    // so while it waits, or when the file could not be written.
    bool waitForSetupFileLocked (std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop);

private:
    friend class MainController;
    MainController& c;
    // From a swap until its follow-up has set the path (an open, a re-read,
    // New, an import): the setup is not the current file's, and WriteSetup
    // writes it nowhere (an import stores its own file beside meanwhile).
    std::atomic<bool> swappedAheadOfPath { false };
    juce::String pathAhead;   // under controllerMutex: the path the swapped-in setup will have
    // Under controllerMutex: whether a file of the setup in place is at the
    // path it has or will have. An import's is on its way from its swap until
    // it is written beside (`setupFileSettled` tells the end), and not there
    // after a failed write until a Save writes one.
    enum class SetupFile { there, onItsWay, notWritten };
    SetupFile setupFile = SetupFile::there;
    std::condition_variable setupFileSettled;
    juce::String unreadSetupPath;   // under controllerMutex: the file a setup not read whole came from
    // The start's: where the program's folders in the user's documents are
    // ("DSP", "System", "Setup Files"; made beside, in readAtStart), and what
    // readAtStart is to read (the last used setup, the folders it makes).
    void placeFolders();
    std::shared_ptr<StartRead> startRead() const;
    // The start's recent list (read beside) taken, what was put in the list
    // meanwhile in front, then the last setup's read swapped in (message thread).
    void takeStartRead (StartRead& read);
    // The user's answer when the poll step did not end in time.
    void tellNetworkBusy (const juce::String& title, const juce::String& path);
    // The file the quit's save wrote and the setup's generation then
    // (message thread): only then may the shutdown find the file holding
    // the setup already.
    struct QuitSaved
    {
        juce::String path;
        unsigned generation = 0;
    };
    // A write beside: the setup put into bytes on the task thread under the
    // lock and written after it; `then` on the message thread (not when the
    // controller went). `note` is held until the write has ended.
    struct BesideWrite
    {
        bool current = false, written = false, tooLarge = false;
        bool becomesItsFile = true;
        // Its turn on the task thread has ended; its follow-up ran in the
        // shutdown (followUpSaveAsAtQuit), not to run again (message thread).
        std::atomic<bool> ended { false };
        bool followedUp = false;
        juce::String target;       // decided in the turn
        unsigned generation = 0;   // the setup written
        DiskFailure failure;
        // A write with a note that was not written: its note, still on the
        // disk, for the follow-up to let go once a note that says why is
        // made (saveBeforeQuitBeside); let go after the follow-up otherwise.
        mutable std::shared_ptr<DataCopyJournal::EntryBeside> noteLeft;
    };
    bool finishOpen (const SetupOpen& open, const ConversionCopy* conversion, const juce::StringArray* notCarried);
    void loadPreviousAtStart (SetupOpen& read);
    juce::File conversionTargetOf (const juce::String& path) const;
    // Tells which group presets the reader renamed, if any.
    void tellRenamedGroups (const SetupOpen& open);
    juce::File recentListFile() const;
    void writeVersionFile();
    // The two halves of writeOnce: the setup in bytes (the caller holds
    // controllerMutex; false, tooLarge, when they pass the reader's bound),
    // and those bytes written at `path` (no lock needed: the disk's wait
    // holds nobody). The file's state is the caller's to set.
    // The bytes carry the number of their taking (counted under
    // controllerMutex), and a file takes bytes only newer than the last it
    // took: a write beside that reaches the disk after a later Save never
    // puts the older setup back over it (it counts as written then).
    bool setupBytesLocked (juce::MemoryBlock& bytes, bool& tooLarge, std::uint64_t& taken);
    bool writeSetupBytes (const juce::String& path, const juce::MemoryBlock& bytes, std::uint64_t taken,
                          DiskFailure* failure);
    std::uint64_t setupBytesTaken = 0;   // under controllerMutex
    std::mutex setupWriteOrder;          // after controllerMutex, never before it
    std::map<juce::String, std::uint64_t> setupBytesWritten;   // under setupWriteOrder
    // The file written last and its bytes (under setupWriteOrder): the
    // shutdown does not write a file again that holds them already.
    juce::String lastWrittenPath;
    juce::MemoryBlock lastWrittenBytes;
    QuitSaved quitSaved;
    // What a write is asked for.
    struct WriteAsk
    {
        std::optional<juce::String> chosen;   // none: the setup's file in the write's turn
        std::optional<unsigned> generation;   // none: whichever setup is in place then
        bool becomesItsFile = true;
        // At the shutdown (the task thread gone): on a thread of its own,
        // waited for within the quit's bound (`held` when it runs out).
        bool aside = false;
        std::function<void()> held;
        // The shutdown's: skipped when the file holds these bytes from the
        // quit's save of this setup.
        bool skipWhenHeld = false;
        // An import's own file, written between its swap and its follow-up.
        bool aheadOfPath = false;
    };
    // The one write of the setup's file, every save's: in the caller's turn
    // the target is decided and the setup taken into bytes under the
    // controller's lock (only while it is the one asked for), the bytes are
    // written after the lock has gone, and a file written for the setup
    // still in place is its file from then on.
    void writeOnce (const WriteAsk& ask, BesideWrite& write);
    // writeOnce in the task thread's turn: `chosen`
    // (a Save As, a converted copy) or, without it, the setup's file then;
    // only while the setup in place is the one of `generation` (none: any).
    void writeInTurn (std::optional<juce::String> chosen, std::optional<unsigned> generation, bool becomesItsFile,
                      std::function<void (const BesideWrite&)> then,
                      std::shared_ptr<DataCopyJournal::EntryBeside> note = {});
    // A write's follow-up: told, and the path, last-used setting and recent
    // list moved only for the setup it wrote.
    void followUp (const BesideWrite& write);
    // The Save As writes posted whose follow-up has not run (message thread).
    std::vector<std::shared_ptr<BesideWrite>> followUpsOwed;
    // This run recorded another setup file as the last used (message thread).
    bool recordedThisRun = false;
    // Whether the recent list's last write beside landed (its thread's).
    const std::shared_ptr<std::atomic<bool>> recentListWritten = std::make_shared<std::atomic<bool>> (true);
    // The one end of a Save As under way (SaveAsUnderWay::end).
    void endSaveAs (const juce::String& notWrittenTo, bool unanswered);
    // Why a Save As of `target` that ended now was not written, for the
    // next start's text: the failure the user was told of a write to it.
    DataCopyJournal::Told whySaveAsNotWritten (const juce::String& target, bool unanswered);
    // The last write that failed and what the user was told of it (any
    // thread: a synchronous write may run beside).
    std::mutex notSavedLock;
    juce::String lastNotSavedPath, lastNotSavedText;
    void rememberNotSaved (const juce::String& path, const juce::String& text);
    DataCopyJournal::Told saveAsNotWrittenTold {}, failedSaveAsTold {};   // message thread
    // The quit's own save failed: its note, saying why, until the quit
    // decides (kept with nobody to ask, gone when the user answered or the
    // quit was given up). Message thread.
    std::shared_ptr<DataCopyJournal::EntryBeside> quitNotSavedNote;
    int saveAsUnderWay = 0;   // message thread
    juce::String saveAsTarget;   // the last Save As begun with its file (message thread)
    // The last Save As not written and the setup it was for (message thread).
    juce::String failedSaveAs;
    unsigned failedSaveAsGeneration = 0;
    // The setup whose Confirm could not ask where to save it (its generation).
    std::optional<unsigned> confirmedNoFileGeneration;
    // The quit's note while it waits for a Save As (message thread); let go
    // beside (its removal is a disk call), kept or removed.
    std::shared_ptr<DataCopyJournal::EntryBeside> quitWaitNote;
    void letGoQuitWaitNote (bool keep);
    std::vector<std::function<void()>> waitingForSaveAs;
    // A Save As a leaving action waits for was not written (its file). Message thread.
    juce::String saveAsNotWritten;
    bool quitWatchesSaveAs = false;   // message thread
    bool writeAtQuit (const std::function<void()>& held);
    // prepareForQuit's save: the setup written at its file unless `save` is
    // false (logged with `whyNotSaved`); false when it could not be written.
    bool saveAtQuit (bool save, const std::function<void()>& held, const juce::String& whyNotSaved);
    // `bytes` written at `target` on a thread of its own, its note in the
    // copies' journal meanwhile, waited for at most kQuitWriteWaitMs (see
    // prepareForQuit).
    bool writeAside (const juce::String& target, const juce::MemoryBlock& bytes, std::uint64_t taken,
                     DiskFailure& failure, const std::function<void()>& held);
    void tellSetupNotSaved (const juce::String& path, bool tooLarge, const DiskFailure& failure = {});
    static juce::String setupNotSavedText (const juce::String& path, bool tooLarge, const DiskFailure& failure);};
