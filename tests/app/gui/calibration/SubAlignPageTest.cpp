#include "HeldLock.h"
#include "Heartbeat.h"
#include "TuneFitPageFixture.h"

#include "SimRoomAcoustics.h"
#include "app/MonitorControllerComponent.h"
#include "calibration/ui/MeasuringWindow.h"
#include "calibration/ui/SubAlignComponent.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/TileActions.h"

using Answer = Alerts::Answer;

// The SubAlign page on the simulated room (two monitors and a subwoofer),
// its measuring window running the real search with its waits cut short.
struct SubAlignPage : TuneFitPageFixture
{
    SubAlignComponent* subAlign() const { return dynamic_cast<SubAlignComponent*> (host->page.get()); }

    void SetUp() override
    {
        TuneFitPageFixture::SetUp();
        MeasuringWindow::waitScale = 0.0;
    }

    void TearDown() override
    {
        JobWindow::endAll();
        MeasuringWindow::waitScale = 1.0;
        room.reset();
        TuneFitPageFixture::TearDown();
    }

    void showSubAlign()
    {
        host->showPage (new SubAlignComponent());
        subAlign()->setSize (1000, 640);
        waitForTasks();
    }

    void pairSub (uint32_t monitor)
    {
        auto* sub = unit (kSub);
        auto* m = monitor != 0 ? unit (monitor) : nullptr;
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        sub->model->setSubwooferPhaseWith (m != nullptr ? m->getSerialString() : juce::String(), false);
    }

    // Presses Start and waits until its checks have ended.
    void startSearch()
    {
        click (subAlign()->startButton);
        ASSERT_TRUE (dispatchUntil ([&] { return subAlign() == nullptr || ! subAlign()->isChecking(); }, 15000));
        dispatch (20);
    }

    juce::String lastTitle() const
    {
        const auto shown = alerts.shown();
        return shown.empty() ? juce::String() : shown.back().title;
    }

    // However the search ended, the page's grid shows the solos and mutes
    // gone, as the units have them (the poll stays stopped: nothing else
    // refreshes the grid).
    void expectTilesShowNoSoloOrMute()
    {
        for (auto* d : controller->getDevices())
        {
            auto* tile = subAlign()->tileOf (d);
            ASSERT_NE (tile, nullptr) << d->deviceId;
            const auto kind = tile->status().kind();
            EXPECT_NE (kind, TileStatus::Kind::soloed) << d->deviceId;
            EXPECT_NE (kind, TileStatus::Kind::muted) << d->deviceId;
        }
    }

    std::unique_ptr<sim::SimRoomAcoustics> room;
};

TEST_F (SubAlignPage, StartChecksStopAtTheFirstFailureWithItsText)
{
    startCalibrationRoom();
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        juce::String title;   // the alert shown last; empty: none
        bool window;          // the measuring window opened
    };
    const Row rows[] {
        { "no partner", [&] { pairSub (0); }, "Select the subwoofer and monitor pair(s)", false },
        { "partner not in the group", [&] { locked ([right = unit (kRight)] { right->model->groupOn = false; }); }, "Select the subwoofer and monitor pair(s)", false },
        { "partner off line", [&] { unit (kRight)->initialised = false; }, "Select the subwoofer and monitor pair(s)", false },
        { "adapter offline", [&] { controller->adapter->online = false; }, "VNet adapter offline", false },
        { "a loudspeaker offline", [&] { unit (kLeft)->initialised = false; }, "Loudspeakers offline", false },
        { "no microphone", [&] { setMicrophone (false, 40); }, "Microphone not connected", false },
        { "24 dB SPL", [&] { setMicrophone (true, 24); }, "Microphone level problem", false },
        { "25 dB SPL", [&] { setMicrophone (true, 25); }, "Start SubAlign", true },
        { "65 dB SPL", [&] { setMicrophone (true, 65); }, "Start SubAlign", true },
        { "66 dB SPL, go on", [&] { setMicrophone (true, 66); alerts.answers = { Answer::yes, Answer::yes }; }, "Start SubAlign", true },
        { "66 dB SPL, stop", [&] { setMicrophone (true, 66); alerts.answers = { Answer::no }; }, "High background noise level", false },
        { "not started", [&] { alerts.answers = { Answer::no }; }, "Start SubAlign", false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        controller->adapter->online = true;
        for (auto* d : controller->getDevices())
        {
            d->initialised = true;
            locked ([d] { d->model->groupOn = true; });
        }
        setMicrophone (true, 40);
        pairSub (kRight);
        alerts.answers.clear();
        showSubAlign();
        const auto before = alerts.shown().size();
        r.arrange();
        startSearch();
        auto titlesSince = [&] {
            juce::StringArray titles;
            const auto shown = alerts.shown();
            for (size_t i = before; i < shown.size(); ++i)
                titles.add (shown[i].title);
            return titles;
        };
        if (r.window)
        {
            // The search runs (its waits cut short) and reports.
            EXPECT_TRUE (dispatchUntil ([&] { return titlesSince().contains ("SubAlign completed"); }, 60000));
            EXPECT_TRUE (titlesSince().contains (r.title));
        }
        else
        {
            dispatch (100);
            EXPECT_EQ (titlesSince().isEmpty() ? juce::String() : titlesSince()[titlesSince().size() - 1], r.title);
            EXPECT_FALSE (titlesSince().contains ("SubAlign completed"));
        }
        JobWindow::endAll();
        dispatch (20);
    }
}

