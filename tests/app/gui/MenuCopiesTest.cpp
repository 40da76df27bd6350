#include "MenuActionsFixture.h"
#include "controller/CopyClearing.h"
#include "controller/DataCopyJournal.h"
#include "controller/SettingsFile.h"
#include "app/SettingsMenuActions.h"
#include "HeldSettingsWrites.h"
#include "TestLogger.h"

#include <condition_variable>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

// A quit the user starts while Save As copies asks first; Yes lets the copy
// and its follow-up end (the new setup written), and the quit follows (a
// SIGTERM asks nothing and waits the same way: see the next test, where a
// second request ends at once). The shutdown itself never
// drops the copy: a quit at its last file still writes the new setup with
// every file of its data.
TEST_F (MenuActionsTest, AQuitDuringSaveAsLetsTheCopyEndAndTheNewSetupBeWritten)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, dataA));

    RecordingCopyDisk disk;
    auto hold = std::make_unique<CopyHold>();
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };
    int quits = 0;
    CopiesEnd copiesEnd ([&] { hold->release(); });
    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    ASSERT_FALSE (alerts.shown().empty()) << "the user was not asked";
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    EXPECT_EQ (lastMessage(), "A data folder is still being copied. Quit when the copy has ended?");
    dispatch (50);
    EXPECT_EQ (quits, 0);
    ASSERT_NE (JobWindow::latest(), nullptr) << "the copy's window shows it going on";
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000));
    EXPECT_TRUE (b.existsAsFile()) << "the quit came after Save As's follow-up";
    EXPECT_EQ (controller->currentSetupPath, b.getFullPathName());
    ASSERT_TRUE (settled());

    // A No keeps the program and asks for no quit later.
    alerts.answers = { ScriptedAlerts::Answer::no };
    hold = std::make_unique<CopyHold>();
    const auto c = setupFiles().getChildFile ("c.kvo");
    chooser.answers = { c };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
    hold->release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (c.existsAsFile());

    const auto d = setupFiles().getChildFile ("d.kvo");
    // The shutdown while a short copy (without a window) is held at its
    // first file: the copy ends in the shutdown, and its follow-up, which
    // the ended message loop would never deliver, writes the new setup.
    const auto small = setupFiles().getChildFile ("small.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (small.getFullPathName(), false));
    ASSERT_TRUE (setupFiles().getChildFile ("_small/Group_1").createDirectory());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (setupFiles().getChildFile ("_small/Group_1/s" + juce::String (i) + ".wav").replaceWithText ("small"));
    hold = std::make_unique<CopyHold>();
    disk.onWritten = [&] (const std::string&) {
        if (++written == 1)
            hold->hold();
    };
    written = 0;
    const auto e = setupFiles().getChildFile ("e.kvo");
    chooser.answers = { e };
    pick (AppMenus::file, 4);
    EXPECT_EQ (JobWindow::latest(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    hold->release();
    QuitSteps::prepare ({});
    EXPECT_TRUE (e.existsAsFile()) << "Save As dropped by the quit";
    EXPECT_EQ (controller->currentSetupPath, e.getFullPathName());
    EXPECT_EQ (setupFiles().getChildFile ("_e/Group_1/s2.wav").loadFileAsString(), "small");

    // The shutdown at a long copy's last file.
    ASSERT_TRUE (controller->files().ReadSetup (c.getFullPathName()));
    written = 0;
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };
    hold = std::make_unique<CopyHold>();
    chooser.answers = { d };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    hold->releaseWhen ([] { return JobWindow::endingAll(); });
    QuitSteps::prepare ({});
    EXPECT_FALSE (hold->ranOut.load()) << "the quit never came to the copy";
    EXPECT_TRUE (d.existsAsFile()) << "Save As dropped by the quit";
    EXPECT_EQ (controller->currentSetupPath, d.getFullPathName());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (setupFiles().getChildFile ("_d/Group_1/m" + juce::String (i) + ".wav").loadFileAsString(),
                   "measurement " + juce::String (i));
}

// File > Exit answered "Quit when the copy has ended?" Yes waits for a copy
// that moves, however slow its disk, and ends at once, logged, only once the
// copy has not moved for the quit's bound (shortened here): a copy held by a
// disk that no longer answers. Each file of the copy waits for the test's
// word, given right after the bound's look, so the copy moves between two
// looks; the program goes on here (the end is the test's), and the quit
// follows the copy once it ends.
TEST_F (MenuActionsTest, AnExitWaitsForACopyThatMovesAndEndsAtItsBoundOnceTheCopyStops)
{
    TestLogger log;
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    QuitSteps::installQuit ([&] { ++quits; });
    QuitSteps::installQuitWaitBound (1500);

    // The copy's worker waits at each file written until the test lets one
    // more through (or all: `open`).
    std::mutex m;
    std::condition_variable changed;
    int letThrough = 0, waiting = 0;
    bool open = false;
    const auto letOneThrough = [&] {
        std::lock_guard<std::mutex> l (m);
        ++letThrough;
        changed.notify_all();
    };
    const auto openGate = [&] {
        std::lock_guard<std::mutex> l (m);
        open = true;
        changed.notify_all();
    };
    const auto atTheGate = [&] (int count) {
        std::lock_guard<std::mutex> l (m);
        return waiting >= count;
    };
    struct Ends
    {
        std::function<void()> open;
        ~Ends()
        {
            open();
            QuitSteps::installEnd (nullptr);
            QuitSteps::installQuit (nullptr);
            QuitSteps::installQuitWaitBound (0);
        }
    } cleanUp { openGate };
    RecordingCopyDisk disk;
    disk.onWritten = [&] (const std::string&) {
        std::unique_lock<std::mutex> l (m);
        const int at = ++waiting;
        changed.notify_all();
        changed.wait_for (l, std::chrono::milliseconds (kHangLimitMs), [&] { return open || letThrough >= at; });
    };
    CopiesEnd copiesEnd (openGate);

    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return atTheGate (1); })) << "the copy never began";
    pick (AppMenus::file, 8);
    ASSERT_TRUE (dispatchUntil ([] { return QuitSteps::waitingForCopies(); })) << "the quit does not wait for the copy";
    EXPECT_EQ (alerts.last().title, "Copy in progress");

    const juce::String goesOn = "The quit's wait for a data folder's copy or the work under way goes on";
    for (int look = 1; look <= 3; ++look)
    {
        SCOPED_TRACE (look);
        letOneThrough();
        ASSERT_TRUE (dispatchUntil ([&] { return atTheGate (look + 1); })) << "the copy did not move";
        ASSERT_TRUE (dispatchUntil ([&] { return log.countContaining (goesOn) >= look || ends > 0; }));
        EXPECT_EQ (ends, 0) << "the quit ended a copy that moves";
    }
    // Held now: the bound's next look ends the quit.
    EXPECT_TRUE (dispatchUntil ([&] { return ends > 0; })) << "the quit outlived its bound on a copy that stopped";
    EXPECT_EQ (log.countContaining ("The quit did not end within 60 s while it waited for a data folder's copy"), 1);
    EXPECT_EQ (quits, 0);

    openGate();
    ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }))
        << "the quit never followed the copy";
    ASSERT_TRUE (settled());
    EXPECT_EQ (ends, 1) << "the bound ended the program again";
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (b.existsAsFile()) << "the Save As was not written after its copy";
}

