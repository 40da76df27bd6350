#include "SetupFileOwner.h"

#include "DataCopier.h"
#include "DataCopyJournal.h"
#include "GroupFolderAside.h"

#include "Alerts.h"
#include "AtomicFile.h"
#include "ControllerHooks.h"
#include "SettingsStore.h"
#include "SetupArchive.h"
#include "SetupPaths.h"
#include "jobs/ControllerTasks.h"
#include "outside/FolderListing.h"
#include "outside/OutsideText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }
} // namespace

void SetupFileOwner::readAtStart (StartRead& read)
{
    // "Setup Files", the program's own folders and the last setup's data
    // folder may be on a mount that does not answer: everything here runs
    // beside the message thread.
    for (const auto& folder : { c.workFolder, c.systemFolder })
        folder.createDirectory();
    if (c.hooks != nullptr)
        c.hooks->makeFolders();
    c.services.folders.userTemplateFolder().createDirectory();
    writeVersionFile();
    if (c.hooks != nullptr)
        c.hooks->copyPackage();
    c.setupFilesFolder.createDirectory();
    if (c.hooks != nullptr)
        c.hooks->recoverLeftovers (read.lastUsed);
    // The recent list and the places its entries name, read here too.
    read.recent.read (recentListFile());
    read.open = loadPreviousBeside (read.lastUsed, true);
}

void SetupFileOwner::placeFolders()
{
    const auto& f = c.services.folders;
    c.documentsFolder = f.documents().getChildFile (Folders::kMaker).getChildFile ("RNX4");
    c.workFolder = c.documentsFolder.getChildFile ("DSP");
    c.systemFolder = c.documentsFolder.getChildFile ("System");
    c.setupFilesFolder = f.setupFiles();
    c.documentsPath = c.documentsFolder.getFullPathName();
    c.workPath = c.workFolder.getFullPathName();
    c.setupFilesPath = c.setupFilesFolder.getFullPathName();
    // The program's own folders ("DSP", "System", the template's) are made,
    // and its version and package written, beside (readAtStart).
}

std::shared_ptr<StartRead> SetupFileOwner::startRead() const
{
    auto read = std::make_shared<StartRead>();
    read->lastUsed = lastUsedSetupPath();
    read->setupFiles = c.setupFilesPath;
    read->ownFolders = { c.workFolder.getFullPathName(), c.systemFolder.getFullPathName(),
                         c.services.folders.userTemplateFolder().getFullPathName() };
    return read;
}

void SetupFileOwner::writeVersionFile()
{
    // The version text and one zero byte, no line end.
    const auto file = c.systemFolder.getChildFile ("version.txt");
    const auto& version = c.applicationVersion;
    if (! AtomicFile::write (file, [&version] (juce::OutputStream& out) {
            out.write (version.toRawUTF8(), version.getNumBytesAsUTF8());
            return out.writeByte (0);
        }))
        log ("The version file could not be written: " + OutsideText::forLog (file.getFullPathName()));
}

juce::File SetupFileOwner::recentListFile() const
{
    return juce::File (c.documentsPath + "/" + "System" + "/" + "recentfileslist.txt");
}

void SetupFileOwner::saveBeforeQuitBeside (std::function<void (const juce::String& reason)> then)
{
    // A Save As under way ends first: the file the setup left is not the one
    // this save writes once its write has landed. Noted from the quit's
    // start (watchSaveAsForQuit), not only at its end: an end meanwhile is
    // told too.
    if (quitWatchesSaveAs)
        noteQuitWaitsForSaveAs();
    afterSaveAs ([this, then] {
        if (saveAsNotWritten.isNotEmpty())
        {
            // Ended at a signal with its question up: nobody was there to
            // answer it, which is no fault of the disk's.
            if (saveAsNotWrittenTold.why == DataCopyJournal::Told::Why::notAnswered)
            {
                log ("Setup not saved in place: the Save As waited for was not answered: "
                     + OutsideText::forLog (saveAsNotWritten));
                return then (TRANS ("The Save As was not carried out: nobody answered its question.") + "\n"
                             + saveAsNotWritten);
            }
            log ("Setup not saved in place: the Save As waited for did not write "
                 + OutsideText::forLog (saveAsNotWritten));
            return then (setupNotSavedText (saveAsNotWritten, false, {}));
        }
        // A setup in no file whose Save As failed (the wizard's end on a new
        // setup): the failed write is what leaving it meets, and the way out
        // does with it what its cell in WayOutTable says (asked, or told at
        // the next start), never drops it unasked.
        if (c.currentSetupPath.isEmpty() && failedSaveAs.isNotEmpty() && failedSaveAsGeneration == c.setupGeneration.load())
        {
            log ("Setup not saved: the setup is in no file, its Save As was not written to "
                 + OutsideText::forLog (failedSaveAs));
            return then (setupNotSavedText (failedSaveAs, false, {}));
        }
        // A setup in no file whose page's Confirm came as the way out began
        // (the wizard's end before its Save As dialog): as above.
        if (c.currentSetupPath.isEmpty() && confirmedNoFileGeneration == c.setupGeneration.load())
        {
            log ("Setup not saved: the setup was confirmed but is in no file, never saved");
            return then (confirmedButInNoFile());
        }
        if (c.currentSetupPath.isEmpty() || saveAsRefused (c.currentSetupPath))
            return then ({});
        // Noted from here, beside the message thread and not behind the task
        // thread's earlier work: an end while the write still waits its turn
        // leaves it unwritten too. The path of the note is the file at the
        // ask; the one written is decided in the turn.
        auto note = std::make_shared<DataCopyJournal::EntryBeside> (c.currentSetupPath.toStdString(),
                                                                    DataCopyJournal::Purpose::quitSave);
        quitSaved = {};
        writeInTurn ({}, {}, true, [this, then] (const BesideWrite& write) {
            if (! write.current || write.target.isEmpty())
            {
                // The setup opened meanwhile is its file's own: nothing is left to write.
                log ("\tNot writing at the quit a setup opened meanwhile");
                return then ({});
            }
            if (write.written)
            {
                quitSaved = { write.target, write.generation };
                return then ({});
            }
            const auto reason = setupNotSavedText (write.target, write.tooLarge, write.failure);
            log ("Setup not saved: " + reason);
            // At a quit the next start tells it, with the reason, unless the
            // user is asked now and answers: the note saying why is on the
            // disk before the write's own note goes.
            if (! quitWatchesSaveAs)
                return then (reason);
            DataCopyJournal::EntryBeside::letGo (std::exchange (quitNotSavedNote, nullptr), false);
            quitNotSavedNote = std::make_shared<DataCopyJournal::EntryBeside> (
                write.target.toStdString(), DataCopyJournal::Purpose::quitSave,
                DataCopyJournal::Told { DataCopyJournal::Told::Why::notWritten, reason.toStdString() });
            DataCopyJournal::EntryBeside::letGo (std::exchange (write.noteLeft, nullptr), false, quitNotSavedNote);
            then (reason);
        }, std::move (note));
    });
}

SetupFileOwner::SaveAsUnderWay::SaveAsUnderWay (MainController& owner) : controller (&owner), instance (owner.instance) {}

void SetupFileOwner::SaveAsUnderWay::end (const juce::String& notWrittenTo, bool unanswered)
{
    if (std::exchange (ended, true))
        return;
    if (myController == controller && controller->instance == instance)
        controller->files().endSaveAs (notWrittenTo, unanswered);
}

std::shared_ptr<SetupFileOwner::SaveAsUnderWay> SetupFileOwner::beginSaveAs (const juce::String& target)
{
    ++saveAsUnderWay;
    if (target.isNotEmpty())
        saveAsTarget = target;
    return std::shared_ptr<SaveAsUnderWay> (new SaveAsUnderWay (c));
}

