#include "FakeFirmwareImages.h"
#include "InfoPanelsFixture.h"
#include "HeldLock.h"
#include "WaitWithin.h"
#include "device_panels/DeviceControlComponent.h"
#include "device_panels/DeviceInfoTexts.h"
#include "device_panels/InfoPanels.h"
#include "controller/SetupFileOwner.h"
#include "jobs/OwedSends.h"

namespace
{
constexpr uint32_t kTwoway = 0x624001;     // 6240A, second generation, DIP switches
constexpr uint32_t kGen1 = 0x614001;       // 6140A, first generation
constexpr uint32_t kSub = 0x316001;        // 3160A, first-generation subwoofer
constexpr uint32_t kWoofer = 0x550001;     // R550A
constexpr uint32_t kWoofer540 = 0x540001;  // R540A
constexpr uint32_t kThreeway = 0x625101;   // 6251B

struct DeviceInfoPopup : InfoPanelsFixture
{
    // A pop-up as it shows once its rows were read (before it shows when the
    // controller's lock comes free within a frame, else at its next tick).
    std::unique_ptr<DeviceControlComponent> popup (Device& d)
    {
        auto p = std::make_unique<DeviceControlComponent> (&d, nullptr);
        EXPECT_TRUE (dispatchUntil ([&p] { return p->hasRead(); }));
        return p;
    }
    // The units placed on the grid, one under the other, in the group, with
    // every solo and mute of the group cleared.
    void placeInTheGroup (std::initializer_list<Device*> units)
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        int place = 0;
        for (auto* d : units)
        {
            d->XPos = 0;
            d->YPos = place++;
            d->model->groupOn = true;
        }
        controller->setup->setClearSoloMutes();
    }
    static juce::String text (DeviceControlComponent& p, const char* caption)
    {
        auto* label = p.valueOf (caption);
        return label != nullptr ? label->getText() : juce::String ("<no row>");
    }
};
} // namespace

TEST_F (DeviceInfoPopup, LiveRowsShowThePollsValuesFromTheFirstPaint)
{
    auto& unit = network.addUnit (kTwoway, "6240A");
    unit.pollRecords = { 0x41, 38, 0x42, (uint8_t) -20, 0x43, (uint8_t) -6, 0x44, (uint8_t) -9 };
    unit.state["dip.0"] = 0x80;
    start();
    Device& d = *device (kTwoway);
    ASSERT_TRUE (dispatchUntil ([&] { return d.temperature == 38; }));

    auto p = popup (d);
    EXPECT_EQ (text (*p, "Temp. (deg C):"), "38");
    // The switches are an exchange, read beside the message thread: the row
    // is empty until they were.
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Stored Switch:") == "On"; }));
    EXPECT_EQ (text (*p, "Status:"), DeviceInfoTexts::placeState (d.placeState.get()));
    EXPECT_EQ (text (*p, "Model:"), "6240A");
    EXPECT_EQ (text (*p, "ID:"), juce::String ((int) kTwoway));
    EXPECT_EQ (text (*p, "Firmware Version:"), d.infoLine);
    EXPECT_EQ (text (*p, "Input(s) in Use:"), "Analog");
    EXPECT_EQ (text (*p, "Flatness (%):"), "N/A");
    bool found = false;
    for (auto* c : p->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
        {
            if (l->getText() == "-20" && l->getX() == 150)
                found = true;
        }
    EXPECT_TRUE (found) << "the input level";

    // The switches are read again beside the message thread.
    network.locked ([&] { unit.state["dip.0"] = 0; });
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Stored Switch:") == "Off"; }));
    // A read that fails is not "Off".
    network.locked ([&] { unit.state["refuse.85"] = 1000000; });
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Stored Switch:") == "N/A"; }));

    // Clipping wins over protection.
    network.locked ([&] { unit.pollRecords = { 0x02, 0x04, 0x41, 38 }; });
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Status:") == "Clipped!"; }));
    network.locked ([&] { unit.pollRecords = { 0x41, 38 }; });
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Status:") == "Protection On!"; }));
}

TEST_F (DeviceInfoPopup, FirstGenerationUnitHasNoLevelsAndItsOwnSwitch)
{
    auto& unit = network.addUnit (kGen1, "6140A");
    unit.state["dip0"] = 1;
    start();
    auto p = popup (*device (kGen1));
    EXPECT_EQ (text (*p, "Temp. (deg C):"), "N/A");
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Stored Switch:") == "On"; }));
    for (auto* c : p->getChildren())
    {
        if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getY() == 216 && l->getX() >= 150)
        {
            EXPECT_TRUE (l->getText() == "N/A" || l->getText() == "/") << l->getText();
        }
    }
}