// A quit that waits for a copy on a disk that no longer answers (the copy
// held at its last file) ends at once at a second request to end: File >
// Exit or the close button again (asking nothing more), a SIGTERM's quit, or
// the Cancel that the copy's window offers meanwhile, also a window that
// offered none before (a group's rename). Nothing waits for the copy, and
// the user's files are as they were.
TEST_F (MenuActionsTest, ASecondRequestToEndWhileTheQuitWaitsForACopyEndsAtOnce)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, dataA));
    juce::MemoryBlock setupBefore;
    ASSERT_TRUE (a.loadFileAsData (setupBefore));

    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<int> written { 0 };
    disk.onWritten = [&] (const std::string&) {
        if (++written % 100 == 0)
            hold->hold();
    };

    enum class First { exit, signal };
    enum class Second { exitAgain, signalAgain, cancel };
    struct Case
    {
        const char* name;
        bool saveAs;   // else a rename's copy, whose window has no Cancel of its own
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Exit", true, First::exit, Second::exitAgain },
        { "SIGTERM, then Exit", true, First::signal, Second::exitAgain },
        { "Exit, then SIGTERM", true, First::exit, Second::signalAgain },
        { "Exit, then Cancel", true, First::exit, Second::cancel },
        { "SIGTERM, then the rename's Cancel", false, First::signal, Second::cancel },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hold = std::make_unique<CopyHold>();
        written = 0;
        ends = quits = 0;
        const auto target = setupFiles().getChildFile ("copy" + juce::String (++n) + ".kvo");
        if (c.saveAs)
        {
            chooser.answers = { target };
            pick (AppMenus::file, 4);
        }
        else
            DataCopyWindow::copy (setupFiles().getChildFile ("_a"), setupFiles().getChildFile ("_a/Stage"),
                                  "Rename Group", false, DataCopyJournal::Purpose::rename, {});
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
        auto* copyWindow = JobWindow::latest();
        EXPECT_EQ (copyWindow->cancelOffered(), c.saveAs);

        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        EXPECT_TRUE (copyWindow->cancelOffered()) << "the quit's Cancel";
        dispatch (50);
        EXPECT_EQ (ends, 0);
        const auto questions = alerts.shown().size();

        if (c.second == Second::exitAgain)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else if (c.second == Second::signalAgain)
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        else
            copyWindow->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked again";
        EXPECT_TRUE (hold->isHeld()) << "it waited for the copy";
        juce::MemoryBlock setupNow;
        ASSERT_TRUE (a.loadFileAsData (setupNow));
        EXPECT_TRUE (setupNow == setupBefore);
        EXPECT_EQ (dataA.getChildFile ("m99.wav").loadFileAsString(), "measurement 99");

        // Here the program goes on (the end is the test's): the copy ends
        // and the first quit follows it, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        // The quit follows the copy's end through its follow-up, which a
        // loaded machine may deliver after the copy's window went.
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the copy's end";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
        EXPECT_FALSE (QuitSteps::waitingForCopies());
    }
    QuitSteps::installEnd (nullptr);
}

// A quit while the task thread is held on a disk that does not answer (a
// group rename's look at its folders) waits for it only in a window of its
// own with the Cancel that ends at once; Cancel, a second File > Exit, the
// close button or a second SIGTERM ends it at once, and when the disk answers
// first the quit follows.
TEST_F (MenuActionsTest, AQuitWhileTheTaskThreadIsHeldOnTheDiskWaitsInItsWindowAndEndsAtOnceWhenAskedAgain)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> onTheMessageThread { false };
    disk.onLooking = [&] (const std::string&) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (hold != nullptr)
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });

    enum class First { exit, signal };
    enum class Second { cancel, exitAgain, closeButton, signalAgain, none };
    struct Case
    {
        const char* name;
        First first;
        Second second;
    };
    const Case cases[] = {
        { "Exit, then Cancel", First::exit, Second::cancel },
        { "SIGTERM, then Exit", First::signal, Second::exitAgain },
        { "Exit, then the close button", First::exit, Second::closeButton },
        { "Exit, then SIGTERM", First::exit, Second::signalAgain },
        { "SIGTERM, and the disk answers", First::signal, Second::none },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        ends = quits = 0;
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        const auto name = "Look" + juce::String (++n);
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() || onTheMessageThread; }, 10000));
        ASSERT_FALSE (onTheMessageThread.load());
        ASSERT_FALSE (DataCopyWindow::running());

        if (c.first == First::exit)
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        else
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* quitting = JobWindow::latest();
        ASSERT_NE (quitting, nullptr) << "the quit waits unseen";
        EXPECT_EQ (quitting->title(), "Quitting");
        EXPECT_TRUE (quitting->cancelOffered());
        dispatch (50);
        EXPECT_EQ (ends, 0);
        EXPECT_EQ (quits, 0) << "the quit did not wait for the task thread";

        if (c.second == Second::cancel)
            quitting->cancel();
        else if (c.second == Second::exitAgain)
        {
            EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        }
        else if (c.second == Second::closeButton)
            window->closeButtonPressed();
        else if (c.second == Second::signalAgain)
        {
            EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
        }
        if (c.second != Second::none)
        {
            EXPECT_EQ (ends, 1) << "the program did not end at once";
            EXPECT_TRUE (hold->isHeld()) << "it waited for the disk";
        }

        // Here the program goes on (the end is the test's): once the disk
        // answers the first quit follows, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit never followed the disk's answer";
        EXPECT_FALSE (QuitSteps::waitingForCopies());
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (quits, 1);
        EXPECT_EQ (ends, c.second == Second::none ? 0 : 1);
    }
    QuitSteps::installEnd (nullptr);
}

// File > Exit while a mute the user clicked is still queued on the task
// thread, behind work that holds it, and the quit's save has nothing to
// wait for (a new setup without a file): the quit waits in its window for
// the mute and quits only once the mute has gone out.
TEST_F (MenuActionsTest, AnExitWaitsInItsWindowForAClickStillQueuedOnTheTaskThread)
{
    openWindow();
    controller->CreateNewSetup();
    ASSERT_TRUE (controller->currentSetupPath.isEmpty());
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());
    auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
    ASSERT_NE (panel, nullptr);
    ASSERT_FALSE (MUTED.load());
    int quits = 0;
    bool mutedAtTheQuit = false;
    QuitSteps::installQuit ([&] {
        ++quits;
        mutedAtTheQuit = MUTED.load();
    });
    {
        HeldTasks held;
        GuiFixture::click (panel->muteButton);
        pick (AppMenus::file, 8);
        EXPECT_EQ (quits, 0) << "the quit did not wait for the task thread";
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* quitting = JobWindow::latest();
        ASSERT_NE (quitting, nullptr) << "the quit waits unseen";
        EXPECT_EQ (quitting->title(), "Quitting");
        EXPECT_TRUE (quitting->cancelOffered());
        ASSERT_TRUE (held.release());
    }
    EXPECT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit never followed the task thread";
    EXPECT_TRUE (mutedAtTheQuit) << "quit before the mute went out";
    EXPECT_FALSE (QuitSteps::waitingForCopies());
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    QuitSteps::installQuit (nullptr);
    EXPECT_EQ (quits, 1);
    // The program went on here (the quit was the test's): the mute is taken back.
    GuiFixture::click (panel->muteButton);
    ASSERT_TRUE (settled());
    EXPECT_FALSE (MUTED.load());
}

