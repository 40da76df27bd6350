#include "MenuActionsFixture.h"
#include "ui/PageSettling.h"
#include "TestLogger.h"

// File > Exit with the setup's folder gone: the program stays, says why and
// asks. Cancel keeps it as it was; Save As... saves it elsewhere and the
// program still stays; Quit without saving quits, and the shutdown then
// writes nothing and reports no failure.
TEST_F (MenuActionsTest, AnExitThatCannotWriteTheSetupStaysAndLetsTheUserSaveElsewhereOrQuitWithoutSaving)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    using Answer = ScriptedAlerts::Answer;
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    for (const auto answer : { Answer::cancel, Answer::yes, Answer::no })
    {
        SCOPED_TRACE (answer == Answer::cancel ? "Cancel" : answer == Answer::yes ? "Save As..." : "Quit without saving");
        ASSERT_TRUE (gone.createDirectory());
        ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
        ASSERT_TRUE (gone.deleteRecursively());
        const auto elsewhere = setupFiles().getChildFile ("elsewhere " + juce::String ((int) answer) + ".kvo");
        chooser.answers = { elsewhere };
        alerts.answers = { answer };
        const auto before = alerts.shown().size();
        pick (AppMenus::file, 8);
        // The question comes once the write beside has been refused.
        ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; })) << "quit without a word";
        // Save As... copies the data folder (if any) beside the window, then
        // writes its file beside too.
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }));
        ASSERT_TRUE (settled());
        if (answer == Answer::yes)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == elsewhere.getFullPathName(); }));
        }
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_TRUE (alerts.last().message.contains (gone.getFullPathName())) << alerts.last().message;
        EXPECT_TRUE (alerts.last().message.endsWith ("Save the setup under another name before quitting, or quit without saving it?"));
        // Quit without saving quits once the settings' writes and the task
        // thread's work have ended, which settled() does not wait for.
        if (answer == Answer::no)
        {
            EXPECT_TRUE (dispatchUntil ([&] { return quits == 1; })) << "no quit after Quit without saving";
        }
        EXPECT_EQ (quits, answer == Answer::no ? 1 : 0);
        EXPECT_EQ (elsewhere.existsAsFile(), answer == Answer::yes);
        EXPECT_EQ (controller->currentSetupPath, (answer == Answer::yes ? elsewhere : setup).getFullPathName());
    }
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));
    EXPECT_FALSE (setup.existsAsFile()) << "saved after Quit without saving";
}

// File > Open, Open Recent and New over a setup the user changed whose file
// cannot be written (its folder read-only, the disk full): the exit's
// question comes first, while that setup is still the one in place, and each
// answer does what it says. Cancel stays on it as it was; "Open without
// saving" / "Continue without saving" goes on and writes nothing; Save As...
// saves it elsewhere and then goes on to what was chosen, and a Save As
// cancelled stays on it.
TEST_F (MenuActionsTest, OpenOpenRecentAndNewOverASetupThatCannotBeWrittenAskBeforeAnythingIsDropped)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    openWindow();
    using Answer = ScriptedAlerts::Answer;
    enum class Request { open, openRecent, cloud, create };
    enum class Disk { readOnly, full };
    const auto roomFolder = setupFiles().getSiblingFile ("Locked");
    const auto setup = roomFolder.getChildFile ("Room.kvo");
    const auto other = setupFiles().getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    std::signal (SIGXFSZ, SIG_IGN);
    // Whatever made the file unwritable, undone when the user answers (the
    // disk's room freed) and at the latest at the case's end.
    struct Unwritable
    {
        juce::File folder;
        std::optional<WithoutPermissionBypass> noBypass;
        std::optional<rlimit> saved;
        // The setup is written on the task thread: its capabilities are its
        // own, lowered and given back there, in the queue's order.
        std::shared_ptr<std::optional<WithoutPermissionBypass>> onTheTaskThread;
        void lowerOnTheTaskThread()
        {
            onTheTaskThread = std::make_shared<std::optional<WithoutPermissionBypass>>();
            ControllerTasks::shared().post ([lowered = onTheTaskThread] { lowered->emplace(); });
        }
        void lift()
        {
            if (onTheTaskThread != nullptr)
                ControllerTasks::shared().post ([lowered = std::move (onTheTaskThread)] { lowered->reset(); });
            onTheTaskThread = nullptr;
            noBypass.reset();
            if (saved)
                ::setrlimit (RLIMIT_FSIZE, &*saved);
            saved.reset();
            const DiskWatch::TestsOwn testsOwn;
            ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        }
        ~Unwritable() { lift(); }
    };
    int n = 0;
    for (const auto disk : { Disk::readOnly, Disk::full })
        for (const auto request : { Request::open, Request::openRecent, Request::cloud, Request::create })
            for (const auto& [answer, saveAsCancelled] : std::vector<std::pair<Answer, bool>> {
                     { Answer::cancel, false }, { Answer::no, false }, { Answer::yes, false }, { Answer::yes, true } })
            {
                // The full disk is the process's own file size limit, which
                // the cloud's download would meet before the leaving save.
                if (request == Request::cloud && disk == Disk::full)
                    continue;
                SCOPED_TRACE (juce::String (disk == Disk::readOnly ? "read-only folder, " : "full disk, ")
                              + (request == Request::open         ? "Open, "
                                 : request == Request::openRecent ? "Open Recent, "
                                 : request == Request::cloud      ? "Open from Cloud, "
                                                                  : "New, ")
                              + (answer == Answer::cancel ? "Cancel"
                                 : answer == Answer::no ? "without saving"
                                 : saveAsCancelled      ? "Save As... cancelled"
                                                        : "Save As..."));
                ++n;
                // The setup as written to its file, then changed in memory only.
                ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
                if (request == Request::cloud)
                {
                    ASSERT_NO_FATAL_FAILURE (keepInCloud (other));
                    mainComponent->showMainPanel (false);   // the cloud's page a Cancel left goes
                }
                ASSERT_TRUE (roomFolder.createDirectory());
                ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
                const juce::String changed = "Only in memory " + juce::String (n);
                locked ([&] { controller->setup->groups[0]->Group_Name = changed; });
                const auto elsewhere = setupFiles().getChildFile ("Elsewhere " + juce::String (n) + ".kvo");
                chooser.answers.clear();
                if (request == Request::open)
                    chooser.answers.push_back (other);
                if (! saveAsCancelled)
                    chooser.answers.push_back (elsewhere);
                alerts.answers = { answer };
                // Nothing is dropped unless the user says so or it was saved.
                const bool stays = answer == Answer::cancel || saveAsCancelled;

                Unwritable unwritable { roomFolder, {}, {}, {} };
                if (disk == Disk::readOnly)
                {
                    ASSERT_EQ (::chmod (roomFolder.getFullPathName().toRawUTF8(), 0555), 0);
                    unwritable.noBypass.emplace();
                    if (! unwritable.noBypass->active())
                        GTEST_SKIP() << "the powers that write past a folder's permissions could not be dropped";
                    unwritable.lowerOnTheTaskThread();
                }
                else
                {
                    rlimit limit {};
                    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
                    unwritable.saved = limit;
                    limit.rlim_cur = 256;   // less than a setup file
                    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
                }
                bool askedOverTheChangedSetup = false;
                alerts.whileAsked = [&] {
                    askedOverTheChangedSetup = controller->currentSetupPath == setup.getFullPathName()
                                               && controller->setup->groups[0]->Group_Name == changed;
                    unwritable.lift();
                };
                const auto before = alerts.shown().size();
                const auto* pageBefore = page();
                if (request == Request::open)
                    pick (AppMenus::file, FileMenuActions::openItem);
                else if (request == Request::cloud)
                {
                    ASSERT_NO_FATAL_FAILURE (openFromCloud (other));
                    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 15000))
                        << "nothing asked after the cloud's download";
                }
                else if (request == Request::create)
                    pick (AppMenus::file, FileMenuActions::newItem);
                else
                {
                    int at = 0;
                    while (at < controller->files().recentSetupFiles.filled()
                           && controller->files().recentSetupFiles[at] != other.getFullPathName())
                        ++at;
                    ASSERT_LT (at, controller->files().recentSetupFiles.filled());
                    pick (AppMenus::file, AppMenus::firstRecentId + at);
                }
                ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
                ASSERT_TRUE (settled());
                unwritable.lift();

                const auto shown = alerts.shown();
                // The cloud's open tells its download once the setup is read.
                const bool toldDownloaded = request == Request::cloud && ! stays;
                ASSERT_EQ (shown.size(), before + (toldDownloaded ? 2 : 1)) << "one question, and nothing else";
                const auto& question = shown[before];
                EXPECT_EQ (question.title, "Setup not saved");
                EXPECT_TRUE (question.warning) << "a failure asked about carries the warning icon";
                if (toldDownloaded)
                {
                    EXPECT_EQ (shown.back().message, "Setup file downloaded from Varkelo Cloud.");
                }
                EXPECT_TRUE (question.message.contains (setup.getFullPathName())) << question.message;
                EXPECT_TRUE (question.message.endsWith (
                    request == Request::create
                        ? "Save the setup under another name before making a new one, or continue without saving it?"
                        : "Save the setup under another name before opening another, or open without saving it?"))
                    << question.message;
                EXPECT_TRUE (askedOverTheChangedSetup) << "the setup was left before the question";

                EXPECT_FALSE (setup.loadFileAsString().contains (changed));
                EXPECT_EQ (elsewhere.existsAsFile(), answer == Answer::yes && ! saveAsCancelled);
                if (elsewhere.existsAsFile())
                {
                    EXPECT_TRUE (elsewhere.loadFileAsString().contains (changed));
                }
                if (stays)
                {
                    EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
                    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), changed);
                    if (answer == Answer::cancel && request == Request::cloud)
                        EXPECT_NE (dynamic_cast<CloudOpen*> (page()), nullptr) << "the cloud's page stays";
                    else if (answer == Answer::cancel)
                        EXPECT_EQ (page(), pageBefore) << "the page the user was on stays";
                    else
                        EXPECT_TRUE (mainComponent->mainPanelShown());
                }
                else if (request == Request::create)
                {
                    EXPECT_EQ (controller->currentSetupPath, "");
                    EXPECT_NE (dynamic_cast<CreateLayoutComponent*> (page()), nullptr);
                }
                else
                {
                    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
                    EXPECT_TRUE (mainComponent->mainPanelShown());
                }
            }
}