void SetupFileOwner::endSaveAs (const juce::String& notWrittenTo, bool unanswered)
{
    const auto told = notWrittenTo.isNotEmpty() ? whySaveAsNotWritten (notWrittenTo, unanswered) : DataCopyJournal::Told {};
    if (notWrittenTo.isNotEmpty())
    {
        failedSaveAs = notWrittenTo;
        failedSaveAsTold = told;
        failedSaveAsGeneration = c.setupGeneration.load();
    }
    if (notWrittenTo.isNotEmpty() && (! waitingForSaveAs.empty() || quitWatchesSaveAs))
    {
        saveAsNotWritten = notWrittenTo;
        saveAsNotWrittenTold = told;
        // The quit's note, taken when it began, now says why: the one that
        // does is on the disk before it goes.
        if (quitWaitNote != nullptr)
        {
            auto saying = std::make_shared<DataCopyJournal::EntryBeside> (
                notWrittenTo.toStdString(), DataCopyJournal::Purpose::saveAsNotWritten, told);
            DataCopyJournal::EntryBeside::letGo (std::exchange (quitWaitNote, saying), false, saying);
        }
    }
    if (saveAsUnderWay > 0 && --saveAsUnderWay == 0)
    {
        // Written: the quit's note goes (before the quit's save, which takes
        // a note of its own). Not written: it stands until the quit decides.
        if (saveAsNotWritten.isEmpty())
            letGoQuitWaitNote (false);
        auto waiting = std::exchange (waitingForSaveAs, {});
        for (auto& next : waiting)
            next();
        // A quit that waits for a copy first comes to its save later.
        if (! quitWatchesSaveAs)
            saveAsNotWritten = {};
    }
}

DataCopyJournal::Told SetupFileOwner::whySaveAsNotWritten (const juce::String& target, bool unanswered)
{
    using Why = DataCopyJournal::Told::Why;
    if (unanswered)
        return { Why::notAnswered, {} };
    std::lock_guard<std::mutex> g (notSavedLock);
    if (target == lastNotSavedPath)
        return { Why::notWritten, lastNotSavedText.toStdString() };
    return {};
}

void SetupFileOwner::rememberNotSaved (const juce::String& path, const juce::String& text)
{
    std::lock_guard<std::mutex> g (notSavedLock);
    lastNotSavedPath = path;
    lastNotSavedText = text;
}

void SetupFileOwner::watchSaveAsForQuit (bool watching)
{
    quitWatchesSaveAs = watching;
    // Noted before the quit waits for anything (the Save As's copy, a
    // question): a second request to quit that ends at once finds it.
    if (watching)
        noteQuitWaitsForSaveAs();
    // The quit given up (or handed to its end): the program stays, or the
    // user was asked; nothing is left for the next start to tell.
    if (! watching)
    {
        letGoQuitWaitNote (false);
        DataCopyJournal::EntryBeside::letGo (std::exchange (quitNotSavedNote, nullptr), false);
    }
    if (! watching && saveAsUnderWay == 0)
        saveAsNotWritten = {};
}

void SetupFileOwner::noteQuitWaitsForSaveAs()
{
    if (saveAsUnderWay == 0 || quitWaitNote != nullptr)
        return;
    const auto target = saveAsTarget.isNotEmpty() ? saveAsTarget : c.currentSetupPath;
    log ("\tNoted for the next start while the quit waits for the Save As under way: " + OutsideText::forLog (target));
    // Kept as it is only when the program ends before the Save As does.
    quitWaitNote = std::make_shared<DataCopyJournal::EntryBeside> (
        target.toStdString(), DataCopyJournal::Purpose::saveAsNotWritten,
        DataCopyJournal::Told { DataCopyJournal::Told::Why::endedFirst, {} });
}

bool SetupFileOwner::noteSetupNotSavedForNextStart()
{
    if (quitNotSavedNote == nullptr)
        return false;
    log ("\tNoted for the next start: the setup not saved at the quit");
    DataCopyJournal::EntryBeside::letGo (std::exchange (quitNotSavedNote, nullptr), true);
    return true;
}

bool SetupFileOwner::noteFailedSaveAsForNextStart()
{
    if (c.currentSetupPath.isEmpty() && failedSaveAs.isEmpty() && confirmedNoFileGeneration == c.setupGeneration.load())
    {
        // Confirmed, then the program asked to end before the Save As dialog
        // that would have named its file could come: nobody could answer it.
        // Told under the folder the dialog opens in.
        const auto folder = c.setupFilesFolder.getFullPathName();
        log ("The setup is in no file at the quit: it was confirmed before a Save As could be asked ("
             + OutsideText::forLog (folder) + ")");
        auto note = std::make_shared<DataCopyJournal::EntryBeside> (
            folder.toStdString(), DataCopyJournal::Purpose::saveAsNotWritten,
            DataCopyJournal::Told { DataCopyJournal::Told::Why::notAnswered, confirmedButInNoFile().toStdString() });
        DataCopyJournal::EntryBeside::letGo (std::move (note), true);
        confirmedNoFileGeneration.reset();
        return true;
    }
    if (failedSaveAs.isEmpty() || c.currentSetupPath.isNotEmpty() || failedSaveAsGeneration != c.setupGeneration.load())
        return false;
    log ("The setup is in no file at the quit: its Save As was not written to " + OutsideText::forLog (failedSaveAs));
    auto note = std::make_shared<DataCopyJournal::EntryBeside> (failedSaveAs.toStdString(),
                                                                DataCopyJournal::Purpose::saveAsNotWritten, failedSaveAsTold);
    DataCopyJournal::EntryBeside::letGo (std::move (note), true);
    failedSaveAs = {};
    return true;
}

juce::String SetupFileOwner::confirmedButInNoFile() const
{
    if (c.currentSetupPath.isNotEmpty())
        return {};
    const auto generation = c.setupGeneration.load();
    if (failedSaveAs.isNotEmpty() && failedSaveAsGeneration == generation)
        return setupNotSavedText (failedSaveAs, false, {});
    if (confirmedNoFileGeneration == generation)
        return TRANS ("The setup was confirmed but is in no file yet: it was never saved.");
    return {};
}

void SetupFileOwner::confirmedInNoFile()
{
    log ("The setup was confirmed while a way out was under way, before it could be asked where to save it: "
         "it is in no file, and the way out asks before it drops it");
    confirmedNoFileGeneration = c.setupGeneration.load();
}

void SetupFileOwner::letGoQuitWaitNote (bool keep)
{
    DataCopyJournal::EntryBeside::letGo (std::exchange (quitWaitNote, nullptr), keep);
}

bool SetupFileOwner::noteSaveAsNotWrittenForNextStart()
{
    if (saveAsNotWritten.isEmpty())
        return false;
    // Taken when the quit began to wait: kept under the Save As's name.
    failedSaveAs = {};
    if (quitWaitNote != nullptr)
    {
        letGoQuitWaitNote (true);
        saveAsNotWritten = {};
        return true;
    }
    // Made at once beside, not behind the task thread's work: an end at
    // once (a second signal) after this still finds it.
    auto note = std::make_shared<DataCopyJournal::EntryBeside> (saveAsNotWritten.toStdString(),
                                                                DataCopyJournal::Purpose::saveAsNotWritten,
                                                                saveAsNotWrittenTold);
    DataCopyJournal::EntryBeside::letGo (std::move (note), true);
    saveAsNotWritten = {};
    return true;
}

void SetupFileOwner::afterSaveAs (std::function<void()> next)
{
    if (saveAsUnderWay == 0)
        return next();
    log ("\tWaiting for the Save As under way");
    waitingForSaveAs.push_back (std::move (next));
}

bool SetupFileOwner::writeAtQuit (const std::function<void()>& held)
{
    if (saveAsRefused (c.pathInTurnSnapshot()))
        return true;
    // Changed since the quit's save (a page put back what was not confirmed,
    // a unit found meanwhile): written once more; otherwise skipped.
    WriteAsk ask;
    ask.aside = true;
    ask.held = held;
    ask.skipWhenHeld = true;
    BesideWrite write;
    writeOnce (ask, write);
    if (! write.written)
        log ("The setup could not be saved at the quit: "
             + setupNotSavedText (write.target, write.tooLarge, write.failure));
    return write.written;
}

