#include "GroupsFixture.h"

#include "../ScriptedChooser.h"
#include "DiskWatch.h"
#include "HeldLock.h"
#include "SimGen2Decoders.h"
#include "app/FileMenuActions.h"
#include "controller/GroupModel.h"
#include "controller/SetupOpening.h"

#include <thread>
#include "network/Device.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "controller/SetupFileOwner.h"

namespace
{
struct StoreSettings : GroupsFixture
{
    std::unique_ptr<StoreSettingsComponent> page;

    void startThree (int groups = 1)
    {
        network.addUnit (0x100001, "6240A");
        network.addUnit (0x100002, "6240A");
        network.addUnit (0x100003, "6240A");
        startRoom (groups);
        openPage();
        page->pauseScale = 0.0;
    }

    // A new page, once it has read the setup (the lock may be busy with a
    // poll step as it is made: it reads again shortly).
    void openPage()
    {
        page = std::make_unique<StoreSettingsComponent>();
        ASSERT_TRUE (dispatchUntil ([this] { return page->storeButton.isEnabled(); })) << "the page never read the setup";
    }

    void TearDown() override
    {
        page.reset();
        SetupFileChooser::install (nullptr);
        GroupsFixture::TearDown();
    }

    void runToEnd()
    {
        ASSERT_TRUE (dispatchUntil ([&] { return ! page->busy(); }, kHangLimitMs));
        dispatch (50);
    }

    // Until the opens chosen and the task thread's work have ended.
    bool settled()
    {
        return dispatchUntil ([this] { return ! ControllerTasks::shared().busy() && ! SetupOpening::running (*controller); },
                              kHangLimitMs);
    }

    bool silenced()
    {
        for (auto gain : levelGains())
            if (gain <= gainOf (-100.0f))
                return true;
        return false;
    }