// A setting changed from the menu while the settings' folder does not answer
// (its write held on the settings' own thread), then File > Exit: the quit
// waits in its window for the write, so the setting is on the disk when the
// program goes; the window's Cancel ends at once, the write still held.
TEST_F (MenuActionsTest, AnExitWaitsInItsWindowForASettingsWriteHeldByItsFolder)
{
    openWindow();
    auto* file = dynamic_cast<SettingsFile*> (&settings());
    ASSERT_NE (file, nullptr);
    int quits = 0, ends = 0;
    juce::String onDiskAtTheQuit;
    QuitSteps::installQuit ([&] {
        ++quits;
        onDiskAtTheQuit = SettingsFile (file->getFile()).get ("EnableTooltips");
    });
    QuitSteps::installEnd ([&] { ++ends; });
    struct Case
    {
        const char* name;
        bool cancel;   // the window's Cancel, else the folder answers
        int item;
        const char* onDisk;
    };
    const Case cases[] = {
        { "the folder answers", false, SettingsMenuActions::tooltipsOffItem, "0" },
        { "Cancel", true, SettingsMenuActions::tooltipsOnItem, "1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (settled());
        file->finishWrites();
        quits = ends = 0;
        const int writtenBefore = file->timesWritten();
        {
            HeldSettingsWrites held (*file);
            pick (AppMenus::settings, c.item);
            ASSERT_TRUE (held.reached());
            pick (AppMenus::file, 8);   // Exit
            // Everything the task thread had and its follow-ups have run:
            // only the settings' write is left to wait for.
            ASSERT_TRUE (settled());
            EXPECT_EQ (quits, 0) << "the quit did not wait for the settings' write";
            auto* quitting = JobWindow::latest();
            ASSERT_NE (quitting, nullptr) << "the quit waits unseen";
            EXPECT_EQ (quitting->title(), "Quitting");
            EXPECT_TRUE (quitting->cancelOffered());
            // It says what it waits for: the settings' folder, named.
            juce::String shown;
            ASSERT_NE (quitting->contentComponent(), nullptr);
            for (auto* child : quitting->contentComponent()->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    shown << label->getText() << "\n";
            EXPECT_TRUE (shown.contains (file->getFile().getParentDirectory().getFullPathName())) << shown;
            if (c.cancel)
            {
                quitting->cancel();
                EXPECT_EQ (ends, 1) << "the program did not end at once";
                EXPECT_EQ (file->timesWritten(), writtenBefore) << "it waited for the folder";
            }
            held.letGo();
        }
        // Here the program goes on (the end is the test's): once the folder
        // answers the quit follows, once, with the setting written.
        ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit never followed the write";
        EXPECT_EQ (onDiskAtTheQuit, c.onDisk) << "quit before the setting was on the disk";
        EXPECT_FALSE (QuitSteps::waitingForCopies());
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
        EXPECT_EQ (quits, 1);
        EXPECT_EQ (ends, c.cancel ? 1 : 0);
    }
    QuitSteps::installQuit (nullptr);
    QuitSteps::installEnd (nullptr);
}

// The settings' folder does not answer at all (every write held there),
// File > Save As, then File > Exit: the quit's wait for the folder ends by
// itself within its bound (here a short one), logged with the folder's
// path, and the quit goes on, once. The shutdown finds the folder still
// silent: the next start tells that the file saved was not recorded as the
// one to open (it may open the older one), naming it.
TEST_F (MenuActionsTest, AnExitsWaitForASettingsFolderThatDoesNotAnswerEndsWithinItsBound)
{
    // Installed before the controller's threads log.
    TestLogger logged;
    openWindow();
    auto* file = dynamic_cast<SettingsFile*> (&settings());
    ASSERT_NE (file, nullptr);
    int quits = 0;
    QuitSteps::installQuit ([&] { ++quits; });
    QuitSteps::installEnd ([] { ADD_FAILURE() << "ended at once"; });
    QuitSteps::setSettingsWaitBound (300);
    const auto settingsFolder = file->getFile().getParentDirectory().getFullPathName();
    const auto moved = setupFiles().getChildFile ("moved.kvo");
    ASSERT_TRUE (settled());
    file->finishWrites();
    {
        HeldSettingsWrites held (*file);
        chooser.answers = { moved };
        pick (AppMenus::file, FileMenuActions::saveAsItem);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == moved.getFullPathName(); }))
            << "the Save As was not followed up";
        ASSERT_TRUE (held.reached());
        pick (AppMenus::file, 8);   // Exit
        // Never answered: only the bound lets the quit go on.
        EXPECT_TRUE (dispatchUntil ([&] { return quits == 1; })) << "the quit waits for the folder with no bound";
        int told = 0;
        for (const auto& line : logged.lines())
            if (line.contains ("The settings' folder did not answer within 300 ms at the quit") && line.contains (settingsFolder))
                ++told;
        EXPECT_EQ (told, 1) << "not logged once with the folder's path";

        // The shutdown's first step, as the application runs it after the quit.
        EXPECT_TRUE (QuitSteps::prepare ({}));
        const auto atTheNextStart = DataCopyJournal::recover();
        EXPECT_EQ (atTheNextStart.title(), "Setup saved, not recorded");
        EXPECT_TRUE (atTheNextStart.text().contains (moved.getFullPathName())) << atTheNextStart.text();
        DataCopyJournal::forget (atTheNextStart.notes);
        held.letGo();
        file->finishWrites();
    }
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }));
    EXPECT_EQ (quits, 1);
    QuitSteps::setSettingsWaitBound (20000);
    QuitSteps::installQuit (nullptr);
    QuitSteps::installEnd (nullptr);
}

