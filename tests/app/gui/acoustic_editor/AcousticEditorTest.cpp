#include "EditorFixture.h"
#include "Heartbeat.h"
#include "HeldLock.h"
#include "acoustic_editor/AcousticEditorComponent.h"
#include "acoustic_editor/AcousticWindows.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "controller/GroupModel.h"
#include "CopyHold.h"
#include "RecordingCopyDisk.h"

#include <atomic>
#include "controller/SetupFileOwner.h"

using namespace editortest;

namespace
{
struct AcousticEditorTest : EditorFixture
{
    // Opened as the tile's menu opens it, with its curve read (beside the
    // message thread) and drawn.
    AcousticEditorComponent* open (uint32_t id)
    {
        AcousticWindows::openEditor (*device (id));
        EXPECT_TRUE (settleTasks());
        return openContent<AcousticEditorComponent>();
    }

    bool closed() { return dispatchUntil ([this] { return openWindows() == 0; }); }

    bool shownTitle (const juce::String& title)
    {
        for (auto& s : alerts.shown())
            if (s.title == title)
                return true;
        return false;
    }

    static void move (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); }
};
} // namespace

TEST_F (AcousticEditorTest, ClosingUntouchedSendsNothingAndAsksNothing)
{
    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->confirmButton.isEnabled());
    const auto sentBefore = network.sentFrames().size();

    editor->buttonClicked (&editor->cancelButton);
    ASSERT_TRUE (closed());
    dispatch();
    EXPECT_EQ (network.sentFrames().size(), sentBefore);
    EXPECT_TRUE (alerts.shown().empty());
}

TEST_F (AcousticEditorTest, EditsGoLiveAndNoSendsBackEverythingAsAtOpening)
{
    float f0 = 0, g0 = 0, q0 = 0;
    model (kTwoway).getNotch (1, f0, g0, q0);
    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);

    move (editor->levelSlider, -6.0);
    auto* row = editor->filterList->rowFor (5);   // notch slot 1
    ASSERT_NE (row, nullptr);
    move (row->frequencySlider, 250.0);
    move (row->gainSlider, -8.0);
    ASSERT_TRUE (settle (*editor));
    EXPECT_TRUE (editor->confirmButton.isEnabled());
    EXPECT_NEAR (state (kTwoway, "level.dB"), -6.0, 0.05) << "level sent";
    EXPECT_DOUBLE_EQ (model (kTwoway).getLevelSensitivity(), 0.0) << "level sent only, not stored";
    float f = 0, g = 0, q = 0;
    model (kTwoway).getNotch (1, f, g, q);
    EXPECT_FLOAT_EQ (f, 250.0f);
    EXPECT_FLOAT_EQ (g, -8.0f) << "filters are stored as they are sent";
    const double framesAfterEdit = state (kTwoway, "bq.5.count", 0);

    alerts.answers.push_back (Alerts::Answer::no);
    editor->buttonClicked (&editor->cancelButton);
    ASSERT_TRUE (closed());
    ASSERT_TRUE (shownTitle ("Save settings"));
    EXPECT_NEAR (state (kTwoway, "level.dB"), 0.0, 0.05);
    model (kTwoway).getNotch (1, f, g, q);
    EXPECT_FLOAT_EQ (f, f0);
    EXPECT_FLOAT_EQ (g, g0);
    EXPECT_GT (state (kTwoway, "bq.5.count", 0), framesAfterEdit) << "the opening notch was sent back";
}

TEST_F (AcousticEditorTest, ConfirmStoresMarksTheCalibrationAndWritesTheSetupOnce)
{
    const auto path = folder.getFile().getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    model (kTwoway).calibrationStatusFlag = 3;

    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    move (editor->delaySlider, 2.5);
    editor->buttonClicked (&editor->confirmButton);
    ASSERT_TRUE (closed());

    EXPECT_DOUBLE_EQ (model (kTwoway).getDelay(), 2.5);
    EXPECT_EQ (model (kTwoway).calibrationStatusFlag, 4);
    const auto text = juce::File (path).loadFileAsString();
    EXPECT_TRUE (text.contains ("CalibrationStatusFlag:4")) << "the flag is changed before the file is written";
    EXPECT_TRUE (text.contains ("Time-of-flight_Compensation:2.5"));
    EXPECT_FALSE (shownTitle ("Save settings"));
}

