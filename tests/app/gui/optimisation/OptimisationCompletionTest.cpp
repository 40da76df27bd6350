#include "OptimisationFixture.h"
#include "HeldLock.h"
#include "SimGen2Decoders.h"

#include "optimisation/ui/OptimisationCompletion.h"
#include "calibration/Calibration.h"
#include "jobs/ControllerTasks.h"
#include "setup_pages/GroupPresetList.h"
#include "app/AppMenus.h"
#include "app/FileMenuActions.h"
#include "controller/SetupOpening.h"

#include <future>
#include <thread>
#include "controller/SetupFileOwner.h"

namespace
{
using Answer = Alerts::Answer;
using Kind = OptimisationOutcome::Kind;

struct OptimisationCompletionTest : OptimisationFixture
{
    // The room with a second woofer system: a woofer-system result can then
    // be applied to one pair and leave the other without.
    static constexpr uint32_t kSecondWoofer = 0x10000B;
    void beforeStart() override
    {
        room.populate();
        room.place ({ kSecondWoofer, "R550A", 2, 1 });
    }

    static CalibrationImport::Outcome localImport (Calibration& c) { return c.SetTuneFitValues(); }

    OptimisationCompletion completion (bool saveAsAgain = false, OptimisationCompletion::Import import = localImport)
    {
        return OptimisationCompletion (*controller, *myCalibration, page.get(),
                                       { "Local calibration failed", "Progress", "Optimization Aborted!", saveAsAgain },
                                       std::move (import));
    }

    // The first unit is the farthest: every other one waits 1.8 ms for it.
    void resultsAlignedToTheFirst (const juce::StringArray& serials)
    {
        for (const auto& s : serials)
            work().getChildFile (s + ".txt").replaceWithText (s == serials[0] ? "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n"
                                                                               : "[Time_of_Flight_s] 0.0182\n[Level_dB] -3\n");
    }

    // The setup's units, by id and serial in its order, read under the controller's lock.
    std::vector<std::pair<uint32_t, juce::String>> unitsInOrder()
    {
        return underLock ([this] {
            std::vector<std::pair<uint32_t, juce::String>> units;
            for (auto& d : controller->setup->devices)
                units.emplace_back ((uint32_t) d->deviceId, d->getSerialString());
            return units;
        });
    }

    std::vector<double> unitDelays()
    {
        std::vector<double> delays;
        for (const auto& u : unitsInOrder())
            delays.push_back (sim::stateOr (room.network().snapshot (u.first), "delay.ms", -999.0));
        return delays;
    }

    // The user's system delay at its maximum in the active group: the
    // import's unit delays leave less room and lower it.
    int systemDelayAtItsMaximum()
    {
        int systemDelay = 0;
        locked ([&] {
            auto& g = *controller->setup->activeGroup();
            g.Video_Delay = systemDelay = g.getMaximumVDCDelay();
            for (auto& m : g.models)
                m->setVDCDelay (systemDelay, false);
        });
        return systemDelay;
    }

    void resultsInWorkFolder()
    {
        for (const auto& s : importedSerials())
            work().getChildFile (s + ".txt").replaceWithText ("[Time_of_Flight_s] 0.02\n[Level_dB] -1\n");
    }
};
} // namespace