TEST_F (DeviceInfoPopup, CrossoverIsResentOnceFromThePopupThatGetsItAcknowledged)
{
    // The poll thread appends to the unit's frames: count them under the simulator's lock.
    const auto sent = [this] (const sim::SimUnit& u) { return network.locked ([&] { return u.count (0x3B); }); };
    auto& unit = network.addUnit (kTwoway, "6240A");
    start();
    Device& d = *device (kTwoway);
    network.locked ([&] { unit.state["refuse.59"] = 1; });   // the first resend is not acknowledged
    ASSERT_FALSE (d.dbmFilter);
    int code = 0;
    d.model->getSubwooferCrossover (&code);
    const int before = sent (unit);

    {
        auto p = popup (d);
        ASSERT_TRUE (settle (p->worker()));
        dispatch();
        EXPECT_EQ (sent (unit), before + 1);
        EXPECT_FALSE (d.dbmFilter);
        EXPECT_EQ (text (*p, "Bass Management (Hz):"), "N/A");
    }
    {
        auto p = popup (d);
        ASSERT_TRUE (settle (p->worker()));
        EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Bass Management (Hz):") != "N/A"; }));
        EXPECT_EQ (sent (unit), before + 2);
        EXPECT_TRUE (d.dbmFilter);
        EXPECT_EQ (text (*p, "Bass Management (Hz):"), DeviceInfoTexts::crossover (code));
    }
    {
        auto p = popup (d);
        ASSERT_TRUE (settle (p->worker()));
        EXPECT_EQ (sent (unit), before + 2) << "sent only once";
        EXPECT_EQ (text (*p, "Bass Management (Hz):"), DeviceInfoTexts::crossover (code));
    }
}

TEST_F (DeviceInfoPopup, ATickWhileAPollStepHoldsTheLockReadsNothingAndWaitsForNothing)
{
    auto& unit = network.addUnit (kTwoway, "6240A");
    unit.pollRecords = { 0x41, 38 };
    start();
    Device& d = *device (kTwoway);
    ASSERT_TRUE (dispatchUntil ([&] { return d.temperature == 38; }));
    // The test's own thread stands in for the poll from here on.
    stopPoll();
    auto p = popup (d);
    p->stopTimer();
    EXPECT_EQ (text (*p, "Temp. (deg C):"), "38");
    {
        HeldLock step (controller->controllerMutex);
        d.temperature = 41;
        p->timerCallback();
        EXPECT_EQ (text (*p, "Temp. (deg C):"), "38") << "read while the step held the lock";
        EXPECT_TRUE (step.release()) << "the tick waited for the step";
    }
    // A tick after the step reads again. The lock has other holders (the
    // pop-up's own worker runs its jobs under it): a tick that meets one
    // leaves the rows as they are, as it does a poll step, and the one after
    // reads.
    EXPECT_TRUE (dispatchUntil ([&] {
        p->timerCallback();
        return text (*p, "Temp. (deg C):") == "41";
    })) << "no tick read once the step had let the lock go";
}

// A measurement holds the controller's lock for a whole capture: the
// pop-up's switch read waits for it on the pop-up's worker, and closing the
// pop-up then drops the read rather than wait with the message thread.
TEST_F (DeviceInfoPopup, ClosingWhileItsReadWaitsForTheLockDoesNotWaitForIt)
{
    network.addUnit (kTwoway, "6240A");
    start();
    auto p = popup (*device (kTwoway));
    ASSERT_TRUE (settle (p->worker()));
    HeldLock measurement (controller->controllerMutex);
    ASSERT_TRUE (dispatchUntil ([&] { return ! p->worker().idle(); })) << "the next switch read waits for the lock";
    p.reset();
    EXPECT_TRUE (measurement.release()) << "the close waited for the lock";
}

