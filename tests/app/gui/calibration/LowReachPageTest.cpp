#include "Heartbeat.h"
#include "HeldLock.h"
#include "LowReachPageFixture.h"

#include "app/MonitorControllerComponent.h"
#include "controller/MicCorrectionFiles.h"
#include "ui/Language.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/TileActions.h"

using Answer = Alerts::Answer;

struct LowReachPage : LowReachPageFixture
{
    HexTestComponent* tileOf (uint32_t id)
    {
        for (auto& ring : lowReach()->grid->cells)
            for (auto& c : ring)
                if (c->getDevice() == unit (id))
                    return c.get();
        return nullptr;
    }

    void press (uint32_t id)
    {
        auto* tile = tileOf (id);
        ASSERT_NE (tile, nullptr);
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (10.0f, 10.0f);
        TileActions::press (*tile, { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, tile, tile, now, at, now, 1, false });
        waitForTasks();
    }

    bool limitsShown()
    {
        auto& p = *lowReach();
        const bool shown = p.lowSlider.isVisible();
        for (juce::Component* c : { (juce::Component*) &p.highSlider, (juce::Component*) &p.limitsCaption,
                                    (juce::Component*) &p.dashLabel, (juce::Component*) &p.unitLabel })
            EXPECT_EQ (c->isVisible(), shown);
        return shown;
    }
};

TEST_F (LowReachPage, OpensWithTheGroupsModeLimitsAndOptimiserAndIsFoundByTheTiles)
{
    startLowReachRoom (false);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        group().Group_BE_Mode = 1;
        group().Group_BE_XOMin = 175;
        group().Group_BE_XOMax = 275;
        group().TuneFit_Cloud = false;
    }
    showLowReach();
    auto& p = *lowReach();
    EXPECT_EQ (p.getComponentID(), "LowReach");
    EXPECT_EQ (p.getName(), "LowReach");
    EXPECT_EQ (p.modeBox.getText(), "Continuous Directivity");
    EXPECT_FALSE (limitsShown());
    EXPECT_FALSE (p.cancelButton.isVisible());   // no setup file yet
    EXPECT_EQ (p.optimiserBox.getSelectedItemIndex(), 0);   // the local package is not installed
    EXPECT_FALSE (p.optimiserBox.isItemEnabled (2));
    EXPECT_EQ (p.skipButton.getButtonText(), "Skip LowReach");
    EXPECT_FALSE (p.reviewHint.isVisible());
    EXPECT_EQ (p.groupNameLabel.getText(), underLock ([&] { return group().Group_Name; }));

    // Another mode shows the stored window.
    p.modeBox.setSelectedItemIndex (2, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_TRUE (limitsShown());
    EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), 2);
    EXPECT_EQ ((int) p.lowSlider.getValue(), 175);
    EXPECT_EQ ((int) p.highSlider.getValue(), 275);

    // A mode outside the table reads as the first and is kept until the user changes something.
    for (int stored : { 7, -1 })
    {
        locked ([&] { group().Group_BE_Mode = stored; });
        showLowReach();
        EXPECT_EQ (lowReach()->modeBox.getSelectedItemIndex(), 0);
        EXPECT_TRUE (limitsShown());
        EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), stored);
    }
    lowReach()->highSlider.setValue (250, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), 0);

    // The local optimiser installed and chosen before.
    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk());
    showLowReach();
    EXPECT_EQ (lowReach()->optimiserBox.getSelectedItemIndex(), 1);
    EXPECT_TRUE (lowReach()->optimiserBox.isItemEnabled (2));

    // Before a measurement the tiles pair; once it has been launched they open the editor.
    Device* opened = nullptr;
    TileActions::acousticEditorOpener = [&] (Device& d, const juce::String&) { opened = &d; };
    ASSERT_NE (tileOf (kRight), nullptr);
    EXPECT_EQ (TileActions::pageOf (*tileOf (kRight)), TileActions::Page::weCal);
    press (kRight);
    press (kWoofer);
    EXPECT_EQ (underLock ([&, woofer = unit (kWoofer)] { return woofer->model->getSubwooferPhaseWith(); }), juce::String (kRight));
    EXPECT_EQ (opened, nullptr);
    // The pairing's status message refreshes the grid.
    EXPECT_TRUE (dispatchUntil ([&] { return tileOf (kWoofer)->getCaption() == "[1]"; }));
    EXPECT_EQ (tileOf (kWoofer)->getCaption(), "[1]");
    EXPECT_EQ (tileOf (kRight)->getCaption(), "[1]");
    EXPECT_EQ (tileOf (kLeft)->getCaption(), "");
    lowReach()->getProperties().set ("measurementStarted", 1);
    press (kLeft);
    EXPECT_EQ (opened, unit (kLeft));
    TileActions::acousticEditorOpener = nullptr;
}