// The setup file is written beside the message thread: with the disk held at
// its write, as a network mount that does not answer, the message thread
// answers and the editor stays up, busy, until the write has ended.
TEST_F (AcousticEditorTest, ConfirmWritesTheSetupBesideAndTheWindowGoesOnceItIsWritten)
{
    const auto path = folder.getFile().getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    RecordingCopyDisk disk;
    CopyHold hold;
    std::atomic<bool> armed { true }, onTheMessageThread { false };
    disk.onTouching = [&] (const std::string& touched) {
        if (! juce::String (touched).endsWith (".kvo"))
            return;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            onTheMessageThread = true;
        else if (armed.exchange (false))
            hold.hold();
    };
    // However the test ends, the write is let go and has ended before the
    // disk's stand-in goes.
    struct WriteEnds
    {
        CopyHold& hold;
        ~WriteEnds()
        {
            hold.release();
            EXPECT_TRUE (GuiFixture::settleTasks());
        }
    } writeEnds { hold };

    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    move (editor->delaySlider, 2.5);
    editor->buttonClicked (&editor->confirmButton);
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); })) << "the setup was never written beside";
    bool beat = false;
    juce::MessageManager::callAsync ([&beat] { beat = true; });
    EXPECT_TRUE (dispatchUntil ([&beat] { return beat; })) << "the message thread waited for the disk";
    EXPECT_EQ (openWindows(), 1) << "the editor went before its write ended";
    EXPECT_FALSE (editor->cancelButton.isEnabled());

    hold.release();
    ASSERT_TRUE (closed());
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_FALSE (onTheMessageThread.load()) << "the setup was written on the message thread";
    EXPECT_TRUE (juce::File (path).loadFileAsString().contains ("Time-of-flight_Compensation:2.5"));
}

TEST_F (AcousticEditorTest, AForcedCloseRestoresWithoutAsking)
{
    auto* editor = open (kSub);
    ASSERT_NE (editor, nullptr);
    move (editor->levelSlider, -12.0);
    ASSERT_TRUE (settle (*editor));
    ASSERT_NEAR (state (kSub, "level.dB"), -12.0, 0.05);

    closeAllSecondaryWindows();   // as a group change or a setup load does
    EXPECT_TRUE (alerts.shown().empty());
    ASSERT_TRUE (settleTasks());   // the give-back goes out beside the message thread
    EXPECT_NEAR (state (kSub, "level.dB"), 0.0, 0.05);
    EXPECT_DOUBLE_EQ (model (kSub).getLevelSensitivity(), 0.0);
}

TEST_F (AcousticEditorTest, AWooferExtensionTakesItsPartnerAlongAndEachIsRestoredFromItsOwnValues)
{
    // The partner holds a mirrored notch of its own at slot 12 and a level of its own.
    float pf = 400.0f, pg = -3.0f, pq = 2.0f;
    model (kThreeway).setNotch (12, pf, pg, pq, false);
    model (kThreeway).setLevelSensitivity (-4.0, false);
    model (kWoofer).setLevelSensitivity (-1.0, false);

    auto* editor = open (kWoofer);
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getPartner(), device (kThreeway));

    move (editor->levelSlider, -9.0);
    auto* row = editor->filterList->rowFor (4);   // the woofer extension's first notch
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->label.getText(), "Notch 1");
    move (row->frequencySlider, 60.0);
    move (row->gainSlider, -5.0);
    ASSERT_TRUE (settle (*editor));
    EXPECT_NEAR (state (kWoofer, "level.dB"), -9.0, 0.05);
    EXPECT_NEAR (state (kThreeway, "level.dB"), -9.0, 0.05) << "every edit reaches both";
    float f = 0, g = 0, q = 0;
    model (kThreeway).getNotch (12, f, g, q);
    EXPECT_FLOAT_EQ (f, 60.0f) << "the notch is mirrored at the partner's slot + 12";

    alerts.answers.push_back (Alerts::Answer::no);
    editor->closeRequested();   // the window's close button
    ASSERT_TRUE (closed());
    model (kThreeway).getNotch (12, f, g, q);
    EXPECT_FLOAT_EQ (f, 400.0f) << "the partner gets its own notch back";
    EXPECT_FLOAT_EQ (g, -3.0f);
    EXPECT_NEAR (state (kThreeway, "level.dB"), -4.0, 0.05) << "and its own level, not the extension's";
    EXPECT_NEAR (state (kWoofer, "level.dB"), -1.0, 0.05);
}