TEST_F (SubAlignPage, TheSearchFindsTheRoomsMinimumAndSkipBecomesConfirm)
{
    startCalibrationRoom();
    room = std::make_unique<sim::SimRoomAcoustics> (network, adapterNode);
    sim::SimRoomAcoustics::PhasePair p;
    p.subwoofer = kSub;
    p.monitor = kRight;
    p.quietestPhase = 60;
    p.ownDelayMs = 4.0;   // the second-generation subwoofer plays ahead of a second-generation monitor
    room->setPhasePair (p);
    MeasuringWindow::waitScale = 0.01;
    for (int i = 0; i < 6; ++i)
        controller->OnRaceTimer();
    setMicrophone (true, 40);
    pairSub (kRight);
    showSubAlign();
    EXPECT_EQ (subAlign()->skipButton.getButtonText(), "Skip SubAlign");

    startSearch();
    ASSERT_NE (JobWindow::latest(), nullptr);
    EXPECT_EQ (JobWindow::latest()->title(), "Measuring");
    EXPECT_TRUE (JobWindow::latest()->hasCancel());
    // While the pair plays, the grid shows it soloed (the poll stays stopped:
    // the test refreshes the grid as a poll's change message would).
    ASSERT_TRUE (dispatchUntil ([&] {
        subAlign()->grid->refresh();
        return subAlign()->tileOf (unit (kSub))->status().kind() == TileStatus::Kind::soloed
               || lastTitle() == "SubAlign completed";
    }, 60000));
    EXPECT_NE (lastTitle(), "SubAlign completed") << "the search ended before the grid showed its pair";
    ASSERT_TRUE (dispatchUntil ([&] { return lastTitle() == "SubAlign completed"; }, 60000));
    EXPECT_EQ (alerts.last().message, "SubAlign was succesfully completed.");
    EXPECT_EQ (subAlign()->skipButton.getButtonText(), "Confirm SubAlign");
    EXPECT_EQ (subAlign()->skipButton.getTooltip(), "Confirm the calibration and continue to the next phase.");
    int phase = 0;
    locked ([&, subwoofer = unit (kSub)] { subwoofer->model->getSubwooferPhase (&phase); });
    EXPECT_EQ (phase, -120) << "the quietest phase turned by half a turn";
    EXPECT_FALSE (controller->level().measuringGate.isClosed());
    expectTilesShowNoSoloOrMute();

    // Cancel: the search stops and says so; the phase stored before stays.
    showSubAlign();
    startSearch();
    ASSERT_NE (JobWindow::latest(), nullptr);
    JobWindow::latest()->cancel();
    ASSERT_TRUE (dispatchUntil ([&] { return lastTitle() == "SubAlign"; }, 60000));
    EXPECT_EQ (alerts.last().message, "SubAlign aborted!");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_EQ (subAlign()->skipButton.getButtonText(), "Skip SubAlign");
    locked ([&, subwoofer = unit (kSub)] { subwoofer->model->getSubwooferPhase (&phase); });
    EXPECT_EQ (phase, -120);
    for (auto* d : controller->getDevices())
        EXPECT_EQ (d->placeState.get(), juce::String ("normal")) << d->deviceId;
    expectTilesShowNoSoloOrMute();

    // A change message that came while a poll step held the controller's
    // lock is shown once the lock is free, not only at the next change.
    auto* sub = unit (kSub);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->setDeviceSolo (sub, true, false);
    }
    {
        HeldLock poll (controller->controllerMutex);
        controller->statusBroadcaster.sendChangeMessage();
        dispatch (50);
        ASSERT_TRUE (poll.release()) << "the grid waited for the controller's lock";
    }
    EXPECT_TRUE (dispatchUntil ([&] { return subAlign()->tileOf (sub)->status().kind() == TileStatus::Kind::soloed; }));
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    controller->setup->setClearSoloMutes();
}