TEST_F (OptimisationCompletionTest, ResultsAreAppliedOnlyWhenSavedUnderAValidName)
{
    struct Case
    {
        const char* name;
        bool setupHasFile;
        Answer answer;             // to "Save acoustic settings to the Group preset?"
        const char* chosen;        // the Save As answer; "" closes the chooser
        bool applied;
        juce::StringArray titles;  // what the user was shown or asked
    };
    const Case cases[] = {
        { "saved setup, Save", true, Answer::yes, "", true, { "Calibration Completed" } },
        { "saved setup, Cancel", true, Answer::no, "", false, { "Calibration Completed" } },
        { "new setup, valid name", false, Answer::yes, "Control Room.kvo", true, {} },
        { "new setup, chooser closed", false, Answer::yes, "", false, {} },
        { "new setup, rejected character", false, Answer::yes, "Control#Room.kvo", false, { "Error" } },
        { "new setup, blank at the end", false, Answer::yes, "Control Room .kvo", false, { "Error" } },
    };
    resultsInWorkFolder();
    const auto unsavedStamp = calibratedStamp();
    for (const auto& c : cases)
    {
        {
            MainController::PresetsWrite w (*controller);
            controller->setup->activeGroup()->Group_Calibrated = unsavedStamp;
        }
        page->completed = 0;
        alerts.answers = { c.answer };
        const auto before = alerts.shown().size();
        chooser.answers.clear();
        chooser.titles.clear();
        const auto target = juce::String (c.chosen).isEmpty() ? juce::File()
                                                             : controller->setupFilesFolder.getChildFile (c.chosen);
        chooser.answers.push_back (target);
        if (! c.setupHasFile)
            controller->currentSetupPath = {};
        else
            ASSERT_TRUE (controller->files().WriteSetup (controller->currentSetupPathSnapshot(), false));   // as it was before the run

        completion().complete ({ Kind::results, {} });
        settle();

        juce::StringArray shownTitles;
        for (size_t i = before; i < alerts.shown().size(); ++i)
            shownTitles.add (alerts.at (i).title);
        EXPECT_EQ (shownTitles, c.titles) << c.name;
        EXPECT_EQ (page->completed, c.applied ? 1 : 0) << c.name;
        EXPECT_EQ (calibratedStamp() != unsavedStamp, c.applied) << c.name << ": the group takes the results";
        EXPECT_EQ (chooser.titles.size(), c.setupHasFile ? 0 : 1) << c.name << ": Save As only for a new setup";
        if (! c.setupHasFile && target != juce::File())
        {
            EXPECT_EQ (target.existsAsFile(), c.applied) << c.name << ": the setup is written before the results";
        }
        if (c.titles.contains ("Error"))
        {
            // A space at an end is no character of the list: its own reason is given.
            const auto message = alerts.last().message;   // shown() is a copy
            if (juce::String (c.name).contains ("blank"))
                EXPECT_EQ (message, "A setup name cannot begin or end with a space.") << c.name;
            else
                EXPECT_TRUE (message.endsWith ("\n\\ / : * ? | < > \" # % & { } $ ! ' @ + = ` ")) << c.name;
        }
        if (c.applied)
        {
            const auto group = juce::File (myCalibration->GroupDataPath());
            EXPECT_TRUE (group.getChildFile (importedSerials()[0] + ".txt").existsAsFile())
                << c.name << ": the results are kept in the group's data folder";
            const auto written = juce::File (controller->currentSetupPathSnapshot()).loadFileAsString();
            EXPECT_TRUE (written.contains (calibratedStamp()) && ! written.contains (unsavedStamp))
                << c.name << ": the setup file agrees with the data folder\n" << written.substring (0, 2000);
        }
        // The optimiser's files stay in the work folder whatever happened.
        EXPECT_TRUE (work().getChildFile (importedSerials()[0] + ".txt").existsAsFile()) << c.name;
    }
}

// The cloud TuneFit 2 completion asks again after a refused name, until a
// valid one or Cancel: a typo does not lose the cloud result.
TEST_F (OptimisationCompletionTest, TheSaveAsThatAsksAgainTakesTheNextValidName)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> chosen;   // "" closes the chooser
        bool applied;
    };
    const Case cases[] = {
        { "a typo, then a valid name", { "Control#Room.kvo", "Control Room.kvo" }, true },
        { "two typos, then Cancel", { "Control#Room.kvo", "Control%Room.kvo", "" }, false },
    };
    resultsInWorkFolder();
    for (const auto& c : cases)
    {
        page->completed = 0;
        controller->currentSetupPath = {};
        controller->setupFilesFolder.getChildFile ("Control Room.kvo").deleteFile();
        chooser.answers.clear();
        chooser.titles.clear();
        for (auto* name : c.chosen)
            chooser.answers.push_back (juce::String (name).isEmpty() ? juce::File()
                                                                     : controller->setupFilesFolder.getChildFile (name));
        const auto before = alerts.shown().size();

        completion (true).complete ({ Kind::results, {} });
        settle();

        EXPECT_EQ (chooser.titles.size(), c.chosen.size()) << c.name;
        int errors = 0;
        for (size_t i = before; i < alerts.shown().size(); ++i)
            errors += alerts.at (i).title == "Error" ? 1 : 0;
        EXPECT_EQ (errors, c.applied ? 1 : 2) << c.name;
        EXPECT_EQ (page->completed, c.applied ? 1 : 0) << c.name;
        EXPECT_EQ (controller->setupFilesFolder.getChildFile ("Control Room.kvo").existsAsFile(), c.applied) << c.name;
    }
}