TEST_F (LowReachPage, TheCrossoverWindowKeepsItsGapAndTheRangesFollow)
{
    startLowReachRoom();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        group().Group_BE_Mode = 3;
        group().Group_BE_XOMin = 150;
        group().Group_BE_XOMax = 250;
    }
    showLowReach();
    auto& p = *lowReach();
    // Before the first move the ranges are the fixed ones.
    EXPECT_EQ (p.lowSlider.getMaximum(), 250.0);
    EXPECT_EQ (p.highSlider.getMinimum(), 200.0);

    p.lowSlider.setValue (225, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMin; }), 200);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMax; }), 250);
    EXPECT_EQ ((int) p.lowSlider.getValue(), 200);
    EXPECT_EQ ((int) p.highSlider.getValue(), 250);
    EXPECT_EQ (p.lowSlider.getMinimum(), 150.0);
    EXPECT_EQ (p.lowSlider.getMaximum(), 200.0);
    EXPECT_EQ (p.highSlider.getMinimum(), 250.0);
    EXPECT_EQ (p.highSlider.getMaximum(), 300.0);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), 3);

    p.highSlider.setValue (300, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMax; }), 300);
    EXPECT_EQ (p.lowSlider.getMaximum(), 250.0);

    // A mode change stores the page's limits by the same rule.
    p.modeBox.setSelectedItemIndex (4, juce::sendNotificationSync);
    waitForTasks();   // the group is changed beside
    EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), 4);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMin; }), 200);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMax; }), 300);
}

TEST_F (LowReachPage, StartChecksStopAtTheFirstFailureWithItsText)
{
    startLowReachRoom();
    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk());

    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        juce::String title;   // the alert shown last; empty: none
        bool launched;        // the measuring window opened
    };
    const auto local = [&] { lowReach()->optimiserBox.setSelectedItemIndex (1, juce::sendNotificationSync); };
    const Row rows[] {
        { "woofer extension not paired", [&] { pair (kWoofer, {}); }, "Select the woofer extension and monitor pair(s)", false },
        { "paired with no unit", [&] { pair (kWoofer, "999"); }, "Select the woofer extension and monitor pair(s)", false },
        { "paired monitor offline", [&] { unit (kLeft)->initialised = false; }, "Select the woofer extension and monitor pair(s)", false },
        { "paired monitor not in the group", [&] { locked ([left = unit (kLeft)] { left->model->groupOn = false; }); }, "Select the woofer extension and monitor pair(s)", false },
        { "adapter offline", [&] { controller->adapter->online = false; }, "VNet adapter offline", false },
        { "another unit offline", [&] { unit (kRight)->initialised = false; }, "Loudspeakers Offline", false },
        { "no microphone", [&] { setMicrophone (false, 40); }, "Microphone not connected", false },
        { "24 dB SPL", [&] { setMicrophone (true, 24); }, "Microphone level problem", false },
        { "66 dB SPL, stop", [&] { setMicrophone (true, 66); alerts.answers = { Answer::no }; }, "High background noise level", false },
        { "66 dB SPL, go on", [&] { setMicrophone (true, 66); alerts.answers = { Answer::yes, Answer::yes }; }, "Start LowReach", true },
        { "the microphone's place refused", [&] { alerts.answers = { Answer::no }; }, "Start LowReach", false },
        { "cloud unreachable", [&] { cloudUp = false; }, "Cloud connection error", false },
        { "local, no correction file", [&] { local(); micDownload = false; }, "Error", false },
        { "local, a hostile serial in the setup", [&] { local(); micDownload = true; locked ([&] { group().Group_Microphone_Serial = "../../x"; }); }, "Error", false },
        { "local, file fetched", [&] { local(); micDownload = true; }, "Start LowReach", true },
        { "cloud", [&] { lowReach()->optimiserBox.setSelectedItemIndex (0, juce::sendNotificationSync); }, "Start LowReach", true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        JobWindow::endAll();
        controller->adapter->online = true;
        for (auto* d : controller->getDevices())
        {
            d->initialised = true;
            locked ([d] { d->model->groupOn = true; });
        }
        pair (kWoofer, juce::String (kLeft));
        setMicrophone (true, 40);
        cloudUp = true;
        locked ([&] { group().Group_Microphone_Serial = "123456"; });
        alerts.answers = { Answer::yes };
        myCalibration->microphonesFolder.getChildFile (MicCorrectionFiles::fileName ("123456")).deleteFile();
        showLowReach();
        lowReach()->getProperties().set ("measurementStarted", 1);
        const auto before = alerts.shown().size();
        r.arrange();
        startLowReach();
        const auto shown = alerts.shown();
        EXPECT_EQ (shown.size() > before ? shown.back().title : juce::String(), r.title);
        EXPECT_EQ (JobWindow::latest() != nullptr, r.launched);
        EXPECT_EQ (lowReach()->measurementStarted(), r.launched);
        for (const auto& address : http.requests())
            EXPECT_FALSE (address.contains ("..")) << address;
    }
    // The group keeps the optimiser chosen at Start.
    EXPECT_TRUE (underLock ([&] { return group().TuneFit_Cloud; }));
    JobWindow::endAll();
}