TEST_F (DeviceInfoPopup, SoloAndMuteButtonsChangeThePlaceStates)
{
    network.addUnit (kTwoway, "6240A");
    network.addUnit (kGen1, "6140A");
    start();
    Device& a = *device (kTwoway);
    Device& b = *device (kGen1);
    placeInTheGroup ({ &a, &b });
    auto p = popup (a);
    EXPECT_FALSE (p->soloButton().getToggleState());

    p->soloButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return p->soloButton().getToggleState() && p->worker().idle(); }));
    EXPECT_EQ (a.placeState, "soloed");
    EXPECT_EQ (b.placeState, "muted");
    EXPECT_TRUE (dispatchUntil ([&] { return text (*p, "Status:") == "Soloed"; }));

    // "M" on a soloed unit switches "S" off and mutes it.
    p->muteButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return p->muteButton().getToggleState() && p->worker().idle(); }));
    EXPECT_FALSE (p->soloButton().getToggleState());
    EXPECT_EQ (a.placeState, "muted");

    // Both off: every solo and mute of the group is cleared.
    p->muteButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return ! p->muteButton().getToggleState() && p->worker().idle(); }));
    EXPECT_EQ (a.placeState, "normal");
    EXPECT_EQ (b.placeState, "normal");
}

TEST_F (DeviceInfoPopup, WooferExtensionRows)
{
    network.addUnit (kWoofer, "R550A");
    network.addUnit (kWoofer540, "R540A");
    network.addUnit (kThreeway, "6251B");
    start();
    Device& we = *device (kWoofer);
    Device& we540 = *device (kWoofer540);
    Device& monitor = *device (kThreeway);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        for (auto* m : { we.model, we540.model })
        {
            m->bassExtensionMode = 2;
            m->bassExtensionXO = 60;
            m->qualityFlatness = 87.5f;
            m->qualityCorrelation = 100.0f;
        }
        monitor.model->bassExtensionXO = 70;
        monitor.model->setSubwooferPhaseWith (we.getSerialString(), false);
        we.model->setSubwooferPhaseWith (monitor.getSerialString(), false);
        we.model->groupOn = true;
    }

    auto p = popup (we);
    EXPECT_EQ (text (*p, "Mode:"), "Directivity back");
    EXPECT_EQ (p->bassManagementCaption().getText(), "WS Crossover (Hz):");
    EXPECT_EQ (text (*p, "WS Crossover (Hz):"), "60");
    EXPECT_EQ (text (*p, "Flatness (%):"), "87.5");
    EXPECT_EQ (text (*p, "Correlated (%):"), "100");

    auto other = popup (we540);
    EXPECT_EQ (text (*other, "Mode:"), "N/A");
    EXPECT_EQ (other->bassManagementCaption().getText(), "Bass Management (Hz):");
    EXPECT_EQ (text (*other, "Flatness (%):"), "87.5");

    auto paired = popup (monitor);
    EXPECT_EQ (text (*paired, "Mode:"), "Complementary");
    EXPECT_EQ (text (*paired, "WS Crossover (Hz):"), "70");

    // The woofer extension out of the group: the rows stay as they were.
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        we.model->groupOn = false;
    }
    auto unpaired = popup (monitor);
    EXPECT_EQ (text (*unpaired, "Mode:"), "N/A");
    EXPECT_EQ (unpaired->bassManagementCaption().getText(), "Bass Management (Hz):");
}

TEST_F (DeviceInfoPopup, OpensFromATileAndAsksBeforeAnUpdate)
{
    FakeFirmwareImages images;
    images.add ("_6140A_2_0008_0300_0300_bin", { 1, 2, 3 });
    network.addUnit (kGen1, "6140A");
    network.addUnit (kSub, "3160A");
    start();
    Device& d = *device (kGen1);

    juce::Component tile;
    tile.setBounds (100, 100, 60, 60);
    tile.addToDesktop (0);
    InfoPanels::openDeviceInfo (d, tile);
    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    auto* p = contentOf<DeviceControlComponent> (box);
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (dispatchUntil ([p] { return p->hasRead(); }));
    EXPECT_EQ (p->titleLabel().getText(), d.name);
    EXPECT_EQ (p->updateButton().getButtonText(), "Up-to-date");
    EXPECT_TRUE (p->updateButton().isEnabled());

    alerts.answers.push_back (Alerts::Answer::no);
    p->updateButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return openBox() == nullptr && ! alerts.shown().empty(); }));
    const auto shown = alerts.shown();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Firmware update");
    EXPECT_EQ (shown[0].message, "Firmware already UP-TO-DATE, it will be redone, are you sure?");
    dispatch (100);
    EXPECT_FALSE (controller->adapter->busy.load());

    // A first-generation subwoofer has no updater.
    auto sub = popup (*device (kSub));
    EXPECT_EQ (sub->updateButton().getButtonText(), "update");
    EXPECT_FALSE (sub->updateButton().isEnabled());
}