// A setup file keeps the rules its owner gave it. One the user may not write
// (0444) in a folder they may write is not replaced: File > Save says why
// with its path, and File > Open over it asks as for a read-only folder,
// offering Save As. One they may write (0664, of a group shared with others)
// is replaced keeping its mode and its group. Run as an ordinary user would,
// on the message thread and on the task thread that writes.
TEST_F (MenuActionsTest, ASetupFileKeepsItsOwnersRulesAndOneTheUserMayNotWriteIsNotReplaced)
{
    openWindow();
    const auto shared = setupFiles().getSiblingFile ("Shared");
    const auto setup = shared.getChildFile ("Room.kvo");
    const auto other = setupFiles().getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    constexpr gid_t kSharedGroup = 4242;
    struct Case
    {
        const char* name;
        mode_t mode;
        bool mayWrite;
    };
    int n = 0;
    for (const Case c : { Case { "0444", 0444, false }, Case { "0664", 0664, true } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
        ASSERT_TRUE (shared.createDirectory());
        ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
        const auto path = setup.getFullPathName().toStdString();
        ASSERT_EQ (::chown (path.c_str(), (uid_t) -1, kSharedGroup), 0);
        ASSERT_EQ (::chmod (path.c_str(), c.mode), 0);
        juce::MemoryBlock before;
        ASSERT_TRUE (setup.loadFileAsData (before));
        const juce::String changed = "Changed " + juce::String (++n);
        locked ([&] { controller->setup->groups[0]->Group_Name = changed; });

        auto onTheTaskThread = std::make_shared<std::optional<WithoutPermissionBypass>>();
        {
            WithoutPermissionBypass asUser;
            if (! asUser.active())
                GTEST_SKIP() << "the powers that write past a file's permissions could not be dropped";
            ControllerTasks::shared().post ([onTheTaskThread] { onTheTaskThread->emplace(); });
            const auto shownBefore = alerts.shown().size();
            pick (AppMenus::file, FileMenuActions::saveItem);
            ASSERT_TRUE (settled());
            const auto shown = alerts.shown();
            if (c.mayWrite)
            {
                EXPECT_EQ (shown.size(), shownBefore) << (shown.empty() ? juce::String() : shown.back().message);
            }
            else
            {
                ASSERT_EQ (shown.size(), shownBefore + 1) << "the refusal was not told";
                EXPECT_EQ (shown.back().title, "Setup not saved");
                EXPECT_EQ (shown.back().message, "The setup could not be saved.\nThere is no permission to write there ("
                                                     + juce::String (std::strerror (EACCES)) + "):\n"
                                                     + setup.getFullPathName());

                // Leaving it asks, with Save As, as for a read-only folder;
                // Cancel stays on it.
                chooser.answers = { other };
                alerts.answers = { ScriptedAlerts::Answer::cancel };
                pick (AppMenus::file, FileMenuActions::openItem);
                ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
                ASSERT_TRUE (settled());
                ASSERT_EQ (alerts.shown().size(), shownBefore + 2);
                const auto question = alerts.shown().back();
                EXPECT_EQ (question.title, "Setup not saved");
                EXPECT_TRUE (question.message.contains (setup.getFullPathName())) << question.message;
                EXPECT_TRUE (question.message.endsWith (
                    "Save the setup under another name before opening another, or open without saving it?"))
                    << question.message;
                EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
                EXPECT_EQ (controller->setup->groups[0]->Group_Name, changed);
            }
            ControllerTasks::shared().post ([onTheTaskThread] { onTheTaskThread->reset(); });
            ASSERT_TRUE (settled());
        }

        struct stat st {};
        ASSERT_EQ (::stat (path.c_str(), &st), 0);
        EXPECT_EQ (st.st_mode & 07777, c.mode);
        EXPECT_EQ (st.st_gid, kSharedGroup);
        juce::MemoryBlock after;
        ASSERT_TRUE (setup.loadFileAsData (after));
        if (c.mayWrite)
        {
            EXPECT_TRUE (setup.loadFileAsString().contains (changed));
        }
        else
        {
            EXPECT_TRUE (after == before) << "a file the user may not write was replaced";
        }
        ASSERT_EQ (::chmod (path.c_str(), 0644), 0);
    }
}

// A second request to quit while "Setup not saved" is up is answered by that
// question: no second one comes over it, and its Cancel keeps the program.
TEST_F (MenuActionsTest, AnExitWhileSetupNotSavedIsUpAsksNoSecondQuestion)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (gone.getChildFile ("Room.kvo").getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());
    alerts.answers = { ScriptedAlerts::Answer::cancel, ScriptedAlerts::Answer::cancel };
    const auto before = alerts.shown().size();
    bool askedAgain = false;
    alerts.whileAsked = [&] {
        const auto asked = alerts.shown().size();
        pick (AppMenus::file, 8);
        askedAgain = alerts.shown().size() != asked;
    };
    pick (AppMenus::file, 8);
    // The question comes once the write beside has been refused.
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_EQ (alerts.shown().size(), before + 1) << "asked " << alerts.shown().size() - before << " times";
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_FALSE (askedAgain);
    EXPECT_EQ (quits, 0);
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));
}