bool SetupFileOwner::saveAtQuit (bool save, const std::function<void()>& held, const juce::String& whyNotSaved)
{
    bool saved = true;
    if (! save)
        log ("Quitting without saving the setup, " + (whyNotSaved.isNotEmpty() ? whyNotSaved : juce::String ("as the user chose"))
             + ": " + c.currentSetupPath);
    else if (c.currentSetupPath.isNotEmpty())
    {
        // No window is left to show a failure in: it is logged, and the
        // program ends with an error code (the shell).
        saved = writeAtQuit (held);
    }
    quitSaved = {};
    return saved;
}

bool SetupFileOwner::writeAside (const juce::String& target, const juce::MemoryBlock& bytes, std::uint64_t taken,
                                 DiskFailure& failure, const std::function<void()>& held)
{
    struct Write
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false, written = false;
        DiskFailure failure;
    };
    auto write = std::make_shared<Write>();
    std::thread writer ([this, write, target, bytes, taken] {
        DiskFailure refused;
        bool written = false;
        {
            // Noted while the write runs, on this thread: the state folder
            // is a disk too, and the shutdown waits for this one within its
            // bound. Gone once the write has ended, before the wait does;
            // one that failed leaves a note saying why first, for the next
            // start to tell.
            const DataCopyJournal::Entry note (target.toStdString(), DataCopyJournal::Purpose::quitSave);
            written = writeSetupBytes (target, bytes, taken, &refused);
            if (! written)
            {
                DataCopyJournal::Entry told (target.toStdString(), DataCopyJournal::Purpose::quitSave,
                                             { DataCopyJournal::Told::Why::notWritten,
                                               setupNotSavedText (target, false, refused).toStdString() });
                told.keep();
            }
        }
        std::lock_guard<std::mutex> g (write->lock);
        write->written = written;
        write->failure = refused;
        write->done = true;
        write->ended.notify_all();
    });
    {
        std::unique_lock<std::mutex> g (write->lock);
        if (! write->ended.wait_for (g, std::chrono::milliseconds (MainController::kQuitWriteWaitMs), [&] { return write->done; }))
        {
            log ("The setup's disk did not answer within " + juce::String (MainController::kQuitWriteWaitMs / 1000)
                 + " s at the quit: ending without the setup written; the next start tells it: " + target);
            g.unlock();
            writer.detach();
            if (! held)
                std::_Exit (1);
            held();
            return false;
        }
    }
    writer.join();
    failure = write->failure;
    return write->written;
}

bool SetupFileOwner::saveAtQuitNow (const juce::String& path)
{
    if (path.isEmpty() || saveAsRefused (path))
        return false;
    WriteAsk ask;
    ask.chosen = path;
    ask.aside = true;
    BesideWrite write;
    writeOnce (ask, write);
    if (! write.written)
    {
        // No window is left to show it in.
        const auto text = setupNotSavedText (path, write.tooLarge, write.failure);
        rememberNotSaved (path, text);
        log ("Setup not saved: " + text);
        return false;
    }
    becameItsFile (path);
    return true;
}

void SetupFileOwner::writeOnce (const WriteAsk& ask, BesideWrite& write)
{
    juce::MemoryBlock bytes;
    std::uint64_t taken = 0;
    {
        // The poll step may add units to the setup meanwhile.
        std::lock_guard<std::mutex> g (c.controllerMutex);
        write.generation = c.setupGeneration.load();
        // A setup opened meanwhile is not the one asked for: it is not
        // written under a path asked for another.
        write.current = (! ask.generation || *ask.generation == write.generation)
                        && (ask.aheadOfPath || ! swappedAheadOfPath);
        if (! write.current)
        {
            log ("\tNot writing a setup opened while its save waited");
            return;
        }
        // The path decided now: a Save As written before this turn has made
        // its file the setup's.
        write.target = ask.chosen ? *ask.chosen : c.pathInTurnSnapshot();
        if (write.target.isEmpty())
            return;
        if (! ask.chosen && c.saveBlocked)
        {
            log ("\tNot writing a setup that could not be read completely over " + write.target);
            write.current = false;
            return;
        }
        if (c.setup == nullptr || ! SetupPaths::isRooted (write.target))
        {
            log ("\tFailed to open file for writing: " + write.target);
            write.failure = { 0, write.target.toStdString() };
            return;
        }
        if (! setupBytesLocked (bytes, write.tooLarge, taken))
        {
            log ("\tNot writing a setup of more than " + juce::String (SetupPaths::kMaxSetupBytes)
                 + " bytes, which could not be opened again: " + write.target);
            return;
        }
    }
    if (ask.skipWhenHeld)
    {
        // Written by this quit's save, of this very setup, and not changed
        // since: the file holds it. Bytes written at another time may have
        // been replaced on the disk since (a file copied over it, then opened).
        const auto saved = std::exchange (quitSaved, {});
        if (saved.path == write.target && saved.generation == write.generation)
        {
            std::lock_guard<std::mutex> order (setupWriteOrder);
            if (lastWrittenPath == write.target && lastWrittenBytes == bytes)
            {
                log ("\tThe setup's file holds it already: " + write.target);
                write.written = true;
                return;
            }
        }
    }
    log ((ask.aside ? "\tWriting the setup aside: " : "\tWriting the setup beside: ") + write.target);
    write.written = ask.aside ? writeAside (write.target, bytes, taken, write.failure, ask.held)
                              : writeSetupBytes (write.target, bytes, taken, &write.failure);
    if (! write.written)
        return;
    std::lock_guard<std::mutex> g (c.controllerMutex);
    if (c.setupGeneration.load() == write.generation && (ask.aheadOfPath || ! swappedAheadOfPath))
    {
        // The setup in place has its file now (a Save after an import whose
        // write failed included).
        setupFile = SetupFile::there;
        setupFileSettled.notify_all();
        // The file is the setup's from this turn on: a save asked after
        // this one writes here.
        if (ask.becomesItsFile)
            c.setPathInTurn (write.target);
    }
}

void SetupFileOwner::becameItsFile (const juce::String& target)
{
    // A later write that moved the path in turn (a second Save As) is the
    // one whose file the setup has: its own follow-up moves the path there,
    // and this one never moves it back (a Save asked in between would write
    // the file saved away from).
    if (c.pathInTurnSnapshot() != target)
    {
        log ("\tWritten, but a later save moved the setup's file on: " + target);
        recentSetupFiles.put (target);
        putRecent (c.currentSetupPath.isNotEmpty() ? c.currentSetupPath : target);
        return;
    }
    c.setCurrentSetupPath (target);
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    c.setupLoaded = true;
    c.saveBlocked = false;
    log ("\tWriting completed: " + target);
}

void SetupFileOwner::tellRenamedGroups (const SetupOpen& open)
{
    const auto& renamed = open.renamedGroups;
    if (renamed.isEmpty())
        return;
    // The names come from the file: each shown on one line of a sane length,
    // and only the first few (the log has every one).
    constexpr int kShown = 10;
    juce::String list;
    for (int i = 0; i + 1 < renamed.size() && i < 2 * kShown; i += 2)
        list << "\n" << OutsideText::forLog (renamed[i], 60) << " -> " << renamed[i + 1];
    if (renamed.size() > 2 * kShown)
        list << "\n" << TRANS ("The log lists them all.");
    c.tellUser (TRANS ("Group presets renamed"),
              TRANS ("The setup file gave more than one group preset the same name. Each group preset keeps its "
                     "calibration in a folder of its name, so the later ones were renamed; the first keeps its "
                     "name. Save the setup to keep the new names.")
                  + "\n" + open.path + list);
}

bool SetupFileOwner::ReadSetup (const juce::String& path)
{
    auto open = readSetupBeside (path);
    swapInSetup (open);
    c.sendLevelKeptAcrossSwap (open);
    return finishSetupOpen (open);
}

