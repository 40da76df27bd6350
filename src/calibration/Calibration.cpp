/*
 * Carries measurements from the work folder into the setup and its groups' data folders. Accepted
 * measurements become request files in the work folder, importResults writes the results into the
 * setup, and CopyTuneFitFiles takes the files to the group's folder. The setup or the active group
 * may change in between, so a ResultsFolder keeps the generation and group it was made for, and
 * import and copy refuse when these no longer fit. Measurement records are put together under
 * controllerMutex and written to disk after it is released. The controller reaches the class
 * through its hooks.
 */
#include "Calibration.h"

#include "CalibrationFileOps.h"
#include "MirroredPartner.h"
#include "SpeakerSwap.h"
#include "StereoList.h"
#include "TuneFitRequest.h"
#include "WooferCalConfig.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudSetupArchive.h"
#include "controller/AtomicFile.h"
#include "controller/FrameLock.h"
#include "controller/GroupModel.h"
#include "controller/MainController.h"
#include "controller/MicCorrectionFiles.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupPaths.h"

#include <optional>

Calibration* myCalibration = nullptr;

namespace
{
void log (const juce::String& line) { juce::Logger::writeToLog (line); }

// The setup generation this thread's imports are for (see ImportScope).
thread_local bool importScoped = false;
thread_local unsigned importGeneration = 0;
// Both pointers are borrowed from the caller of ImportScope, so the note and the target have to
// outlive the scope. Being per thread, a scope on a worker does not bind an import that another
// thread runs at the same time.
thread_local CalibrationImport::Undo* importUndo = nullptr;
thread_local const Calibration::ResultsFolder* importTarget = nullptr;
} // namespace

// The outer values are saved first and put back by the destructor, so scopes can nest, and have to
// end in reverse order on the thread that made them.
Calibration::ImportScope::ImportScope (unsigned generation, CalibrationImport::Undo* undo)
    : hadScope (importScoped), previous (importGeneration), previousUndo (importUndo), previousTarget (importTarget)
{
    importScoped = true;
    importGeneration = generation;
    importUndo = undo;
    // A scope made from a generation alone drops an outer scope's target: imports inside it are
    // checked against the setup but not against the group.
    importTarget = nullptr;
}

Calibration::ImportScope::ImportScope (const ResultsFolder& target, CalibrationImport::Undo* undo)
    : ImportScope (target.generation, undo)
{
    // Set after the delegated constructor, which clears the target.
    importTarget = &target;
}

Calibration::ImportScope::~ImportScope()
{
    importScoped = hadScope;
    importGeneration = previous;
    importUndo = previousUndo;
    importTarget = previousTarget;
}

Calibration::Calibration (MainController& c, CloudClient& client) : cloud (client), controller (c)
{
    controller.setHooks (this);
}

// ======================================================================
// The controller's hooks
// ======================================================================

void Calibration::makeFolders()
{
    // The package copy and the microphone look-ups read the folders set here, so this has to run
    // before them.
    optimiserFolder = controller.folders().optimiserFolder();
    microphonesFolder = controller.workFolder.getChildFile ("Microphones");
    microphonesFolder.createDirectory();
}

void Calibration::copyPackage() { copyOptimiserFiles(); }

void Calibration::recoverLeftovers (const juce::String& lastUsedSetup)
{
    // A listing of "Setup Files" and a few renames, before the last used
    // setup is read (which must be the user's own); at every start, so an
    // incomplete half of the cloud's never waits for another download.
    const auto cloudLeftovers = CloudSetupArchive::recover (controller.setupFilesFolder);
    if (cloudLeftovers.anyToTell (false))
        controller.warnUser (TRANS ("Open from Cloud"), cloudLeftovers.text (false));
    // The last used setup's groups show their measurements from the start.
    if (SetupPaths::isRooted (lastUsedSetup))
    {
        const juce::File data (SetupPaths::dataFolderOf (lastUsedSetup));
        if (data.isDirectory())
            if (const auto kept = CalibrationFileOps::recoverPrevious (data).kept; ! kept.isEmpty())
                controller.warnUser (TRANS ("Calibration files"), previousKeptText (kept));
    }
}

void Calibration::startCloud()
{
    cloud.buildServiceRoots();
    // While this is true, quitting() leaves the stored login alone; the login is forgotten at the
    // quit only if the flag has been cleared by then.
    cloud.keepLoggedIn = true;
}

bool Calibration::micFileMissing (const juce::String& serial)
{
    // No serial (the adapter off line or silent) names no file to fetch.
    return serial.isNotEmpty() && ! micCorrectionExists ("local", serial).contains ("MicFoundLocally");
}