// A copy's start looks at its source beside the message thread (whether it
// is large enough for the job window): with the source's disk held there, as
// a network mount that does not answer, the message thread answers, the
// copy's window comes up to show that it goes on, and the copy ends once the
// disk answers. File > Save As, a group's rename and its duplicate alike.
TEST_F (MenuActionsTest, TheMessageThreadAnswersWhileACopysSourceIsHeldAtItsStart)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::atomic<bool> onTheMessageThread { false };
    std::atomic<int> looks { 0 }, holdAt { 1 };
    disk.onLooking = [&] (const std::string&) {
        // Held here on the message thread, the test itself would wait.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (++looks == holdAt)
            hold->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });

    enum class Kind { saveAs, rename, duplicate };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* title;
        int looksBefore;   // the rename's look at its folders on the task thread comes first
    };
    // Save As last: the setup is then another file, with another data folder.
    const Case cases[] = {
        { "rename", Kind::rename, "Rename Group", 1 },
        { "duplicate", Kind::duplicate, "Duplicate", 0 },
        { "Save As", Kind::saveAs, "RNX4 - Save As...", 0 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        const auto groups = controller->setup->groups.size();
        hold = std::make_unique<CopyHold>();
        looks = 0;
        holdAt = c.looksBefore + 1;

        const auto name = "Held" + juce::String (++n);
        const auto target = setupFiles().getChildFile (name + ".kvo");
        if (c.kind == Kind::saveAs)
        {
            chooser.answers = { target };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }
        else if (c.kind == Kind::rename)
        {
            GroupPresetMenu::handle (3);   // Edit
            auto* edit = groupPageRead();
            ASSERT_NE (edit, nullptr);
            edit->nameEditor.setText (name, false);
            edit->buttonClicked (&edit->confirmButton);
        }
        else
            GroupPresetMenu::handle (2);   // Duplicate

        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() || onTheMessageThread; }, 10000)) << "the source was never looked at";
        ASSERT_FALSE (onTheMessageThread.load()) << "the copy's source was looked at on the message thread";
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the disk";
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "nothing shows that the copy goes on";
        EXPECT_EQ (JobWindow::latest()->title(), c.title);

        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        if (c.kind == Kind::saveAs)
        {
            EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
            EXPECT_EQ (setupFiles().getChildFile ("_" + name).getChildFile (group).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        else if (c.kind == Kind::rename)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), name);
            EXPECT_EQ (data.getChildFile (name).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        else
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups + 1);
            const auto copied = controller->setup->groups.back()->Group_Name;
            EXPECT_EQ (data.getChildFile (copied).getChildFile ("m.wav").loadFileAsString(), "cal") << copied;
        }
    }
}

// A setup written beside takes its bytes, then waits for the disk; a later
// state of the setup is written meanwhile by a writer beside the task thread
// (as the end of a Save As or of a conversion at a quit writes it, File >
// Save itself queues behind the held write). The bytes taken first never
// land over it when the disk answers.
TEST_F (MenuActionsTest, AWriteBesideHeldAtTheDiskNeverPutsAnOlderSetupOverALaterSave)
{
    openWindow();
    const ShellCopier copier;
    RecordingCopyDisk disk;
    CopyHold hold;
    std::atomic<bool> armed { true };
    std::atomic<int> touched { 0 };
    const auto path = controller->currentSetupPath;
    disk.onTouching = [&] (const std::string& touchedPath) {
        if (juce::String (touchedPath) != path)
            return;
        ++touched;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread() && armed.exchange (false))
            hold.hold();
    };
    CopiesEnd copiesEnd ([&] { hold.release(); });
    const auto groups = controller->setup->groups.size();
    pick (AppMenus::groupPreset, 2);   // Duplicate: its setup is written beside
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the setup file was never written beside";
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        ASSERT_EQ (controller->setup->groups.size(), groups + 1);
        controller->setup->activeGroup()->Group_Name = "SavedLater";
    }
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    ASSERT_EQ (touched.load(), 2);
    ASSERT_TRUE (juce::File (path).loadFileAsString().contains ("SavedLater")) << "the later save did not land";
    hold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_EQ (touched.load(), 2) << "written once more after the held write";
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("SavedLater"))
        << "the older bytes written beside came back over the later save";
}

// What the group preset menu, the Setup menu's level restriction, the layout
// editor's Confirm and File > Save As write or look at under the setup's
// folders (the setup file, a group folder's look for a link, a deleted
// group's removal) happens beside the message thread: with the disk held at
// the setup file's write, as a network mount that does not answer, the
// message thread answers, and once the disk answers the work is done and
// written.
TEST_F (MenuActionsTest, TheMessageThreadAnswersWhileTheSetupsDiskIsHeldAfterAGroupOrSaveAsChange)
{
    openWindow();
    const ShellCopier copier;
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension());
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> hold;
    std::mutex touchedLock;
    juce::StringArray onTheMessageThread;
    std::atomic<bool> armed { false };
    disk.onTouching = [&] (const std::string& path) {
        // Held here on the message thread, the test itself would wait.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            std::lock_guard<std::mutex> g (touchedLock);
            onTheMessageThread.add (path);
        }
        else if (juce::String (path).endsWith (".kvo") && armed.exchange (false))
            hold->hold();
    };
    std::atomic<bool> removedOnTheMessageThread { false }, removalBegun { false };
    FolderRemoval::onOpening ([&] (const std::string&) {
        removalBegun = true;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            removedOnTheMessageThread = true;
    });
    struct HookGoes
    {
        ~HookGoes() { FolderRemoval::onOpening (nullptr); }
    } hookGoes;
    CopiesEnd copiesEnd ([&] {
        if (hold != nullptr)
            hold->release();
    });
    const auto written = [] (const juce::File& file) { return file.loadFileAsString(); };

    enum class Kind { duplicate, remove, rename, restriction, layout, saveAs };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    // In this order: the duplicate makes the group the delete removes; Save
    // As last, the setup then being another file.
    const Case cases[] = {
        { "duplicate", Kind::duplicate },
        { "delete", Kind::remove },
        { "level restriction", Kind::restriction },
        { "layout edit", Kind::layout },
        { "Save As", Kind::saveAs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto group = controller->setup->activeGroup()->Group_Name;
        ASSERT_TRUE (data.getChildFile (group).createDirectory());
        ASSERT_TRUE (data.getChildFile (group).getChildFile ("m.wav").replaceWithText ("cal"));
        const auto groups = controller->setup->groups.size();
        hold = std::make_unique<CopyHold>();
        armed = true;

        const auto target = setupFiles().getChildFile ("HeldSave.kvo");
        if (c.kind == Kind::duplicate)
            pick (AppMenus::groupPreset, 2);
        else if (c.kind == Kind::remove)
            pick (AppMenus::groupPreset, 5);   // answered Yes
        else if (c.kind == Kind::rename)
        {
            pick (AppMenus::groupPreset, 3);   // Edit
            auto* edit = groupPageRead();
            ASSERT_NE (edit, nullptr);
            edit->nameEditor.setText ("Renamed", false);
            edit->buttonClicked (&edit->confirmButton);
        }
        else if (c.kind == Kind::restriction)
        {
            controller->level().set (-20.5f, false);
            pick (AppMenus::setup, 6);
        }
        else if (c.kind == Kind::layout)
        {
            pick (AppMenus::setup, 14);
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr);
            layout->buttonClicked (&layout->confirmButton);
        }
        else
        {
            chooser.answers = { target };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }

        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000)) << "the setup file was never written beside";
        bool beat = false;
        juce::MessageManager::callAsync ([&beat] { beat = true; });
        EXPECT_TRUE (dispatchUntil ([&beat] { return beat; }, 10000)) << "the message thread waited for the disk";
        // Until the write has ended: the restriction not yet told, the
        // layout page still up with its buttons off.
        const auto restrictionTold = juce::String ("Max level restriction is set to -20.5 dB.");
        if (c.kind == Kind::restriction)
        {
            EXPECT_NE (lastMessage(), restrictionTold);
        }
        if (c.kind == Kind::layout)
        {
            auto* layout = dynamic_cast<CreateLayoutComponent*> (page());
            ASSERT_NE (layout, nullptr) << "the page went before its write ended";
            EXPECT_FALSE (layout->confirmButton.isEnabled());
            EXPECT_FALSE (layout->cancelButton.isEnabled());
        }

        removalBegun = false;
        hold->release();
        // The delete's removal starts in its job window only once the save
        // beside has come back: until then no window runs.
        if (c.kind == Kind::remove)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return removalBegun.load(); }, 10000)) << "the removal never began";
        }
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        // A write's follow-up is posted to the message thread as its task ends.
        if (c.kind == Kind::saveAs)
        {
            ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000));
        }
        EXPECT_FALSE (hold->ranOut.load());
        {
            std::lock_guard<std::mutex> g (touchedLock);
            EXPECT_TRUE (onTheMessageThread.isEmpty()) << "on the message thread: " << onTheMessageThread.joinIntoString (", ");
        }
        EXPECT_FALSE (removedOnTheMessageThread.load());
        const auto file = juce::File (controller->currentSetupPath);
        if (c.kind == Kind::duplicate)
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups + 1);
            const auto copied = controller->setup->groups.back()->Group_Name;
            EXPECT_EQ (data.getChildFile (copied).getChildFile ("m.wav").loadFileAsString(), "cal") << copied;
            EXPECT_TRUE (written (file).contains (copied));
        }
        else if (c.kind == Kind::remove)
        {
            ASSERT_EQ (underLock ([&] { return controller->setup->groups.size(); }), groups - 1);
            EXPECT_FALSE (data.getChildFile (group).exists()) << "the deleted group's data folder stayed";
            EXPECT_FALSE (written (file).contains (group));
        }
        else if (c.kind == Kind::rename)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->activeGroup()->Group_Name; }), "Renamed");
            EXPECT_EQ (data.getChildFile ("Renamed").getChildFile ("m.wav").loadFileAsString(), "cal");
            EXPECT_TRUE (written (file).contains ("Renamed"));
        }
        else if (c.kind == Kind::restriction)
        {
            EXPECT_TRUE (written (file).contains ("Volume_Max_Limit: -20.5"));
            EXPECT_EQ (lastMessage(), restrictionTold);
        }
        else if (c.kind == Kind::layout)
        {
            EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (page()), nullptr) << "the main panel did not follow";
        }
        else
        {
            // The setup becomes the new file when the write beside has come
            // back to the message thread, which may be after the task
            // thread fell idle.
            EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000))
                << controller->currentSetupPath;
            EXPECT_TRUE (target.existsAsFile());
        }
    }
}

