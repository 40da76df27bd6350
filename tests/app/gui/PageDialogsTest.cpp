#include "MainWindowFixture.h"
#include "ScriptedChooser.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "app/QuitSteps.h"
#include "app/SetupMenuActions.h"
#include "calibration/Calibration.h"
#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/RefCalComponent.h"
#include "optimisation/ui/OptimisationCompletion.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"
#include "setup_pages/GroupPresetMenu.h"
#include "controller/SetupFileOwner.h"
#include "controller/SetupOpening.h"
#include "app/FileMenuActions.h"
#include "jobs/ControllerTasks.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/DataCopyWindow.h"
#include "ui/JobWindow.h"
#include "ui/WindowWrapper.h"

#include <functional>
#include <memory>

// A dialog or question a page opens is answered after what asked has gone:
// the main window's close (which leaves the page), a SIGTERM's quit (whose
// shutdown drops the page), or another setup opened meanwhile. The answer
// then does nothing: no crash, nothing written, the user's setup as it was.
// A second start of the program hands over to this one while the dialog is
// up: the window and the dialog come forward, the page stays, and the answer
// acts as it would have.
namespace
{
struct PageDialogsTest : MainWindowFixture
{
    void openWindow() { MainWindowFixture::openWindow ("RNX4  dialogs"); }

    // The wizard's end on a new setup, never saved: its group page, once it
    // has read its group, confirmed under `name`, which asks where to save
    // the setup. `asking` is set to the page.
    void confirmTheGroupPageOfANewSetup (const juce::String& name, juce::Component::SafePointer<juce::Component>& asking)
    {
        controller->CreateNewSetup();
        ASSERT_TRUE (settled());
        mainComponent->showMainPanel (false);
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = dynamic_cast<EditGroupComponent*> (page());
        ASSERT_NE (edit, nullptr);
        ASSERT_TRUE (dispatchUntil ([edit] { return edit->confirmButton.isEnabled(); }, 10000));
        asking = edit;
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
    }
};

enum class Opens
{
    wizardsEndSaveAs,   // the group page's Confirm on a setup never saved
    fileSaveAs,         // File > Save As
    question,           // the layout editor's Reset question
    optimisationSaveAs, // an optimisation's results on a setup never saved
    referenceLevelSaveAs   // the reference-level page's Confirm on a setup never saved
};

enum class Meanwhile
{
    closeWindow,   // the main window's close button
    sigterm,       // a SIGTERM's quit: its shutdown drops the page
    otherSetup,    // another setup opened (its generation moves on)
    secondStart    // a second start's hand-over: what asked is still there
};
} // namespace