// The quit's save on a disk that does not answer: the quit waits for it in
// its window, never unseen, and that window's Cancel, Exit again or a
// SIGTERM ends the program at once, asking nothing. Here the program goes on
// (the end is the test's): once the disk answers the quit follows the
// write, once, and the shutdown then finds the file holding the setup and
// touches the disk no more.
TEST_F (MenuActionsTest, TheQuitsSaveOnADiskThatDoesNotAnswerWaitsInItsWindowAndASecondRequestEndsAtOnce)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("studio.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    struct EndGoes
    {
        ~EndGoes() { QuitSteps::installEnd (nullptr); }
    } endGoes;
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> armed { false };
    std::atomic<int> setupWrites { 0 };
    disk.onTouching = [&] (const std::string& path) {
        if (! juce::String (path).endsWith (".kvo"))
            return;
        ++setupWrites;
        if (armed.exchange (false))
            hold->hold();
    };
    CopiesEnd writesEnd ([&] {
        if (hold != nullptr)
            hold->release();
        settleTasks();
    });

    enum class First { exit, signal };
    enum class Second { exitAgain, signalAgain, cancel };
    struct Case
    {
        const char* name;
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Cancel", First::exit, Second::cancel },
        { "Exit, then SIGTERM", First::exit, Second::signalAgain },
        { "SIGTERM, then SIGTERM", First::signal, Second::signalAgain },
        { "SIGTERM, then Exit", First::signal, Second::exitAgain },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hold = std::make_unique<CopyHold>();
        armed = true;
        ends = quits = 0;
        const auto questions = alerts.shown().size();
        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the save never reached the disk";
        ASSERT_TRUE (dispatchUntil (
            [] {
                auto* w = JobWindow::latest();
                return w != nullptr && w->shown() && w->cancelOffered();
            },
            10000))
            << "the quit waits unseen";
        auto* quitsWindow = JobWindow::latest();
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        EXPECT_EQ (ends, 0);

        if (c.second == Second::exitAgain)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else if (c.second == Second::signalAgain)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        else
            quitsWindow->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked";
        EXPECT_TRUE (hold->isHeld()) << "it waited for the disk";
        EXPECT_EQ (quits, 0);

        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the save";
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
    }
    const int writesBefore = setupWrites.load();
    EXPECT_TRUE (QuitSteps::prepare ({}));
    EXPECT_EQ (setupWrites.load(), writesBefore) << "the shutdown wrote the setup again";
}

// A quit whose save a disk that does not answer holds ends at once at its
// bound, logged with what it waited for: a signal's (nobody is there to
// press the window's Cancel, and a logout waits for a program only some tens
// of seconds) and one the user asked for (File > Exit) and walked away from.
// The bounds are shortened here; the program's own are no longer than a
// logout gives and than a minute. The program goes on here (the end is the
// test's): once the disk answers, the quit follows the save, and the bound
// ends nothing more.
TEST_F (MenuActionsTest, AQuitWhoseSaveTheDiskHoldsEndsAtItsBound)
{
    EXPECT_LE (QuitSteps::signalBoundMs(), 20000) << "a logout ends the program before its bound";
    EXPECT_LE (QuitSteps::quitWaitBoundMs(), 60000) << "a quit the user left waits for the disk on and on";
    // Installed before the controller's threads log.
    TestLogger log;
    openWindow();
    const auto saved = setupFiles().getChildFile ("studio.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    QuitSteps::installQuit ([&] { ++quits; });
    QuitSteps::installSignalBound (300);
    QuitSteps::installQuitWaitBound (300);
    struct EndGoes
    {
        ~EndGoes()
        {
            QuitSteps::installEnd (nullptr);
            QuitSteps::installQuit (nullptr);
            QuitSteps::installSignalBound (0);
            QuitSteps::installQuitWaitBound (0);
        }
    } endGoes;
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> armed { false };
    disk.onTouching = [&] (const std::string& path) {
        if (juce::String (path).endsWith (".kvo") && armed.exchange (false))
            hold->hold();
    };
    CopiesEnd writesEnd ([&] {
        if (hold != nullptr)
            hold->release();
        settleTasks();
    });

    struct Case
    {
        const char* name;
        bool bySignal;
        const char* logged;
    };
    const Case cases[] = {
        { "SIGTERM", true, "The quit asked by a signal did not end within" },
        { "File > Exit", false, "The quit did not end within 60 s while it waited for the setup's save" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hold = std::make_unique<CopyHold>();
        armed = true;
        ends = quits = 0;
        const int linesBefore = log.countContaining (c.logged);
        if (c.bySignal)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        else
            pick (AppMenus::file, 8);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); })) << "the save never reached the disk";
        EXPECT_TRUE (dispatchUntil ([&] { return ends > 0; })) << "the quit outlived its bound";
        EXPECT_EQ (ends, 1);
        EXPECT_EQ (log.countContaining (c.logged), linesBefore + 1);
        EXPECT_EQ (quits, 0);

        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }))
            << "the quit never followed the save";
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }));
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (ends, 1) << "the bound ended the program again";
        EXPECT_EQ (quits, 1);
    }
    EXPECT_TRUE (QuitSteps::prepare ({}));
}

// A SIGTERM while "Setup not saved" is up quits without waiting for an
// answer: nobody may be there to give one. The shutdown then leaves the disk
// alone (the save was refused already) and the program ends with an error.
TEST_F (MenuActionsTest, ASigtermWhileSetupNotSavedIsUpQuitsAndTheShutdownWritesNothingMore)
{
    openWindow();
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());
    alerts.answers = { ScriptedAlerts::Answer::cancel };
    const auto before = alerts.shown().size();
    int quitsUnderTheQuestion = -1;
    alerts.whileAsked = [&] {
        EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ({}));
        // The quit follows the task thread's work still under way (the
        // refused write's end), as a question's own loop delivers it.
        dispatchUntil ([&] { return quits > 0; }, 10000);
        quitsUnderTheQuestion = quits;
    };
    pick (AppMenus::file, 8);
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_EQ (quitsUnderTheQuestion, 1) << "the SIGTERM waited for the answer";
    EXPECT_EQ (quits, 1) << "the answer acted after the SIGTERM";
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_FALSE (QuitSteps::prepare ({})) << "ended as if saved";
    EXPECT_FALSE (setup.existsAsFile()) << "written at the shutdown";
}