void Calibration::startupWork (const juce::String& serial, bool missing)
{
    InitializeUserInfo();
    if (! missing)
        return;
    log ("The local microphone correction file doesn't exist, trying to donwload it from Varkelo Cloud.");
    log (DownloadMicFileFromCloud (serial) ? "Microphone correction file successfully downloaded."
                                           : "Microphone correction file could not be downloaded.");
}

std::optional<double> Calibration::micCorrection (const juce::String& serial)
{
    if (serial.isEmpty() || micCorrectionExists ("local", serial) != "MicFoundLocally")
        return std::nullopt;
    const auto file = microphonesFolder.getChildFile (MicCorrectionFiles::fileName (serial));
    return MicCorrectionFiles::correctionAt1k (file);
}

void Calibration::wooferSwept (int place, int level) { wooferSweepLevel.set (place, level); }

void Calibration::swapSpeakers (Device* target, Device* dragged) { setSwapSpeakers (target, dragged); }

void Calibration::quitting()
{
    // A local logout: the stored login is forgotten, nothing is sent.
    if (cloud.identity().loginStatus == "loggedin" && ! cloud.keepLoggedIn)
        cloud.logout();
}

void Calibration::copyOptimiserFiles()
{
    static const char* const names[] = { "v_stereo.sh", "v_we_cal.sh", "run_stereo.sh", "run_we_cal.sh",
                                         "stereo.app",  "we_cal.app",  "Varkelo6800A000000.txt",
                                         "Varkelo6800A000001.txt" };
    for (const char* name : names)
    {
        // The two microphone files go from the package's "Microphones" folder to the one in the
        // work folder, the other names from folder to folder directly. A name the package lacks is
        // passed over, and a work copy already there stays.
        const bool microphone = juce::String (name).containsIgnoreCase ("Varkelo6800A");
        const auto from = (microphone ? optimiserFolder.getChildFile ("Microphones") : optimiserFolder).getChildFile (name);
        const auto to = (microphone ? microphonesFolder : controller.workFolder).getChildFile (name);
        // The work copy is refreshed whenever its content differs from the package's.
        if (from.existsAsFile() && (! to.existsAsFile() || ! from.hasIdenticalContentTo (to)))
            AtomicFile::copy (from, to, AtomicFile::Links::replace);
    }
}

juce::String Calibration::getMicCorrectionSerial() const
{
    // requestHeader and writeWEConfigFile come here with controllerMutex already held. Code that
    // holds valueMutex must therefore not go on to take controllerMutex: the two orders together
    // could deadlock.
    const std::lock_guard<std::mutex> g (valueMutex);
    return micCorrectionSerial;
}

// ======================================================================
// Microphone correction files and the cloud's user
// ======================================================================

juce::String Calibration::micCorrectionExists (juce::String mode, juce::String serial)
{
    // The look-up has a lasting effect besides its answer: it sets the serial that later
    // measurement records carry. The last call decides, whether it came from micFileMissing,
    // micCorrection or elsewhere. A mode other than "local" or "cloud" answers "NoValue" and also
    // sets the fallback serial.
    serial = MicCorrectionFiles::normalised (serial);
    juce::String answer = "NoValue";
    bool found = false;
    if (mode == "local")
    {
        controller.workFolder.createDirectory();
        microphonesFolder.createDirectory();
        // Only a well-formed serial may name a file.
        found = MicCorrectionFiles::isUsableSerial (serial)
                && microphonesFolder.getChildFile (MicCorrectionFiles::fileName (serial)).existsAsFile();
        answer = found ? "MicFoundLocally" : "NotFoundLocally";
    }
    else if (mode == "cloud")
    {
        answer = cloud.checkMicFile (serial);
        found = answer == "MicFoundInCloud";
    }
    // Locked only now, so that readers of the serial do not wait while the cloud is asked.
    const std::lock_guard<std::mutex> g (valueMutex);
    micCorrectionSerial = found ? serial : MicCorrectionFiles::fallbackSerial (serial);
    return answer;
}


void Calibration::InitializeUserInfo()
{
    cloud.initializeUserInfo();
}

bool Calibration::DownloadMicFileFromCloud (juce::String micSerial)
{
    return cloud.downloadMicFile (MicCorrectionFiles::normalised (micSerial), microphonesFolder,
                                  controller.folders().desktop());
}

bool Calibration::copyMicFromDesktop (juce::String micSerial)
{
    return MicCorrectionFiles::copyFromDesktop (MicCorrectionFiles::normalised (micSerial), microphonesFolder,
                                                controller.folders().desktop());
}

// ======================================================================
// Calibration files
// ======================================================================

