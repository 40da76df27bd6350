#include "../info_panels/InfoPanelsFixture.h"
#include "Heartbeat.h"
#include "HeldLock.h"
#include "../ScriptedChooser.h"
#include "acoustic_editor/AcousticEditorComponent.h"
#include "acoustic_editor/AcousticWindows.h"
#include "acoustic_editor/ProfilerComponent.h"
#include "app/AppMenus.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "controller/GroupModel.h"
#include "controller/SetupOpening.h"
#include "device_panels/InfoPanels.h"
#include "device_panels/TestControlsComponent.h"
#include "jobs/ControllerTasks.h"
#include "ui/SetupFileChooser.h"
#include "controller/SetupFileOwner.h"

#include <cmath>
#include <functional>
#include <future>

namespace
{
constexpr uint32_t kTwoway = 0x624001;   // TwowayGen2
constexpr uint32_t kSub = 0x327001;      // SubwooferGen2
constexpr int kOpen = 2;                 // File > Open...

// The windows that edit the units (the acoustic editor, the tone-profile
// page, the test signals) beside the main window and its File menu, on a
// started controller whose poll runs: a setup swapped out is deleted by its
// thread once the message thread has passed the swap.
struct EditingWindows : InfoPanelsFixture
{
    ScriptedChooser chooser;
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    void SetUp() override
    {
        InfoPanelsFixture::SetUp();
        ProfilerComponent::pacingMs = 1;
        network.addUnit (kTwoway, "6240A");
        network.addUnit (kSub, "3270A");
        ASSERT_NO_FATAL_FAILURE (start());
        ASSERT_TRUE (dispatchUntil ([this] { return withModel (kTwoway) != nullptr && withModel (kSub) != nullptr; }));
        auto* twoway = withModel (kTwoway);
        auto* sub = withModel (kSub);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (auto* d : { twoway, sub })
                d->model->groupOn = true;
        }
        SetupFileChooser::install (&chooser);
        window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  editing windows");
        ASSERT_NE (mainComponent, nullptr);
    }

    void TearDown() override
    {
        closeAllSecondaryWindows();
        window.reset();
        SetupFileChooser::install (nullptr);
        InfoPanelsFixture::TearDown();
    }

    Device* withModel (uint32_t id)
    {
        auto* d = device (id);
        return d != nullptr && underLock ([d] { return d->model != nullptr; }) ? d : nullptr;
    }

    // Read from a copy taken under the simulator's lock: the program's threads
    // write the unit meanwhile.
    double unitState (uint32_t id, const std::string& key) { return sim::stateOr (network.snapshot (id), key, -12345.0); }

    // The unit's level sensitivity and first high shelf in its model, and the
    // active group's profile, read under the controller's lock.
    double levelOf (uint32_t id)
    {
        auto* d = withModel (id);   // the list is copied under the lock
        return underLock ([d] { return d->model->getLevelSensitivity(); });
    }
    std::pair<float, float> highShelfOf (uint32_t id)
    {
        auto* d = withModel (id);
        return underLock ([d] {
            float f = 0, g = 0;
            d->model->getHiShelve (0, f, g);
            return std::make_pair (f, g);
        });
    }
    int profile()
    {
        return underLock ([this] { return controller->setup->activeGroup()->Group_RoomProfile; });
    }

    // As the menu bar delivers it, on the message thread.
    void pickFile (int id) { mainComponent->menuItemSelected (id, AppMenus::file); }

    static int openSecondaryWindows()
    {
        int n = 0;
        for (auto& w : ::windows)
            n += w != nullptr ? 1 : 0;
        return n;
    }
};
} // namespace

// The tone-profile page and the acoustic editor (its level moved) opened
// after File > Open's click, while the setup it leaves is saved and the new
// one read beside: the swap closes them before the setup they edit can go.
// Nothing of theirs then reaches the units that went (freed by the
// controller's thread), and their give-back is not sent to the new setup's.
TEST_F (EditingWindows, WindowsOpenedDuringAnOpenCloseAtItsSwapAndNeverReachTheUnitsThatWent)
{
    // Both setups in the user's "Setup Files", as the program keeps them.
    const auto setups = controller->setupFilesFolder;
    ASSERT_TRUE (setups.createDirectory());
    const auto other = setups.getChildFile ("Other.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
    // The setup in use is another file's, which the open's leaving save writes.
    ASSERT_TRUE (controller->files().WriteSetup (setups.getChildFile ("Current.kvo").getFullPathName(), false));
    const double filedLevel = levelOf (kSub);
    const int filedProfile = profile();

    // No poll step holds the controller's lock while the windows open: their
    // read within a frame would otherwise go beside, behind the held task
    // thread, and they would open only after the swap. The poll goes on
    // before the swap, which needs it for the new group's push.
    ASSERT_TRUE (controller->holdPoll());

    // The task thread held: the open's leaving save, read and swap wait behind it.
    std::promise<void> release;
    auto gate = release.get_future().share();
    ControllerTasks::shared().post ([gate] { gate.wait(); });
    chooser.answers.push_back (other);
    pickFile (kOpen);

    AcousticWindows::openToneProfile();
    AcousticWindows::openEditor (*withModel (kSub));
    ProfilerComponent* page = nullptr;
    AcousticEditorComponent* editor = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] {
        page = openWindowContent<ProfilerComponent>();
        editor = openWindowContent<AcousticEditorComponent>();
        return page != nullptr && editor != nullptr;
    }));
    page->presetSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
    editor->levelSlider.setValue (-12.0, juce::sendNotificationSync);
    ASSERT_TRUE (dispatchUntil ([&] { return page->sendsDone() && editor->sendsDone(); }));
    ASSERT_NEAR (unitState (kSub, "level.dB"), -12.0, 0.05);
    juce::Component::SafePointer<juce::Component> pageWindow (page->getParentComponent()),
        editorWindow (editor->getParentComponent());

    controller->releasePoll();
    const unsigned before = controller->setupGeneration.load();
    release.set_value();
    // Swapped; the old setup is deleted before the new one's group goes out.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->setupGeneration.load() != before && ! controller->isPushingGroup(); },
                                15000));
    ASSERT_TRUE (dispatchUntil ([&] { return ! SetupOpening::running (*controller); }, 15000));
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (pageWindow, nullptr) << "the tone-profile page outlived the swap";
    EXPECT_EQ (editorWindow, nullptr) << "the acoustic editor outlived the swap";

    // Where one was left, the user closes it now: Cancel, and the close button answered No.
    if (auto* w = dynamic_cast<WindowWrapper*> (pageWindow.getComponent()))
        if (auto* p = dynamic_cast<ProfilerComponent*> (w->getContentComponent()))
            p->cancelButton.triggerClick();
    if (auto* w = dynamic_cast<WindowWrapper*> (editorWindow.getComponent()))
    {
        alerts.answers.push_back (Alerts::Answer::no);
        w->closeButtonPressed();
    }
    ASSERT_TRUE (dispatchUntil ([&] { return pageWindow == nullptr && editorWindow == nullptr; }));
    ASSERT_TRUE (settleTasks());

    // The new setup keeps what its file holds.
    EXPECT_EQ (levelOf (kSub), filedLevel);
    EXPECT_EQ (profile(), filedProfile);
}