// Types keys into a question's alert window through the X server, one at a
// time, once the box has come up and one of its buttons has the keyboard (a
// key that answers ends the loop before the next one). Past its bound it
// closes every box with its safe answer and says so.
struct KeysToQuestion : juce::Timer
{
    // With `lateMaps`, the box's window is mapped and focused only once it
    // has come up in the program, as a busy window manager does it.
    KeysToQuestion (juce::String boxTitle, std::vector<std::string> toType, XInput::LateMaps* lateMaps = nullptr)
        : title (std::move (boxTitle)), keys (std::move (toType)), late (lateMaps)
    {
        startTimer (50);
    }
    ~KeysToQuestion() override { stopTimer(); }

    juce::String title;
    std::vector<std::string> keys;
    XInput::LateMaps* late = nullptr;
    size_t typed = 0;
    juce::String focusedAtOpen;   // the text of the button with the focus
    bool timedOut = false;
    bool seen = false;   // the box came up
    const juce::uint32 end = juce::Time::getMillisecondCounter() + 20000;

    // The box came up and went, or the bound ran out.
    bool over() const { return timedOut || (seen && ! OpenAlertWindows::open (OpenAlertWindows::titled (title))); }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            timedOut = true;
            OpenAlertWindows::closeAll();
            return;
        }
        auto box = OpenAlertWindows::titled (title);
        if (! OpenAlertWindows::open (box) || typed == keys.size())
            return;
        seen = true;
        if (late != nullptr)
        {
            if (late->mapWaiting (box->getWindowHandle()))
                late = nullptr;
            return;
        }
        if (focusedAtOpen.isEmpty())
        {
            // As a window manager gives it on the box's coming up; the keys
            // go only once the X server has the box focused (a key typed
            // before went to the window focused until then).
            XInput::focus (box->getWindowHandle());
            if (auto* peer = box->getPeer(); peer == nullptr || ! peer->isFocused())
                return;
            if (auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
                now != nullptr && box->isParentOf (now))
                focusedAtOpen = now->getButtonText();
            return;
        }
        XInput::chord ({ keys[typed++] });
    }
};

// The exit's question in the alert window itself, keys typed through the X
// server as the user types them: in every language a stray key (Tab, an
// arrow, a letter, the first letter of an answer) leaves the question up,
// and only Escape (Cancel), Return or Space on the focused button answer it;
// after Tab, the button Tab moved to. The main panel's delayed focus, two
// seconds after a language's new page, took the keyboard from under a
// question up by then, and the keys typed there were lost.
// The framework's buttons took their text's first character as a shortcut:
// a bare "q" quit without saving, and a Korean, Chinese or Japanese one, which
// no keyboard types, was taken for whatever key came next.
TEST_F (MenuActionsTest, OnlyEscapeOrAFocusedButtonAnswersTheExitsQuestionInEveryLanguage)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    installShellAlerts (nullptr);   // the real alert windows
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    const auto gone = setupFiles().getSiblingFile ("Removable");
    const auto setup = gone.getChildFile ("Room.kvo");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
    ASSERT_TRUE (gone.deleteRecursively());

    // A letter the keyboard types for the first character of a text, if any.
    const auto letterOf = [] (const juce::String& text) -> std::string {
        const auto c = juce::CharacterFunctions::toLowerCase (text[0]);
        return c >= 'a' && c <= 'z' ? std::string (1, (char) c) : std::string ("a");
    };
    enum class Answered { saveAs, quit, cancel };
    for (const auto& language : Language::table())
    {
        applyLanguage (language.setting);
        const auto question = TRANS ("Setup not saved");
        const std::vector<std::pair<std::vector<std::string>, Answered>> cases {
            { { "Tab", "Escape" }, Answered::cancel },
            { { "Left", "Escape" }, Answered::cancel },
            { { "Down", "Escape" }, Answered::cancel },
            { { letterOf (TRANS ("Quit without saving")), "Escape" }, Answered::cancel },
            { { letterOf (TRANS ("Save As...")), "Escape" }, Answered::cancel },
            { { "Return" }, Answered::saveAs },   // the first button has the focus
            { { "Tab", "Return" }, Answered::quit },
            { { "Tab", "space" }, Answered::quit },
        };
        for (const auto& [keys, expected] : cases)
        {
            SCOPED_TRACE (juce::String (language.setting) + ": " + juce::StringArray ([&] {
                              juce::StringArray k;
                              for (auto& key : keys)
                                  k.add (key);
                              return k;
                          }()).joinIntoString (" "));
            const int quitsBefore = quits;
            const auto choosersBefore = chooser.purposes.size();
            KeysToQuestion typist (question, keys);
            pick (AppMenus::file, 8);
            // The question comes once the write beside has been refused.
            EXPECT_TRUE (dispatchUntil ([&] { return typist.over(); }, 30000));
            EXPECT_TRUE (settled());
            typist.stopTimer();
            EXPECT_FALSE (typist.timedOut) << "the question was not answered; keys typed: " << typist.typed;
            if (typist.timedOut)
                continue;
            EXPECT_EQ (typist.focusedAtOpen, TRANS ("Save As..."));
            EXPECT_EQ (typist.typed, keys.size()) << "answered before the last key";
            const auto answered = quits > quitsBefore                     ? Answered::quit
                                  : chooser.purposes.size() > choosersBefore ? Answered::saveAs
                                                                             : Answered::cancel;
            EXPECT_EQ ((int) answered, (int) expected);
            EXPECT_EQ (controller->currentSetupPath, setup.getFullPathName());
        }
    }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ASSERT_TRUE (gone.createDirectory());
    EXPECT_TRUE (QuitSteps::prepare ({}));   // the quit's state as a quit leaves it
}

// File > Exit while Save As's copy runs in the job window: the question has
// the keyboard on its safe answer, and Return there keeps the program; Tab
// moves it to Yes (from the last button to the first), and Return or Space
// there quits once the copy has ended.
TEST_F (MenuActionsTest, TheCopysQuestionAtTheExitHasTheKeyboardOnItsNo)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    RecordingCopyDisk disk;
    std::array<CopyHold, 4> holds;   // one for each case's copy, at its 100th file
    std::atomic<size_t> row { 0 };
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written == 100)
            holds[row].hold();
    };
    CopiesEnd copiesEnd ([&] {
        for (auto& h : holds)
            h.release();
    });
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    struct Case
    {
        std::vector<std::string> keys;
        int quits;
        // The box's window mapped and focused only after it came up.
        bool mappedLate = false;
    };
    const std::vector<Case> cases {
        { { "Return" }, 0 },
        { { "Tab", "Return" }, 1 },
        { { "Tab", "space" }, 1 },
        { { "Return" }, 0, true },
    };
    ASSERT_EQ (holds.size(), cases.size());
    for (; row < cases.size(); ++row)
    {
        const auto& [keys, expectedQuits, mappedLate] = cases[row];
        auto& hold = holds[row];
        SCOPED_TRACE ((keys.size() == 1 ? keys[0] : keys[0] + " " + keys[1]) + (mappedLate ? ", mapped late" : ""));
        installShellAlerts (&alerts);
        written = 0;
        chooser.answers = { setupFiles().getChildFile ("b" + juce::String ((int) row) + ".kvo") };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));

        installShellAlerts (nullptr);   // the real alert windows
        const int quitsBefore = quits;
        std::optional<XInput::LateMaps> lateMaps;
        if (mappedLate)
        {
            lateMaps.emplace();
            ASSERT_TRUE (lateMaps->active());
        }
        KeysToQuestion typist (TRANS ("Copy in progress"), keys, lateMaps ? &*lateMaps : nullptr);
        pick (AppMenus::file, 8);
        EXPECT_TRUE (dispatchUntil ([&] { return typist.over(); }, 30000));
        typist.stopTimer();
        lateMaps.reset();
        ASSERT_FALSE (typist.timedOut) << "the question was not answered; keys typed: " << typist.typed;
        EXPECT_EQ (typist.focusedAtOpen, TRANS ("No"));
        EXPECT_EQ (typist.typed, keys.size()) << "answered before the last key";
        hold.release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        ASSERT_TRUE (dispatchUntil ([] { return ! QuitSteps::waitingForCopies(); }, 10000));
        EXPECT_EQ (quits - quitsBefore, expectedQuits);
    }
}