MainController::SetupOpen SetupFileOwner::readSetupBeside (const juce::String& path)
{
    log ("ReadSetup START");
    SetupOpen open;
    open.path = path;

    const bool named = SetupPaths::isRooted (path);
    const juce::File file = named ? juce::File (path) : juce::File();
    if (! (named && file.exists()))
        return open;

    log ("\tOpening " + path);
    DataFolderCopy::disk()->touching (path.toStdString());
    // Read in one go: the reader then parses from memory rather than asking
    // the disk for every line. Only a regular file is opened.
    juce::MemoryBlock content;
    if (const auto opened = SetupPaths::readRegularFile (file, content); opened.failed())
    {
        log ("\t" + opened.getErrorMessage());
        log ("\t### File opening FAILED! ###");
        log ("ReadSetup END");
        open.outcome = SetupOpen::Outcome::notOpened;
        return open;
    }
    log ("\tFile opening ok.");

    // Parsed beside the setup in use, which the poll step goes on with
    // meanwhile; the group goes to the units from the controller thread
    // (thousands of reports), so the caller never waits for it.
    auto fresh = c.makeDetachedSetup();
    juce::MemoryInputStream in (content, false);
    const bool read = fresh->read (&in, false);
    open.converted = read && fresh->layoutStyleFromRNX3toRNX4();
    // Where its converted copy goes is looked up here, beside the message
    // thread (a name taken in "Setup Files" is a look at the disk).
    if (open.converted && SetupPaths::isRooted (path))
        open.conversionTarget = conversionTargetOf (path).getFullPathName();
    open.renamedGroups = fresh->renamedGroups;
    // A deleted group's folder a kill left set aside: back under the group's
    // name while the file still names it, else removed. Only after a whole
    // read: a group a read in part never reached still owns its folder.
    if (read)
    {
        juce::StringArray groupNames;
        for (const auto& group : fresh->groups)
            groupNames.add (group->Group_Name);
        GroupFolderAside::recover (path, groupNames);
    }

    const bool wasPolling = c.isThreadRunning();
    if (! c.holdPoll())
    {
        log ("\tThe setup was not opened: the network was busy.");
        log ("ReadSetup END");
        open.outcome = SetupOpen::Outcome::busy;
        return open;
    }
    open.held = true;
    c.pollEnabled = false;
    if (wasPolling)
        c.pause (200);
    // The adapter's identity is read again for the new setup (an exchange:
    // here, not in the swap).
    c.rereadAdapter();
    open.fresh = std::move (fresh);
    open.outcome = read ? SetupOpen::Outcome::read : SetupOpen::Outcome::notRead;
    if (! read)
    {
        log ("\t### File reading FAILED! ###");
        log ("ReadSetup END");
    }
    return open;
}

void SetupFileOwner::swapInSetup (SetupOpen& open) { swapInSetup (open, open.path); }

void SetupFileOwner::swapInSetup (SetupOpen& open, const juce::String& pathItWillHave, bool fileOnItsWay)
{
    if (open.fresh != nullptr)
    {
        // The controller thread is held: nobody else but the pages' task
        // thread, between two of its exchanges, wants the lock now.
        {
            std::lock_guard<std::mutex> g (c.controllerMutex);
            // In a turn of the level lock, whatever the kind of swap: a level
            // set meanwhile from another thread is stored in the old setup
            // before the swap or in the new one after it, never in one being
            // replaced. Only start-up takes the level a setup brings; every
            // other swap keeps the user's level (within the incoming setup's
            // limit) and stores it in that setup, so a save writes what plays.
            if (open.sendLevel && ! open.keepsLevel)
                c.levelOwner.swapInTurn ([this, &open] { c.putInPlace (std::move (open.fresh)); });
            else
            {
                auto* fresh = open.fresh.get();
                const bool read = open.outcome == SetupOpen::Outcome::read;
                open.keepsLevel = true;
                // A setup put in place here is never New's own: New's silence
                // ends and the level the user had before it comes back.
                open.sendLevel = c.levelOwner.keepAcrossSwap (read ? fresh->Volume_Max_Limit.load() : 0.0f,
                                                            [this, fresh, &open] (float level) {
                                                                fresh->Volume = level;
                                                                c.putInPlace (std::move (open.fresh));
                                                            },
                                                            true);
            }
            c.refreshCalibrationState();
            pathAhead = pathItWillHave;
            swappedAheadOfPath = true;
            setupFile = fileOnItsWay ? SetupFile::onItsWay : SetupFile::there;
        }
        if (open.outcome == SetupOpen::Outcome::read)
        {
            c.groupPushTotal = 0;
            c.groupPushDone = 0;
            c.groupPushPending = true;
        }
    }
    if (open.held)
    {
        c.pollEnabled = true;
        open.held = false;
        c.releasePoll();
    }
    if (open.outcome != SetupOpen::Outcome::busy)
        c.groupBroadcaster.sendChangeMessage();
}

bool SetupFileOwner::finishSetupOpen (const SetupOpen& open) { return finishOpen (open, nullptr, nullptr); }

bool SetupFileOwner::finishSetupOpen (const SetupOpen& open, const ConversionCopy& conversion,
                                      const juce::StringArray& notCarried)
{
    return finishOpen (open, &conversion, &notCarried);
}

juce::File SetupFileOwner::conversionTargetOf (const juce::String& path) const
{
    // The converted copy goes to "Setup Files" under the same name, unless
    // a different file already has that name there.
    // By the name's bytes: "~a.kvo" is that name in "Setup Files".
    const juce::File file (path);
    const auto name = file.getFileName();
    auto target = FolderListing::childFile (c.setupFilesFolder, name);
    const int dot = name.lastIndexOfChar ('.');
    const auto base = dot >= 0 ? name.substring (0, dot) : name, extension = dot >= 0 ? name.substring (dot) : juce::String();
    for (int n = 2; target.exists() && target != file; ++n)
        target = FolderListing::childFile (c.setupFilesFolder, base + "(" + juce::String (n) + ")" + extension);
    return target;
}

MainController::ConversionCopy SetupFileOwner::conversionCopyOf (const SetupOpen& open)
{
    ConversionCopy copy;
    if (open.outcome != SetupOpen::Outcome::read || ! open.converted || ! SetupPaths::isRooted (open.path))
        return copy;
    copy.target = open.conversionTarget.isNotEmpty() ? open.conversionTarget : conversionTargetOf (open.path).getFullPathName();
    const auto from = SetupPaths::dataFolderOf (open.path);
    const auto to = SetupPaths::dataFolderOf (copy.target);
    if (from == to || ! SetupPaths::isRooted (from) || ! SetupPaths::isRooted (to))
        return copy;
    copy.due = true;
    copy.from = juce::File (from);
    copy.to = juce::File (to);
    return copy;
}

bool SetupFileOwner::finishOpen (const SetupOpen& open, const ConversionCopy* conversion,
                                 const juce::StringArray* notCarried)
{
    // The path before the flag: a job that sees the flag clear and this setup
    // sees its path.
    if (open.outcome == SetupOpen::Outcome::read)
        c.setCurrentSetupPath (open.path);
    swappedAheadOfPath = false;
    using Outcome = SetupOpen::Outcome;
    switch (open.outcome)
    {
        case Outcome::busy:
            // Nothing changed: the setup in use stays the loaded one.
            tellNetworkBusy (TRANS ("Setup file not opened"), open.path);
            return false;
        case Outcome::noFile:
        case Outcome::notOpened:
            c.setupLoaded = false;
            return false;
        case Outcome::notRead:
            // The half-read setup stays for the user to look at, but it never
            // replaces the file that was open nor the one it came from.
            c.setupLoaded = false;
            c.saveBlocked = true;
            unreadSetupPath = open.path;
            c.tellUser (TRANS ("Setup file not read"),
                      TRANS ("The setup file could not be read completely. It will not be saved over a setup "
                             "file; save it under a new name to keep it.")
                          + "\n" + open.path);
            return false;
        case Outcome::read:
            break;
    }

    c.saveBlocked = false;
    c.setCurrentSetupPath (open.path);
    tellRenamedGroups (open);
    if (open.converted)
    {
        log ("\tConverting RNXv3 setup file for RNXv4.");
        if (conversion == nullptr)
            WriteSetup (conversionTargetOf (open.path).getFullPathName(), true);
        else
        {
            // Its data folder was copied beside, and is on the disk: the
            // file that names it comes after, written beside too (a network
            // mount can stall), unless the quit ends the task thread.
            if (notCarried != nullptr && ! notCarried->isEmpty())
                tellDataNotCopied (conversion->from.getFullPathName(), *notCarried);
            if (DataCopier::current().quitting())
                WriteSetup (conversion->target, false);
            else
                saveBeside (conversion->target, c.setupGeneration.load(), {}, false);
        }
    }
    log ("\tSetup File reading ok.");
    log ("ReadSetup END");
    c.setCurrentSetupPath (open.path);
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    c.setupLoaded = true;
    return true;
}