// Results the group's data folder did not take whole are kept nowhere: the
// folder stays as it was (no half of the run's files in it), the import is
// given back (the group's stamp and the system delay it had lowered, the
// models, the units), the user is told,
// and the next save (File > Save, any edit, the quit) writes the file as it
// was, so file and folder keep agreeing.
TEST_F (OptimisationCompletionTest, ACopyThatFailedKeepsNothingOfTheResult)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    resultsAlignedToTheFirst (serials);
    work().getChildFile (serials[0] + ".wav").replaceWithText ("new recording");
    work().getChildFile (serials[0] + ".tt").replaceWithText ("new curve");
    struct Case
    {
        const char* what;
        const char* groupName;
        bool obstacle;   // a folder at the name of one result in the group's folder
    };
    for (const auto& c : { Case { "no data folder for the group's name", "../outside", false },
                           Case { "a copy that fails part way", "Group 1", true } })
    {
        SCOPED_TRACE (c.what);
        locked ([&] { controller->setup->activeGroup()->Group_Name = c.groupName; });
        const juce::File setupFile (controller->currentSetupPathSnapshot());
        const auto groupFolder = juce::File (myCalibration->GroupDataPath());
        if (c.obstacle)
        {
            ASSERT_TRUE (groupFolder.getChildFile (serials[1] + ".txt").createDirectory().wasOk());
            groupFolder.getChildFile (serials[0] + ".wav").replaceWithText ("accepted recording");
        }
        const int systemDelay = systemDelayAtItsMaximum();
        ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
        const auto before = setupFile.loadFileAsString();
        const auto stamp = calibratedStamp();
        const auto delays = unitDelays();
        alerts.answers = { Answer::yes };
        const auto shownBefore = alerts.shown().size();
        page->completed = 0;

        completion().complete ({ Kind::results, {} });
        settle();

        ASSERT_EQ (alerts.shown().size(), shownBefore + 2);
        EXPECT_EQ (alerts.last().title, "Calibration not applied");
        EXPECT_TRUE (alerts.last().message.startsWith ("The calibration files could not be copied to the group data folder."))
            << alerts.last().message;
        EXPECT_TRUE (alerts.last().message.contains ("previous settings"));
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (calibratedStamp(), stamp) << "the group is not stamped";
        locked ([&] { EXPECT_EQ (controller->setup->activeGroup()->Video_Delay, systemDelay) << "the system delay is back"; });
        EXPECT_EQ (setupFile.loadFileAsString(), before);
        ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
        EXPECT_EQ (setupFile.loadFileAsString(), before) << "the next save writes nothing of the result";
        size_t i = 0;
        for (const auto& u : unitsInOrder())
            EXPECT_EQ (sim::stateOr (room.network().snapshot (u.first), "delay.ms", -999.0), delays[i++])
                << u.second << ": the unit has its delay back";
        if (c.obstacle)
        {
            juce::StringArray held;
            for (const auto& f : groupFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
                held.add (f.getRelativePathFrom (groupFolder));
            held.sort (false);
            juce::StringArray obstacles (juce::String (serials[0] + ".wav"), juce::String (serials[1] + ".txt"));
            obstacles.sort (false);
            EXPECT_EQ (held, obstacles) << "nothing of the run copied";
            EXPECT_EQ (groupFolder.getChildFile (serials[0] + ".wav").loadFileAsString(), "accepted recording");
            EXPECT_EQ (groupFolder.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
                << "nothing left beside the group's folder";
        }
    }
}

// The adapter's group key is applied on the controller thread, and may land
// while the results are copied (the copy runs without the controller's
// lock). A copy that then fails gives the result back to the group the
// import changed, active or not: its stored settings are the old ones in
// memory and in the next save, the units keep what the active group says,
// and the user is told what is true.
struct OptimisationCompletionGroupsTest : OptimisationCompletionTest
{
    void beforeStart() override
    {
        OptimisationCompletionTest::beforeStart();
        groupNames = { "Mix", "Film" };
    }

    void TearDown() override
    {
        OptimisationCompletion::beforeCopy = nullptr;
        OptimisationCompletionTest::TearDown();
    }

    int activeGroup()
    {
        int active = 0;
        locked ([&] { active = controller->setup->Active_Group; });
        return active;
    }

    // Each group's "Calibrated ..." stamp, in the groups' order.
    std::vector<juce::String> groupStamps()
    {
        std::vector<juce::String> stamps;
        locked ([&] {
            for (auto& g : controller->setup->groups)
                stamps.push_back (g->Group_Calibrated);
        });
        return stamps;
    }
};

TEST_F (OptimisationCompletionGroupsTest, ACopyThatFailedAfterAGroupChangeGivesBackToTheGroupTheImportChanged)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    resultsAlignedToTheFirst (serials);
    // The second group's units wait 2.5 ms: what the units carry while it is active.
    controller->changeGroupBeside (2, false, false);
    settle();
    ASSERT_EQ (activeGroup(), 2);
    locked ([&] {
        for (auto& d : controller->setup->devices)
            if (CalibrationImport::isImported (*d))
                d->model->setDelay (2.5, false);
    });
    const auto secondGroupDelays = unitDelays();
    controller->changeGroupBeside (1, false, false);
    settle();
    ASSERT_EQ (activeGroup(), 1);
    ASSERT_NE (unitDelays(), secondGroupDelays);

    const int systemDelay = systemDelayAtItsMaximum();
    const juce::File setupFile (controller->currentSetupPathSnapshot());
    const auto groupFolder = juce::File (myCalibration->GroupDataPath());
    ASSERT_TRUE (groupFolder.getChildFile (serials[1] + ".txt").createDirectory().wasOk());   // the copy fails
    ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
    const auto before = setupFile.loadFileAsString();
    ASSERT_TRUE (before.contains ("Active_Group: 1"));
    const auto stamps = groupStamps();
    alerts.answers = { Answer::yes };
    const auto shownBefore = alerts.shown().size();
    page->completed = 0;

    // The group changes while the copy runs without the lock (every source's
    // change waits for the task thread the copy runs on: it is made here, in
    // the copy's own turn); the copy goes on once it has.
    bool changedInTime = false;
    OptimisationCompletion::beforeCopy = [this, &changedInTime] {
        ASSERT_EQ (activeGroup(), 1) << "the import ran in the first group";
        controller->changeGroup (2, false);
        changedInTime = activeGroup() == 2;
    };
    completion().complete ({ Kind::results, {} });
    settle();
    OptimisationCompletion::beforeCopy = nullptr;
    ASSERT_TRUE (changedInTime) << "the group key was not applied";

    ASSERT_EQ (alerts.shown().size(), shownBefore + 2);
    EXPECT_EQ (alerts.last().title, "Calibration not applied");
    EXPECT_TRUE (alerts.last().message.startsWith ("The calibration files could not be copied to the group data folder."))
        << alerts.last().message;
    EXPECT_TRUE (alerts.last().message.contains ("previous settings")) << "it is true: they were given back";
    EXPECT_EQ (page->completed, 0);
    EXPECT_EQ (activeGroup(), 2);
    locked ([&] {
        EXPECT_EQ (controller->setup->groups[0]->Group_Calibrated, stamps[0]) << "the first group is not stamped";
        EXPECT_EQ (controller->setup->groups[0]->Video_Delay, systemDelay) << "the first group's system delay is back";
        EXPECT_EQ (controller->setup->groups[1]->Group_Calibrated, stamps[1]);
    });
    EXPECT_EQ (unitDelays(), secondGroupDelays) << "the units carry the active group's settings";
    // The next save, with the second group active. The sample rate of a
    // first-generation notch is what the unit told while its group was
    // active, asked for again when the group next is: left out of the match.
    auto withoutRates = [] (const juce::String& text) {
        juce::StringArray lines;
        lines.addLines (text);
        for (auto& l : lines)
            if (l.startsWith ("SR:"))
                l = "SR:";
        return lines.joinIntoString ("\n");
    };
    ASSERT_TRUE (controller->files().WriteSetup (setupFile.getFullPathName(), false));
    EXPECT_EQ (withoutRates (setupFile.loadFileAsString()), withoutRates (before.replace ("Active_Group: 1", "Active_Group: 2")))
        << "the next save writes nothing of the result";
}