// The copy's question, asked at File > Exit while Save As's copy runs in its
// job window, comes up above every window of the program, the job window
// too, as the X server stacks them, and stays there when the job window gets
// the keyboard or the user clicks the main window under it (each raises the
// windows that wait for the user); the keyboard is on its safe answer, and Return there keeps
// the program. The framework's raise of its waiting windows put the question
// under the job window: the user saw only the copy's progress and could not
// answer. Each row asks again over a new copy, its window up before the
// question or still hidden when the user asks to quit.
TEST_F (MenuActionsTest, TheCopysQuestionComesUpAboveTheCopysWindowWithTheKeyboardOnItsNo)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    RecordingCopyDisk disk;
    // The copy's window up before the question is asked, or still hidden
    // then (the copy just started: the quit shows it as it asks).
    struct Row
    {
        bool windowFirst;
        int heldAt;   // the file the copy is held at
    };
    const std::array<Row, 2> rows { { { true, 100 }, { false, 1 } } };
    std::array<CopyHold, 2> holds;   // one for each row's copy
    std::atomic<size_t> row { 0 };
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written == rows[row].heldAt)
            holds[row].hold();
    };
    CopiesEnd copiesEnd ([&] {
        for (auto& h : holds)
            h.release();
    });
    int quits = 0;
    struct QuitCounted
    {
        explicit QuitCounted (int& q) { QuitSteps::installQuit ([&q] { ++q; }); }
        ~QuitCounted() { QuitSteps::installQuit (nullptr); }
    } counted (quits);
    struct BoxesClosed
    {
        ~BoxesClosed() { OpenAlertWindows::closeAll(); }
    } boxesClosed;   // a row that fails leaves none up
    for (; row < holds.size(); ++row)
    {
        auto& hold = holds[row];
        const bool windowFirst = rows[row].windowFirst;
        SCOPED_TRACE (windowFirst ? "the copy's window up first" : "the copy's window still hidden");
        installShellAlerts (&alerts);
        written = 0;
        chooser.answers = { setupFiles().getChildFile ("c" + juce::String ((int) row) + ".kvo") };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && (! windowFirst || JobWindow::latest() != nullptr); },
                                    10000));
        // Asked in the same turn (on a machine so busy that the window came
        // up first, this row is the other's).
        installShellAlerts (nullptr);   // the real alert windows
        const int quitsBefore = quits;
        pick (AppMenus::file, 8);
        juce::Component::SafePointer<juce::AlertWindow> box;
        ASSERT_TRUE (dispatchUntil ([&] {
            box = OpenAlertWindows::titled (TRANS ("Copy in progress"));
            return OpenAlertWindows::open (box) && box->getPeer() != nullptr;
        }, 10000));
        ASSERT_TRUE (dispatchUntil ([&] { return JobWindow::latest() != nullptr; }, 10000));
        auto* job = JobWindow::latest()->contentComponent()->getTopLevelComponent();
        ASSERT_TRUE (dispatchUntil ([&] { return job->isShowing() && job->getPeer() != nullptr; }, 10000));
        // Above the job window and the main window on the screen.
        const auto stackedAbove = [&] {
            const auto places = XInput::stackingPlaces ({ box->getWindowHandle(), job->getWindowHandle(),
                                                          window->getWindowHandle() });
            return places[0] >= 0 && places[1] >= 0 && places[2] >= 0 && places[0] > places[1] && places[0] > places[2];
        };
        // Once the program has handled what came before (posted work and
        // X events: the click's press and release), and the server has done
        // what it asked.
        const auto staysAbove = [&] {
            EXPECT_TRUE (deliverPosted());
            // The program raises the box again at its next look (it looks
            // every few frames): it is above once the program has looked.
            return dispatchUntil ([&] {
                ProgramsDisplay::sync();
                return stackedAbove();
            });
        };
        EXPECT_TRUE (staysAbove()) << "the question came up under another window of the program";
        // The keyboard given to the job window, as a window manager gives it
        // (a click on its frame, a switch between windows).
        XInput::focus (job->getWindowHandle());
        ASSERT_TRUE (dispatchUntil ([&] { return job->getPeer() != nullptr && job->getPeer()->isFocused(); }, 10000));
        EXPECT_TRUE (staysAbove()) << "the keyboard given to the job window put the question under it";
        // A click on the main window where the box does not cover it.
        const auto area = window->getScreenBounds().reduced (6);
        const auto boxArea = box->getScreenBounds().expanded (2);
        std::optional<juce::Point<int>> at;
        for (const auto& p : { area.getCentre(), area.getTopLeft(), area.getTopRight(), area.getBottomLeft(),
                               area.getBottomRight(), area.getCentre().withY (area.getY()),
                               area.getCentre().withY (area.getBottom()) })
            if (! at && ! boxArea.contains (p))
                at = p;
        ASSERT_TRUE (at.has_value()) << "the box covers the main window";
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto pressedBefore = mouse.getLastMouseDownTime();
        ASSERT_TRUE (XInput::click (at->x, at->y));
        ASSERT_TRUE (dispatchUntil ([&] {
            return mouse.getLastMouseDownTime() != pressedBefore && ! mouse.isDragging()
                   && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        }, 10000)) << "the click never reached the program";
        EXPECT_TRUE (staysAbove()) << "a click on the main window put the question under a window";
        ASSERT_TRUE (OpenAlertWindows::open (box)) << "a click under the question answered it";
        // The keyboard, as a window manager gives it to the box on top.
        juce::String focused;
        ASSERT_TRUE (dispatchUntil ([&] {
            XInput::focus (box->getWindowHandle());
            if (auto* peer = box->getPeer(); peer == nullptr || ! peer->isFocused())
                return false;
            if (auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
                now != nullptr && box->isParentOf (now))
                focused = now->getButtonText();
            return focused.isNotEmpty();
        }, 10000));
        EXPECT_EQ (focused, TRANS ("No"));
        ASSERT_TRUE (XInput::chord ({ "Return" }));
        ASSERT_TRUE (dispatchUntil ([&] { return ! OpenAlertWindows::open (box); }, 10000));
        hold.release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_EQ (quits, quitsBefore) << "No keeps the program";
    }
}

