#include "OptimisationCompletion.h"

#include "calibration/Calibration.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/NameRules.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/SetupFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>


std::function<void()> OptimisationCompletion::beforeCopy;

namespace
{
void logPageGone()
{
    juce::Logger::writeToLog ("\tThe calibration page has gone: the optimiser's results were not applied.");
}
} // namespace

OptimisationCompletion::OptimisationCompletion (MainController& c, Calibration& cal, CalibrationResultPage* p, Texts t,
                                                Import i)
    : controller (c), calibration (cal), page (p), texts (std::move (t)), import (std::move (i))
{
}

void OptimisationCompletion::complete (const OptimisationOutcome& outcome)
{
    auto& alerts = shellAlerts();
    using Kind = OptimisationOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::cancelled:
            alerts.showWarning (texts.cancelTitle, texts.cancelMessage);
            return;
        case Kind::failed:
            alerts.showWarning (texts.failureTitle, outcome.message);
            return;
        case Kind::notStarted:
            alerts.showWarning (texts.failureTitle,
                                TRANS ("The optimiser could not be started.") + "\n" + outcome.message);
            return;
        case Kind::noResult:
            alerts.showWarning (texts.failureTitle, TRANS ("The optimiser ended without results."));
            return;
        case Kind::results:
            break;
    }

    if (page.get() == nullptr)
    {
        logPageGone();
        return;
    }

    // Each answer acts only while the page and the setup it was run for are
    // still there.
    const unsigned generation = controller.setupGeneration.load();
    if (controller.currentSetupPathSnapshot().isNotEmpty())
    {
        alerts.askOkCancel (TRANS ("Calibration Completed"), TRANS ("Save acoustic settings to the Group preset?"),
                            TRANS ("Save"), TRANS ("Cancel"), [completion = *this, generation] (bool save) {
                                if (save && completion.stillFor (generation))
                                    completion.apply();
                            });
        return;
    }
    askSaveAs (generation);
}

bool OptimisationCompletion::stillFor (unsigned generation) const
{
    if (page.get() == nullptr)
    {
        logPageGone();
        return false;
    }
    return controller.setupGeneration.load() == generation;
}

void OptimisationCompletion::askSaveAs (unsigned generation) const
{
    SetupFileChooser::chooseSetupToSave (
        controller.setupFilesFolder,
        [completion = *this, generation] (SetupFileChooser::SaveChoice choice, const juce::File& chosen) {
            if (! completion.stillFor (generation))
                return;
            // A typo must not lose the result: the chooser asks again until a
            // valid name or Cancel (each refusal is told).
            if (choice == SetupFileChooser::SaveChoice::refused && completion.texts.saveAsAgainAfterRefusedName)
                return completion.askSaveAs (generation);
            if (choice != SetupFileChooser::SaveChoice::chosen)
                return;   // cancelled, or a refused name (the user was told)
            completion.saveChosen (chosen);
        });
}

void OptimisationCompletion::saveChosen (const juce::File& chosen) const
{
    // A setup that could not be written has no data folder for the results:
    // the controller has told the user, and nothing is applied. Written
    // beside the message thread; the results follow only while the page is
    // there (apply asks).
    controller.files().saveBeside (chosen.getFullPathName(), controller.setupGeneration.load(),
                           [completion = *this, chosen] (bool written) {
                               if (! written)
                                   return;
                               SetupFileChooser::setupWritten (chosen);
                               completion.apply();
                           });
}