TEST_F (SubAlignPage, RoutingThroughThePageMakersAndTheWizardsEnd)
{
    startCalibrationRoom (false);
    const auto target = folder.getFile().getChildFile ("home/Studio.kvo");
    auto named = [] (const char* id) {
        return [id] {
            auto* next = new juce::Component();
            next->setComponentID (id);
            return next;
        };
    };
    WizardRoute::makers().tuneFitPage = named ("TuneFit");
    WizardRoute::makers().lowReachPage = named ("LowReach");   // passed over: no woofer system here

    // TuneFit leads here when the subwoofer needs bass management, and the tiles know the page.
    WizardRoute::makers().subAlignPage = [] { return new SubAlignComponent(); };
    showPage();
    click (page()->skipButton);
    ASSERT_NE (subAlign(), nullptr);
    WizardRoute::makers().subAlignPage = nullptr;
    EXPECT_EQ (subAlign()->getComponentID(), "SubAlign");
    EXPECT_EQ (TileActions::pageOf (*subAlign()->tileOf (unit (kSub))), TileActions::Page::subAlign);
    EXPECT_FALSE (subAlign()->cancelButton.isVisible()) << "no setup file yet";

    click (subAlign()->previousButton);
    EXPECT_EQ (host->page->getComponentID(), "TuneFit");

    // Without a woofer system the wizard ends: a file is asked for, a cancelled chooser keeps the page.
    showSubAlign();
    click (subAlign()->skipButton);
    EXPECT_EQ (chooser.asked, 1);
    ASSERT_NE (subAlign(), nullptr);
    EXPECT_FALSE (target.exists());

    // Chosen: saved, the main panel. The work folder's files are not this
    // page's (below): none is copied.
    chooser.answer = target;
    workFile ("400001.txt").replaceWithText ("result");
    click (subAlign()->skipButton);
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
    EXPECT_FALSE (juce::File (myCalibration->GroupDataPath()).getChildFile ("400001.txt").existsAsFile());

    // With a setup file, Cancel shows and reads the last setup again.
    showSubAlign();
    EXPECT_TRUE (subAlign()->cancelButton.isVisible());
    const int loads = host->mainPageLoads;
    click (subAlign()->cancelButton);
    EXPECT_EQ (host->mainPageLoads, loads + 1);
}

// A TuneFit run the user declined (Cancel at the Save question) leaves its
// files in the work folder; Skip then leads here. The wizard's end here never
// puts them into the group's data folder: the group keeps the calibration the
// user accepted (its curves and "tornx.json", which the acoustic editor reads).
TEST_F (SubAlignPage, TheWizardsEndKeepsADeclinedResultOutOfTheGroupFolder)
{
    startCalibrationRoom();
    const auto group = juce::File (myCalibration->GroupDataPath());
    ASSERT_TRUE (group.createDirectory().wasOk());
    group.getChildFile ("400001.txt").replaceWithText ("accepted");
    group.getChildFile ("tornx.json").replaceWithText ("{\"accepted\":1}");
    workFile ("400001.txt").replaceWithText ("declined");
    workFile ("400001.tt").replaceWithText ("declined curve");
    workFile ("tornx.json").replaceWithText ("{\"declined\":1}");

    showSubAlign();
    click (subAlign()->skipButton);
    waitForTasks();
    ASSERT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr) << "the wizard ended";
    EXPECT_EQ (group.getChildFile ("400001.txt").loadFileAsString(), "accepted");
    EXPECT_EQ (group.getChildFile ("tornx.json").loadFileAsString(), "{\"accepted\":1}");
    EXPECT_FALSE (group.getChildFile ("400001.tt").exists());
}