// A setup of the previous version is converted on open: its data folder is
// copied for the converted file beside the message thread (the job window for
// a long one), the open in progress goes on when the copy has ended, and a
// setup opened meanwhile is left alone (no converted file written for it).
TEST_F (MenuActionsTest, AnOlderSetupsDataIsCopiedBesideAndItsOpenGoesOnWhenTheCopyEnds)
{
    openWindow();
    const ShellCopier copier;
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = elsewhere.getChildFile ("conv.kvo");
    ASSERT_NO_FATAL_FAILURE (writeOlderSetup (original));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (elsewhere.getChildFile ("_conv/Group_1/m" + juce::String (i) + ".wav").create());
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));

    bool opened = false;
    CopyHeldAtDataSync held (true);
    auto& hold = held.hold;
    SetupOpening::open (*controller, original.getFullPathName(),
                        [&] (const MainController::SetupOpen&, bool loaded) { opened = loaded; });
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Opening a setup");
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    ASSERT_TRUE (dispatchUntil ([&] { return beat; }, 10000)) << "the message thread goes on";
    const auto converted = setupFiles().getChildFile ("conv.kvo");
    EXPECT_FALSE (converted.exists());
    EXPECT_TRUE (SetupOpening::running (*controller));
    EXPECT_FALSE (opened);
    hold->release();
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold->ranOut.load());
    EXPECT_TRUE (opened);
    EXPECT_TRUE (converted.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_EQ (setupFiles().getChildFile ("_conv/Group_1").findChildFiles (juce::File::findFiles, false).size(), 100);
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[1], converted.getFullPathName());

    // Again, with another setup opened while the copy is held.
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    hold = std::make_unique<CopyHold>();
    SetupOpening::open (*controller, original.getFullPathName(), {});
    ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    hold->release();
    ASSERT_TRUE (settled());
    EXPECT_FALSE (setupFiles().getChildFile ("conv(2).kvo").exists()) << "written for a setup no longer open";
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
}

// An older setup opened by File > Open from a name with blanks and a tab is
// converted into "Setup Files" under that name, its data folder beside: the
// setup of the trimmed name there is another file and stays as it was.
TEST_F (MenuActionsTest, AnOlderSetupIsConvertedUnderItsOwnNameBesideOneOfTheTrimmedName)
{
    openWindow();
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = FolderListing::childFile (elsewhere, " conv\t.kvo");
    ASSERT_NO_FATAL_FAILURE (writeOlderSetup (original));
    ASSERT_TRUE (FolderListing::childFile (elsewhere, "_ conv\t").getChildFile ("Group_1/m.wav").create());
    const auto trimmed = setupFiles().getChildFile ("conv.kvo");
    ASSERT_TRUE (trimmed.replaceWithText ("another setup of the trimmed name"));
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("a.kvo").getFullPathName(), false));

    chooser.answers = { original };
    pick (AppMenus::file, FileMenuActions::openItem);
    ASSERT_TRUE (settled());
    const auto converted = FolderListing::childFile (setupFiles(), " conv\t.kvo");
    EXPECT_TRUE (converted.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_TRUE (FolderListing::childFile (setupFiles(), "_ conv\t").getChildFile ("Group_1/m.wav").existsAsFile());
    EXPECT_EQ (trimmed.loadFileAsString(), "another setup of the trimmed name");
    EXPECT_FALSE (setupFiles().getChildFile ("_conv").exists());
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[1], converted.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
}