TEST_F (DeviceInfoPopup, ClosingTheSecondaryWindowsClosesThePopup)
{
    network.addUnit (kTwoway, "6240A");
    start();
    juce::Component tile;
    tile.setBounds (100, 100, 60, 60);
    tile.addToDesktop (0);
    InfoPanels::openDeviceInfo (*device (kTwoway), tile);
    ASSERT_NE (openBox(), nullptr);
    // As before a group change or a new setup.
    closeAllSecondaryWindows();
    EXPECT_EQ (openBox(), nullptr);
}

// A pop-up opened while another setup was read (the shell closed its windows
// before the read, not after) outlives the swap: its unit is retired and
// deleted. Its next tick reads nothing of the unit and the pop-up goes; its
// worker's switch reads stop with it.
TEST_F (DeviceInfoPopup, APopupThatOutlivedASetupSwapReadsNothingOfItsUnitAndGoes)
{
    auto& unit = network.addUnit (kTwoway, "6240A");
    unit.pollRecords = { 0x41, 38 };
    unit.state["dip.0"] = 0x80;
    start();
    Device& d = *device (kTwoway);
    ASSERT_TRUE (dispatchUntil ([&] { return d.temperature == 38; }));
    const auto again = folder.getFile().getChildFile ("Again.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (again.getFullPathName(), false));

    juce::Component tile;
    tile.setBounds (100, 100, 60, 60);
    tile.addToDesktop (0);
    InfoPanels::openDeviceInfo (d, tile);
    ASSERT_NE (openBox(), nullptr);

    // The swap, and the controller thread's deletion of the old setup (before
    // it pushes the new one's group), with no message delivered between.
    ASSERT_TRUE (controller->files().ReadSetup (again.getFullPathName()));
    waitWithin ([&] { return ! controller->isPushingGroup(); }, "the read setup's group push");
    EXPECT_TRUE (dispatchUntil ([] { return openBox() == nullptr; }, 10000)) << "the pop-up of a unit gone stays";
}

// Solo, then the pop-up's close, while a measurement holds the controller's
// lock: by its own close and by the windows closed before a change or a
// swap. The close waits for nothing (a message posted is delivered with the
// lock still held); the solo asked before it is still owed, and reaches the
// units once the lock is free.
TEST_F (DeviceInfoPopup, ClosingAfterSoloWhileTheLockIsHeldWaitsForNothingAndTheSoloStillActs)
{
    network.addUnit (kTwoway, "6240A");
    network.addUnit (kGen1, "6140A");
    start();
    Device& a = *device (kTwoway);
    Device& b = *device (kGen1);
    for (bool byTheShell : { false, true })
    {
        SCOPED_TRACE (byTheShell ? "the windows closed before a change" : "its own close");
        placeInTheGroup ({ &a, &b });
        juce::Component tile;
        tile.setBounds (100, 100, 60, 60);
        tile.addToDesktop (0);
        std::unique_ptr<DeviceControlComponent> own;
        DeviceControlComponent* p = nullptr;
        if (byTheShell)
        {
            InfoPanels::openDeviceInfo (a, tile);
            p = contentOf<DeviceControlComponent> (openBox());
        }
        else
        {
            own = popup (a);
            p = own.get();
        }
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (dispatchUntil ([p] { return p->hasRead(); }));
        ASSERT_TRUE (settle (p->worker()));
        {
            HeldLock measurement (controller->controllerMutex);
            click (p->soloButton());
            auto delivered = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([delivered] { *delivered = true; });
            if (byTheShell)
                closeAllSecondaryWindows();
            else
                own.reset();
            EXPECT_TRUE (dispatchUntil ([delivered] { return delivered->load(); }));
            EXPECT_GT (OwedSends::owed(), 0) << "the solo asked before the close is not owed";
            EXPECT_NE (a.placeState.get(), "soloed");
            EXPECT_TRUE (measurement.release()) << "the close waited for the lock";
        }
        EXPECT_TRUE (dispatchUntil ([] { return OwedSends::owed() == 0; }));
        EXPECT_EQ (underLock ([&] { return a.placeState.get(); }), "soloed");
        EXPECT_EQ (underLock ([&] { return b.placeState.get(); }), "muted");
    }
}