Calibration::ResultsFolder Calibration::resultsFolderNamed()
{
    ResultsFolder target;
    // The generation is set on each way out, also when no group can be named, so a later copy can
    // still tell a replaced setup from a missing folder. The folder itself is left to
    // findGroupFolder.
    target.generation = controller.setupGeneration.load();
    if (controller.files().isSetupAheadOfPath())
        return target;
    if (const auto* active = controller.setup != nullptr ? controller.setup->activeGroup() : nullptr)
    {
        target.group = active;
        // The name is copied because importResults compares it along with the pointer: a group
        // renamed in the meantime counts as another group, since its results would go to a folder
        // of the old name.
        target.groupName = active->Group_Name;
        // Also read beside the message thread, which writes the path.
        target.setupPath = controller.currentSetupPathSnapshot();
    }
    return target;
}

Calibration::FolderNaming Calibration::nameResultsFolder()
{
    FolderNaming naming;
    // These three values are taken before the lock is tried and describe the moment of the
    // request. If the lock is not had, `named` stays empty and namedBeside names the folder later,
    // using them to find out whether the setup or the group has changed since.
    naming.generation = controller.setupGeneration.load();
    // The setup is swapped on the message thread: its address holds here.
    naming.groupNumber = controller.setup != nullptr ? controller.setup->Active_Group.load() : 0;
    naming.groupsRemoved = controller.setup != nullptr ? controller.setup->groupsRemoved.load() : 0u;
    if (const auto lock = lockWithinAFrame (controller.controllerMutex); lock.owns_lock())
        naming.named = resultsFolderNamed();
    return naming;
}

Calibration::ResultsFolder Calibration::namedBeside (const FolderNaming& naming)
{
    // Named at the request already: no lock is needed, and a later change of setup or group is
    // left to the checks of the import and the copy.
    if (naming.named.has_value())
        return *naming.named;
    std::lock_guard<std::mutex> lock (controller.controllerMutex);
    auto target = resultsFolderNamed();
    if (target.generation != naming.generation)
    {
        // The old generation is kept on purpose: CopyTuneFitFiles compares it with the current one
        // and so reports a changed setup, not a missing folder.
        ResultsFolder none;
        none.generation = naming.generation;
        return none;
    }
    // Another group made active since the user asked, or one removed: the
    // group asked for is known only by its place, which a removal moves.
    // Nothing is imported or copied then, and the user is told.
    auto* s = controller.setup.get();
    // The number alone would not do. If group 3 was asked for and group 2 is then removed, place 3
    // holds what was group 4: the active number may still read 3, but the count of removals has
    // gone up by one.
    if (target.group != nullptr && s != nullptr
        && (s->Active_Group.load() != naming.groupNumber || s->groupsRemoved.load() != naming.groupsRemoved))
    {
        ResultsFolder none;
        none.generation = naming.generation;
        none.groupChanged = true;
        return none;
    }
    return target;
}

// Second half of the naming, kept apart because it looks at the disk while resultsFolderNamed may
// run under controllerMutex. A target from namedBeside needs this step before it is copied to: an
// empty groupPath is what tells the copy that there is nowhere to go.
void Calibration::findGroupFolder (ResultsFolder& target)
{
    // Empty when the group's name could leave the setup's data folder, or a
    // link stands in its place.
    const auto folder = target.setupPath.isEmpty() || target.group == nullptr
                            ? juce::File()
                            : SetupPaths::groupDataFolder (target.setupPath, target.groupName);
    if (folder == juce::File())
    {
        target.setupPath.clear();
        target.groupPath.clear();
    }
    else
        target.groupPath = folder.getFullPathName();
}

Calibration::ResultsFolder Calibration::resultsFolder()
{
    auto target = resultsFolderNamed();
    findGroupFolder (target);
    return target;
}

Calibration::CopyOutcome Calibration::CopyTuneFitFiles (const ResultsFolder& target, CalibrationFileOps::ResultsCopy* copy)
{
    log ("CopyTuneFitFiles START");
    auto outcome = CopyOutcome::noFolder;
    // The generation is tested first because a target of a replaced setup may have no path either
    // and would then be reported as noFolder. A changed group does keep the outcome noFolder, so a
    // caller that wants to say so looks at target.groupChanged. On these early ways out `copy` is
    // not written.
    if (controller.setupGeneration.load() != target.generation)
    {
        outcome = CopyOutcome::setupChanged;
        log ("\tAnother setup was opened since the results were made: nothing copied.");
    }
    else if (target.groupChanged)
        log ("\tAnother group is active since the results were asked for: nothing copied.");
    else if (target.groupPath.isEmpty())
        log ("\tNo group data folder for the active group: nothing copied.");
    else
    {
        log ("\tCopy data from  " + controller.workFolder.getFullPathName() + " to " + target.groupPath);
        const auto copied = CalibrationFileOps::copyResults (controller.workFolder,
                                                             juce::File (SetupPaths::dataFolderOf (target.setupPath)),
                                                             juce::File (target.groupPath));
        outcome = copied ? CopyOutcome::copied : CopyOutcome::failed;
        if (! copied)
            log ("\tThe copy stopped at " + copied.stoppedAt + "; the group data folder is as it was."
                 + (copied.reason.isEmpty() ? juce::String() : " " + copied.reason.replaceCharacter ('\n', ' ')));
        // Told after a success as well as after a failure: these folders come from an earlier
        // copy, not from this one.
        if (! copied.previousKept.isEmpty())
            controller.warnUser (TRANS ("Calibration files"), previousKeptText (copied.previousKept));
        if (copy != nullptr)
            *copy = copied;
    }
    log ("CopyTuneFitFiles END");
    return outcome;
}