// A last used setup of the previous version (the program ended without its
// quit's save) is converted at start-up as File > Open converts one: its data
// folder is copied beside the message thread, in the job window over the main
// window, which answers meanwhile; a SIGTERM waits for the copy; once it has
// ended the converted file is written and the setup is the user's.
TEST_F (MenuActionsTest, AnOlderLastUsedSetupIsConvertedAtStartUpBesideTheWindow)
{
    const ShellCopier copier;
    Heartbeat heartbeat;
    RecordingCopyDisk disk;
    CopyHold hold;
    juce::File original;
    ASSERT_NO_FATAL_FAILURE (startWithAnOlderSetup (disk, hold, original));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld() && JobWindow::latest() != nullptr; }, 10000));
    EXPECT_EQ (JobWindow::latest()->title(), "Opening a setup");
    const double beatBefore = heartbeat.last;
    ASSERT_TRUE (dispatchUntil ([&] { return heartbeat.last > beatBefore; }, 10000)) << "the message thread goes on";
    EXPECT_LT (heartbeat.longest, 5000.0) << "the message thread was held from the first frame on";
    EXPECT_TRUE (SetupOpening::running (*controller));
    EXPECT_TRUE (controller->files().isSetupAheadOfPath()) << "nothing saves the setup meanwhile";
    EXPECT_FALSE (convertedSetup().exists());
    int quits = 0;
    EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; })) << "SIGTERM waits for the copy";

    hold.release();
    ASSERT_TRUE (settled());
    ASSERT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "and quits once it has ended";
    // The converted file is written beside: the quit may have waited for it
    // in its window, which goes once the wait has ended.
    ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
    EXPECT_FALSE (hold.ranOut.load());
    expectConvertedWhole();
    EXPECT_FALSE (controller->files().isSetupAheadOfPath());
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[1], convertedSetup().getFullPathName());
    EXPECT_TRUE (controller->setupLoaded);
    ASSERT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false)) << "the setup is saved as any";
    EXPECT_TRUE (original.loadFileAsString().contains ("Magic: RNX4_v2"));
}

// A quit while the start-up's conversion copies waits for it and writes the
// converted setup whole.
TEST_F (MenuActionsTest, AQuitDuringTheStartUpsConversionWritesTheConvertedSetupWhole)
{
    const ShellCopier copier;
    RecordingCopyDisk disk;
    CopyHold hold;
    juce::File original;
    ASSERT_NO_FATAL_FAILURE (startWithAnOlderSetup (disk, hold, original));
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000));
    hold.releaseWhen ([] { return JobWindow::endingAll(); });
    QuitSteps::prepare ({});
    EXPECT_FALSE (hold.ranOut.load()) << "the quit never came to the copy";
    expectConvertedWhole();
    EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
    EXPECT_TRUE (original.loadFileAsString().contains ("Magic: RNX4_v2")) << "the quit saved the converted setup";
}

// The main window's close on the group page while "Rename Group" copies the
// group's data folder asks as the quit does: Yes carries the rename out whole
// (the setup file names the new name, which the page's going reads again, its
// folder whole) and then leaves the page; No keeps the page and its Confirm
// goes on when the copy has ended.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageDuringARenamesCopyAsksAndKeepsTheRenameWhole)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    ASSERT_TRUE (data ("Mix").createDirectory());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (data ("Mix").getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i)));
    CopyHeldAtDataSync held;
    auto& hold = held.hold;
    const auto renameHeld = [&] (const juce::String& name) -> EditGroupComponent* {
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        if (edit == nullptr)
            return nullptr;
        edit->nameEditor.setText (name, false);
        edit->buttonClicked (&edit->confirmButton);
        if (! dispatchUntil ([&] { return hold->isHeld(); }, 10000))
            return nullptr;
        EXPECT_FALSE (edit->cancelButton.isEnabled()) << "Cancel would read the setup again under the copy";
        EXPECT_FALSE (edit->previousButton.isEnabled());
        return edit;
    };
    const auto expectCopied = [&] (const juce::String& group) {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (data (group).getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(), "cal " + juce::String (i));
    };

    // Yes: the page goes once the rename is whole.
    auto* edit = renameHeld ("Stage");
    ASSERT_NE (edit, nullptr);
    const auto asked = alerts.shown().size();
    window->closeButtonPressed();
    ASSERT_EQ (alerts.shown().size(), asked + 1);
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
    dispatch (50);
    EXPECT_EQ (page(), edit) << "the page waits for the copy";
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold->ranOut.load());
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), "Stage") << "the rename was undone by the page's going";
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage"));
    expectCopied ("Stage");

    // No: the page stays, and Confirm goes on when the copy has ended.
    alerts.answers = { ScriptedAlerts::Answer::no };
    edit = renameHeld ("Balcony");
    ASSERT_NE (edit, nullptr);
    window->closeButtonPressed();
    EXPECT_EQ (alerts.last().title, "Copy in progress");
    dispatch (50);
    EXPECT_EQ (page(), edit);
    hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm went on";
    ASSERT_TRUE (settled());
    EXPECT_FALSE (mainComponent->mainPanelShown()) << "No left the page";
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), "Balcony");
    expectCopied ("Balcony");
}

// The main window's close on the group page while a confirmed rename's first
// look at the group's folders waits on the disk: the close settles the rename
// first (its name stored and written, its copy asked about as any copy),
// then the page goes and reads the setup again, which names the new name.
// Without a data folder (nothing to copy) and with one (the copy follows the
// look, and the close asks about it as it does for any copy).
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageWhileTheRenamesLookIsHeldWritesTheRenameFirst)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    RecordingCopyDisk disk;
    std::unique_ptr<CopyHold> look;
    std::atomic<bool> onTheMessageThread { false };
    disk.onLooking = [&] (const std::string&) {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (look != nullptr)
            look->hold();
    };
    CopiesEnd copiesEnd ([&] {
        if (look != nullptr)
            look->release();
    });
    int n = 0;
    for (const bool withData : { false, true })
    {
        SCOPED_TRACE (withData ? "with a data folder" : "without a data folder");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->activeGroup()->Group_Name;
        const auto to = "Closed" + juce::String (++n);
        if (withData)
        {
            ASSERT_TRUE (data (from).createDirectory());
            ASSERT_TRUE (data (from).getChildFile ("m.wav").replaceWithText ("cal"));
        }
        look = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return look->isHeld() || onTheMessageThread; }, 10000));
        ASSERT_FALSE (onTheMessageThread.load());

        const auto asked = alerts.shown().size();
        window->closeButtonPressed();
        dispatch (50);
        EXPECT_EQ (page(), edit) << "the page went under the rename";
        EXPECT_EQ (alerts.shown().size(), asked) << "nothing to ask while the look waits";
        look->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000)) << "the page never went";
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (look->ranOut.load());
        EXPECT_EQ (alerts.shown().size(), asked + (withData ? 1u : 0u));
        if (withData)
        {
            EXPECT_EQ (alerts.last().title, "Copy in progress");
            EXPECT_EQ (data (to).getChildFile ("m.wav").loadFileAsString(), "cal");
        }
        EXPECT_EQ (controller->setup->activeGroup()->Group_Name, to) << "the rename was dropped by the page's going";
        EXPECT_TRUE (setupFile.loadFileAsString().contains (to));
    }
}