TEST_F (SubAlignPage, TilesNumberTheSubwoofersAndListThemUnderTheirMonitors)
{
    startCalibrationRoom();
    pairSub (0);
    showSubAlign();
    auto caption = [&] (uint32_t id) { return subAlign()->tileOf (unit (id))->getCaption(); };
    EXPECT_EQ (caption (kSub), "[1]") << "a subwoofer is numbered before it has a partner";
    EXPECT_EQ (caption (kRight), "");

    pairSub (kRight);
    subAlign()->grid->refresh();
    EXPECT_EQ (caption (kSub), "[1]");
    EXPECT_EQ (caption (kRight), "[1]");
    EXPECT_EQ (caption (kLeft), "");
}

TEST_F (SubAlignPage, StartsPairCheckAndSkipNeverWaitForTheControllersLock)
{
    startCalibrationRoom();
    showSubAlign();
    pairSub (0);
    // A long poll step holds the lock: Start's pair check goes beside.
    {
        HeldLock poll (controller->controllerMutex);
        GuiFixture::click (subAlign()->startButton);
        EXPECT_TRUE (subAlign()->isChecking());
        ASSERT_TRUE (poll.release()) << "Start waited for the controller's lock";
    }
    ASSERT_TRUE (dispatchUntil ([&] { return ! subAlign()->isChecking(); }, 15000));
    EXPECT_EQ (lastTitle(), "Select the subwoofer and monitor pair(s)");

    // Skip looks up the next page beside; the wizard then ends on the main panel.
    {
        HeldLock poll (controller->controllerMutex);
        GuiFixture::click (subAlign()->skipButton);
        ASSERT_NE (subAlign(), nullptr);
        ASSERT_TRUE (poll.release()) << "Skip waited for the controller's lock";
    }
    waitForTasks();
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);
}

// A measurement holds the controller's lock for a whole capture: the page
// opened meanwhile keeps the message thread going and shows its units and
// its group's name once the lock is free, on a grid of the setup's rings as
// read with them: also when a group broadcast came meanwhile (its read
// overtakes the page's own), or when the layout's rings were written after
// the page was made but before its read.
TEST_F (SubAlignPage, OpenedWhileTheLockIsHeldItShowsTheRoomOnceItIsFree)
{
    startCalibrationRoom();
    juce::String groupName;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        groupName = controller->setup->activeGroup()->Group_Name;
    }
    ASSERT_TRUE (groupName.isNotEmpty());
    auto* sub = unit (kSub);
    auto* right = unit (kRight);
    auto shows = [&] {
        return subAlign() != nullptr && subAlign()->tileOf (sub) != nullptr && subAlign()->tileOf (right) != nullptr
               && subAlign()->groupNameLabel.getText() == groupName;
    };
    struct Row
    {
        const char* name;
        bool groupBroadcast;   // sent while the lock is held
        bool ringsWritten;     // the layout's rings written by a task queued before the page's read
    };
    const Row rows[] { { "opened alone", false, false },
                       { "a group broadcast meanwhile", true, false },
                       { "the rings written meanwhile", false, true } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        host->page.reset();
        waitForTasks();
        int rings = 0;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            rings = controller->setup->GridSize == 5 ? 3 : 5;
            if (! r.ringsWritten)
                controller->setup->GridSize = rings;
        }
        Heartbeat beat;
        {
            HeldLock measurement (controller->controllerMutex);
            if (r.ringsWritten)
                ControllerTasks::shared().post ([c = controller.get(), rings] {
                    std::lock_guard<std::mutex> g (c->controllerMutex);
                    c->setup->GridSize = rings;
                });
            host->showPage (new SubAlignComponent());
            if (r.groupBroadcast)
                controller->groupBroadcaster.sendSynchronousChangeMessage();
            const int before = beat.beats;
            ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
            EXPECT_FALSE (shows()) << "shown before the lock was free";
            EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
        EXPECT_TRUE (dispatchUntil (shows)) << "the page never showed the room";
        ASSERT_NE (subAlign(), nullptr);
        EXPECT_EQ (subAlign()->grid->rings, rings);
    }
}