bool Calibration::CopyTuneFitFiles() { return CopyTuneFitFiles (resultsFolder()) == CopyOutcome::copied; }

juce::String Calibration::copyFailureText (CopyOutcome outcome, const juce::String& stoppedAt, const juce::String& reason)
{
    switch (outcome)
    {
        case CopyOutcome::copied: return {};
        case CopyOutcome::setupChanged:
            return TRANS ("Another setup was opened before the calibration files were copied, so they were not copied to any group data folder.");
        case CopyOutcome::noFolder:
        case CopyOutcome::failed: break;
    }
    const auto text = TRANS ("The calibration files could not be copied to the group data folder.");
    // Only a copy that was begun can say that the group folder was left as it was, so noFolder
    // gets the general sentence even if details are passed.
    if (outcome != CopyOutcome::failed || (stoppedAt.isEmpty() && reason.isEmpty()))
        return text;
    // A reason wins over stoppedAt, which is then not shown.
    if (reason.isNotEmpty())
        return text + "\n" + reason + "\n" + TRANS ("The group data folder was left as it was.");
    return text + "\n" + TRANS ("The copy stopped at this file or folder; the group data folder was left as it was:")
           + "\n" + stoppedAt;
}

juce::String Calibration::leftBehindText (const juce::String& path)
{
    return TRANS ("The calibration files were copied, but the previous group data folder could not be deleted entirely. It stays here and may be deleted:")
           + "\n" + path;
}

juce::String Calibration::previousKeptText (const juce::StringArray& paths)
{
    return TRANS ("An earlier copy of calibration files put a group data folder aside that could not be put back. "
                  "It was not deleted and may hold measurements; it stays here until you delete it:")
           + "\n" + paths.joinIntoString ("\n");
}

juce::String Calibration::groupChangedText()
{
    return TRANS ("Another group preset was chosen before the calibration was applied to the group it was made for, so nothing was applied and no file was copied.");
}

void Calibration::createFolder (juce::String* path)
{
    // juce::File expects an absolute path, so these wrappers turn others away before making one.
    // Here a null pointer or a relative path does nothing and is not reported.
    if (path != nullptr && juce::File::isAbsolutePath (*path))
        CalibrationFileOps::createFolder (juce::File (*path));
}

bool Calibration::copyFilesWithExtension (juce::String fromFolder, juce::String toFolder, juce::String pattern)
{
    if (! juce::File::isAbsolutePath (fromFolder) || ! juce::File::isAbsolutePath (toFolder))
        return false;
    return CalibrationFileOps::copyFilesWithExtension (juce::File (fromFolder), juce::File (toFolder), pattern);
}

bool Calibration::copyFile (juce::String* from, juce::String* to)
{
    const bool ok = from != nullptr && to != nullptr && juce::File::isAbsolutePath (*from)
                    && juce::File::isAbsolutePath (*to)
                    && CalibrationFileOps::copyFile (juce::File (*from), juce::File (*to));
    if (! ok)
        log ("\tFailed to copy file copyFile().");
    return ok;
}

void Calibration::deleteFilesWithExtension (juce::String folder, juce::String pattern)
{
    if (juce::File::isAbsolutePath (folder))
        CalibrationFileOps::deleteFilesWithExtension (juce::File (folder), pattern);
}

juce::String Calibration::ReadTextFileLine (const juce::File& file)
{
    return CalibrationFileOps::readTextFileLine (file);
}

void Calibration::removeTunefitFiles()
{
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // The marks belong to the records that are about to be deleted. Left standing, they would
        // enter the next woofer configuration as pairs of a measurement that is gone. The lock is
        // the one under which writeSymmetricalEQFile sets them.
        pairWritten.clear();
    }
    CalibrationFileOps::cleanWorkFolder (controller.workFolder, false);
}

