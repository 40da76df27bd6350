#pragma once

#include <optional>

#include "CalibrationFileOps.h"
#include "CalibrationImport.h"
#include "TuneFitRequest.h"
#include "ResponseCurves.h"
#include "UnitTable.h"
#include "controller/ControllerHooks.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

class CloudClient;
class Device;
class GroupModel;
class MainController;

// The room calibration's data and files beside the controller (held in
// myCalibration): the microphone correction files, the work folder "DSP" and
// the group data folders, the exchange files handed to the optimisers, their
// results read and imported, and the swap's files. It reads the controller's
// setup and work folder and takes its controllerMutex where said; it
// registers itself as the controller's hooks (start-up, the poll's microphone
// correction, the woofer sweep's level, the tile drop's swap, quitting).
//
// Built after the controller and the cloud client by whoever builds them; it
// outlives the controller's threads (the controller is deleted first).
class Calibration : public ControllerHooks
{
public:
    Calibration (MainController& controller, CloudClient& cloud);

    // ---- the microphone correction files and the cloud's user ----
    juce::String micCorrectionExists (juce::String mode, juce::String serial);
    void InitializeUserInfo();
    // Fetches the serial's correction file; a body that is empty or cut short
    // never replaces the file there (the desktop copy is tried instead). True
    // when the file exists afterwards.
    bool DownloadMicFileFromCloud (juce::String micSerial);
    // Places the serial's correction file from the user's desktop into the
    // "Microphones" folder unless one is there; true when it exists afterwards.
    bool copyMicFromDesktop (juce::String micSerial);
    // The serial whose correction file the calibration uses (set by the
    // message thread and by the poll, so read through this copy).
    juce::String getMicCorrectionSerial() const;

    // ---- calibration files: the work folder "DSP" and the group data folders ----
    // Caller's thread, not while a run writes the work folder; no lock taken
    // (but removeTunefitFiles clears pairWritten under controllerMutex).

    // Where a run's results go: the active group's data folder of the setup
    // the run was made in, with that setup's generation. Decided on the
    // message thread, which owns the setup's path and pointer, when the copy
    // is asked for; the copy itself runs beside it.
    struct ResultsFolder
    {
        unsigned generation = 0;
        juce::String setupPath, groupPath;   // empty: no folder
        // The group the folder is for, as it was active then: compared by
        // address under the controller's lock (never read through), with
        // its name (a group made later may take the address).
        const GroupModel* group = nullptr;
        juce::String groupName;
        // The group asked for was no longer known when the names were read
        // (another active, or one removed): nothing is imported or copied.
        bool groupChanged = false;
    };
    // Message thread. No folder while no setup file is current, when the
    // group's name gives none (GroupDataPath) or while a setup is swapped in
    // ahead of its path (an open on its way).
    ResultsFolder resultsFolder();
    // Its two halves, so that the message thread makes no disk call: the
    // setup, group and path as they are (no disk; the caller holds the
    // controller's lock), then where the group's folder is (a look at the
    // disk for a link in its place: beside the message thread).
    ResultsFolder resultsFolderNamed();
    // The names for work that finds the folder beside the message thread:
    // taken on the message thread when the controller's lock comes free
    // within a frame (a measurement holds it for a whole capture), else the
    // work takes them under the lock on its own thread (`namedBeside`)
    // before anything else, for the setup and group in effect when they
    // were asked for: once another setup came in, none (the import and the
    // copy refuse); once another group is active or one was removed, none
    // marked groupChanged (the import and the copy refuse).
    struct FolderNaming
    {
        std::optional<ResultsFolder> named;
        unsigned generation = 0;
        int groupNumber = 0;
        unsigned groupsRemoved = 0;
    };
    FolderNaming nameResultsFolder();
    ResultsFolder namedBeside (const FolderNaming& naming);
    static void findGroupFolder (ResultsFolder& target);
    enum class CopyOutcome
    {
        copied,
        noFolder,       // no setup file or no usable group folder: nothing copied
        setupChanged,   // another setup came in since the folder was decided: nothing copied
        failed          // a file failed to copy
    };
    // Any thread: creates the decided group data folder and copies the run's
    // results into it (CalibrationFileOps::resultPatterns), unless the setup
    // changed since `target` was decided (logged, nothing copied). `copy`,
    // when given, takes what the copy told (the path that stopped it, an old
    // folder left behind).
    CopyOutcome CopyTuneFitFiles (const ResultsFolder& target, CalibrationFileOps::ResultsCopy* copy = nullptr);
    // The same for the folder of now (message thread); true when copied.
    bool CopyTuneFitFiles();
    // The user's words for an outcome that copied nothing (empty for copied),
    // with the path that stopped a failed copy when one is known.
    // `reason`: the disk's, with its path (ResultsCopy::reason), told instead of `stoppedAt`.
    static juce::String copyFailureText (CopyOutcome outcome, const juce::String& stoppedAt = {},
                                         const juce::String& reason = {});
    // The user's words for a copy that was placed but whose old group folder,
    // put aside at `path`, could not be deleted entirely.
    static juce::String leftBehindText (const juce::String& path);
    // The old group folders that earlier copies left aside and that stay.
    static juce::String previousKeptText (const juce::StringArray& paths);
    // The user's words for an import refused because another group preset
    // became active after the folder was decided (kGroupChanged).
    static juce::String groupChangedText();
    // Creates the folder with its parents unless something is there.
    void createFolder (juce::String* path);
    bool copyFilesWithExtension (juce::String fromFolder, juce::String toFolder, juce::String pattern);
    // Replaces the target with a copy of the source, only once the copy is
    // complete; false (and logged) when it failed.
    bool copyFile (juce::String* from, juce::String* to);
    void deleteFilesWithExtension (juce::String folder, juce::String pattern);
    // The first line of the file without its line end; empty when unreadable.
    juce::String ReadTextFileLine (const juce::File& file);
    // The work folder's clean-ups before a run (callers call both, the cloud
    // one first); the local one also clears pairWritten.
    void removeTunefitFiles();
    void removeTunefitFiles_cloud();
    // The local optimiser package is installed ("run_stereo.sh" is a file).
    bool isLocalTunefitInstalled();
    // The optimiser package's scripts and its microphone files into the work
    // folders, each refreshed whenever its content differs from the package's.
    void copyOptimiserFiles();