bool SetupFileOwner::WriteSetup (const juce::String& path, bool duplicateData, juce::String* notSaved)
{
    if (path.isEmpty())
        return false;
    log ("WriteSetup START");

    // Written under the path as given, byte for byte: it is the file the
    // setup was opened from or the one the user chose (a typed name was
    // checked, and refused with its reason, while the chooser was open). A
    // name another system wrote ("song .kvo", "song\t.kvo") is that file's;
    // the same name trimmed is another file, perhaps another setup. A copy:
    // the caller's text may be the current path itself, which this changes.
    const juce::String target (path);
    if (saveAsRefused (target))
    {
        log ("WriteSetup END");
        return false;
    }

    if (const auto owner = dataOwnerPath(); duplicateData && SetupPaths::isRooted (owner))
    {
        const auto from = SetupPaths::dataFolderOf (owner);
        const auto to = SetupPaths::dataFolderOf (target);
        log ("\tDuplicating data folder: " + from + " to " + to);
        if (from != to)
            doublicateFolder (from, to);
    }

    log ("\tOpening file for writing: " + target);
    WriteAsk ask;
    ask.chosen = target;
    BesideWrite write;
    writeOnce (ask, write);
    if (! write.written)
    {
        log ("WriteSetup END");
        if (notSaved != nullptr)
        {
            *notSaved = setupNotSavedText (target, write.tooLarge, write.failure);
            rememberNotSaved (target, *notSaved);
            log ("Setup not saved: " + *notSaved);
        }
        else
            tellSetupNotSaved (target, write.tooLarge, write.failure);
        return false;
    }

    // Only a file that was written becomes the setup's: after a failed Save
    // As the setup still belongs to the file it came from.
    becameItsFile (target);
    log ("WriteSetup END");
    return true;
}

juce::String SetupFileOwner::dataOwnerPath() const
{
    // After a part read the path is still the previous file's, and its data
    // folder another setup's: the part's own file names its data.
    return c.saveBlocked ? unreadSetupPath : c.currentSetupPath;
}

void SetupFileOwner::finishNewSetup (bool made)
{
    if (made)
        c.setCurrentSetupPath ({});
    swappedAheadOfPath = false;
    if (! made)
    {
        tellNetworkBusy (TRANS ("New"), {});
        return;
    }
    c.setupLoaded = false;
    c.saveBlocked = false;
}

bool SetupFileOwner::saveAsRefused (const juce::String& target)
{
    if (c.saveBlocked && (target == c.currentSetupPath || target == unreadSetupPath))
    {
        log ("\tNot writing a setup that could not be read completely over " + target);
        return true;
    }
    if (swappedAheadOfPath)
    {
        // Between the swap and its follow-up the path is still the previous
        // file's: the setup in use is another one (a new setup, or the file
        // on its way), and would replace that file; under another name it
        // would take the previous file's data folder (and an import stores
        // its own file meanwhile).
        log ("\tNot writing a setup opened or made meanwhile: " + target);
        // A Save of the current file is simply not needed (the setup on its
        // way is its file's own content); one under another name is told.
        if (target != c.currentSetupPath)
            c.tellUser (TRANS ("Setup not saved"),
                      TRANS ("A setup is being opened. Save it again when it has been opened.") + "\n" + target);
        return true;
    }
    return false;
}

bool SetupFileOwner::finishSaveAs (const juce::String& target, const juce::String& from, unsigned generation,
                                   const DataFolderCopy::Outcome& copy, bool atQuit)
{
    if (copy.cancelled)
    {
        // Nothing of the copy stayed: the setup keeps its file.
        log ("\tSave As cancelled while the data folder was copied: " + target);
        return false;
    }
    if (c.setupGeneration.load() != generation)
    {
        // The folder copied was the previous setup's: the one in place now
        // is not written beside it.
        log ("\tNot writing a setup opened while the data folder was copied: " + target);
        c.tellUser (TRANS ("Setup not saved"),
                  TRANS ("Another setup was opened while the data folder was being copied. Save it again.") + "\n"
                      + target);
        return false;
    }
    // A copy that is not whole is told, also one that named nothing.
    if (! copy.all)
        tellDataNotCopied (from, copy.notCarried.isEmpty() ? juce::StringArray ("*") : copy.notCarried, copy.reason);
    // The copy ended with its folders synced: the file that names them comes after.
    return atQuit ? saveAtQuitNow (target) : WriteSetup (target, false);
}

void SetupFileOwner::finishSaveAsBeside (const juce::String& target, const juce::String& from, unsigned generation,
                                         const DataFolderCopy::Outcome& copy, std::function<void (bool written)> then)
{
    if (copy.cancelled || c.setupGeneration.load() != generation)
    {
        // Told and logged as finishSaveAs tells them; nothing is written.
        finishSaveAs (target, from, generation, copy);
        if (then)
            then (false);
        return;
    }
    if (! copy.all)
        tellDataNotCopied (from, copy.notCarried.isEmpty() ? juce::StringArray ("*") : copy.notCarried, copy.reason);
    saveBeside (target, generation, std::move (then));
}

bool SetupFileOwner::setupBytesLocked (juce::MemoryBlock& bytes, bool& tooLarge, std::uint64_t& taken)
{
    tooLarge = false;
    taken = ++setupBytesTaken;
    if (c.setup == nullptr)
        return false;
    juce::MemoryOutputStream out (bytes, false);
    c.setup->write (&out);
    out.flush();
    // The reader's bound holds for the writer: a file the program would
    // refuse to open is not written, and the last one stays.
    tooLarge = out.getDataSize() > (size_t) SetupPaths::kMaxSetupBytes;
    return ! tooLarge;
}

bool SetupFileOwner::writeSetupBytes (const juce::String& target, const juce::MemoryBlock& bytes, std::uint64_t taken,
                                      DiskFailure* failure)
{
    DataFolderCopy::disk()->touching (target.toStdString());
    std::lock_guard<std::mutex> order (setupWriteOrder);
    if (auto last = setupBytesWritten.find (target); last != setupBytesWritten.end() && last->second > taken)
    {
        // A later state of the setup is in the file already.
        log ("\tNot writing an older state of the setup over a later one: " + target);
        return true;
    }
    const auto refused = [&] (int error, const juce::String& path) {
        log ("\tFailed to open file for writing: " + target);
        if (failure != nullptr)
            *failure = { error, path.toStdString() };
        return false;
    };
    if (! SetupPaths::isRooted (target))
        return refused (0, target);
    if (! juce::File (target).getParentDirectory().isDirectory())
        return refused (ENOENT, juce::File (target).getParentDirectory().getFullPathName());
    if (juce::File (target).isDirectory())
        return refused (EISDIR, target);
    const bool written = AtomicFile::write (
        juce::File (target), [&bytes] (juce::OutputStream& out) { return out.write (bytes.getData(), bytes.getSize()); },
        0644, AtomicFile::Links::follow, failure);
    if (! written)
        log ("\tCatch error in open file for writing: " + target);
    else
    {
        setupBytesWritten[target] = taken;
        lastWrittenPath = target;
        lastWrittenBytes = bytes;
    }
    return written;
}