// The group the import changed may also be deleted while the copy runs
// (the group menu): nothing is given back then, and the user is not told
// that anything was.
TEST_F (OptimisationCompletionGroupsTest, ACopyThatFailedAfterItsGroupWasDeletedTellsNothingGivenBack)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    resultsAlignedToTheFirst (serials);
    const auto groupFolder = juce::File (myCalibration->GroupDataPath());
    ASSERT_TRUE (groupFolder.getChildFile (serials[1] + ".txt").createDirectory().wasOk());   // the copy fails
    juce::String otherStamp;
    locked ([&] { otherStamp = controller->setup->groups[1]->Group_Calibrated; });
    alerts.answers = { Answer::yes };
    const auto shownBefore = alerts.shown().size();

    juce::String removed;
    // Deleted on the message thread, as the group menu does; the copy goes on after it.
    OptimisationCompletion::beforeCopy = [this, &removed] {
        std::promise<void> deleted;
        juce::MessageManager::callAsync ([this, &removed, &deleted] {
            GroupPresetList::removeActive (*controller, removed);
            deleted.set_value();
        });
        deleted.get_future().wait();
    };
    completion().complete ({ Kind::results, {} });
    settle();
    OptimisationCompletion::beforeCopy = nullptr;
    ASSERT_EQ (removed, "Mix");

    ASSERT_EQ (alerts.shown().size(), shownBefore + 2);
    EXPECT_EQ (alerts.last().title, "Calibration not applied");
    EXPECT_EQ (alerts.last().message,
               Calibration::copyFailureText (Calibration::CopyOutcome::failed,
                                             controller->workFolder.getChildFile (serials[1] + ".txt").getFullPathName()))
        << "the result that could not be carried is named";
    EXPECT_EQ (page->completed, 0);
    locked ([&] {
        ASSERT_EQ (controller->setup->groups.size(), 1u);
        EXPECT_EQ (controller->setup->groups[0]->Group_Calibrated, otherStamp) << "the remaining group took nothing";
    });
    // The units go to the remaining group, as the group menu does next, and the removed one is released.
    controller->changeGroupBeside (1, false, false);
    settle();
    GroupPresetList::releaseUnlinked (*controller);
}