    // ---- hand-over of accepted measurements (the runner's worker thread) ----
    // Each takes controllerMutex while it reads the setup (call without it)
    // and writes its file afterwards, whole or not at all. False when the file
    // could not be written: the run must not go on as if it had been.
    // Records one accepted sweep: in "totunefit.json" when `toCloud`, else in
    // "stereo.txt", with its mirrored partner when the group is symmetrical.
    // Everything the record says is read in one hold of the lock, and only
    // while the unit is one of the setup of `generation` (the runner's, see
    // MainController::holdsDevice): false, nothing written, once another
    // setup came in. Without a generation: the setup of now.
    bool writeSymmetricalEQFile (Device* device, int position, double level, bool toCloud, unsigned generation);
    bool writeSymmetricalEQFile (Device* device, int position, double level, bool toCloud);
    bool WriteSpeakerMeasureInfo2 (Device* device, Device* partner, int position, double level);
    bool WriteTuneFit2JsonFile (Device* device, Device* partner, int position, double level);
    // Rebuilds "we_cal_config.txt" from the setup of `generation` (the
    // runner's): false, nothing written, once another setup came in.
    bool writeWEConfigFile (unsigned generation);
    // The same from the setup of now (the arguments are not used).
    bool writeWEConfigFile (Device* device = nullptr, int position = 0, double level = 0.0, bool toCloud = false);
    // By position in the setup's device list, read and written under
    // controllerMutex: the mirrored partners already handed over (the
    // optimisers' 100 flags), and each woofer extension's last sweep level in
    // whole dB (kept by the controller's SweepWoofer). Indices past their ends
    // are never touched.
    UnitTable<bool> pairWritten { 100 };
    UnitTable<int> wooferSweepLevel { 256 };
    // The wall clock of the cloud request's date and time; empty: the
    // computer's. Tests set it before the first request.
    std::function<juce::Time()> wallClock;

    // ---- calibration results ----
    // The active group's data folder beside the setup file
    // (SetupPaths::groupDataFolder); empty while no setup file is current or
    // when the group's name could reach outside the setup's data folder.
    // Message thread only: it reads the setup and its path as their owner
    // does, without a lock (beside it, use what resultsFolder decided).
    juce::String GroupDataPath();
    // A unit's curve of the local optimiser (serial + ".tt", a woofer
    // extension's serial + "_we.tt"), live from the work folder, else from
    // the group data folder; live without a unit, the running optimisation's
    // "tunefit.txt" with its caption. A missing file gives the flat curve.
    std::vector<myAData> readTunefitTxt (Device* device, juce::String* text, bool live);
    // A unit's measured curve in the cloud result "tornx.json"; the flat curve
    // when the file cannot be read, empty when it has no entry for the unit.
    std::vector<myAData> ReadTuneFit2FrequencyData (Device* device, bool live);