void SetupFileOwner::saveBeside (const juce::String& path, unsigned generation, std::function<void (bool written)> then,
                                 bool becomesItsFile)
{
    const juce::String target (path);
    if (target.isEmpty() || saveAsRefused (target))
    {
        if (then)
            then (false);
        return;
    }
    writeInTurn (target, generation, becomesItsFile, [this, then] (const BesideWrite& write) {
        followUp (write);
        if (then)
            then (write.written);
    });
}

void SetupFileOwner::saveItsFile (unsigned generation, std::function<void (bool written)> then)
{
    if (c.currentSetupPath.isEmpty() || saveAsRefused (c.currentSetupPath))
    {
        if (then)
            then (false);
        return;
    }
    writeInTurn ({}, generation, true, [this, then] (const BesideWrite& write) {
        followUp (write);
        if (then)
            then (write.written);
    });
}

void SetupFileOwner::followUp (const BesideWrite& write)
{
    if (write.followedUp)
        return;
    if (! write.current)
        c.tellUser (TRANS ("Setup not saved"),
                  TRANS ("Another setup was opened before this setup was written. Save it again.") + "\n"
                      + write.target);
    else if (write.target.isEmpty())
        log ("\tNothing to save: the setup has no file");
    else if (! write.written)
        tellSetupNotSaved (write.target, write.tooLarge, write.failure);
    else if (! write.becomesItsFile)
    {
        // A copy (a converted setup's file): a file of the user's, listed
        // after the setup's own file, whichever setup is in place now; the
        // path stays.
        recentSetupFiles.put (write.target);
        putRecent (c.currentSetupPath.isNotEmpty() ? c.currentSetupPath : write.target);
        log ("\tWriting completed: " + write.target);
    }
    else if (c.setupGeneration.load() != write.generation || swappedAheadOfPath)
        // Written for the setup then in place; the one in place now keeps
        // its own file, last-used setting and recent list.
        log ("\tWritten for a setup since replaced: " + write.target);
    else
        // Only a file that was written becomes the setup's.
        becameItsFile (write.target);
}

void SetupFileOwner::writeInTurn (std::optional<juce::String> chosen, std::optional<unsigned> generation,
                                  bool becomesItsFile, std::function<void (const BesideWrite&)> then,
                                  std::shared_ptr<DataCopyJournal::EntryBeside> note)
{
    auto write = std::make_shared<BesideWrite>();
    write->becomesItsFile = becomesItsFile;
    // A Save As's follow-up is owed from here: should the message loop that
    // delivers it be gone, the shutdown runs it (followUpSaveAsAtQuit).
    if (chosen && becomesItsFile)
        followUpsOwed.push_back (write);
    WriteAsk ask;
    ask.chosen = std::move (chosen);
    ask.generation = generation;
    ask.becomesItsFile = becomesItsFile;
    auto* controller = &c;
    const unsigned made = c.instance;
    ControllerTasks::shared().post (
        [this, write, ask, note = std::move (note)]() mutable {
            // The note is on the disk before the write it tells of begins.
            if (note != nullptr)
                note->wait();
            writeOnce (ask, *write);
            write->ended = true;
            // Its end is past: the note goes, but for a write that failed,
            // whose follow-up notes why first.
            if (write->written)
                note.reset();
            else
                write->noteLeft = std::move (note);
        },
        [this, controller, made, write, then] {
            if (myController == controller && controller->instance == made)
            {
                followUpsOwed.erase (std::remove (followUpsOwed.begin(), followUpsOwed.end(), write), followUpsOwed.end());
                then (*write);
            }
            DataCopyJournal::EntryBeside::letGo (std::exchange (write->noteLeft, nullptr), false);
        });
}

void SetupFileOwner::tellSetupNotSaved (const juce::String& path, bool tooLarge, const DiskFailure& failure)
{
    const auto text = setupNotSavedText (path, tooLarge, failure);
    rememberNotSaved (path, text);
    c.tellUser (TRANS ("Setup not saved"), text);
}

juce::String SetupFileOwner::setupNotSavedText (const juce::String& path, bool tooLarge, const DiskFailure& failure)
{
    if (tooLarge)
        return TRANS ("The setup is larger than a setup file may be and could not be opened again, so it was "
                      "not saved; the file saved last is kept. Remove group presets or shorten their "
                      "descriptions to save it.")
             + "\n" + path;
    if (failure.known())
        // What the disk said, with the path it said it of.
        return TRANS ("The setup could not be saved.") + "\n" + failure.text();
    return TRANS ("The setup could not be saved. Check that the folder exists and that the disk has room.") + "\n"
         + path;
}

void SetupFileOwner::LoadPrevious (bool takeStoredLevel)
{
    auto open = loadPreviousBeside (lastUsedSetupPath(), takeStoredLevel);
    swapInSetup (open);
    afterLoadPrevious (open);
    finishLoadPrevious (open);
}

void SetupFileOwner::takeStartRead (StartRead& read)
{
    // What was put in the list meanwhile stays in front.
    for (int i = recentSetupFiles.filled() - 1; i >= 0; --i)
        read.recent.put (recentSetupFiles[i]);
    recentSetupFiles = read.recent;
    loadPreviousAtStart (read.open);
}

juce::String SetupFileOwner::setupPathLocked() const
{
    return swappedAheadOfPath ? pathAhead : c.currentSetupPathSnapshot();
}

juce::String SetupFileOwner::getSetupName() const
{
    const int slash = c.currentSetupPath.lastIndexOfChar ('/');
    return c.currentSetupPath.substring (slash + 1);
}

void SetupFileOwner::tellNetworkBusy (const juce::String& title, const juce::String& path)
{
    c.tellUser (title, TRANS ("The network did not finish its current step in time, so nothing was changed. Try again.")
                           + (path.isNotEmpty() ? "\n" + path : juce::String()));
}

void SetupFileOwner::loadPreviousAtStart (SetupOpen& read)
{
    auto open = std::make_shared<SetupOpen> (std::move (read));
    swapInSetup (*open);
    afterLoadPrevious (*open);
    const auto conversion = conversionCopyOf (*open);
    if (! conversion.due)
    {
        // No data folder to carry (an older setup kept in "Setup Files"): its
        // converted file is still written beside, as an open's is; the start
        // runs on the message thread.
        const juce::StringArray nothing;
        if (conversion.target.isNotEmpty())
            finishLoadPrevious (*open, &conversion, &nothing);
        else
            finishLoadPrevious (*open);
        return;
    }
    // Its data folder may hold thousands of files: copied beside once the
    // window is up (SetupOpening::convertAtStart). Until then the setup is
    // the user's, ahead of its path: no save writes it anywhere.
    openAtStart = open;
    c.setupLoaded = ! c.setup->groups.empty();
}

juce::String SetupFileOwner::lastUsedSetupPath() const { return c.services.settings.get (kLastUsedSetting); }

MainController::SetupOpen SetupFileOwner::loadPreviousBeside (const juce::String& path, bool takeStoredLevel)
{
    // Reading the setup again (leaving a page with Cancel) drops what was
    // changed on the page; the level the user has set is not one of those.
    // It is taken at the swap, not here: a level set during the read is kept.
    c.statusPollEnabled = true;
    if (! c.holdPoll())
    {
        SetupOpen busy;
        busy.path = path;
        busy.outcome = SetupOpen::Outcome::busy;
        return busy;
    }
    {
        // Nothing else uses the address table meanwhile.
        std::lock_guard<std::mutex> g (c.controllerMutex);
        c.networkReset (false);
    }
    c.releasePoll();

    log ("Get last used setup...");
    SetupOpen open;
    if (path.isEmpty())
        log ("No last used setup file.");
    else
        open = readSetupBeside (path);

    if (open.outcome == SetupOpen::Outcome::read && takeStoredLevel)
    {
        // Set in the setup before it is swapped in, so no view shows another.
        const float level = LevelOwner::limited (open.fresh->Volume.load(), open.fresh->Volume_Max_Limit.load());
        open.sendLevel = true;
        open.level = level;
        open.fresh->Volume = level;
    }
    else if (open.fresh != nullptr)
    {
        // The level in effect at the swap, within the setup's limit when it
        // was read (a setup read in part keeps it as it is), so every view
        // and the next save show what the units play.
        open.keepsLevel = true;
    }
    else if (open.outcome != SetupOpen::Outcome::busy)
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        if (c.setup != nullptr)
            c.levelOwner.keepAcrossSwap (0.0f, [this] (float level) { c.setup->Volume = level; });
    }
    return open;
}