    // The current setup as a file of the previous version, with a room width
    // and an active group of its own.
    juce::File writePreviousVersionSetup (const juce::String& name, double roomWidth, int activeGroup)
    {
        // A folder of its own: the chosen file's folder is watched for the
        // message thread's disk calls, and the home holds the program's own.
        const auto file = folder.getFile().getChildFile ("home/setups").getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        juce::MemoryOutputStream out;
        {
            MainController::PresetsWrite w (*controller);
            auto& s = *controller->setup;
            const double keep = s.RoomWidth;
            const int keepGroup = s.Active_Group;
            s.RoomWidth = roomWidth;
            s.Active_Group = activeGroup;
            s.write (&out);
            s.RoomWidth = keep;
            s.Active_Group = keepGroup;
        }
        file.replaceWithText (out.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1"));
        return file;
    }

    bool shown (const juce::String& title)
    {
        for (auto& a : alerts.shown())
            if (a.title == title)
                return true;
        return false;
    }

    ScriptedChooser chooser;

    double state (uint32_t id, const char* key) { return sim::stateOr (network.snapshot (id), key, -1.0); }

    uint32_t lastLevelGain()
    {
        auto gains = levelGains();
        return gains.empty() ? 0 : gains.back();
    }

    // Three units (on, off, no switches) for the stored-switch captions, and
    // a wait for the captions (failing with what they said when it runs out).
    void startWithSwitches()
    {
        network.addUnit (0x100001, "6240A").state["dip.0"] = 0x80;
        network.addUnit (0x100002, "6240A").state["dip.0"] = 0;
        network.addUnit (0x100003, "R550A");   // no switches
        startRoom();
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->GridSize = 3;   // tiles large enough to write under
    }

    // The room's setup opened again with the controller thread held between
    // two steps, so the open's push waits, and the page made meanwhile: its
    // first read (`firstReadDone`) meets the room before the push. The poll
    // stays held; `read` is the open's outcome.
    void openDuringAGroupPush (bool& read, bool& firstReadDone)
    {
        startWithSwitches();
        controller->waitForStartupWork();
        const auto path = folder.getFile().getChildFile ("home/switches.kvo").getFullPathName();
        ASSERT_TRUE (controller->files().WriteSetup (path, false));
        ASSERT_TRUE (controller->holdPoll());
        read = controller->files().ReadSetup (path);
        ASSERT_TRUE (controller->isPushingGroup());
        page = std::make_unique<StoreSettingsComponent>();
        page->setSize (800, 600);
        firstReadDone = settled();
    }

    HexTestComponent* tileOf (uint32_t id)
    {
        for (auto& ring : page->grid->cells)
            for (auto& c : ring)
                if (c->getDevice() != nullptr && c->getDevice()->deviceId == id)
                    return &*c;
        return nullptr;
    }

    juce::String captions()
    {
        juce::String shown;
        for (auto [id, text] : expected)
            if (auto* t = tileOf (id))
                shown << juce::String::toHexString ((int) id) << ": '" << t->getCaption() << "' ";
            else
                shown << juce::String::toHexString ((int) id) << ": no tile ";
        return shown;
    }

    ::testing::AssertionResult captionsCome()
    {
        if (dispatchUntil ([&] {
                for (auto [id, text] : expected)
                    if (auto* t = tileOf (id); t == nullptr || t->getCaption() != text)
                        return false;
                return true;
            }, kHangLimitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << captions();
    }

    const std::pair<uint32_t, const char*> expected[3] = { { 0x100001, "On" }, { 0x100002, "Off" }, { 0x100003, "N/A" } };
};
} // namespace

TEST_F (StoreSettings, EveryUnitStoresAndTheSetupKeepsTheChoices)
{
    startThree();
    page->startupLevelSlider.setValue (-12.0);
    page->rsmDelayBox.setSelectedItemIndex (4);   // 1 hour
    page->rsmSensitivityBox.setSelectedItemIndex (2);   // low
    page->ledBox.setSelectedItemIndex (1);
    page->inputBox.setSelectedItemIndex (1);      // analog
    page->storeSettings();
    runToEnd();

    locked ([&] {
        auto& s = *controller->setup;
        EXPECT_FLOAT_EQ (s.StartupLevel, -12.0f);
        EXPECT_EQ (s.RSMDelay, 60);
        EXPECT_EQ (s.RSMSensitivity, 2);
        EXPECT_EQ (s.LEDDisable, 1);
        EXPECT_EQ (s.InputMode, 1);
    });
    for (uint32_t id : { 0x100001u, 0x100002u, 0x100003u })
    {
        EXPECT_EQ (state (id, "store.count"), 1.0) << std::hex << id;
        EXPECT_EQ (state (id, "rsm.delay"), 60.0);
        EXPECT_EQ (state (id, "rsm.sensitivity"), -61.0);
    }
    EXPECT_EQ (adapterNode.stores, 1);
    EXPECT_EQ (lastAlert().title, "Settings Stored");
}

// The page shows every choice the setup holds, read at once or after a
// capture let the lock go, and a Store the user did not change keeps them:
// a choice shown as its default would be sent to every unit.
TEST_F (StoreSettings, APageShowsTheSetupsChoicesAndAnUnchangedStoreKeepsThem)
{
    startThree();
    struct Case
    {
        int rsmDelay, rsmDelayItem;
        bool lockHeldAtOpening;
    };
    for (const auto& c : { Case { -1, 0, false }, Case { 2, 1, false }, Case { 30, 3, true }, Case { 240, 7, false },
                           Case { 120, 5, true } })
    {
        SCOPED_TRACE (c.rsmDelay);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            controller->setup->RSMDelay = c.rsmDelay;
            controller->setup->RSMSensitivity = 1;
        }
        if (c.lockHeldAtOpening)
        {
            HeldLock capture (controller->controllerMutex);
            page = std::make_unique<StoreSettingsComponent>();
            page->pauseScale = 0.0;
            EXPECT_FALSE (page->storeButton.isEnabled());
            EXPECT_TRUE (capture.release());
            ASSERT_TRUE (dispatchUntil ([this] { return page->storeButton.isEnabled(); })) << "the page never read the setup";
        }
        else
        {
            openPage();
            page->pauseScale = 0.0;
        }
        EXPECT_EQ (page->rsmDelayBox.getSelectedItemIndex(), c.rsmDelayItem);
        EXPECT_EQ (page->rsmSensitivityBox.getSelectedItemIndex(), 1);
        page->storeSettings();
        runToEnd();
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_EQ (controller->setup->RSMDelay, c.rsmDelay);
        EXPECT_EQ (controller->setup->RSMSensitivity, 1);
    }
}

TEST_F (StoreSettings, FailingAndVanishingUnitsAreReportedAndTheLevelComesBack)
{
    startThree();
    network.locked ([&] {
        network.unitById (0x100001)->state["refuse.21"] = 5;   // refuses its store command
        return 0;
    });
    // The third unit leaves the network while the second one stores.
    network.onCommand (0x15, [] (sim::SimNetwork& n, sim::SimUnit& u, const sim::Bytes&, sim::Bytes&) {
        if (u.id == 0x100002)
            n.unitById (0x100003)->present = false;
        return false;   // on to the decoder
    });
    juce::String names[3];
    locked ([&] {
        for (auto& d : controller->setup->devices)
            names[d->deviceId - 0x100001] = d->name;
    });

    network.clearLog();
    page->storeSettings();
    runToEnd();

    EXPECT_EQ (state (0x100001, "store.count"), -1.0);
    EXPECT_EQ (state (0x100002, "store.count"), 1.0);
    EXPECT_EQ (state (0x100003, "store.count"), -1.0);
    const auto alert = lastAlert();
    EXPECT_EQ (alert.title, "Operation Failed");
    EXPECT_TRUE (alert.warning);
    EXPECT_TRUE (alert.message.contains ("\n" + names[0] + ":"));
    EXPECT_FALSE (alert.message.contains ("\n" + names[1] + ":"));
    EXPECT_TRUE (alert.message.contains ("\n" + names[2] + ":"));
    // Never left silent: the user's -30 dB goes out again after the mute.
    auto gains = levelGains();
    ASSERT_GE (gains.size(), 2u);
    EXPECT_NEAR ((double) gains.back(), (double) gainOf (-30.0f), 2.0);
    EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
}

TEST_F (StoreSettings, AnsweringNoSendsNothing)
{
    startThree();
    alerts.answers = { Alerts::Answer::no };
    page->startupLevelSlider.setValue (-40.0);   // exactly -40: no low-level question
    network.clearLog();
    page->storeSettings();
    dispatch (100);
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).title, "Store Acoustic Settings");
    for (auto gain : levelGains())
        EXPECT_GT (gain, gainOf (-100.0f));   // never muted for a store
    EXPECT_EQ (state (0x100001, "store.count"), -1.0);
    EXPECT_EQ (adapterNode.stores, 0);
}