TEST_F (PageDialogsTest, AnAnswerGivenAfterItsPageOrSetupHasGoneDoesNothing)
{
    struct Row
    {
        const char* name;
        Opens opens;
        Meanwhile meanwhile;
    };
    const Row rows[] {
        { "wizard's end Save As, close", Opens::wizardsEndSaveAs, Meanwhile::closeWindow },
        { "wizard's end Save As, SIGTERM", Opens::wizardsEndSaveAs, Meanwhile::sigterm },
        { "wizard's end Save As, another setup", Opens::wizardsEndSaveAs, Meanwhile::otherSetup },
        { "File > Save As, SIGTERM", Opens::fileSaveAs, Meanwhile::sigterm },
        { "File > Save As, another setup", Opens::fileSaveAs, Meanwhile::otherSetup },
        { "a question, close", Opens::question, Meanwhile::closeWindow },
        { "a question, SIGTERM", Opens::question, Meanwhile::sigterm },
        { "a question, another setup", Opens::question, Meanwhile::otherSetup },
        { "optimisation's Save As, close", Opens::optimisationSaveAs, Meanwhile::closeWindow },
        { "optimisation's Save As, SIGTERM", Opens::optimisationSaveAs, Meanwhile::sigterm },
        { "optimisation's Save As, another setup", Opens::optimisationSaveAs, Meanwhile::otherSetup },
        { "reference level's Save As, close", Opens::referenceLevelSaveAs, Meanwhile::closeWindow },
        { "reference level's Save As, SIGTERM", Opens::referenceLevelSaveAs, Meanwhile::sigterm },
        { "reference level's Save As, another setup", Opens::referenceLevelSaveAs, Meanwhile::otherSetup },
        { "File > Save As, a second start", Opens::fileSaveAs, Meanwhile::secondStart },
        { "reference level's Save As, a second start", Opens::referenceLevelSaveAs, Meanwhile::secondStart },
    };
    openWindow();
    int quits = 0;
    QuitSteps::installQuit ([&quits] { ++quits; });
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    int n = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto target = setupFiles().getChildFile ("chosen" + juce::String (++n) + ".kvo");
        const auto users = setupFiles().getChildFile ("users" + juce::String (n) + ".kvo");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        chooser.writtenFiles.clear();

        // What asks, and the setup the user has.
        juce::Component::SafePointer<juce::Component> asking;
        chooser.holdAnswers = true;
        chooser.endsDialogs = false;   // kept, to be answered after the page has gone
        alerts.holdAnswers = true;
        juce::MemoryBlock setupBefore;
        if (r.opens == Opens::optimisationSaveAs || r.opens == Opens::referenceLevelSaveAs)
        {
            controller->CreateNewSetup();
            ASSERT_TRUE (settled());
            mainComponent->showMainPanel (false);
            if (r.opens == Opens::optimisationSaveAs)
            {
                GroupPresetMenu::handle (4);   // Calibrate
                ASSERT_TRUE (settled());
                auto* tuneFit = dynamic_cast<CalibrateComponent*> (page());
                ASSERT_NE (tuneFit, nullptr);
                asking = tuneFit;
                // The optimiser's window hands its results over as it ends.
                OptimisationCompletion (*controller, *myCalibration, tuneFit,
                                        { "Local calibration failed", "Progress", "Optimization Aborted!", false },
                                        [] (Calibration& c) { return c.SetTuneFitValues(); })
                    .complete ({ OptimisationOutcome::Kind::results, {} });
            }
            else
            {
                GroupPresetMenu::handle (10);   // the reference level
                auto* refCal = dynamic_cast<RefCalComponent*> (page());
                ASSERT_NE (refCal, nullptr);
                asking = refCal;
                // Its first standard shown (on a later message) and its setup read.
                ASSERT_TRUE (settled());
                ASSERT_TRUE (dispatchUntil ([refCal] { return ! refCal->readingSetup(); }, 10000));
                refCal->calibrationSucceeded();   // a run measured the level
                click (refCal->confirmButton);
            }
            ASSERT_TRUE (dispatchUntil ([this] { return chooser.held.size() == 1; }, 10000)) << "no Save As";
        }
        else if (r.opens == Opens::wizardsEndSaveAs)
        {
            ASSERT_NO_FATAL_FAILURE (confirmTheGroupPageOfANewSetup ("Stage" + juce::String (n), asking));
            ASSERT_TRUE (dispatchUntil ([this] { return chooser.held.size() == 1; }, 10000)) << "no Save As";
        }
        else
        {
            ASSERT_TRUE (controller->files().WriteSetup (users.getFullPathName(), false));
            ASSERT_TRUE (users.loadFileAsData (setupBefore));
            if (r.opens == Opens::fileSaveAs)
            {
                asking = page();
                mainComponent->menuItemSelected (FileMenuActions::saveAsItem, AppMenus::file);
                ASSERT_EQ (chooser.held.size(), 1u) << "no Save As";
            }
            else
            {
                SetupMenuActions::perform (14, page());   // the layout editor
                auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
                ASSERT_NE (layout, nullptr);
                asking = layout;
                layout->buttonClicked (&layout->resetButton);
                ASSERT_EQ (alerts.heldQuestions(), 1u) << "no question";
            }
        }
        const auto generation = controller->setupGeneration.load();

        switch (r.meanwhile)
        {
            case Meanwhile::closeWindow:
                window->closeButtonPressed();
                ASSERT_TRUE (dispatchUntil ([&] { return asking == nullptr; }, 10000)) << "the page stayed";
                break;
            case Meanwhile::sigterm:
                EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
                ASSERT_TRUE (dispatchUntil ([&] { return quits > 0; }, 10000)) << "no quit";
                quits = 0;
                // The shutdown's first step.
                QuitSteps::prepare ({});
                EXPECT_EQ (asking.getComponent(), nullptr) << "the page outlived the shutdown";
                break;
            case Meanwhile::otherSetup:
                ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
                ASSERT_NE (controller->setupGeneration.load(), generation);
                break;
            case Meanwhile::secondStart:
            {
                // The program a second start hands over to, as its instance
                // channel delivers it: on a later message.
                const auto running = std::make_unique<DURe4Zododovuded>();
                bool handedOver = false;
                juce::MessageManager::callAsync ([&handedOver] {
                    if (auto* program = juce::JUCEApplicationBase::getInstance())
                        program->anotherInstanceStarted ({});
                    handedOver = true;
                });
                ASSERT_TRUE (dispatchUntil ([&] { return handedOver; }, 10000));
                ASSERT_TRUE (settled());
                EXPECT_NE (asking.getComponent(), nullptr) << "the hand-over took the page that asked";
                EXPECT_EQ (controller->setupGeneration.load(), generation);
                break;
            }
        }

        // The user answers now: Save under the name, or Yes.
        if (r.opens == Opens::question)
            EXPECT_TRUE (alerts.answerHeld (Alerts::Answer::yes));
        else
            EXPECT_TRUE (chooser.answerHeld (target));
        chooser.holdAnswers = false;
        alerts.holdAnswers = false;
        chooser.held.clear();
        if (r.meanwhile != Meanwhile::sigterm)
        {
            // A Save As copies the data folder first (in the job window when long).
            ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
            ASSERT_TRUE (settled());
        }
        else
            dispatch (100);

        if (r.meanwhile == Meanwhile::secondStart)
        {
            EXPECT_TRUE (target.existsAsFile()) << "the answer given after the hand-over was dropped";
            EXPECT_TRUE (chooser.writtenFiles.contains (target));
            EXPECT_EQ (controller->currentSetupPathSnapshot(), target.getFullPathName());
        }
        else
        {
            EXPECT_FALSE (target.exists()) << "written for a page or setup that has gone";
            EXPECT_TRUE (chooser.writtenFiles.isEmpty());
        }
        if (setupBefore.getSize() > 0)
        {
            juce::MemoryBlock setupNow;
            ASSERT_TRUE (users.loadFileAsData (setupNow));
            EXPECT_TRUE (setupNow == setupBefore) << "the user's setup changed";
        }
        if (r.meanwhile == Meanwhile::sigterm)
        {
            // The program goes on here (the end is the test's); the task
            // thread comes again at its next use.
            mainComponent->showMainPanel (false);
        }
    }
    QuitSteps::installQuit (nullptr);
}

// The main window's close on a page whose file dialog is open (the wizard's
// end Save As of a setup never saved) ends the dialog as cancelled, as the
// user's Cancel would, and the page goes: nothing is written for it.
TEST_F (PageDialogsTest, ThePagesCloseEndsItsOpenFileDialogAndThePageGoes)
{
    openWindow();
    juce::Component::SafePointer<juce::Component> asking;
    chooser.holdAnswers = true;
    ASSERT_NO_FATAL_FAILURE (confirmTheGroupPageOfANewSetup ("Stage", asking));
    ASSERT_TRUE (dispatchUntil ([this] { return chooser.held.size() == 1; }, 10000)) << "no Save As";
    const int endedBefore = chooser.ended;

    window->closeButtonPressed();
    EXPECT_TRUE (dispatchUntil ([&] { return asking == nullptr; }, 10000)) << "the page stayed";
    EXPECT_GT (chooser.ended, endedBefore);
    EXPECT_TRUE (chooser.held.empty()) << "the page's Save As was left open";
    chooser.holdAnswers = false;
    ASSERT_TRUE (settled());
    EXPECT_TRUE (chooser.writtenFiles.isEmpty());
}