// A rename's copy note stays until the setup file names the new name, also
// with the calibration pages installed as the program installs them (the
// confirmed rename goes on to the calibration page, which writes nothing):
// once the copy counts as ended, its note is gone and the file names the
// new name, so a stop in between is told at the next start.
TEST_F (MenuActionsTest, TheRenamesCopyNoteStaysUntilTheNewNameIsWrittenWithTheCalibrationPages)
{
    openWindow();
    ASSERT_TRUE (GroupPresetMenu::makeCalibrationPage != nullptr) << "the program installs the calibration pages";
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    // The program's own notes, where it keeps them.
    const auto notes = controller->folders().copyJournal();
    const auto from = controller->setup->activeGroup()->Group_Name;
    ASSERT_TRUE (data (from).createDirectory());
    ASSERT_TRUE (data (from).getChildFile ("m.wav").replaceWithText ("cal"));
    CopyHeldAtDataSync held;
    held.hold = std::make_unique<CopyHold>();
    GroupPresetMenu::handle (3);   // Edit
    auto* edit = groupPageRead();
    ASSERT_NE (edit, nullptr);
    edit->nameEditor.setText ("Stage", false);
    edit->buttonClicked (&edit->confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return held.hold->isHeld(); }, 10000));
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 1);
    held.hold->release();
    ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm went on";
    EXPECT_FALSE (mainComponent->mainPanelShown()) << "the calibration page follows the rename";
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    EXPECT_FALSE (held.hold->ranOut.load());
    // The note goes on the task thread, after the write the copy was for.
    ASSERT_TRUE (settled());
    EXPECT_EQ (notes.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (setupFile.loadFileAsString().contains ("Stage")) << "the copy's note went before the new name was written";
}

// The close on the group page during a rename's copy, answered while the copy
// runs or after it has ended under the question (a short copy without a
// window, a long one in the job window): the answer acts on the state when it
// is given. Yes carries the rename out and leaves the page; No keeps the page,
// and its Confirm goes on to the calibration page as if nothing was asked.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageActsOnTheAnswerWhenItIsGiven)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    struct Case
    {
        const char* name;
        bool longCopy;
        bool yes;
        bool afterTheCopy;   // the copy ends while the question is open
    };
    const Case cases[] = {
        { "long, Yes during the copy", true, true, false },   { "long, No during the copy", true, false, false },
        { "long, Yes after the copy", true, true, true },     { "long, No after the copy", true, false, true },
        { "short, Yes during the copy", false, true, false }, { "short, No during the copy", false, false, false },
        { "short, Yes after the copy", false, true, true },   { "short, No after the copy", false, false, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mainComponent->loadMainPage();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto to = "Renamed" + juce::String (++n);
        const int files = c.longCopy ? 100 : 3;
        data (from).deleteRecursively();
        ASSERT_TRUE (data (from).createDirectory());
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE (data (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal " + juce::String (i)));

        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && (! c.longCopy || JobWindow::latest() != nullptr); }, 10000));

        alerts.answers = { c.yes ? ScriptedAlerts::Answer::yes : ScriptedAlerts::Answer::no };
        if (c.afterTheCopy)
            alerts.whileAsked = [&] {
                // The copy ends and its end is delivered in the question's loop.
                hold->release();
                ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning() && ! ControllerTasks::shared().busy(); },
                                            10000));
                EXPECT_TRUE (deliverPosted());
                EXPECT_EQ (page(), edit) << "the copy's follow-up went on before the answer";
            };
        const auto asked = alerts.shown().size();
        window->closeButtonPressed();
        ASSERT_EQ (alerts.shown().size(), asked + 1);
        EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
        hold->release();

        if (c.yes)
            ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        else
            ASSERT_TRUE (dispatchUntil ([&] { return page() != edit; }, 10000)) << "Confirm did not go on";
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (mainComponent->mainPanelShown(), c.yes) << (c.yes ? "Yes kept the page" : "No left the page");
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to);
        if (c.yes)
        {
            EXPECT_TRUE (setupFile.loadFileAsString().contains (to)) << "the page's going read a file without the rename";
        }
        for (int i = 0; i < files; ++i)
            EXPECT_EQ (data (to).getChildFile ("m" + juce::String (i) + ".wav").loadFileAsString(), "cal " + juce::String (i));
    }
}

// A rename's copy runs (short: the File menu stays usable)
// when a setup is opened from the recent list, the same one or another: the
// open comes after the rename in the order chosen, so the rename is saved in
// the setup it was made in and the open reads that.
TEST_F (MenuActionsTest, AnOpenChosenDuringARenamesCopyComesAfterTheRename)
{
    openWindow();
    const ShellCopier copier;
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
    ASSERT_TRUE (settled());
    const auto data = [&] (const juce::String& group) {
        return setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile (group);
    };
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    int n = 0;
    for (const bool same : { true, false })
    {
        SCOPED_TRACE (same ? "the same setup" : "another setup");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto to = "Renamed" + juce::String (++n);
        ASSERT_TRUE (data (from).createDirectory());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (data (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (to, false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));

        const auto opened = same ? setupFile : other;
        int at = 0;
        while (at < controller->files().recentSetupFiles.filled() && controller->files().recentSetupFiles[at] != opened.getFullPathName())
            ++at;
        ASSERT_LT (at, controller->files().recentSetupFiles.filled());
        pick (AppMenus::file, AppMenus::firstRecentId + at);
        dispatch (50);
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());
        EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
        if (same)
        {
            EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to) << "the rename was lost under the open";
        }
        EXPECT_EQ (data (to).getChildFile ("m2.wav").loadFileAsString(), "cal");
        ASSERT_TRUE (controller->files().ReadSetup (setupFile.getFullPathName()));
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), to) << "the setup file does not name the rename";
    }
}