TEST_F (AcousticEditorTest, OneEditorPerUnitAndAPairedMonitorOpensItsExtension)
{
    // The editor opens once its unit is read: at once when the controller's
    // lock is free within a frame, else when the read beside is back.
    AcousticWindows::openEditor (*device (kThreeway));
    AcousticEditorComponent* editor = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] { return (editor = openContent<AcousticEditorComponent>()) != nullptr; }));
    EXPECT_EQ (editor->getDevice(), device (kWoofer));
    AcousticWindows::openEditor (*device (kWoofer));
    ASSERT_TRUE (settleTasks());   // a read beside has come back
    EXPECT_EQ (openWindows(), 1) << "the open editor comes forward; no second is built";

    model (kWoofer).groupOn = false;
    {
        auto* threeway = device (kThreeway);
        std::lock_guard<std::mutex> g (controller->controllerMutex);   // as the program asks
        EXPECT_EQ (AcousticWindows::editedUnitFor (*threeway), threeway)
            << "an extension outside the group is not opened in its partner's place";
    }
    closeAllSecondaryWindows();

    // A partner without a model for the group cannot follow: the extension is edited alone.
    auto* partner = device (kThreeway);
    auto* partnerModel = partner->model;
    partner->model = nullptr;
    AcousticWindows::openEditor (*device (kWoofer));
    AcousticEditorComponent* alone = nullptr;
    const bool opened = dispatchUntil ([&] { return (alone = openContent<AcousticEditorComponent>()) != nullptr; });
    partner->model = partnerModel;
    ASSERT_TRUE (opened);
    EXPECT_EQ (alone->getPartner(), nullptr);
}

TEST_F (AcousticEditorTest, RowsFollowTheUnitsClass)
{
    auto* sub = open (kSub);
    ASSERT_NE (sub, nullptr);
    EXPECT_TRUE (sub->phaseSlider.isVisible());
    EXPECT_FALSE (sub->gainSlider.isVisible());
    EXPECT_EQ (sub->phaseCaption.getText(), "Phase (degrees) - Crossover 85Hz");
    sub->setSize (900, 560);
    EXPECT_EQ (sub->delayCaption.getY(), sub->levelSlider.getBottom() + 10) << "the delay row moves up";
    EXPECT_EQ (sub->filterList->rows.size(), 20u);
    EXPECT_EQ (sub->filterList->rows[0]->label.getText(), "Notch 1");

    model (kThreeway).setSubwooferPhaseWith ("", false);   // unpaired: its own editor
    auto* threeway = open (kThreeway);
    ASSERT_NE (threeway, nullptr);
    EXPECT_TRUE (threeway->gainSlider.isVisible());
    EXPECT_FALSE (threeway->phaseSlider.isVisible());
    auto* first = threeway->filterList->rowFor (4);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->label.getText(), "Notch 1+");
    EXPECT_DOUBLE_EQ (first->gainSlider.getMaximum(), 6.0);
    EXPECT_DOUBLE_EQ (first->qSlider.getMinimum(), 0.5);
    EXPECT_EQ (threeway->filterList->getHeight(), 24 + 35 * 20);

    move (threeway->gainSlider, 13.0);
    EXPECT_DOUBLE_EQ (threeway->gainSlider.getValue(), 12.0) << "extra gain in steps of 6 dB";
}

TEST_F (AcousticEditorTest, TheToneProfileControlsTheSharedShelves)
{
    auto& group = *controller->setup->activeGroup();
    group.setProfile_v2 (1);   // 6 kHz, -2 dB on every monitor of the group
    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    auto* high = editor->filterList->rowFor (2);
    auto* low2 = editor->filterList->rowFor (1);
    ASSERT_TRUE (high != nullptr && low2 != nullptr);
    EXPECT_TRUE (high->isControlled());
    EXPECT_FALSE (high->gainSlider.isEnabled());
    EXPECT_DOUBLE_EQ (high->gainSlider.getValue(), -2.0);
    EXPECT_FALSE (low2->isControlled()) << "only shelf 1 of each kind is shared";

    // A change made on the tone-profile page reaches the open editor.
    group.setProfile_v2 (2);
    controller->acousticsBroadcaster.sendChangeMessage();
    ASSERT_TRUE (dispatchUntil ([high] { return high->gainSlider.getValue() == -4.0; }));
    EXPECT_EQ (group.Group_RoomProfile, 2) << "drawing and refreshing change no setting";
}