TEST_F (LowReachPage, PreviousSkipCancelAndConfirmLeadOnThroughTheWizard)
{
    startLowReachRoom (false);
    const auto target = folder.getFile().getChildFile ("home/Studio.kvo");

    // Back to the room calibration; to the phase alignment when a subwoofer needs it.
    showLowReach();
    click (lowReach()->previousButton);
    EXPECT_EQ (host->page->getComponentID(), "TuneFit");
    EXPECT_EQ (previousPagesMade, 1);

    // Skip without a setup file: a cancelled chooser keeps the page and writes nothing.
    showLowReach();
    click (lowReach()->skipButton);
    EXPECT_EQ (chooser.asked, 1);
    ASSERT_NE (lowReach(), nullptr);
    EXPECT_FALSE (target.exists());

    // A completed calibration: Confirm saves under the chosen name and the main panel applies the group.
    lowReach()->calibrationComplete();
    EXPECT_EQ (lowReach()->skipButton.getButtonText(), "Confirm LowReach");
    EXPECT_TRUE (lowReach()->reviewHint.isVisible());
    chooser.answer = target;
    click (lowReach()->skipButton);
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_NE (dynamic_cast<MonitorControllerComponent*> (host->page.get()), nullptr);

    // Now with a file: Cancel reads the last setup again, Skip saves without asking.
    showLowReach();
    EXPECT_TRUE (lowReach()->cancelButton.isVisible());
    const int loads = host->mainPageLoads;
    click (lowReach()->cancelButton);
    EXPECT_EQ (host->mainPageLoads, loads + 1);
    target.deleteFile();
    click (lowReach()->skipButton);
    waitForTasks();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (chooser.asked, 2);
}

TEST_F (LowReachPage, ModeLimitsAndPreviousNeverWaitForTheControllersLock)
{
    startLowReachRoom();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        group().Group_BE_Mode = 0;
        group().Group_BE_XOMin = 150;
        group().Group_BE_XOMax = 250;
    }
    showLowReach();
    // A long poll step holds the lock while the user sets the mode and the window.
    {
        HeldLock poll (controller->controllerMutex);
        auto& p = *lowReach();
        p.modeBox.setSelectedItemIndex (3, juce::sendNotificationSync);
        p.lowSlider.setValue (225, juce::sendNotificationSync);
        EXPECT_EQ ((int) p.lowSlider.getValue(), 200) << "the gap is kept on the page at once";
        GuiFixture::click (p.previousButton);
        ASSERT_NE (lowReach(), nullptr);
        ASSERT_TRUE (poll.release()) << "the page waited for the controller's lock";
    }
    waitForTasks();
    // Afterwards the group holds them and Previous has led back.
    EXPECT_EQ (underLock ([&] { return group().Group_BE_Mode; }), 3);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMin; }), 200);
    EXPECT_EQ (underLock ([&] { return group().Group_BE_XOMax; }), 250);
    EXPECT_EQ (host->page->getComponentID(), "TuneFit");
}