    // The optimisers' results into the active group and its units (see
    // CalibrationImport): the local per-unit files of the work folder, the
    // cloud's "tornx.json", the woofer-system files. Each takes the controller
    // mutex for the whole import and exchanges many frames, so it runs beside
    // the message thread. An import that took no unit's result changed
    // nothing; the outcome says so and names the units left without one.
    // While one lives, the imports its thread makes apply only to the setup
    // of `generation` (looked at under the controller's lock): after a swap
    // they apply nothing, their failure "setup changed".
    // With `undo`, the import first notes there what it may change (see
    // giveBack). With a results folder, they apply only while the group that
    // folder is for is still the active one (the same group, of the same
    // name): otherwise nothing, their failure "group changed".
    class ImportScope
    {
    public:
        explicit ImportScope (unsigned generation, CalibrationImport::Undo* undo = nullptr);
        ImportScope (const ResultsFolder& target, CalibrationImport::Undo* undo);
        ~ImportScope();
        ImportScope (const ImportScope&) = delete;
        ImportScope& operator= (const ImportScope&) = delete;

    private:
        bool hadScope;
        unsigned previous;
        CalibrationImport::Undo* previousUndo;
        const ResultsFolder* previousTarget;
    };
    // A result that could not be kept (its files did not reach the group's
    // data folder) is not kept in memory either: the group the import changed
    // (active or not) and its units get back what the import noted, on the
    // setup of `generation` only (controller mutex taken; exchanges, so
    // beside the message thread). False when nothing was given back (another
    // setup, or the group has gone).
    bool giveBack (const CalibrationImport::Undo& undo, unsigned generation);
    static constexpr const char* kSetupChanged = "setup changed";
    static constexpr const char* kGroupChanged = "group changed";
    CalibrationImport::Outcome SetTuneFitValues (CalibrationImport::Origin origin = CalibrationImport::Origin::local);
    CalibrationImport::Outcome SetTuneFit2Values (juce::File json);
    CalibrationImport::Outcome SetWooferExtensionCalValues();
    // The pair and level steps of the imports on their own (controller mutex taken).
    void checkSymmetricalEQTOF();
    void CalculateLevels();

    // The replacement (dragged) unit takes over the offline target's place,
    // settings and calibration (see SpeakerSwap); refused, nothing changed,
    // while the target is identified or the models differ. The caller holds
    // controllerMutex. Files are copied only inside each group's checked data
    // folder; the target's own files stay.
    void setSwapSpeakers (Device* target, Device* dragged);
    // The local optimiser's files of serialA copied to serialB in one group
    // data folder (a missing source is passed over, a target replaced).
    void SwapSpeakersForTuneFit1 (juce::String folder, juce::String serialA, juce::String serialB);

    // ---- folders (set at the controller's start-up, message thread) ----
    // The correction files ("DSP/Microphones") and the optimiser package.
    juce::File microphonesFolder, optimiserFolder;

    // The cloud client the calibration asks (also myCloud in the product).
    CloudClient& cloud;

    // ---- the controller's hooks ----
    void makeFolders() override;
    void copyPackage() override;
    void recoverLeftovers (const juce::String& lastUsedSetup) override;
    void startCloud() override;
    bool micFileMissing (const juce::String& serial) override;
    void startupWork (const juce::String& serial, bool micFileMissing) override;
    std::optional<double> micCorrection (const juce::String& serial) override;
    void wooferSwept (int place, int level) override;
    void swapSpeakers (Device* target, Device* dragged) override;
    void quitting() override;

private:
    // The cloud request's header from the setup (controllerMutex held).
    TuneFitRequest::Header requestHeader() const;
    CalibrationImport::Outcome importResults (const std::function<CalibrationImport::Outcome (CalibrationImport&)>& run);

    MainController& controller;
    // Guards micCorrectionSerial.
    mutable std::mutex valueMutex;
    juce::String micCorrectionSerial { "000001" };
};

// The one calibration object; set by the application next to myController.
extern Calibration* myCalibration;