// The results are for the group whose data folder was chosen (on the
// message thread, when the user said Save). A group change that lands before
// the import runs on the task thread (the adapter's group key on the
// controller thread, or a keyboard or MIDI change waiting in the task queue)
// must not stamp the group now active with a calibration whose files go to
// the other group's folder: nothing is applied or copied, and the user is told.
// So must a rename of the group itself (the edit page, on the message thread):
// its files would go to the old name's folder.
TEST_F (OptimisationCompletionGroupsTest, AGroupChangeBeforeTheImportRunsAppliesNothing)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    resultsAlignedToTheFirst (serials);
    struct Case
    {
        const char* what;
        enum { adapterKey, queuedKeyboard, rename } change;
    };
    for (const auto& c : { Case { "the adapter's group key", Case::adapterKey },
                           Case { "a keyboard change still queued", Case::queuedKeyboard },
                           Case { "a rename of the active group", Case::rename } })
    {
        SCOPED_TRACE (c.what);
        controller->changeGroupBeside (1, false, false);
        settle();
        ASSERT_EQ (activeGroup(), 1);
        const auto firstFolder = juce::File (myCalibration->GroupDataPath());
        const auto stamps = groupStamps();
        alerts.answers = { Answer::yes };
        const auto shownBefore = alerts.shown().size();
        page->completed = 0;

        // The task thread is held until the completion has chosen the
        // folder; the group change then lands before the import runs.
        std::promise<void> release;
        bool changedInTime = c.change != Case::adapterKey;
        ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
        if (c.change == Case::queuedKeyboard)
            controller->changeGroupBeside (2, false, false);
        // The adapter's key: the controller thread takes it at its next poll
        // and queues the step, here ahead of the completion.
        if (c.change == Case::adapterKey)
        {
            controller->adapter->groupStep = 1;
            controller->adapter->pending = true;
            for (int i = 0; i < 60000 && controller->adapter->pending.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            changedInTime = ! controller->adapter->pending.load();
        }
        completion().complete ({ Kind::results, {} });
        if (c.change == Case::rename)
            locked ([&] { controller->setup->activeGroup()->Group_Name = "Mix renamed"; });
        release.set_value();
        settle();
        ASSERT_TRUE (changedInTime) << "the group key was not applied";
        ASSERT_EQ (activeGroup(), c.change == Case::rename ? 1 : 2);

        EXPECT_EQ (alerts.shown().size(), shownBefore + 2) << "a question and the refusal";
        EXPECT_EQ (alerts.last().title, "Calibration not applied");
        EXPECT_EQ (alerts.last().message, Calibration::groupChangedText());
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (groupStamps(), stamps) << "neither group is stamped";
        EXPECT_FALSE (firstFolder.getChildFile (serials[0] + ".txt").exists()) << "nothing copied";
        EXPECT_FALSE (juce::File (myCalibration->GroupDataPath()).getChildFile (serials[0] + ".txt").exists());
    }
}