void SetupFileOwner::afterLoadPrevious (const SetupOpen& open)
{
    if (open.outcome != SetupOpen::Outcome::read)
        return;
    if (open.keepsLevel)
        c.sendLevelKeptAcrossSwap (open);
    else if (open.sendLevel)
        c.levelOwner.takeSetupsLevel (open.level);
    c.levelOwner.echo();
}

bool SetupFileOwner::finishLoadPrevious (const SetupOpen& open, const ConversionCopy* conversion,
                                         const juce::StringArray* notCarried)
{
    if (open.outcome == SetupOpen::Outcome::busy)
        return finishSetupOpen (open);
    c.setCurrentSetupPath (open.path);
    swappedAheadOfPath = false;
    if (open.path.isEmpty() || ! finishOpen (open, conversion, notCarried))
    {
        // A last used setup that is gone or refused (larger than a setup file
        // may be, not a regular file) is told, as File > Open tells it: the
        // user would otherwise find a new setup in its place.
        using Outcome = SetupOpen::Outcome;
        if (open.path.isNotEmpty() && (open.outcome == Outcome::noFile || open.outcome == Outcome::notOpened))
            c.tellUser (TRANS ("Setup file not opened"), TRANS ("The setup file could not be opened.") + "\n" + open.path);
        c.setupLoaded = false;
        return false;
    }
    c.setupLoaded = ! c.setup->groups.empty();
    return c.setupLoaded;
}

void SetupFileOwner::writeLastUsedSetupFile()
{
    if (c.services.settings.get (kLastUsedSetting) != c.currentSetupPath)
        recordedThisRun = true;
    c.services.settings.set (kLastUsedSetting, c.currentSetupPath);
}

void SetupFileOwner::updateRecentSetupFilesList() { putRecent (c.currentSetupPath); }

void SetupFileOwner::putRecent (const juce::String& path)
{
    if (path.isEmpty())
        return;
    recentSetupFiles.put (path);
    // Written beside, in the task thread's order: the "System" folder may be
    // on a disk that does not answer.
    const auto list = recentSetupFiles;
    const auto file = recentListFile();
    ControllerTasks::shared().post ([list, file, landed = recentListWritten] {
        const bool written = list.write (file);
        landed->store (written);
        if (! written)
            log ("\tThe recent list could not be written: " + file.getFullPathName());
    }, [] {});
}

bool SetupFileOwner::followUpSaveAsAtQuit (const std::function<bool()>& settingsWritten, bool settingsLate)
{
    std::vector<std::shared_ptr<DataCopyJournal::EntryBeside>> notes;
    for (const auto& write : std::exchange (followUpsOwed, {}))
    {
        // Still queued (none is once the queue has run), not written, or
        // written for a setup since replaced: nothing of the setup in place
        // moves. A failure is the Save As's own to tell (its end).
        if (! write->ended || ! write->written || ! write->current || write->target.isEmpty())
            continue;
        write->followedUp = true;
        if (c.setupGeneration.load() != write->generation || swappedAheadOfPath)
        {
            log ("\tWritten for a setup since replaced, not followed up at the quit: " + write->target);
            continue;
        }
        log ("\tA Save As written before the shutdown is followed up in it: " + write->target);
        notes.push_back (std::make_shared<DataCopyJournal::EntryBeside> (write->target.toStdString(),
                                                                         DataCopyJournal::Purpose::notRecorded));
        becameItsFile (write->target);
    }
    if (notes.empty() && settingsLate && recordedThisRun && c.currentSetupPath.isNotEmpty())
    {
        log ("\tThe settings' folder did not answer at the quit: the setup's file may not be recorded as the last "
             "used: " + c.currentSetupPath);
        notes.push_back (std::make_shared<DataCopyJournal::EntryBeside> (c.currentSetupPath.toStdString(),
                                                                         DataCopyJournal::Purpose::notRecorded));
    }
    if (notes.empty())
        return false;
    // The recent list goes out now, on the task thread; the last-used
    // setting on the settings' own.
    ControllerTasks::endShared();
    const bool recorded = settingsWritten() && recentListWritten->load();
    if (! recorded)
        log ("\tThe setup written is not recorded as the last used or in the recent list; the next start tells it: "
             + c.currentSetupPath);
    for (auto& note : notes)
        DataCopyJournal::EntryBeside::letGo (std::move (note), ! recorded);
    return true;
}

void SetupFileOwner::getDataFolder (juce::String& path)
{
    path = SetupPaths::dataFolderOf (path);
}

void SetupFileOwner::doublicateFolder (const juce::String& from, const juce::String& to)
{
    if (! SetupPaths::isRooted (from) || ! SetupPaths::isRooted (to))
        return;
    juce::StringArray notCarried;
    juce::String reason;
    if (SetupPaths::duplicateFolder (juce::File (from), juce::File (to), &notCarried, &reason))
        return;
    tellDataNotCopied (from, notCarried.isEmpty() ? juce::StringArray ("*") : notCarried, reason);
}

void SetupFileOwner::tellDataNotCopied (const juce::String& from, const juce::StringArray& notCarried,
                                        const juce::String& reason)
{
    // The save goes on with what could be carried; the user learns which
    // files the new setup lacks (they are still in the old data folder).
    constexpr int kShown = 10;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (kShown, notCarried.size()); ++i)
        shown.add (OutsideText::forLog (notCarried[i], 120));
    if (notCarried.size() > kShown)
        shown.add (TRANS ("... and %d more").replace ("%d", juce::String (notCarried.size() - kShown)));
    const auto title = TRANS ("Data not copied");
    const auto message = TRANS ("Some files of the setup's data folder could not be copied into the new data "
                                "folder; they are still in the old one:")
                         + "\n" + from + "\n" + shown.joinIntoString ("\n")
                         + (reason.isEmpty() ? juce::String() : "\n" + reason);
    log (title + ": " + message);
    if (c.services.alerts != nullptr)
        c.services.alerts->showWarning (title, message);
}

bool SetupFileOwner::CompressSetup (const juce::String& target, juce::String* reason)
{
    return CompressSetupFile (c.currentSetupPathSnapshot(), target, reason);
}