// The close on the group page while a copy chosen from the File menu runs
// there (an older setup's conversion from File > Open or the recent list, a
// long Save As), answered during the copy or after it ended under the
// question: the copy's follow-up shows the main panel with the setup the user
// chose, and the page's going reads nothing again: one converted copy, the
// Save As written once.
TEST_F (MenuActionsTest, TheCloseOnTheGroupPageDuringAnOpensOrSaveAsCopyMakesOneCopy)
{
    openWindow();
    const ShellCopier copier;
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    const auto elsewhere = folder.getFile().getChildFile ("home/old");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto original = elsewhere.getChildFile ("conv.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (original.getFullPathName(), false));
    const auto olderText = original.loadFileAsString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1");
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (elsewhere.getChildFile ("_conv/Group_1/m" + juce::String (i) + ".wav").create());

    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    enum class Kind { open, recent, saveAs };
    struct Case
    {
        const char* name;
        Kind kind;
        bool yes;
        bool afterTheCopy;
    };
    const Case cases[] = {
        { "File > Open, Yes during the copy", Kind::open, true, false },
        { "recent list, Yes during the copy", Kind::recent, true, false },
        { "recent list, Yes after the copy", Kind::recent, true, true },
        { "recent list, No during the copy", Kind::recent, false, false },
        { "Save As, Yes during the copy", Kind::saveAs, true, false },
        { "Save As, Yes after the copy", Kind::saveAs, true, true },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The older setup afresh, in the recent list; no converted copy yet.
        ASSERT_TRUE (original.replaceWithText (olderText));
        setupFiles().getChildFile ("conv.kvo").deleteFile();
        setupFiles().getChildFile ("_conv").deleteRecursively();
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        hold = std::make_unique<CopyHold>();
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);

        const auto saved = setupFiles().getChildFile ("saved" + juce::String (++n) + ".kvo");
        if (c.kind == Kind::open)
        {
            chooser.answers = { original };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else if (c.kind == Kind::recent)
        {
            int at = 0;
            while (at < controller->files().recentSetupFiles.filled() && controller->files().recentSetupFiles[at] != original.getFullPathName())
                ++at;
            ASSERT_LT (at, controller->files().recentSetupFiles.filled());
            pick (AppMenus::file, AppMenus::firstRecentId + at);
        }
        else
        {
            chooser.answers = { saved };
            pick (AppMenus::file, FileMenuActions::saveAsItem);
        }
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld() && JobWindow::latest() != nullptr; }, 10000));

        alerts.answers = { c.yes ? ScriptedAlerts::Answer::yes : ScriptedAlerts::Answer::no };
        if (c.afterTheCopy)
            alerts.whileAsked = [&] {
                hold->release();
                ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
                EXPECT_TRUE (deliverPosted());
            };
        window->closeButtonPressed();
        EXPECT_EQ (lastMessage(), "A data folder is still being copied. Close the page when the copy has ended?");
        hold->release();
        ASSERT_TRUE (dispatchUntil ([&] { return mainComponent->mainPanelShown(); }, 10000));
        ASSERT_TRUE (settled());
        dispatch (50);
        ASSERT_TRUE (settled());
        EXPECT_FALSE (hold->ranOut.load());

        if (c.kind == Kind::saveAs)
        {
            EXPECT_TRUE (saved.existsAsFile());
            EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
            EXPECT_EQ (setupFiles().getChildFile ("_saved" + juce::String (n) + "/Group_1").findChildFiles (juce::File::findFiles, false).size(),
                       100);
        }
        else
        {
            EXPECT_EQ (controller->currentSetupPath, original.getFullPathName());
            EXPECT_TRUE (setupFiles().getChildFile ("conv.kvo").loadFileAsString().contains ("Magic: RNX4_v2"));
            EXPECT_EQ (setupFiles().getChildFile ("_conv/Group_1").findChildFiles (juce::File::findFiles, false).size(), 100);
            EXPECT_FALSE (setupFiles().getChildFile ("conv(2).kvo").exists()) << "converted a second time";
            EXPECT_FALSE (setupFiles().getChildFile ("_conv(2)").exists()) << "its data copied a second time";
        }
    }
}

// While a quit waits for a copy, on any page: the wait is shown in the
// copy's window with its Cancel, also for a short copy whose window was not
// shown yet, and the main window's close is a second request to quit that
// ends at once.
TEST_F (MenuActionsTest, AQuitWaitingForACopyIsShownAndTheCloseEndsItOnAnyPage)
{
    openWindow();
    const auto setupFile = juce::File (controller->currentSetupPath);
    const auto data = setupFile.getSiblingFile ("_" + setupFile.getFileNameWithoutExtension()).getChildFile ("Mix");
    int ends = 0, quits = 0;
    QuitSteps::installEnd ([&] { ++ends; });
    CopyHeldAtDataSync held;
    auto& hold = held.hold;

    enum class Second { closeButton, cancel };
    for (const auto second : { Second::closeButton, Second::cancel })
    {
        SCOPED_TRACE (second == Second::closeButton ? "the close button" : "the window's Cancel");
        mainComponent->showMainPanel (false);
        ASSERT_TRUE (settled());
        const auto from = controller->setup->groups[0]->Group_Name;
        const auto folderOf = [&] (const juce::String& g) { return data.getSiblingFile (g); };
        ASSERT_TRUE (folderOf (from).createDirectory());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (folderOf (from).getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("cal"));
        hold = std::make_unique<CopyHold>();
        ends = quits = 0;
        GroupPresetMenu::handle (3);   // Edit
        auto* edit = groupPageRead();
        ASSERT_NE (edit, nullptr);
        edit->nameEditor.setText (second == Second::closeButton ? "Front" : "Back", false);
        edit->buttonClicked (&edit->confirmButton);
        ASSERT_TRUE (dispatchUntil ([&] { return hold->isHeld(); }, 10000));

        EXPECT_FALSE (QuitSteps::mayQuit (alerts, [&] { ++quits; }));
        EXPECT_TRUE (QuitSteps::waitingForCopies());
        auto* shown = JobWindow::latest();
        ASSERT_NE (shown, nullptr) << "nothing says that a quit waits";
        EXPECT_EQ (shown->title(), "Rename Group");
        EXPECT_TRUE (shown->cancelOffered());
        dispatch (50);
        const auto questions = alerts.shown().size();
        if (second == Second::closeButton)
            window->closeButtonPressed();
        else
            shown->cancel();
        EXPECT_EQ (ends, 1) << "the program did not end at once";
        EXPECT_EQ (alerts.shown().size(), questions) << "asked again";
        EXPECT_EQ (page(), edit);

        // Here the program goes on (the end is the test's): the copy ends,
        // its window closes and the first quit follows, once.
        hold->release();
        ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && JobWindow::latest() == nullptr; }, 10000));
        ASSERT_TRUE (dispatchUntil ([&] { return quits >= 1 && ! QuitSteps::waitingForCopies(); }, 10000))
            << "the quit never followed the copy's end";
        ASSERT_TRUE (settled());
        EXPECT_EQ (quits, 1);
        EXPECT_FALSE (QuitSteps::waitingForCopies());
    }
    QuitSteps::installEnd (nullptr);
}

// A quit (a SIGTERM) while Save As's copy waits for the start's clearing of a
// copy an earlier run left, the clearing held on a disk that does not
// answer: the quit cuts the clearing short, the copy gives up without
// writing, and the quit goes on without waiting for that disk.
TEST_F (MenuActionsTest, AQuitCutsTheStartsClearingShortAndTheCopyWaitingForItGivesUp)
{
    // A run killed during a copy leaves its note: made in a child that ends
    // without its end steps.
    const auto stoppedAt = folder.getFile().getChildFile ("elsewhere/_stopped");
    ASSERT_TRUE (stoppedAt.createDirectory());
    const auto journal = Folders().copyJournal();
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        DataCopyJournal::install (journal);
        new DataCopyJournal::Entry (stoppedAt.getFullPathName().toStdString(), DataCopyJournal::Purpose::saveAs);
        std::_Exit (0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    RecordingCopyDisk disk;
    CopyHold clearingDisk;
    disk.onClearing = [&] (const std::string&) { clearingDisk.hold(); };
    openWindow();
    ASSERT_TRUE (dispatchUntil ([&] { return clearingDisk.isHeld(); }, 10000));

    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_NO_FATAL_FAILURE (writeSetupWithMeasurements (a, setupFiles().getChildFile ("_a/Group_1")));
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return DataCopyWindow::running(); }, 10000));

    int quits = 0;
    EXPECT_FALSE (QuitSteps::quitNowOrAfterCopies ([&] { ++quits; }));
    EXPECT_TRUE (dispatchUntil ([&] { return quits == 1; }, 10000)) << "the quit waited for the clearing's disk";
    EXPECT_TRUE (clearingDisk.isHeld());
    clearingDisk.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && ! CopyClearing::anyRunning(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (b.exists()) << "the copy given up wrote its setup";
    EXPECT_FALSE (setupFiles().getChildFile ("_b").exists());
}