// File > Open (or the recent list) saves the setup it leaves first. That
// save must not write a calibration whose files the group's data folder then
// does not take: the leaving setup's file keeps what it had, whether the open
// was chosen while the copy runs or just before the completion's import was
// asked for (its save, in the open's turn, would then come during the import).
TEST_F (OptimisationCompletionTest, AnOpenChosenWhileResultsAreAppliedSavesNoResultTheCopyLost)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    resultsAlignedToTheFirst (serials);
    const juce::File mine (controller->currentSetupPathSnapshot());
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    // What the adapter and the units tell of themselves (versions, notch
    // sample rates) the poll asks again after a read: left out of the match.
    auto withoutUnitsOwn = [] (const juce::String& text) {
        juce::StringArray lines;
        lines.addLines (text);
        for (auto& l : lines)
            for (const char* key :
                 { "SR:", "Hardware_Version:", "DSP_Sw_Version:", "Micro_Sw_Version:", "Adapter_SW_Version:" })
                if (l.startsWith (key))
                    l = key;
        return lines.joinIntoString ("\n");
    };
    auto chooseRecent = [this, &other] {
        for (int i = 0; i < RecentSetupFiles::kSize; ++i)
            if (juce::File (controller->files().recentSetupFiles[i]) == other)
            {
                bool refresh = false;
                return FileMenuActions::perform (AppMenus::firstRecentId + i, refresh);
            }
        return false;
    };
    // Runs on the message thread and waits there for it (the task thread's side).
    auto onMessageThread = [] (std::function<void()> step) {
        std::promise<void> done;
        juce::MessageManager::callAsync ([&step, &done] {
            step();
            done.set_value();
        });
        done.get_future().wait();
    };

    for (const bool duringTheCopy : { true, false })
    {
        SCOPED_TRACE (duringTheCopy ? "chosen during the copy" : "chosen before the import was asked for");
        ASSERT_TRUE (controller->files().ReadSetup (mine.getFullPathName()));
        const auto groupFolder = juce::File (myCalibration->GroupDataPath());
        ASSERT_TRUE (groupFolder.getChildFile (serials[1] + ".txt").createDirectory().wasOk());   // the copy fails
        ASSERT_TRUE (controller->files().WriteSetup (mine.getFullPathName(), false));
        const auto before = mine.loadFileAsString();
        alerts.answers = { Answer::yes };
        const auto shownBefore = alerts.shown().size();

        bool chosen = false;
        std::promise<void> release, imported;
        if (duringTheCopy)
        {
            OptimisationCompletion::beforeCopy = [&] { onMessageThread ([&] { chosen = chooseRecent(); }); };
            completion().complete ({ Kind::results, {} });
        }
        else
        {
            // The open's turn comes before the import: the task thread is held
            // until both are asked for, and the message thread until the
            // import has run, so a save left to the open's turn would come
            // between the import and the copy.
            ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
            chosen = chooseRecent();
            completion().complete ({ Kind::results, {} });
            juce::MessageManager::callAsync ([done = imported.get_future().share()] {
                done.wait_for (std::chrono::seconds (60));
            });
            OptimisationCompletion::beforeCopy = [&] {
                imported.set_value();
                onMessageThread ([] {});
            };
            release.set_value();
        }
        settle();
        EXPECT_TRUE (dispatchUntil ([this] { return ! SetupOpening::running (*controller); }, 30000))
            << "the setup opening did not end";
        OptimisationCompletion::beforeCopy = nullptr;
        ASSERT_TRUE (chosen);

        ASSERT_GE (alerts.shown().size(), shownBefore + 2);
        EXPECT_EQ (alerts.at (shownBefore + 1).title, "Calibration not applied");
        EXPECT_EQ (juce::File (controller->currentSetupPathSnapshot()), other) << "the open went on";
        EXPECT_EQ (withoutUnitsOwn (mine.loadFileAsString()), withoutUnitsOwn (before))
            << "the leaving setup's file holds nothing of the lost result";
    }
}