// A save asked while an open reads the next setup (the read held at the disk,
// as a network mount that does not answer), from File > Save, the Setup
// menu's level restriction, the layout editor's Confirm or the calibration
// wizard's end, during File > Open, Open Recent or Open from Cloud: a save is
// the setup left's, in its own file, in its turn (never dropped unseen); the
// file opened is read as it was on the disk (the cloud's copy as it came),
// nothing of the setup left written over it, and it is the path in effect
// afterwards. The save's turn is on the task thread, the open's swap on the
// message thread: a save whose turn comes after the swap is refused and told
// (and a restriction refused is not told as set). The layout editor goes with
// the open (its Confirm's follow-up finds another setup): it writes nothing
// more. The wizard's end is confirmed in the open's own turn of the message
// thread (what it reads of the setup queues behind the open's leaving save),
// so its write is asked while the read is held. The wizard's and the cloud's
// rows are taken in the turn that can go wrong: the write before the swap,
// its follow-up after it. The wizard's results of the room left then go into
// no data folder of either setup, and the user is told. (Open from Cloud
// shows its own page first: the layout editor and the wizard are gone before
// its read.)
TEST_F (MenuActionsTest, ASaveAskedWhileAnOpenReadsTheNextSetupWritesOnlyTheSetupLeftInItsOwnFile)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    // Monitors alone: the wizard's first page is its last (no subwoofer, no
    // woofer system to go on to).
    room.populateGrid (3, "6240A");
    openWindow();
    ASSERT_TRUE (myCloud->identity().loggedIn);
    const ShellCopier copier;
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> armed { false };
    juce::String heldAt, counted;   // the file whose read is held; the file whose writes are counted
    std::mutex namesLock;   // the two names, read on the task thread
    std::atomic<int> writes { 0 };
    const auto name = [&] (juce::String& which, const juce::File& file) {
        std::lock_guard<std::mutex> g (namesLock);
        which = file == juce::File() ? juce::String() : file.getFullPathName();
    };
    disk.onTouching = [&] (const std::string& path) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;
        bool held = false;
        {
            std::lock_guard<std::mutex> g (namesLock);
            if (juce::String (path) == counted)
                ++writes;
            held = juce::String (path) == heldAt;
        }
        if (held && armed.exchange (false))
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });

    enum class Save { fileSave, restriction, layoutConfirm, wizardsEnd };
    enum class Open { file, recent, cloud };
    struct Row
    {
        const char* name;
        Save save;
        Open open;
    };
    const Row rows[] = {
        { "File > Save during File > Open", Save::fileSave, Open::file },
        { "File > Save during Open Recent", Save::fileSave, Open::recent },
        { "Setup menu's restriction during File > Open", Save::restriction, Open::file },
        { "Setup menu's restriction during Open Recent", Save::restriction, Open::recent },
        { "layout editor's Confirm during File > Open", Save::layoutConfirm, Open::file },
        { "layout editor's Confirm during Open Recent", Save::layoutConfirm, Open::recent },
        { "File > Save during Open from Cloud", Save::fileSave, Open::cloud },
        { "Setup menu's restriction during Open from Cloud", Save::restriction, Open::cloud },
        { "wizard's end during File > Open", Save::wizardsEnd, Open::file },
        { "wizard's end during Open Recent", Save::wizardsEnd, Open::recent },
    };
    const auto results = [] (const juce::File& dataFolder) {
        return dataFolder.findChildFiles (juce::File::findFiles, true, "400001.txt");
    };
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        // The setup in place and the other one of the recent list.
        const auto left = juce::File (controller->currentSetupPath);
        const auto opened = left == a ? b : a;
        ASSERT_EQ (controller->files().recentSetupFiles[1], opened.getFullPathName());
        const float limit = -20.5f - (float) ++n;
        const auto restrictionLine = "Volume_Max_Limit: " + juce::String (limit);
        const auto openedBefore = opened.loadFileAsString();
        ASSERT_FALSE (openedBefore.contains (restrictionLine));
        controller->level().set (limit, false);
        if (row.save == Save::layoutConfirm)
        {
            pick (AppMenus::setup, 14);
            ASSERT_NE (dynamic_cast<CreateLayoutComponent*> (page()), nullptr);
        }
        juce::Component::SafePointer<CalibrateComponent> wizard;
        if (row.save == Save::wizardsEnd)
        {
            GroupPresetMenu::handle (4);   // Calibrate
            ASSERT_TRUE (settled());
            wizard = dynamic_cast<CalibrateComponent*> (page());
            ASSERT_NE (wizard, nullptr);
            // A measurement completed: its results in the work folder.
            ASSERT_TRUE (controller->workFolder.getChildFile ("400001.txt").replaceWithText ("room of " + left.getFileName()));
            wizard->calibrationComplete();
        }
        if (row.open == Open::cloud)
        {
            ASSERT_NO_FATAL_FAILURE (keepInCloud (opened));
        }

        hold = std::make_unique<CopyHold>();
        name (heldAt, opened);
        armed = true;
        if (row.open == Open::file)
        {
            chooser.answers = { opened };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else if (row.open == Open::recent)
            pick (AppMenus::file, AppMenus::firstRecentId + 1);
        else
        {
            ASSERT_NO_FATAL_FAILURE (openFromCloud (opened));
        }
        if (row.save == Save::wizardsEnd)
        {
            // Confirm pressed at once, in the same turn of the message
            // thread: what it reads of the setup queues behind the open's
            // leaving save, and the end's write, asked once it has, behind
            // the open's read.
            ASSERT_EQ (wizard->skipButton.getButtonText(), "Confirm TuneFit");
            wizard->buttonClicked (&wizard->skipButton);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the open's read was never held";
        // The setup left was saved in its turn before the read.
        const auto leftAtTheRead = left.loadFileAsString();
        writes = 0;
        name (counted, left);
        const auto toldBefore = alerts.shown().size();

        if (row.save == Save::fileSave)
            pick (AppMenus::file, FileMenuActions::saveItem);
        else if (row.save == Save::restriction)
            pick (AppMenus::setup, 6);
        else if (row.save == Save::layoutConfirm)
        {
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr);
            layout->buttonClicked (&layout->confirmButton);
        }
        else
        {
            // The end's write asked while the read is held (the page disabled
            // while it is on its way).
            ASSERT_TRUE (dispatchUntil ([&] { return wizard != nullptr && ! wizard->isEnabled(); }, 10000))
                << "the end never asked its write during the read";
        }
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the read";
        EXPECT_EQ (controller->currentSetupPath, left.getFullPathName()) << "the path moved before the read";

        hold->release();
        if (row.save == Save::wizardsEnd || row.open == Open::cloud)
        {
            // The read's end and the write asked after it run on the task
            // thread while the message thread, which swaps the setup read in,
            // waits: the write comes before the swap, its follow-up after it.
            bool ran = false;
            for (int i = 0; i < 1000 && ! (ran = ! ControllerTasks::shared().busy()); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            ASSERT_TRUE (ran) << "the task thread never ended the read and the write";
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
        EXPECT_EQ (opened.loadFileAsString(), openedBefore) << "the setup left was written over the one opened";
        EXPECT_TRUE (mainComponent->mainPanelShown());
        const auto leftNow = left.loadFileAsString();
        const auto told = alerts.shown();
        // What the open from the cloud tells of itself is not the save's.
        std::vector<ScriptedAlerts::Shown> toldOfSave;
        for (size_t i = toldBefore; i < told.size(); ++i)
            if (told[i].message != "Setup file downloaded from Varkelo Cloud.")
                toldOfSave.push_back (told[i]);
        const bool refused = ! toldOfSave.empty() && toldOfSave.front().title == "Setup not saved";
        if (row.save == Save::wizardsEnd)
        {
            EXPECT_EQ (writes.load(), 1) << "the end's write was not the setup left's in its own file";
            for (const auto& f : results (setupFiles().getChildFile ("_" + opened.getFileNameWithoutExtension())))
                ADD_FAILURE() << "the results of the room left went into the opened setup's folder: " << f.getFullPathName();
            for (const auto& f : results (setupFiles().getChildFile ("_" + left.getFileNameWithoutExtension())))
                ADD_FAILURE() << "the results were copied after another setup was opened: " << f.getFullPathName();
            ASSERT_FALSE (toldOfSave.empty()) << "the results kept nowhere were not told";
            EXPECT_EQ (toldOfSave.back().message, Calibration::copyFailureText (Calibration::CopyOutcome::setupChanged));
        }
        else if (row.save == Save::fileSave)
        {
            EXPECT_TRUE (writes == 1 || refused) << "the Save was neither written nor told";
            EXPECT_EQ (leftNow, leftAtTheRead);
        }
        else if (row.save == Save::restriction && refused)
        {
            EXPECT_EQ (leftNow, leftAtTheRead);
            EXPECT_EQ (toldOfSave.size(), 1u) << "a restriction refused was told as set: " << lastMessage();
        }
        else if (row.save == Save::restriction)
        {
            EXPECT_EQ (writes.load(), 1);
            EXPECT_TRUE (leftNow.contains (restrictionLine)) << leftNow.substring (0, 800);
            ASSERT_FALSE (toldOfSave.empty());
            EXPECT_EQ (toldOfSave.back().message, "Max level restriction is set to " + juce::String (limit) + " dB.");
        }
        else
        {
            EXPECT_EQ (writes.load(), 0);
            EXPECT_EQ (leftNow, leftAtTheRead);
        }
        name (counted, {});
    }
}

// The layout editor's Reset pressed while File > Open reads an older setup,
// and answered Yes once that setup is in place, while its data folder is
// copied for the converted file (the page and its question stay until the
// open ends): the answer was for the setup it was asked on, so the opened
// setup's units keep their places, in memory and in the converted file.
TEST_F (MenuActionsTest, AResetAnsweredOnceAnOpenHasSwappedInItsSetupUnplacesNoneOfItsUnits)
{
    openWindow();
    const ShellCopier copier;
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = elsewhere.getChildFile ("Placed room.kvo");
    ASSERT_NO_FATAL_FAILURE (writeOlderSetup (original));
    const auto measurement = elsewhere.getChildFile ("_Placed room/Mix/m.wav");
    ASSERT_TRUE (measurement.create() && measurement.replaceWithText ("measurement"));
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    ASSERT_TRUE (settled());

    // The open's read of the older file is held once, then its data folder's copy.
    RecordingCopyDisk disk;
    CopyHold readHold, copyHold;
    const auto originalPath = original.getFullPathName().toStdString();
    std::atomic<bool> readArmed { true };
    disk.onTouching = [&] (const std::string& path) {
        if (path == originalPath && ! juce::MessageManager::getInstance()->isThisTheMessageThread()
            && readArmed.exchange (false))
            readHold.hold();
    };
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
            copyHold.hold();
    };
    CopiesEnd copiesEnd ([&] {
        readHold.release();
        copyHold.release();
    });

    pick (AppMenus::setup, 14);
    auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (layout, nullptr);
    ASSERT_TRUE (dispatchUntil ([layout] { return layout->resetButton.isEnabled(); }, 10000));
    chooser.answers = { original };
    pick (AppMenus::file, FileMenuActions::openItem);
    ASSERT_TRUE (dispatchUntil ([&] { return readHold.isHeld(); }, 10000)) << "the open's read was never held";

    // Reset pressed on the setup still in place; its question stays up.
    ASSERT_EQ (page(), layout);
    alerts.holdAnswers = true;
    click (layout->resetButton);
    ASSERT_EQ (alerts.heldQuestions(), 1u) << "no question";
    const auto asked = controller->setupGeneration.load();
    readHold.release();

    // The opened setup is in place and its units are back on line, the page
    // and its question still there while the copy is held.
    ASSERT_TRUE (dispatchUntil ([&] { return copyHold.isHeld(); }, 10000)) << "the conversion's copy was never held";
    ASSERT_NE (controller->setupGeneration.load(), asked);
    ASSERT_TRUE (dispatchUntil ([&] {
        return underLock ([&] {
            for (auto& d : controller->setup->devices)
                if (d->model == nullptr)
                    return false;
            return ! controller->setup->devices.empty();
        });
    }, 10000)) << "the opened setup's units never came on line";
    ASSERT_EQ (page(), layout) << "the page went before the open ended";
    const auto places = [this] {
        return underLock ([this] {
            std::vector<std::pair<int, int>> p;
            for (auto& d : controller->setup->devices)
                p.emplace_back (d->XPos, d->YPos);
            return p;
        });
    };
    const auto placesOpened = places();
    for (const auto& [ring, place] : placesOpened)
        ASSERT_NE (ring, -1) << "the opened setup has an unplaced unit";

    alerts.holdAnswers = false;
    ASSERT_TRUE (alerts.answerHeld (Alerts::Answer::yes));
    ASSERT_TRUE (settleTasks());
    copyHold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (readHold.ranOut.load());
    EXPECT_FALSE (copyHold.ranOut.load());

    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (places(), placesOpened) << "the answer moved the units of the setup opened after its question";
    // The converted file holds them where they were too.
    juce::StringArray lines;
    lines.addLines (setupFiles().getChildFile ("Placed room.kvo").loadFileAsString());
    int placesWritten = 0, unplacedWritten = 0;
    for (const auto& line : lines)
        if (line.trim().startsWith ("XPos:"))
        {
            ++placesWritten;
            unplacedWritten += line.fromFirstOccurrenceOf ("XPos:", false, false).trim() == "-1" ? 1 : 0;
        }
    EXPECT_EQ (placesWritten, (int) placesOpened.size());
    EXPECT_EQ (unplacedWritten, 0) << "the converted file has units unplaced";
}