void OptimisationCompletion::apply() const
{
    // The page may go while the questions above were open.
    if (page.get() == nullptr)
    {
        logPageGone();
        return;
    }
    auto outcome = std::make_shared<CalibrationImport::Outcome>();
    auto copied = std::make_shared<Calibration::CopyOutcome> (Calibration::CopyOutcome::noFolder);
    auto givenBack = std::make_shared<bool> (false);
    auto report = std::make_shared<CalibrationFileOps::ResultsCopy>();
    auto* c = &controller;
    auto* cal = &calibration;
    // The folder of the setup and group the results are for, decided here: a
    // setup opened before the copy runs makes it refuse rather than land in
    // the other setup's folder, and another group made active before the
    // import runs makes the import refuse (the import takes the active group).
    // Read under the controller's lock: the active group is the controller thread's too.
    // Only the names here: where the group's folder is (a look at the disk)
    // is found beside. When the lock is held longer than a frame, the names
    // too are read beside, first.
    const auto named = cal->nameResultsFolder();
    auto generation = std::make_shared<unsigned> (0u);
    // An open or New chosen meanwhile saves the setup it leaves only after
    // the follow-up below (the result kept whole or given back).
    ++controller.files().resultsBeingApplied;
    ControllerTasks::shared().post (
        [cal, outcome, copied, report, givenBack, named, generation, run = import] {
            auto found = cal->namedBeside (named);
            *generation = found.generation;
            Calibration::findGroupFolder (found);
            CalibrationImport::Undo undo;
            {
                const Calibration::ImportScope forSetup (found, &undo);
                *outcome = run (*cal);
            }
            if (outcome->failure == Calibration::kSetupChanged)
                *copied = Calibration::CopyOutcome::setupChanged;
            // Results that were not applied are not kept as the group's calibration.
            if (! outcome->ok())
                return;
            if (beforeCopy != nullptr)
                beforeCopy();
            *copied = cal->CopyTuneFitFiles (found, report.get());
            // A result whose files the group's data folder did not take is not
            // kept in memory either: the next save (any edit, the quit's)
            // would write a calibration the folder lacks. The copy runs
            // without the lock, so another group may be active by now: the
            // give-back goes to the group the import changed.
            if (*copied != Calibration::CopyOutcome::copied)
                *givenBack = cal->giveBack (undo, found.generation);
        },
        [c, outcome, copied, report, givenBack, target = page, generation] {
            // Each way out ends the application (decrements the count), the
            // one that writes once its write has ended: until the setup file
            // holds the result, an open or New waits.

            // Another setup came in meanwhile: nothing is applied to it, copied
            // into its folder or written into its file.
            if (*copied == Calibration::CopyOutcome::setupChanged)
            {
                --c->files().resultsBeingApplied;
                shellAlerts().showWarning (TRANS ("Calibration not applied"), Calibration::copyFailureText (*copied));
                return;
            }
            // Another group became active before the import ran: neither group
            // took anything, nothing was copied.
            if (outcome->failure == Calibration::kGroupChanged)
            {
                --c->files().resultsBeingApplied;
                shellAlerts().showWarning (TRANS ("Calibration not applied"), Calibration::groupChangedText());
                return;
            }
            if (! outcome->ok())
            {
                --c->files().resultsBeingApplied;
                shellAlerts().showWarning (TRANS ("Calibration not applied"),
                                           TRANS ("No result of the optimiser could be applied to the loudspeakers."));
                return;
            }
            // The setup file takes the calibration the group's data folder now
            // holds, so the two agree whatever the user does next (a Cancel of
            // the wizard reloads the file). A folder that did not take the
            // results keeps the file as it was, the import was given back, and
            // the user is told.
            if (*copied != Calibration::CopyOutcome::copied)
            {
                --c->files().resultsBeingApplied;
                juce::Logger::writeToLog ("Could not copy the calibration files to the group data folder");
                // Only a give-back that happened is told as one (another
                // setup opened meanwhile took the group's place).
                shellAlerts().showWarning (TRANS ("Calibration not applied"),
                                           Calibration::copyFailureText (*copied, report->stoppedAt, report->reason)
                                               + (*givenBack ? "\n" + TRANS ("The calibration was not kept: the loudspeakers and the group have their previous settings again.")
                                                             : juce::String()));
                return;
            }
            // Written beside the message thread; a write that failed is told
            // by the controller, and the result stays applied as the units
            // and the group's data folder hold it.
            c->files().saveBeside (c->currentSetupPathSnapshot(), *generation,
                           [c, outcome, report, target] (bool) {
                               --c->files().resultsBeingApplied;
                               if (report->leftBehind.isNotEmpty())
                                   shellAlerts().showWarning (TRANS ("Calibration files"),
                                                              Calibration::leftBehindText (report->leftBehind));
                               // Units the optimiser left without a result are named.
                               if (! outcome->missing.isEmpty())
                                   shellAlerts().showWarning (
                                       TRANS ("Calibration incomplete"),
                                       TRANS ("The optimiser gave no usable result for these loudspeakers:") + "\n"
                                           + outcome->missing.joinIntoString (", "));
                               if (auto* p = target.get())
                                   p->calibrationComplete();
                               else
                                   logPageGone();
                           });
        });
}
