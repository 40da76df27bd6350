#pragma once

#include "CalibrationResultPage.h"
#include "calibration/CalibrationImport.h"
#include "optimisation/OptimisationOutcome.h"

#include <functional>

class Calibration;
class MainController;

// The end of every optimisation run, on the message thread, shared by the
// local and cloud windows: a cancel or a failure is shown; results are
// applied only after the user agreed to save them to the group preset (a
// setup with a file) or chose a valid setup name that was then written (a
// setup never saved). Applying is the window's import, the copy of the
// results into the group's data folder and the page's `calibrationComplete`;
// the import, the copy and the setup's writes run on the controller task
// thread. Nothing is applied when the page has gone, and the log says so.
class OptimisationCompletion
{
public:
    using Import = std::function<CalibrationImport::Outcome (Calibration&)>;

    struct Texts
    {
        juce::String failureTitle;                  // over "error.txt" and the other failures
        juce::String cancelTitle, cancelMessage;    // after Cancel
        // The Save As chooser opens again after a refused name (the cloud
        // TuneFit 2 run), rather than ending with nothing applied.
        bool saveAsAgainAfterRefusedName = false;
    };

    OptimisationCompletion (MainController& controller, Calibration& calibration, CalibrationResultPage* page, Texts texts,
                            Import import);

    void complete (const OptimisationOutcome& outcome);

    // Tests: runs on the controller task thread after an import that took a
    // result, before its copy (the controller's lock is not held).
    static std::function<void()> beforeCopy;

private:
    void apply() const;
    // The page is still there (else logged) and its setup is the one of `generation`.
    bool stillFor (unsigned generation) const;
    // The Save As of a setup never saved, then the save and the results.
    void askSaveAs (unsigned generation) const;
    void saveChosen (const juce::File& chosen) const;

    MainController& controller;
    Calibration& calibration;
    juce::WeakReference<CalibrationResultPage> page;
    Texts texts;
    Import import;
};