void Calibration::removeTunefitFiles_cloud()
{
    CalibrationFileOps::cleanWorkFolder (controller.workFolder, true);
}

bool Calibration::isLocalTunefitInstalled()
{
    return CalibrationFileOps::isLocalOptimiserInstalled (optimiserFolder);
}

// ======================================================================
// Hand-over of accepted measurements
// ======================================================================

bool Calibration::writeSymmetricalEQFile (Device* device, int position, double level, bool toCloud)
{
    // The generation is read at the call, so this form notices only a setup replaced from here on.
    // A measurement that began earlier should hand in the generation it began with.
    return writeSymmetricalEQFile (device, position, level, toCloud, controller.setupGeneration.load());
}

// Hands one accepted measurement over, as lines for the local list or as an entry of the cloud
// request. False means that the unit no longer belongs to the setup or that the file could not be
// written; a unit outside the group gives true with nothing written.
bool Calibration::writeSymmetricalEQFile (Device* device, int position, double level, bool toCloud, unsigned generation)
{
    const auto mic = getMicCorrectionSerial();
    juce::String lines;
    TuneFitRequest::Header header;
    juce::var entry;
    {
        // The unit, its partner and the group are read in this one hold of
        // the lock: a setup opened after it cannot mix into the record.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // Has to stand before the first use of `device`: after another setup was opened the
        // pointer may name a unit that no longer exists.
        if (! controller.holdsDevice (device, generation))
        {
            log ("\tThe measured unit is no longer one of the setup's: its record is not written.");
            return false;
        }
        if (! device->model->groupOn)
            return true;   // not in the group: nothing to hand over
        // The local list gets two lines at each call. Unit A with partner B gives A and B; a unit
        // that stands alone, or for which no partner is found, is its own partner and gives A
        // twice.
        Device* partner = device;
        auto* group = controller.setup->activeGroup();
        const bool alone = device->XPos < 1 || group == nullptr || group->Group_SymmetricalEQ == 0
                           || device->typeCode == "1";
        if (! alone)
        {
            // The order of setup->devices must be kept: k is an index into this list and also the
            // key in pairWritten, which writeWEConfigFile evaluates against a list built in the
            // same way.
            std::vector<Device*> devices;
            for (auto& d : controller.setup->devices)
                devices.push_back (d.get());
            const int k = MirroredPartner::find (devices, *device);
            if (k >= 0)
            {
                pairWritten.set (k, true);
                partner = devices[(size_t) k];
            }
        }
        if (toCloud)
        {
            // The cloud request carries the pair in each entry's "sympair": the unit alone.
            header = requestHeader();
            // The unit's entry is made at position 0 only; at the other positions it stays void,
            // and add() gets just the header and the position.
            if (position == 0)
                entry = TuneFitRequest::speaker (*device, level);
        }
        else
            lines = StereoList::line (*device, position, level, mic) + StereoList::line (*partner, position, level, mic);
    }
    const auto file = controller.workFolder.getChildFile (toCloud ? TuneFitRequest::kFileName : StereoList::kFileName);
    const bool ok = toCloud ? TuneFitRequest::add (file, header, entry, position) : StereoList::append (file, lines);
    if (! ok)
        log ("\tCould not write " + file.getFullPathName());
    return ok;
}

bool Calibration::WriteSpeakerMeasureInfo2 (Device* device, Device* partner, int position, double level)
{
    const auto mic = getMicCorrectionSerial();
    juce::String lines;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        const auto generation = controller.setupGeneration.load();
        // Both pointers are checked before either is used. The generation was read under the same
        // lock, so this asks whether the two belong to the setup open now, not to the one the
        // measurement began with. The partner is taken as given, and pairWritten is not marked.
        if (! controller.holdsDevice (device, generation) || ! controller.holdsDevice (partner, generation))
            return false;
        lines = StereoList::line (*device, position, level, mic) + StereoList::line (*partner, position, level, mic);
    }
    const bool ok = StereoList::append (controller.workFolder.getChildFile (StereoList::kFileName), lines);
    if (! ok)
        log ("\tCould not write " + controller.workFolder.getChildFile (StereoList::kFileName).getFullPathName());
    return ok;
}