// A measurement holds the controller's lock for a whole capture: the editor
// asked for meanwhile never holds the message thread; it opens with its
// curve once the lock is free.
TEST_F (AcousticEditorTest, OpenedWhileTheLockIsHeldTheEditorWaitsBesideTheMessageThread)
{
    Device& unit = *device (kTwoway);
    Heartbeat beat;
    {
        HeldLock measurement (controller->controllerMutex);
        AcousticWindows::openEditor (unit);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_EQ (openContent<AcousticEditorComponent>(), nullptr) << "opened before its unit was read";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
    }
    EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    ASSERT_TRUE (dispatchUntil ([this] { return openContent<AcousticEditorComponent>() != nullptr; }));
    auto* editor = openContent<AcousticEditorComponent>();
    EXPECT_EQ (editor->getDevice(), &unit);
    EXPECT_TRUE (dispatchUntil ([editor] { return editor->graph->measurementCurve.points.size() == 544u; }));
    EXPECT_TRUE (alerts.shown().empty());
}

TEST_F (AcousticEditorTest, ResponseSourcesAndTheirFailures)
{
    // No result anywhere: a flat measured curve, no warning.
    auto* editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->graph->measurementCurve.points.size(), 544u);
    EXPECT_TRUE (alerts.shown().empty());
    closeAllSecondaryWindows();

    // The group's cloud result has no entry for the unit: a warning, and the editor opens.
    const auto path = folder.getFile().getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    const juce::File data (myCalibration->GroupDataPath());
    ASSERT_TRUE (data.createDirectory());
    data.getChildFile ("tornx.json").replaceWithText (R"({"f":[20,100],"speaker":[{"uid":"1","raw":{"Hsmdb":[1,2]}}]})");
    editor = open (kTwoway);
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).message, "Calibration data not found!");
    EXPECT_TRUE (editor->graph->measurementCurve.points.empty());

    // A woofer extension reads its own local result even when the cloud result exists.
    data.getChildFile (device (kWoofer)->getSerialString() + "_we.tt")
        .replaceWithText ("x.gtd\n30\t-1\t-2\t-3\n60\t-4\t-5\t-6\n");
    auto* woofer = open (kWoofer);
    ASSERT_NE (woofer, nullptr);
    ASSERT_EQ (woofer->graph->measurementCurve.points.size(), 2u);
    EXPECT_FLOAT_EQ (woofer->graph->measurementCurve.points[1].level, -6.0f);
}

// A group calibrated in the cloud and later by the local optimiser keeps the
// older "tornx.json" beside the new curves: the unit's last calibration
// decides which the editor shows.
TEST_F (AcousticEditorTest, TheLastCalibrationsCurveIsShownWhenBothResultsAreKept)
{
    const auto path = folder.getFile().getChildFile ("Room.kvo").getFullPathName();
    ASSERT_TRUE (controller->files().WriteSetup (path, false));
    const juce::File data (myCalibration->GroupDataPath());
    ASSERT_TRUE (data.createDirectory());
    const auto serial = device (kTwoway)->getSerialString();
    data.getChildFile ("tornx.json")
        .replaceWithText (R"({"f":[20,100,300],"speaker":[{"uid":")" + serial + R"(","raw":{"Hsmdb":[-9,-9,-9]}}]})");
    data.getChildFile (serial + ".tt").replaceWithText (serial + ".gtd\n30\t-1\t0\t0\n60\t-2\t0\t0\n");

    for (auto [kind, points, level] : { std::make_tuple (1, 2u, -1.0f), std::make_tuple (3, 3u, -9.0f) })
    {
        auto& m = model (kTwoway);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            m.calibrationStatusFlag = kind;
        }
        auto* editor = open (kTwoway);
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->graph->measurementCurve.points.size(), points) << "kind " << kind;
        EXPECT_FLOAT_EQ (editor->graph->measurementCurve.points[0].level, level) << "kind " << kind;
        closeAllSecondaryWindows();
    }
}