TEST_F (StoreSettings, FactoryResetClearsEveryUnitAndRestoresTheLevel)
{
    startThree();
    network.clearLog();
    page->doFactoryReset();
    runToEnd();
    for (uint32_t id : { 0x100001u, 0x100002u, 0x100003u })
        EXPECT_EQ (state (id, "factoryReset.count"), 1.0);
    EXPECT_EQ (lastAlert().title, "Factory Reset Successful");
    EXPECT_NEAR ((double) lastLevelGain(), (double) gainOf (-30.0f), 2.0);
}

TEST_F (StoreSettings, FactoryResetNamesTheUnitThatRefused)
{
    startThree();
    network.locked ([&] {
        network.unitById (0x100002)->state["refuse.21"] = 5;
        return 0;
    });
    page->doFactoryReset();
    runToEnd();
    const auto alert = lastAlert();
    EXPECT_EQ (alert.title, "Operation Failed");
    locked ([&] {
        for (auto& d : controller->setup->devices)
            EXPECT_EQ (alert.message.contains ("\n" + d->name + ":"), d->deviceId == 0x100002);
    });
}

// The store window is not modal: the group may be removed (Group Preset menu)
// while a pass runs. The removal is delivered under the controller's lock
// while the first unit stores; the units after it are not given the removed
// group's settings.
TEST_F (StoreSettings, AGroupRemovedDuringAPassIsNotStoredToTheUnitsAfterIt)
{
    startThree (2);
    std::vector<std::unique_ptr<GroupModel>> removed;   // kept elsewhere for a while, as the menu's removal does
    uint32_t first = 0;   // the unit that stored when the group was removed
    network.onCommand (0x15, [&] (sim::SimNetwork&, sim::SimUnit& u, const sim::Bytes&, sim::Bytes&) {
        if (removed.empty())
        {
            first = u.id;
            // The pass holds the controller's lock here, as the removal needs it.
            auto& s = *controller->setup;
            removed.push_back (std::move (s.groups.front()));
            s.groups.erase (s.groups.begin());
            s.Groups = (int) s.groups.size();
            s.Active_Group = 1;
            controller->refreshCalibrationState();   // as a group's removal leaves the copy
        }
        return false;   // on to the decoder
    });
    page->storeSettings();
    runToEnd();
    ASSERT_TRUE (settled());
    ASSERT_EQ (removed.size(), 1u);
    for (uint32_t id : { 0x100001u, 0x100002u, 0x100003u })
        EXPECT_EQ (state (id, "store.count"), id == first ? 1.0 : -1.0) << std::hex << id << " stored a removed group";
    controller->changeGroup (1, false);   // the units leave the removed group's models before they go
}