// A measurement holds the controller's lock for a whole capture: the page
// opened meanwhile keeps the message thread going, and Start, the mode and
// the crossover limits wait (a mode or limit set before the read would store
// the page's defaults over the group's limits); once the lock is free the
// page shows the units and the group's name, optimiser, mode and limits,
// the group's stored limits unchanged.
TEST_F (LowReachPage, OpenedWhileTheLockIsHeldItShowsTheGroupOnceItIsFreeAndStoresNothingBefore)
{
    startLowReachRoom();
    ASSERT_TRUE (myCalibration->optimiserFolder.getChildFile ("run_stereo.sh").create().wasOk());
    juce::String groupName;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        group().Group_BE_Mode = 2;
        group().Group_BE_XOMin = 200;
        group().Group_BE_XOMax = 300;
        group().TuneFit_Cloud = false;
        groupName = group().Group_Name;
    }
    auto* right = unit (kRight);
    auto shows = [&] {
        auto* p = lowReach();
        if (p == nullptr || p->groupNameLabel.getText() != groupName || ! p->startButton.isEnabled())
            return false;
        for (auto& ring : p->grid->cells)
            for (auto& c : ring)
                if (c->getDevice() == right)
                    return true;
        return false;
    };
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        host->showPage (new WeCalComponent());
        lowReach()->setSize (1000, 640);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_FALSE (shows()) << "shown before the lock was free";
        auto& p = *lowReach();
        for (auto* c : { (juce::Component*) &p.startButton, (juce::Component*) &p.modeBox,
                         (juce::Component*) &p.lowSlider, (juce::Component*) &p.highSlider })
            EXPECT_FALSE (c->isEnabled()) << c->getName() << " open before the group was read";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    EXPECT_TRUE (dispatchUntil (shows)) << "the page never showed the group";
    waitForTasks();
    auto& p = *lowReach();
    for (auto* c : { (juce::Component*) &p.modeBox, (juce::Component*) &p.lowSlider, (juce::Component*) &p.highSlider })
        EXPECT_TRUE (c->isEnabled());
    EXPECT_EQ (p.modeBox.getSelectedItemIndex(), 2);
    EXPECT_EQ ((int) p.lowSlider.getValue(), 200);
    EXPECT_EQ ((int) p.highSlider.getValue(), 300);
    EXPECT_EQ (p.optimiserBox.getSelectedItemIndex(), 1);
    std::lock_guard<std::mutex> g (controller->controllerMutex);
    EXPECT_EQ (group().Group_BE_Mode, 2);
    EXPECT_EQ (group().Group_BE_XOMin, 200);
    EXPECT_EQ (group().Group_BE_XOMax, 300);
}

// In Japanese the hints have no spaces to break at: each shows whole, its
// lines within the label's width and all of them within its height (the
// framework alone would keep one line and end it with "...").
TEST_F (LowReachPage, InJapaneseEveryHintShowsWhole)
{
    startLowReachRoom();
    struct English
    {
        ~English()
        {
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
        }
    } english;
    applyLanguage ("Japanese");
    showLowReach();
    auto& p = *lowReach();
    for (auto* hint : { &p.limitsCaption, &p.pairingHint, &p.startHint, &p.checkingLabel, &p.reviewHint })
    {
        const auto area = hint->getBorderSize().subtractedFrom (hint->getLocalBounds());
        const auto font = hint->getFont();
        const auto lines = juce::StringArray::fromLines (hint->getText());
        SCOPED_TRACE (hint->getText());
        EXPECT_FALSE (hint->getText().startsWith ("Click")) << "not translated";
        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line.trimEnd()), (float) area.getWidth()) << line;
        EXPECT_LE ((float) lines.size() * font.getHeight(), (float) area.getHeight() + 1.0f);
    }
}