// Takes no lock for the setup it reads: the caller holds controllerMutex, as
// writeSymmetricalEQFile does.
TuneFitRequest::Header Calibration::requestHeader() const
{
    TuneFitRequest::Header header;
    // "/data/Setup Files/Room 1" gives "Room 1"; a path without a slash is taken whole.
    header.setupName = controller.currentSetupPathSnapshot().fromLastOccurrenceOf ("/", false, false);
    header.micSerial = getMicCorrectionSerial();
    header.version = controller.applicationVersion;
    // A wallClock that is set replaces the system's time, which makes the request's content
    // repeatable.
    header.time = wallClock != nullptr ? wallClock() : juce::Time::getCurrentTime();
    if (controller.setup != nullptr)
    {
        header.roomLength = controller.setup->RoomLenght;
        header.roomWidth = controller.setup->RoomWidth;
        header.roomHeight = controller.setup->RoomHeight;
        if (auto* group = controller.setup->activeGroup())
        {
            header.groupName = group->Group_Name;
            header.groupDescription = group->Calibration_Description;
        }
    }
    return header;
}

bool Calibration::WriteTuneFit2JsonFile (Device* device, Device*, int position, double level)
{
    // The partner passed in is not used; the call looks it up again from the setup.
    return writeSymmetricalEQFile (device, position, level, true);
}

bool Calibration::writeWEConfigFile (Device*, int, double, bool)
{
    // The arguments play no part because the configuration describes the whole active group, not
    // one unit.
    return writeWEConfigFile (controller.setupGeneration.load());
}

bool Calibration::writeWEConfigFile (unsigned generation)
{
    juce::var document;
    {
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (controller.setupGeneration.load() != generation)
        {
            log ("\tAnother setup was opened during the measurement: the woofer configuration is not written.");
            return false;
        }
        auto* group = controller.setup != nullptr ? controller.setup->activeGroup() : nullptr;
        if (group == nullptr)
            return false;
        std::vector<Device*> devices;
        for (auto& d : controller.setup->devices)
            devices.push_back (d.get());
        // The pair marks and sweep levels gather while the units are measured, so this belongs
        // after the group's measurements and before removeTunefitFiles clears the marks. Built
        // earlier, the document would lack those still to come.
        document = WooferCalConfig::build (devices, *group, getMicCorrectionSerial(), pairWritten, wooferSweepLevel);
    }
    const auto file = controller.workFolder.getChildFile (WooferCalConfig::kFileName);
    const bool ok = WooferCalConfig::write (file, document);
    if (! ok)
        log ("\tCould not write " + file.getFullPathName());
    return ok;
}

// ======================================================================
// Calibration results
// ======================================================================

juce::String Calibration::GroupDataPath()
{
    auto* group = controller.setup != nullptr ? controller.setup->activeGroup() : nullptr;
    // Uses the path itself and not its snapshot, so it belongs on the message thread, which writes
    // the path. The curve readers below come here when `live` is false.
    if (controller.currentSetupPath.isEmpty() || group == nullptr)
        return {};
    // Empty as well when the group's name could leave the setup's data folder.
    const auto folder = SetupPaths::groupDataFolder (controller.currentSetupPath, group->Group_Name);
    return folder == juce::File() ? juce::String() : folder.getFullPathName();
}

std::vector<myAData> Calibration::readTunefitTxt (Device* device, juce::String* text, bool live)
{
    juce::String path;
    const bool woofer = device != nullptr && device->modelClass().equalsIgnoreCase ("WooferExtensionGen2");
    // Serial 123 gives "123.tt", or "123_we.tt" for a woofer extension. Live files lie in the work
    // folder, the others in the active group's data folder; live without a unit means the shared
    // "tunefit.txt".
    const juce::String suffix = woofer ? "_we.tt" : ".tt";
    if (live && device == nullptr)
        path = controller.workFolder.getChildFile ("tunefit.txt").getFullPathName();
    else if (device != nullptr)
    {
        const auto folder = live ? controller.workFolder.getFullPathName() : GroupDataPath();
        if (folder.isNotEmpty())
            path = folder + "/" + device->getSerialString() + suffix;
    }
    // No file gives the flat curve, as does a group without a folder. An empty result is
    // different: the file is there but could not be opened, or no unit is known for it.
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return ResponseCurves::flatCurve();

    // Line 1 first: live, it names the unit the curve belongs to.
    auto named = ResponseCurves::readTextCurve (juce::File (path), woofer, false, false);
    if (! named.opened)
        return {};

    Device* curveDevice = device;
    bool subwoofer = false;
    if (live && controller.setup != nullptr)
    {
        // m counts the units in the group and n is the place of the one named in the file, for the
        // caption. If the second of three is named, the text ends in "(2/3)"; if none matches, the
        // name is empty and the numbers are "(0/3)".
        int m = 0, n = 0;
        Device* match = nullptr;
        for (auto& d : controller.setup->devices)
        {
            const auto cls = d->modelClass();
            // Woofer extensions and AES units are neither counted nor matched, so a live woofer
            // curve keeps the unit that was passed in unless another unit bears the serial in the
            // file.
            if (d->model == nullptr || cls == "AesEbuDev" || cls == "AesEbuDevGen2" || cls == "WooferExtensionGen2"
                || cls == "UnKnowDevice")
                continue;
            if (d->model->groupOn)
                ++m;
            // A later unit with the same serial replaces an earlier one.
            if (d->getSerialString() == named.namedSerial)
            {
                match = d.get();
                n = m;
                subwoofer = cls == "KXSubwooferGen1" || cls == "SubwooferGen1" || cls == "SubwooferGen2";
            }
        }
        if (match != nullptr)
            curveDevice = match;
        if (text != nullptr)
            *text = (match != nullptr ? match->name : juce::String()) + " (" + juce::String (n) + "/"
                    + juce::String (m) + ")";
    }
    if (curveDevice == nullptr)
        return {};
    // Read a second time, now for the points: whether the unit is a subwoofer was known only after
    // the first line had named it.
    return ResponseCurves::readTextCurve (juce::File (path), woofer, subwoofer, true).points;
}