bool SetupFileOwner::CompressSetupFile (const juce::String& setupPath, const juce::String& target, juce::String* reason)
{
    auto fail = [reason] (const juce::String& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    log ("Compressing setup file...");
    const bool named = SetupPaths::isRooted (setupPath);
    if (! named || ! juce::File (setupPath).existsAsFile())
    {
        log ("\tCould not find setup file (.kvo) for zipping! - " + setupPath);
        return fail (TRANS ("The setup has not been saved to a file yet. Save it first."));
    }
    const juce::File setupToZip (setupPath);

    juce::File archive;
    if (target == "Desktop")
    {
        // Many homes have no desktop folder: it is made, as a file manager would.
        const auto desktop = c.services.folders.desktop();
        if (! desktop.isDirectory() && ! desktop.createDirectory().wasOk())
        {
            log ("\tCould not create the desktop folder - " + desktop.getFullPathName());
            return fail (TRANS ("The desktop folder could not be created:") + "\n" + desktop.getFullPathName());
        }
        archive = FolderListing::childFile (desktop, setupToZip.getFileNameWithoutExtension() + ".zip");
    }
    else if (target == "SetupDir")
        archive = c.setupFilesFolder.getChildFile ("setup.zip");
    else
        return fail ({});

    DiskFailure failure;
    if (! SetupArchive::write (setupToZip, c.services.folders.logFile(), archive, &failure))
        return fail (failure.known() ? TRANS ("The archive could not be written.") + "\n" + failure.text()
                                     : TRANS ("The archive could not be written:") + "\n" + archive.getFullPathName());
    return true;
}

juce::String SetupFileOwner::copyTemplateBeside()
{
    log ("Importingting a templete setup");
    const juce::File templateFile = c.services.folders.templateFile();
    if (! templateFile.existsAsFile())
    {
        log ("File doesn't exists.");
        return {};
    }
    juce::String from = templateFile.getFullPathName();
    juce::String to = c.setupFilesPath + "/" + "SetupFromTemplate.kvo";
    const auto oldData = SetupPaths::dataFolderOf (from);
    const auto newData = SetupPaths::dataFolderOf (to);
    log ("\tDuplicating data folder: " + oldData + " to " + newData);
    if (oldData != newData)
        doublicateFolder (oldData, newData);
    const juce::File target (to);
    if (target.isDirectory() || ! AtomicFile::copy (juce::File (from), target, AtomicFile::Links::replace))
        log ("\tFailed to copy file copyFile().");
    return to;
}

MainController::ImportResult SetupFileOwner::importPreviousSetup (const juce::String& path)
{
    // Only an answer given at once counts here; one that comes later finds
    // this call gone and declines.
    auto confirmed = std::make_shared<bool> (false);
    confirmImport (path, importTargetExists (path), [confirmed] (bool yes) { *confirmed = yes; });
    if (! *confirmed)
        return ImportResult::declined;
    auto open = readSetupBeside (path);
    SetupImport import;
    if (! swapInImport (open, import))
        return import.result;
    storeImportBeside (import);
    return finishImport (import);
}

bool SetupFileOwner::importTargetExists (const juce::String& path) const
{
    const auto target = importTargetOf (path);
    return target != juce::File() && target.exists();
}

void SetupFileOwner::confirmImport (const juce::String& path, bool targetExists, std::function<void (bool)> then)
{
    log ("Importing a setup file of the previous version: " + path);
    const auto target = importTargetOf (path);
    const bool onItsWay = std::find (importTargetsOnTheirWay.begin(), importTargetsOnTheirWay.end(),
                                     target.getFullPathName())
                          != importTargetsOnTheirWay.end();
    if (target == juce::File() || ! (targetExists || onItsWay))
        return then (true);
    const auto declined = [] { log ("\tImport declined: a setup of that name exists."); };
    // Nobody to ask: never replaced unasked.
    if (c.services.alerts == nullptr)
    {
        declined();
        return then (false);
    }
    c.services.alerts->askYesNo (TRANS ("Import RNX3 Setup"),
                                 TRANS ("A setup of this name exists already. Do you want to replace it?") + "\n"
                                     + target.getFullPathName(),
                                 [declined, then] (bool yes) {
                                     if (! yes)
                                         declined();
                                     then (yes);
                                 });
}

juce::File SetupFileOwner::importTargetOf (const juce::String& path) const
{
    // By the name's bytes: an older setup "~a.kvo" is stored as "~a.kvo" in
    // "Setup Files", never read as a path. No file for a path without a name.
    return SetupPaths::isRooted (path) ? FolderListing::childFile (c.setupFilesFolder, juce::File (path).getFileName())
                                       : juce::File();
}

bool SetupFileOwner::swapInImport (SetupOpen& open, SetupImport& import)
{
    // Read beside the current setup: a file that cannot be read completely
    // never takes its place (nor is saved over anything at shutdown).
    using Outcome = SetupOpen::Outcome;
    if (open.outcome != Outcome::read)
        open.fresh.reset();
    // The imported setup is stored in "Setup Files" under the file's name:
    // that is the path it has from the swap on (a job beside that takes the
    // path with the units never pairs them with the file open before), and
    // its file there is on its way until it is written beside.
    import.from = open.path;
    import.target = importTargetOf (open.path).getFullPathName();
    swapInSetup (open, import.target, open.outcome == Outcome::read);
    c.sendLevelKeptAcrossSwap (open);
    import.generation = c.setupGeneration.load();
    if (open.outcome == Outcome::busy)
    {
        tellNetworkBusy (TRANS ("Import RNX3 Setup"), open.path);
        import.result = ImportResult::busy;
        return false;
    }
    if (open.outcome != Outcome::read)
    {
        log ("\t### Import reading FAILED! ###");
        c.setupLoaded = false;
        import.result = ImportResult::notRead;
        return false;
    }
    c.saveBlocked = false;
    tellRenamedGroups (open);
    return true;
}

void SetupFileOwner::storeImportBeside (SetupImport& import)
{
    using Stored = SetupImport::Stored;
    const auto replaced = [this, &import] {
        if (c.setupGeneration.load() == import.generation)
            return false;
        // Another setup came in: its own follow-up names its file.
        log ("\tThe imported setup was replaced before it was stored: " + import.target);
        import.stored = Stored::dropped;
        return true;
    };
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        if (replaced())
            return;
    }

    // The imported file's own data goes with it; then the setup file, so a
    // setup file that is there has its data beside it.
    const auto from = SetupPaths::dataFolderOf (import.from);
    const auto to = SetupPaths::dataFolderOf (import.target);
    if (from != to && juce::File (from).isDirectory())
    {
        log ("\tCopying the imported setup's data folder: " + from + " to " + to);
        doublicateFolder (from, to);
    }

    log ("\tWriting the imported setup: " + import.target);
    // Its own file, between its swap and its follow-up: a job that packs the
    // file waits until the write has settled (waitForSetupFileLocked).
    WriteAsk ask;
    ask.chosen = import.target;
    ask.generation = import.generation;
    ask.becomesItsFile = false;
    ask.aheadOfPath = true;
    BesideWrite write;
    writeOnce (ask, write);
    if (! write.current)
    {
        // Another setup came in: its own follow-up names its file.
        log ("\tThe imported setup was replaced before it was stored: " + import.target);
        import.stored = Stored::dropped;
        return;
    }
    import.failure = write.failure;
    import.stored = write.written ? Stored::written : write.tooLarge ? Stored::tooLarge : Stored::failed;
    if (! write.written)
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        if (c.setupGeneration.load() == import.generation)
        {
            // The file at its path is another setup's, or none, until a Save.
            setupFile = SetupFile::notWritten;
            setupFileSettled.notify_all();
        }
    }
}

bool SetupFileOwner::waitForSetupFileLocked (std::unique_lock<std::mutex>& lock, const std::function<bool()>& stop)
{
    if (setupFile == SetupFile::onItsWay)
        log ("\tWaiting for the imported setup's file to be written");
    // Woken by the write's end; the short slices look at `stop` (a Cancel).
    while (setupFile == SetupFile::onItsWay)
    {
        if (stop && stop())
            return false;
        setupFileSettled.wait_for (lock, std::chrono::milliseconds (50));
    }
    return setupFile == SetupFile::there;
}

MainController::ImportResult SetupFileOwner::finishImport (SetupImport& import)
{
    using Stored = SetupImport::Stored;
    if (import.stored == Stored::dropped)
        return ImportResult::notSaved;
    // The path before the flag, as an open's follow-up sets them: a job that
    // sees the flag clear and this setup sees its path. The path is the
    // target's also when the write failed: the user agreed to store it there.
    c.setCurrentSetupPath (import.target);
    swappedAheadOfPath = false;
    writeLastUsedSetupFile();
    updateRecentSetupFilesList();
    c.setupLoaded = true;
    const bool written = import.stored == Stored::written;
    if (written)
        log ("\tWriting completed.");
    else
        tellSetupNotSaved (import.target, import.stored == Stored::tooLarge, import.failure);
    c.groupBroadcaster.sendChangeMessage();
    return written ? ImportResult::imported : ImportResult::notSaved;
}