// A measurement holds the controller's lock for a whole capture. Closing a
// window that edits the units meanwhile (the test signals by their close
// button, the tone-profile page and an edited acoustic editor by File >
// Open's click) never holds the message thread: what the window still owes
// the units (the generator off, the give-back of what nobody confirmed) goes
// out after the release, after what was asked before the close.
TEST_F (EditingWindows, ACloseWhileTheLockIsHeldNeverWaitsAndWhatItOwesFollowsInOrder)
{
    // The unit read from a copy taken under the simulator's lock.
    const auto twowayValue = [this] (const char* key) { return network.snapshot (kTwoway).value (key); };
    const auto atOpening = highShelfOf (kTwoway);
    const int profileAtOpening = profile();
    const double levelAtOpening = levelOf (kSub);

    struct Case
    {
        const char* window;
        std::function<void()> open;    // with the lock free
        std::function<void()> close;   // an edit, then the close, while another thread holds the lock
        std::function<bool()> owed;    // after the release: the units as the close left them
    };
    const Case cases[] = {
        { "the test-signal window",
          [&] {
              InfoPanels::openTestControls (*withModel (kTwoway));
              ASSERT_TRUE (dispatchUntil ([] { return openWindowContent<TestControlsComponent>() != nullptr; }));
              auto& p = openWindowContent<TestControlsComponent>()->panel();
              click (p.sineToggle());
              ASSERT_TRUE (settle (p.worker()));
              ASSERT_EQ (twowayValue ("generator.mode"), 8);
          },
          [&] {
              auto* content = openWindowContent<TestControlsComponent>();
              ASSERT_NE (content, nullptr);
              click (content->panel().pinkToggle());
              content->closeButton().triggerClick();
          },
          [&] { return twowayValue ("generator.flags") == 0 && twowayValue ("generator.mode") == 4; } },
        { "the tone-profile page",
          [&] {
              AcousticWindows::openToneProfile();
              ASSERT_TRUE (dispatchUntil ([] { return openWindowContent<ProfilerComponent>() != nullptr; }));
              ASSERT_TRUE (dispatchUntil ([] { return openWindowContent<ProfilerComponent>()->sendsDone(); }));
          },
          [&] {
              auto* page = openWindowContent<ProfilerComponent>();
              ASSERT_NE (page, nullptr);
              page->presetSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
              pickFile (kOpen);   // the chooser closed without a choice
          },
          [&] {
              return profile() == profileAtOpening && highShelfOf (kTwoway) == atOpening;
          } },
        { "the acoustic editor, its level moved",
          [&] {
              AcousticWindows::openEditor (*withModel (kSub));
              ASSERT_TRUE (dispatchUntil ([] { return openWindowContent<AcousticEditorComponent>() != nullptr; }));
              auto* editor = openWindowContent<AcousticEditorComponent>();
              editor->levelSlider.setValue (-6.0, juce::sendNotificationSync);
              ASSERT_TRUE (dispatchUntil ([editor] { return editor->sendsDone(); }));
              ASSERT_NEAR (unitState (kSub, "level.dB"), -6.0, 0.05);
          },
          [&] {
              auto* editor = openWindowContent<AcousticEditorComponent>();
              ASSERT_NE (editor, nullptr);
              editor->levelSlider.setValue (-12.0, juce::sendNotificationSync);
              pickFile (kOpen);
          },
          [&] {
              return std::abs (unitState (kSub, "level.dB") - levelAtOpening) < 0.05
                     && levelOf (kSub) == levelAtOpening;
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        ASSERT_NO_FATAL_FAILURE (c.open());
        ASSERT_TRUE (deliverPosted());
        Heartbeat beat;
        {
            // Held for three seconds at most: a message thread that waits for
            // the lock stands still until then, and the holder says so.
            HeldLock measurement (controller->controllerMutex);
            ASSERT_NO_FATAL_FAILURE (c.close());
            const int before = beat.beats;
            ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
            EXPECT_EQ (openSecondaryWindows(), 0) << "the window waits for the lock to close";
            EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
        EXPECT_TRUE (dispatchUntil (c.owed)) << "what the close owed never reached the units in order";
        ASSERT_TRUE (settleTasks());
    }
    EXPECT_TRUE (alerts.shown().empty());
}
