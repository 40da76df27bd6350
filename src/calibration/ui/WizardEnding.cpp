#include "WizardEnding.h"

#include "calibration/Calibration.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/PageHost.h"
#include "ui/SetupFileChooser.h"
#include "ui/SetupSave.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace WizardEnding
{
void warnCopyFailed (Calibration::CopyOutcome outcome, const juce::String& stoppedAt, const juce::String& reason)
{
    juce::Logger::writeToLog ("Could not copy the calibration files to the group data folder");
    shellAlerts().showWarning (TRANS ("Error"), Calibration::copyFailureText (outcome, stoppedAt, reason));
}

namespace
{
void copyResults()
{
    // The main panel (which applies the group) comes once the files are in place.
    auto* calibration = myCalibration;
    if (calibration == nullptr || myController == nullptr)
        return;
    // The folder is the one of the setup just written, its names decided
    // here: an open that lands before the copy runs makes the copy refuse,
    // not move. Read under the controller's lock: the active group is the
    // controller thread's too. Where the group's folder is (a look at the
    // disk) is found beside. When the lock is held longer than a frame, the
    // names too are read beside, first.
    const auto target = calibration->nameResultsFolder();
    auto copied = std::make_shared<Calibration::CopyOutcome> (Calibration::CopyOutcome::noFolder);
    auto report = std::make_shared<CalibrationFileOps::ResultsCopy>();
    ControllerTasks::shared().post ([calibration, target, copied, report] {
                                        auto found = calibration->namedBeside (target);
                                        Calibration::findGroupFolder (found);
                                        *copied = calibration->CopyTuneFitFiles (found, report.get());
                                    },
                                    [copied, report] {
                                        if (*copied != Calibration::CopyOutcome::copied)
                                            warnCopyFailed (*copied, report->stoppedAt, report->reason);
                                        else if (report->leftBehind.isNotEmpty())
                                            shellAlerts().showWarning (TRANS ("Calibration files"),
                                                                       Calibration::leftBehindText (report->leftBehind));
                                        if (auto* host = PageHost::current())
                                            host->showMainPanel (true);
                                    });
}

// The setup written under `path` (`chosen` when the user chose it now), then
// the results and the main panel.
void saveThenEnd (juce::Component& page, const juce::String& path, const juce::File& chosen, bool copyCalibrationFiles);
} // namespace

void finish (juce::Component& page, bool copyCalibrationFiles)
{
    auto* c = myController;
    if (c == nullptr)
        return;
    auto path = c->currentSetupPath;
    if (path.isNotEmpty())
        return saveThenEnd (page, path, {}, copyCalibrationFiles);
    // Answered while the page and its setup are still there; cancelled: the
    // page stays, nothing written.
    juce::Component::SafePointer<juce::Component> asking (&page);
    const unsigned madeIn = c->setupGeneration.load();
    SetupFileChooser::chooseSetupToSave (
        c->setupFilesFolder,
        [asking, madeIn, copyCalibrationFiles] (SetupFileChooser::SaveChoice choice, const juce::File& chosen) {
            if (choice != SetupFileChooser::SaveChoice::chosen || asking == nullptr || myController == nullptr
                || myController->setupGeneration.load() != madeIn)
                return;
            saveThenEnd (*asking, chosen.getFullPathName(), chosen, copyCalibrationFiles);
        });
}

namespace
{
void saveThenEnd (juce::Component& page, const juce::String& path, const juce::File& chosen, bool copyCalibrationFiles)
{
    auto* c = myController;
    // Written beside the message thread, the page disabled meanwhile. A
    // setup that could not be saved keeps the user here (the controller told
    // them).
    page.setEnabled (false);
    juce::Component::SafePointer<juce::Component> alive (&page);
    const unsigned generation = c->setupGeneration.load();
    // A Save As until written: a leaving action (a quit) waits for it.
    const auto underWay = chosen != juce::File() ? c->files().beginSaveAs (chosen.getFullPathName()) : nullptr;
    SetupSave::beside (path, [alive, chosen, copyCalibrationFiles, generation, underWay] (bool written) {
        if (underWay != nullptr)
            underWay->end (written ? juce::String() : chosen.getFullPathName());
        if (! written)
        {
            // Another setup opened before the write (told) leaves the page
            // nothing to end: the main panel shows the setup in place.
            if (myController != nullptr && myController->setupGeneration.load() != generation)
            {
                if (auto* host = PageHost::current(); host != nullptr && alive != nullptr)
                    host->showMainPanel (true);
            }
            else if (auto* p = alive.getComponent())
                p->setEnabled (true);
            return;
        }
        if (chosen != juce::File())
            SetupFileChooser::setupWritten (chosen);
        // Written for the setup of the run; one opened since is not the one
        // its results belong to: nothing is copied into its folders (told).
        if (copyCalibrationFiles && (myController == nullptr || myController->setupGeneration.load() != generation))
        {
            warnCopyFailed (Calibration::CopyOutcome::setupChanged, {}, {});
            if (auto* host = PageHost::current(); host != nullptr && alive != nullptr)
                host->showMainPanel (true);
            return;
        }
        if (! copyCalibrationFiles)
        {
            if (auto* host = PageHost::current(); host != nullptr && alive != nullptr)
                host->showMainPanel (true);
            return;
        }
        copyResults();
    });
}
} // namespace

} // namespace WizardEnding