// File > Import chosen while a store runs goes through the open's queue: the
// pass ends on the setup it was asked for, and only then the imported setup
// comes in, with its own active group (the stored setup's group is applied
// again into the stored setup only).
TEST_F (StoreSettings, AnImportChosenDuringAStoreComesInAfterIt)
{
    startThree (2);
    page->pauseScale = 1.0;   // a pass of some length
    controller->waitForStartupWork();
    const auto previous = writePreviousVersionSetup ("studio.kvo", 7.5, 2);
    ASSERT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 1);
    page->storeSettings();
    ASSERT_TRUE (dispatchUntil ([&] { return network.locked ([&] { return adapterNode.stores; }) >= 1; }, kHangLimitMs));
    ASSERT_TRUE (page->busy());

    SetupFileChooser::install (&chooser);
    chooser.answers = { previous };
    bool refreshMenus = false;
    ASSERT_TRUE (FileMenuActions::perform (FileMenuActions::importItem, refreshMenus));
    runToEnd();
    ASSERT_TRUE (settled());

    for (uint32_t id : { 0x100001u, 0x100002u, 0x100003u })
        EXPECT_EQ (state (id, "store.count"), 1.0) << std::hex << id;
    EXPECT_TRUE (shown ("Settings Stored"));
    EXPECT_EQ (controller->currentSetupPath, controller->setupFilesFolder.getChildFile ("studio.kvo").getFullPathName());
    EXPECT_DOUBLE_EQ (underLock ([&] { return controller->setup->RoomWidth; }), 7.5);
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 2);
}

// After a store the group is applied again beside the message thread, into
// the setup stored from only: a setup opened between the re-apply's look at
// the setup and its change (delivered while the change closes the secondary
// windows, which passes through the message thread) keeps its own group.
TEST_F (StoreSettings, ASetupOpenedWhileTheGroupIsAppliedAgainKeepsItsOwnGroup)
{
    startThree (2);
    controller->waitForStartupWork();
    const auto other = folder.getFile().getChildFile ("home/other.kvo");
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->Active_Group = 2;   // the file's only
    }
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    {
        MainController::PresetsWrite w (*controller);
        controller->setup->Active_Group = 1;
    }
    bool opened = false;
    windows.onCloseAll = [&] {
        if (! std::exchange (opened, true))
        {
            // The test's own open, in the program's turn (the read and its
            // clearing of the group folders' notes look at the disk).
            const DiskWatch::TestsOwn testsOwn;
            EXPECT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
        }
    };
    page->storeSettings();
    runToEnd();
    ASSERT_TRUE (settled());
    windows.onCloseAll = nullptr;
    ASSERT_TRUE (opened) << "the group was applied again";
    EXPECT_TRUE (shown ("Settings Stored"));
    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->Active_Group.load(); }), 2) << "the opened setup's own group";
}

// An open chosen before Store reads its file first on the task thread, and
// its setup comes in on the message thread while the pass runs: the pass
// stops there (nothing of the replaced setup is used after it), no outcome is
// shown for a setup that has gone, and the user's level comes back.
TEST_F (StoreSettings, ASetupOpenedDuringAPassStopsItAndTheLevelComesBack)
{
    startThree();
    controller->waitForStartupWork();
    const auto path = folder.getFile().getChildFile ("home/other.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));

    for (bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "factory reset" : "store");
        openPage();
        page->pauseScale = 1.0;   // a pass of some length
        ASSERT_TRUE (settled());
        const auto asked = alerts.shown().size();
        network.clearLog();
        SetupOpening::open (*controller, path, {});
        if (reset)
            page->doFactoryReset();
        else
            page->storeSettings();
        // The pass has begun (the room is silenced) before the swap is
        // delivered: no message is handled while this waits.
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
        while (! silenced() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (silenced());
        ASSERT_TRUE (page->busy());

        runToEnd();
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->currentSetupPath, path);
        const auto all = alerts.shown();
        ASSERT_EQ (all.size(), asked + 1) << "only the question: " << all.back().title;
        EXPECT_NEAR ((double) levelGains().back(), (double) gainOf (-30.0f), 2.0);
        EXPECT_FLOAT_EQ (MASTER_LEVEL_POSITION.load(), -30.0f);
        // The page belongs to the replaced setup: nothing more is stored from it.
        page->storeSettings();
        EXPECT_FALSE (page->busy());
    }
}