// A result applied to some units only is kept, and the user is told which
// loudspeakers the optimiser left without a usable result (the log alone
// said so before): every one, also the main monitor of a woofer system whose
// woofer extension's own result was unusable (the pair took nothing).
TEST_F (OptimisationCompletionTest, UnitsWithoutAResultAreNamedToTheUser)
{
    const auto serials = importedSerials();
    ASSERT_GE (serials.size(), 2);
    // Each woofer extension with a main monitor of its own.
    juce::StringArray woofers, mains;
    locked ([&] {
        for (auto& d : controller->setup->devices)
            if (d->model != nullptr && d->model->className == "WooferExtensionGen2")
            {
                mains.add (serials[woofers.size()]);
                woofers.add (d->getSerialString());
                d->model->setSubwooferPhaseWith (mains[mains.size() - 1], false);
            }
    });
    ASSERT_EQ (woofers.size(), 2);
    const juce::String wooferResult = R"({"XO_to_main": 85.9, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    auto others = serials;
    others.remove (0);

    struct Case
    {
        const char* what;
        OptimisationCompletion::Import import;
        std::vector<std::pair<juce::String, juce::String>> files;   // in the work folder
        juce::StringArray named;
    };
    const std::vector<Case> cases {
        { "local results, one unit's file without a value", localImport,
          { { serials[0] + ".txt", "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n" }, { serials[1] + ".txt", "[Foo] 1\n" } },
          others },
        { "woofer systems, one woofer extension's file a gateway's page",
          [] (Calibration& c) { return c.SetWooferExtensionCalValues(); },
          { { woofers[0] + "_WS.txt", wooferResult }, { mains[0] + "_Main.txt", wooferResult },
            { woofers[1] + "_WS.txt", "<html>502 Bad Gateway</html>" }, { mains[1] + "_Main.txt", wooferResult } },
          { woofers[1], mains[1] } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& [name, text] : c.files)
            work().getChildFile (name).replaceWithText (text);
        alerts.answers = { Answer::yes };
        const auto before = alerts.shown().size();
        page->completed = 0;
        completion (false, c.import).complete ({ Kind::results, {} });
        settle();

        ASSERT_EQ (alerts.shown().size(), before + 2);
        EXPECT_EQ (alerts.at (before).title, "Calibration Completed");
        EXPECT_EQ (alerts.last().title, "Calibration incomplete");
        EXPECT_EQ (alerts.last().message,
                   "The optimiser gave no usable result for these loudspeakers:\n" + c.named.joinIntoString (", "));
        EXPECT_EQ (page->completed, 1);
    }
}

TEST_F (OptimisationCompletionTest, FailuresAndCancelAreShownAndApplyNothing)
{
    struct Case
    {
        OptimisationOutcome outcome;
        const char* title;
        const char* message;   // nullptr: any text
    };
    const Case cases[] = {
        { { Kind::failed, "Not enough positions measured" }, "Local calibration failed", "Not enough positions measured" },
        { { Kind::failed, "" }, "Local calibration failed", "" },
        { { Kind::noResult, {} }, "Local calibration failed", nullptr },
        { { Kind::notStarted, "No program at /x/v_stereo.sh" }, "Local calibration failed", nullptr },
        { { Kind::cancelled, {} }, "Progress", "Optimization Aborted!" },
    };
    resultsInWorkFolder();   // lying there must not matter
    const auto stamp = calibratedStamp();
    for (const auto& c : cases)
    {
        const auto before = alerts.shown().size();
        completion().complete (c.outcome);
        settle();
        ASSERT_EQ (alerts.shown().size(), before + 1);
        const auto shown = alerts.last();
        EXPECT_EQ (shown.title, c.title);
        EXPECT_TRUE (shown.warning);
        if (c.message != nullptr)
            EXPECT_EQ (shown.message, c.message);
        else
            EXPECT_TRUE (shown.message.isNotEmpty()) << c.title;
        EXPECT_EQ (page->completed, 0);
        EXPECT_EQ (calibratedStamp(), stamp);
    }
    EXPECT_FALSE (work().getChildFile ("error.txt").existsAsFile()) << "nothing written by the completion";
}