std::vector<myAData> Calibration::ReadTuneFit2FrequencyData (Device* device, bool live)
{
    const auto folder = live ? controller.workFolder.getFullPathName() : GroupDataPath();
    // Without a group folder this would be a path at the root of the disk; the test for an empty
    // folder comes first and keeps it from being looked up.
    const juce::File file (folder + "/" + "tornx.json");
    if (folder.isEmpty() || ! file.existsAsFile())
        return ResponseCurves::flatCurve();
    // Reached only when the file exists, so a missing unit gives the flat curve without a file and
    // an empty one with it.
    if (device == nullptr)
        return {};
    return ResponseCurves::cloudCurve (file, device->getSerialString());
}

// ======================================================================
// Applying calibration results
// ======================================================================

CalibrationImport::Outcome
    Calibration::importResults (const std::function<CalibrationImport::Outcome (CalibrationImport&)>& run)
{
    // The imports and calculations below reach the setup through here. All refusals come before
    // `run`, so a refused import has changed nothing, and the reason is in outcome.failure.
    CalibrationImport::Outcome outcome;
    {
        // The stamp and the presets the import writes are copied again
        // before the lock goes: windows read them from that copy.
        MainController::PresetsWrite w (controller);
        if (controller.setup == nullptr)
        {
            outcome.failure = "no setup";
            return outcome;
        }
        // A thread without an ImportScope is not checked: its import goes to whatever setup is
        // open.
        if (importScoped && controller.setupGeneration.load() != importGeneration)
        {
            log ("\tAnother setup was opened since the results were asked for: nothing imported.");
            outcome.failure = kSetupChanged;
            return outcome;
        }
        // The results belong to the group whose data folder was decided:
        // another group made active meanwhile (the adapter's key, a keyboard
        // or MIDI change) must not be stamped with a calibration whose files
        // go to that folder.
        if (importTarget != nullptr && (importTarget->group != nullptr || importTarget->groupChanged))
        {
            const auto* active = controller.setup->activeGroup();
            // The order of the tests matters: the name is read only once `active` equals the
            // target's group, which is not null here, so a setup without an active group is
            // refused before the pointer is followed.
            if (importTarget->groupChanged || active != importTarget->group || active->Group_Name != importTarget->groupName)
            {
                log ("\tAnother group is active since the results were asked for: nothing imported.");
                outcome.failure = kGroupChanged;
                return outcome;
            }
        }
        CalibrationImport import (*controller.setup, controller.engine.get(), controller.workFolder);
        // Noted before `run` changes anything, so that giveBack can return to the state before the
        // import.
        if (importUndo != nullptr)
            *importUndo = import.note();
        outcome = run (import);
    }
    // Sent after the block above has ended and the presets' copy is renewed, so listeners that
    // read the copy find the new values. A failed import sends nothing.
    if (outcome.ok())
        controller.acousticsBroadcaster.sendChangeMessage();
    return outcome;
}

CalibrationImport::Outcome Calibration::SetTuneFitValues (CalibrationImport::Origin origin)
{
    return importResults ([origin] (CalibrationImport& i) { return i.setTuneFitValues (origin); });
}

CalibrationImport::Outcome Calibration::SetTuneFit2Values (juce::File json)
{
    return importResults ([&json] (CalibrationImport& i) { return i.setTuneFit2Values (json); });
}

CalibrationImport::Outcome Calibration::SetWooferExtensionCalValues()
{
    return importResults ([] (CalibrationImport& i) { return i.setWooferExtensionCalValues(); });
}