TEST (StoreSettingsMapping, SetupValuesAndComboItems)
{
    EXPECT_EQ (StoreSettingsComponent::rsmDelayIndex (0), 0);
    EXPECT_EQ (StoreSettingsComponent::rsmDelayIndex (45), 0);
    EXPECT_EQ (StoreSettingsComponent::rsmDelayIndex (240), 7);
    EXPECT_EQ (StoreSettingsComponent::rsmDelayMinutes (0), -1);
    EXPECT_EQ (StoreSettingsComponent::rsmDelayMinutes (3), 30);
    EXPECT_EQ (StoreSettingsComponent::inputModeIndex (4), 0);
    EXPECT_EQ (StoreSettingsComponent::inputModeValue (0), 3);
    EXPECT_EQ (StoreSettingsComponent::inputModeValue (2), 2);
}


// Before Store is pressed each tile says whether its unit will take the
// stored settings at power-up: the page as it is made, before any window
// holds it (the captions must not wait for a later move into a window).
TEST_F (StoreSettings, TilesSayWhetherEachUnitsStoredSwitchIsOn)
{
    startWithSwitches();
    page = std::make_unique<StoreSettingsComponent>();
    page->setSize (800, 600);

    ASSERT_TRUE (captionsCome());
    for (auto [id, text] : expected)
    {
        SCOPED_TRACE (text);
        auto& label = tileOf (id)->label;
        EXPECT_TRUE (label.isVisible());
        EXPECT_EQ (label.getText(), text);
        EXPECT_GE (label.getHeight(), 12) << "a strip under the picture";
        EXPECT_GT (label.getWidth(), 20);
        EXPECT_TRUE (tileOf (id)->getLocalBounds().contains (label.getBounds()));
    }
}

// The page opened while an opened setup's group still waits to be sent to
// the units: its first read finds none of them ready, and the tiles and
// their captions come once the push has ended.
TEST_F (StoreSettings, APageOpenedDuringAGroupPushShowsTheCaptionsOnceItEnds)
{
    bool read = false, firstReadDone = false;
    ASSERT_NO_FATAL_FAILURE (openDuringAGroupPush (read, firstReadDone));
    const auto before = captions();
    controller->releasePoll();
    ASSERT_TRUE (read);
    ASSERT_TRUE (firstReadDone);
    EXPECT_FALSE (before.contains ("'On'")) << "the read met the room before its push: " << before;

    ASSERT_TRUE (captionsCome());
}

// As above, with the tiles taking the units only after the switches were
// read: the page hears of the push's end while the controller's lock is
// held, so its grid cannot take the units and the switches' read waits for
// the lock on the task thread; the read then runs and is shown while the
// lock is held again, and the grid takes the units once it is free. The
// captions follow that late match.
TEST_F (StoreSettings, TheCaptionsFollowTilesThatTakeTheirUnitsAfterTheSwitchesWereShown)
{
    bool read = false, firstReadDone = false;
    ASSERT_NO_FATAL_FAILURE (openDuringAGroupPush (read, firstReadDone));
    controller->releasePoll();
    ASSERT_TRUE (read);
    ASSERT_TRUE (firstReadDone);

    // Waits on this thread, no message delivered meanwhile.
    const auto withoutMessages = [] (const std::function<bool()>& condition) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    };
    ASSERT_TRUE (withoutMessages ([this] { return ! controller->isPushingGroup(); })) << "the push never ended";
    auto held = std::make_unique<HeldLock> (controller->controllerMutex);
    ASSERT_TRUE (dispatchUntil ([] { return ControllerTasks::shared().busy(); }, kHangLimitMs))
        << "the page never read the switches after the push";
    ASSERT_TRUE (held->release());
    ASSERT_TRUE (withoutMessages ([] { return ! ControllerTasks::shared().busy(); }));
    held = std::make_unique<HeldLock> (controller->controllerMutex);
    // The switches' follow-up was posted before this mark.
    auto shown = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([shown] { *shown = true; });
    ASSERT_TRUE (dispatchUntil ([shown] { return shown->load(); }, kHangLimitMs));
    ASSERT_EQ (tileOf (0x100001), nullptr) << "the tiles took their units before the switches were shown";
    ASSERT_TRUE (held->release());

    ASSERT_TRUE (dispatchUntil ([this] {
        for (auto [id, text] : expected)
            if (tileOf (id) == nullptr)
                return false;
        return true;
    }, kHangLimitMs));
    EXPECT_TRUE (captionsCome()) << "the captions never followed the tiles";
    ASSERT_TRUE (settled());
}