// Settings > Language rebuilds the page on display; an editor open beside it
// was built with the old language's texts and typeface, so the change closes
// it as a forced close does: what was not confirmed goes back, nothing is
// asked. Choosing the language already shown changes nothing.
TEST_F (AcousticEditorTest, ALanguageChangeClosesTheEditorAndPutsBackWhatWasNotConfirmed)
{
    auto window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  language");
    ASSERT_NE (mainComponent, nullptr);
    const int japanese = mainComponent->languages().getAllKeys().indexOf ("Japanese");
    ASSERT_GE (japanese, 0);
    auto pickJapanese = [&] { mainComponent->menuItemSelected (AppMenus::firstLanguageId + japanese, AppMenus::settings); };

    auto* editor = open (kSub);
    ASSERT_NE (editor, nullptr);
    move (editor->levelSlider, -12.0);
    ASSERT_TRUE (settle (*editor));
    ASSERT_NEAR (state (kSub, "level.dB"), -12.0, 0.05);

    pickJapanese();
    EXPECT_EQ (openWindows(), 0);
    EXPECT_TRUE (alerts.shown().empty());
    ASSERT_TRUE (settleTasks());
    EXPECT_NEAR (state (kSub, "level.dB"), 0.0, 0.05) << "the unconfirmed level is put back";
    EXPECT_DOUBLE_EQ (model (kSub).getLevelSensitivity(), 0.0);
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings()->getLanguageName(), "Japanese");

    // Opened again, it is built in the new language; the same language again keeps it.
    editor = open (kSub);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->confirmButton.getButtonText(), TRANS ("Confirm"));
    EXPECT_NE (editor->confirmButton.getButtonText(), "Confirm");
    pickJapanese();
    EXPECT_EQ (openWindows(), 1);

    closeAllSecondaryWindows();
    window.reset();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (juce::Font::getDefaultSansSerifFontName());
}

// The lock may be taken again between a read and its use on the message
// thread (a measurement starts, a poll step begins): neither the editor made
// from its opening read nor its refresh after a tone-profile change waits
// for it there; each shows what its read found.
TEST_F (AcousticEditorTest, ALockTakenAgainAfterTheReadNeverHoldsTheEditorsOpeningOrItsRefresh)
{
    auto& group = *controller->setup->activeGroup();
    group.setProfile_v2 (1);   // the shared shelves controlled, -2 dB
    Device& unit = *device (kTwoway);
    model (kTwoway).setLevelSensitivity (-9.0, false);
    AcousticEditorComponent* editor = nullptr;

    // Waits, without running the message loop, until `ended` and the lock is
    // held again; then the message thread must go on while it is.
    const auto heldAgainAfter = [this] (std::function<bool()> ended, std::function<void()> thenShows) {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (! ended() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (1);
        ASSERT_TRUE (ended()) << "the read never ended";
        Heartbeat beat;
        {
            HeldLock measurement (controller->controllerMutex);
            thenShows();
            const int shown = beat.beats;   // the beat after it counts its gap
            EXPECT_TRUE (dispatchUntil ([&] { return beat.beats >= shown + 2; }));
            EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    };

    {
        SCOPED_TRACE ("the opening");
        const auto readsBefore = ControllerTasks::shared().finished();
        {
            HeldLock poll (controller->controllerMutex);
            AcousticWindows::openEditor (unit);   // read beside, queued behind the lock
            ASSERT_TRUE (poll.release());
        }
        heldAgainAfter ([readsBefore] { return ControllerTasks::shared().finished() > readsBefore; }, [&] {
            ASSERT_TRUE (dispatchUntil ([&] { return (editor = openContent<AcousticEditorComponent>()) != nullptr; }));
            EXPECT_EQ (editor->getDevice(), &unit);
            EXPECT_DOUBLE_EQ (editor->levelSlider.getValue(), -9.0);
            EXPECT_TRUE (editor->filterList->rowFor (2)->isControlled());
        });
    }
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (settleTasks());
    ASSERT_TRUE (settle (*editor));

    {
        SCOPED_TRACE ("the refresh after a tone-profile change");
        group.setProfile_v2 (2);   // -4 dB
        controller->acousticsBroadcaster.sendSynchronousChangeMessage();   // the read is queued on the worker
        auto* high = editor->filterList->rowFor (2);
        heldAgainAfter ([editor] { return editor->sendsDone(); }, [&] {
            EXPECT_TRUE (dispatchUntil ([high] { return high->gainSlider.getValue() == -4.0; }));
            EXPECT_TRUE (high->isControlled());
        });
    }
}