bool Calibration::giveBack (const CalibrationImport::Undo& undo, unsigned generation)
{
    {
        MainController::PresetsWrite w (controller);
        // The note fits only the setup it was taken from, so the caller passes the generation of
        // that import. The active group is not compared. False means that listeners were not
        // notified.
        if (controller.setup == nullptr || controller.setupGeneration.load() != generation)
        {
            log ("\tAnother setup was opened since the import: nothing given back.");
            return false;
        }
        if (! CalibrationImport (*controller.setup, controller.engine.get(), controller.workFolder).giveBack (undo))
            return false;
    }
    controller.acousticsBroadcaster.sendChangeMessage();
    return true;
}

void Calibration::checkSymmetricalEQTOF()
{
    // Going through importResults gives the step the same lock and the same checks of setup and
    // group. Its outcome is dropped, so the caller does not learn of a refusal.
    importResults ([] (CalibrationImport& i) {
        i.checkSymmetricalEQTOF();
        return CalibrationImport::Outcome();
    });
}

void Calibration::CalculateLevels()
{
    importResults ([] (CalibrationImport& i) {
        i.calculateLevels();
        return CalibrationImport::Outcome();
    });
}

// ======================================================================
// Loudspeaker swap
// ======================================================================

void Calibration::setSwapSpeakers (Device* target, Device* dragged)
{
    if (controller.setup == nullptr || target == nullptr || dragged == nullptr)
        return;
    // Copied before the exchange, because the files on disk still bear the old ids: below, `a` is
    // the id whose measurements are taken over and `b` the id they are copied to. If the exchange
    // is refused, no file is touched.
    const juce::String a (target->deviceId), b (dragged->deviceId);
    if (! SpeakerSwap::exchangeIdentities (*controller.setup, *target, *dragged))
        return;
    log ("Unit " + b + " takes over the place and calibration of " + a);

    const auto setupPath = controller.currentSetupPathSnapshot();
    // Each group has measurements of its own under the unit's id, so the folders of all groups are
    // gone through, not just the active one's.
    for (auto& group : controller.setup->groups)
    {
        const auto folder = SetupPaths::groupDataFolder (setupPath, group->Group_Name);
        if (folder == juce::File() || ! folder.isDirectory())
            continue;
        const auto json = folder.getChildFile ("tornx.json");
        // The presence of "tornx.json" marks a folder with cloud results, where the ids are
        // changed inside the file and only the recordings are copied. Without it, the local result
        // files are copied one suffix at a time.
        if (! json.existsAsFile())
        {
            SwapSpeakersForTuneFit1 (folder.getFullPathName(), a, b);
            continue;
        }
        if (! SpeakerSwap::renameInCloudResult (json, a, b))
            log ("\tThe cloud result " + json.getFullPathName() + " could not be read; left as it was");
        // Tells whether a recording was there, not whether its copy succeeded: one failed copy is
        // logged and does not end the series below.
        auto copyRecording = [&] (const juce::String& suffix) {
            const auto from = folder.getChildFile (a + suffix);
            if (! SpeakerSwap::isPlainEntryOf (folder, from) || ! from.existsAsFile())
                return false;
            auto fromPath = from.getFullPathName(), toPath = folder.getChildFile (b + suffix).getFullPathName();
            copyFile (&fromPath, &toPath);
            return true;
        };
        copyRecording (".wav");
        // Goes on until a number is missing. With a = 111 and b = 222, 111_1.wav and 111_2.wav
        // become 222_1.wav and 222_2.wav; without a 111_3.wav it stops there, even if a 111_4.wav
        // exists.
        for (int i = 1; copyRecording ("_" + juce::String (i) + ".wav"); ++i)
        {
        }
    }
}

void Calibration::SwapSpeakersForTuneFit1 (juce::String folderPath, juce::String a, juce::String b)
{
    // The ids become parts of file names, so nothing but digits is let through. containsOnly is
    // true for an empty string, which is why emptiness is tested as well: an empty id would name
    // files by their suffix alone.
    if (! juce::File::isAbsolutePath (folderPath) || ! a.containsOnly ("0123456789") || ! b.containsOnly ("0123456789")
        || a.isEmpty() || b.isEmpty())
        return;
    const juce::File folder (folderPath);
    for (const auto& suffix : SpeakerSwap::localResultSuffixes())
    {
        const auto from = folder.getChildFile (a + suffix), to = folder.getChildFile (b + suffix);
        // A unit need not have a file for each suffix; a missing one is passed over, and the
        // source files stay where they are.
        if (! from.existsAsFile() || ! SpeakerSwap::isPlainEntryOf (folder, from))
            continue;
        auto fromPath = from.getFullPathName(), toPath = to.getFullPathName();
        copyFile (&fromPath, &toPath);
    }
}