// A group's rename confirmed on its page and, at once (before the task
// thread has read the group's subwoofers), File > Open, Open Recent, Open
// from Cloud or New: the leaving action waits for the confirmed edit as the
// page's close does (the cloud's list would otherwise replace the page under
// the rename), so the file left has the new name and the opened one is as it
// was.
TEST_F (MenuActionsTest, ARenameConfirmedJustBeforeALeavingActionIsInTheFileLeft)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    openWindow();
    const ShellCopier copier;
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    enum class Leave { open, recent, cloud, fresh };
    const std::pair<const char*, Leave> rows[] = { { "File > Open", Leave::open },
                                                   { "Open Recent", Leave::recent },
                                                   { "Open from Cloud", Leave::cloud },
                                                   { "New", Leave::fresh } };
    int n = 0;
    for (const auto& [what, leave] : rows)
    {
        SCOPED_TRACE (what);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto left = juce::File (controller->currentSetupPathSnapshot());
        const auto opened = left == a ? b : a;
        const auto openedBefore = opened.loadFileAsString();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        const auto name = "Renamed" + juce::String (++n);
        edit->nameEditor.setText (name, false);
        if (leave == Leave::cloud)
        {
            ASSERT_NO_FATAL_FAILURE (keepInCloud (opened));
        }
        {
            // The click and the leaving action in one turn of the message
            // thread: nothing of the Confirm has come back yet.
            HeldTasks held;
            edit->buttonClicked (&edit->confirmButton);
            if (leave == Leave::open)
            {
                chooser.answers = { opened };
                pick (AppMenus::file, FileMenuActions::openItem);
            }
            else if (leave == Leave::recent)
                pick (AppMenus::file, AppMenus::firstRecentId + 1);
            else if (leave == Leave::cloud)
            {
                pick (AppMenus::file, CloudPages::openFromCloudItem);
                // Still held: the menu waits for the rename (a leaving
                // settles first), or the list's page has come over the
                // group's page while its rename is on its way.
                ASSERT_TRUE (dispatchUntil ([&] { return PageSettling::leaving() || dynamic_cast<CloudOpen*> (page()) != nullptr; },
                                            15000));
            }
            else
                pick (AppMenus::file, FileMenuActions::newItem);
        }
        if (leave == Leave::cloud)
        {
            ASSERT_NO_FATAL_FAILURE (openFromCloudList (opened));
            ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 15000));
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (left.loadFileAsString().contains (name)) << "the confirmed rename is not in the file left";
        EXPECT_EQ (opened.loadFileAsString(), openedBefore);
        if (leave == Leave::fresh)
        {
            // Back to a setup of the list for the next row.
            chooser.answers = { left };
            pick (AppMenus::file, FileMenuActions::openItem);
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPathSnapshot() == left.getFullPathName(); }, 10000));
            ASSERT_TRUE (settled());
        }
    }
}