TEST_F (OptimisationCompletionTest, APageThatHasGoneGetsNothing)
{
    resultsInWorkFolder();
    const auto stamp = calibratedStamp();
    auto finish = completion();
    page.reset();   // a language change or another setup rebuilt the wizard
    finish.complete ({ Kind::results, {} });
    settle();
    EXPECT_TRUE (alerts.shown().empty()) << "no question about results for a page that has gone";
    EXPECT_EQ (calibratedStamp(), stamp);
}

TEST_F (OptimisationCompletionTest, ResultsNoUnitCouldTakeAreReportedNotCompleted)
{
    for (const auto& s : importedSerials())
        work().getChildFile (s + ".txt").replaceWithText ("");
    alerts.answers = { Answer::yes };
    completion().complete ({ Kind::results, {} });
    settle();
    EXPECT_EQ (titles(), juce::StringArray ({ "Calibration Completed", "Calibration not applied" }));
    EXPECT_EQ (page->completed, 0);
}

// An open that lands while the import and the copy wait on the task thread:
// nothing goes into the setup opened, its folder or its file, and the user
// is told.
TEST_F (OptimisationCompletionTest, ASetupOpenedBeforeTheImportRunsTakesNothing)
{
    resultsInWorkFolder();
    const auto mine = juce::File (controller->currentSetupPathSnapshot());
    const auto other = controller->setupFilesFolder.getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    const auto otherBefore = other.loadFileAsString();
    ASSERT_TRUE (controller->files().ReadSetup (mine.getFullPathName()));
    const auto stamp = calibratedStamp();
    const auto mineGroup = juce::File (myCalibration->GroupDataPath());
    page->completed = 0;
    alerts.answers = { Answer::yes };
    const auto before = alerts.shown().size();

    std::promise<void> release;
    ControllerTasks::shared().post ([held = release.get_future().share()] { held.wait(); });
    completion().complete ({ Kind::results, {} });
    const bool opened = controller->files().ReadSetup (other.getFullPathName());
    release.set_value();
    ASSERT_TRUE (opened);
    settle();

    ASSERT_GT (alerts.shown().size(), before);
    EXPECT_EQ (alerts.last().title, "Calibration not applied");
    EXPECT_EQ (alerts.last().message, Calibration::copyFailureText (Calibration::CopyOutcome::setupChanged));
    EXPECT_EQ (page->completed, 0);
    EXPECT_EQ (calibratedStamp(), stamp) << "the opened setup's group took no result";
    EXPECT_EQ (other.loadFileAsString(), otherBefore);
    EXPECT_FALSE (juce::File (myCalibration->GroupDataPath()).getChildFile (importedSerials()[0] + ".txt").exists());
    EXPECT_FALSE (mineGroup.getChildFile (importedSerials()[0] + ".txt").exists());
}

// The import stamps the group on its worker under the controller's lock; the
// windows read the stamp from the controller's copy, which the import takes
// again before it lets the lock go: a window reading it while a poll step
// holds the lock next sees the group calibrated.
TEST_F (OptimisationCompletionTest, TheImportsStampIsInTheCopyTheWindowsReadWhileAPollStepHoldsTheLock)
{
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->activeGroup()->Group_Calibrated = "Not calibrated!";
    }
    ASSERT_TRUE (controller->levelPresets().has_value());
    ASSERT_FALSE (controller->levelPresets()->calibrated);
    resultsInWorkFolder();
    ASSERT_TRUE (myCalibration->SetTuneFitValues().ok());

    HeldLock poll (controller->controllerMutex);
    const auto presets = controller->levelPresets();
    ASSERT_TRUE (presets.has_value());
    EXPECT_TRUE (presets->calibrated);
    EXPECT_TRUE (poll.release()) << "the read waited for the poll step";
}