// File > New, then the main window's close on the new setup's layout page:
// the last setup is read again with the level the user had before New, not
// New's silence; the main page shows it, the units play it, and the quit's
// save writes it into the file.
TEST_F (MenuActionsTest, TheWindowsCloseOnNewsLayoutPageGivesBackTheLevelTheUserHadBeforeNew)
{
    openWindow();
    const auto studio = setupFiles().getChildFile ("Studio.kvo");
    controller->level().set (-30.0f, false);
    ASSERT_TRUE (controller->files().WriteSetup (studio.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (studio.getFullPathName()));
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());

    pick (AppMenus::file, FileMenuActions::newItem);
    ASSERT_TRUE (dispatchUntil ([this] { return dynamic_cast<CreateLayoutComponent*> (page()) != nullptr; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -130.0f) << "a new setup starts silent";

    window->closeButtonPressed();
    ASSERT_TRUE (dispatchUntil ([this] { return mainComponent->mainPanelShown(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, studio.getFullPathName());
    EXPECT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
    auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->masterSlider.getValue(), -30.0);
    EXPECT_EQ (lastGain(), gainOf (-30.0f)) << "what the units play";

    // The quit's save writes the level into the file.
    std::atomic<bool> saved { false };
    juce::String reason;
    ControllerLink::saveBeforeQuitBeside ([&] (const juce::String& r) {
        reason = r;
        saved = true;
    });
    ASSERT_TRUE (dispatchUntil ([&] { return saved.load(); }, 10000));
    EXPECT_TRUE (reason.isEmpty()) << reason;
    juce::String written;
    for (const auto& line : juce::StringArray::fromLines (studio.loadFileAsString()))
        if (line.startsWith ("Volume: "))
            written = line.fromFirstOccurrenceOf (" ", false, false);
    EXPECT_EQ (written.getFloatValue(), -30.0f) << "the level the quit's save writes: " << written;
}

// File > Open from Cloud leaves the setup in place as File > Open does: it is
// saved when the setup picked from the cloud's list opens, not at the menu's
// pick, so a level another source sets while the list is up (the tray's
// panel, MIDI, the knob) is in the file left. Picked under the name of the
// setup in place, the download has replaced that very file with the cloud's
// copy the user chose: it is opened as it came, never written over with the
// setup left.
TEST_F (MenuActionsTest, OpenFromCloudSavesTheSetupLeftWhenThePickedSetupOpens)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    openWindow();
    ASSERT_TRUE (myCloud->identity().loggedIn);
    controller->level().set (-30.0f, false);
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    const auto levelIn = [] (const juce::File& file) {
        juce::String written;
        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (line.startsWith ("Volume: "))
                written = line.fromFirstOccurrenceOf (" ", false, false);
        return written;
    };
    struct Row
    {
        const char* what;
        bool sameName;   // the setup in place's own name picked
    };
    for (const auto& row : { Row { "another setup picked", false }, Row { "the setup in place's own name picked", true } })
    {
        SCOPED_TRACE (row.what);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto left = juce::File (controller->currentSetupPathSnapshot());
        const auto picked = row.sameName ? left : (left == a ? b : a);
        ASSERT_NO_FATAL_FAILURE (keepInCloud (picked));
        const auto pickedBefore = picked.loadFileAsString();
        const auto cloudsName = underLock ([&] { return controller->setup->groups[0]->Group_Name; });
        locked ([&] { controller->setup->groups[0]->Group_Name = "Only in memory"; });

        pick (AppMenus::file, CloudPages::openFromCloudItem);
        ASSERT_NO_FATAL_FAILURE (waitForCloudList());
        ASSERT_TRUE (settled());
        const float level = row.sameName ? -21.5f : -17.5f;
        controller->level().set (level, false);   // as the tray's panel or MIDI sets it
        ASSERT_NO_FATAL_FAILURE (openFromCloudList (picked));
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 15000)) << "the picked setup never opened";
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->currentSetupPath, picked.getFullPathName());
        EXPECT_EQ (MASTER_LEVEL_POSITION.load(), level) << "the level the user set stays across the open";
        if (row.sameName)
        {
            EXPECT_EQ (picked.loadFileAsString(), pickedBefore) << "the setup left was written over the cloud's copy";
            EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), cloudsName);
        }
        else
        {
            EXPECT_EQ (levelIn (left).getFloatValue(), level) << "the file left: " << levelIn (left);
            EXPECT_TRUE (left.loadFileAsString().contains ("Only in memory"));
            EXPECT_EQ (picked.loadFileAsString(), pickedBefore);
        }
    }
}

// The cloud's list built again in the language the user picks while it is
// shown (the Settings menu): a setup picked there still opens as from the
// list the File menu showed, the file left saved and the setup read from
// the cloud's copy; nothing is told failed.
TEST_F (MenuActionsTest, TheCloudsListAfterALanguageChangeOpensItsPick)
{
    ASSERT_NO_FATAL_FAILURE (serveCloud());
    openWindow();
    ASSERT_TRUE (myCloud->identity().loggedIn);
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));
    ASSERT_NO_FATAL_FAILURE (keepInCloud (a));
    const auto pickedBefore = a.loadFileAsString();
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());

    pick (AppMenus::file, CloudPages::openFromCloudItem);
    ASSERT_NO_FATAL_FAILURE (waitForCloudList());
    auto* shownFirst = page();
    const int german = mainComponent->languages().getAllKeys().indexOf ("German");
    ASSERT_GE (german, 0);
    pick (AppMenus::settings, AppMenus::firstLanguageId + german);
    ASSERT_EQ (TRANS ("File"), "Datei");
    ASSERT_NE (page(), shownFirst) << "the list was not built again";
    ASSERT_NE (dynamic_cast<CloudOpen*> (page()), nullptr) << "the cloud's list went at the language change";
    const auto told = alerts.shown().size();

    ASSERT_NO_FATAL_FAILURE (openFromCloudList (a));
    ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 15000)) << "the picked setup never opened";
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
    EXPECT_EQ (a.loadFileAsString(), pickedBefore);
    const auto shown = alerts.shown();
    for (auto i = told; i < shown.size(); ++i)
        EXPECT_FALSE (shown[i].warning) << shown[i].message;
}
