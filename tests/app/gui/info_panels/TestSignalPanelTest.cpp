#include "InfoPanelsFixture.h"
#include "WaitWithin.h"
#include "device_panels/InfoPanels.h"
#include "device_panels/TestControlsComponent.h"

#include "jobs/ControllerTasks.h"

#include <cmath>
#include <future>
#include <thread>
#include "controller/SetupFileOwner.h"

namespace
{
constexpr double kSinePhaseStep = 0.00003272492438554764;

struct TestSignalPanel : InfoPanelsFixture
{
    static void playSine (TestControlContainer& p, int hz)
    {
        click (p.sineToggle());
        p.frequencySlider().setValue (hz, juce::sendNotificationSync);
        ASSERT_TRUE (settle (p.worker()));
    }

    // A mute toggle is offered once the window has read its unit, which it
    // does when the controller's lock comes free within a frame: a user
    // clicks it then, never while it is greyed out.
    static void clickOffered (juce::Button& b)
    {
        ASSERT_TRUE (dispatchUntil ([&b] { return b.isEnabled(); })) << b.getButtonText();
        click (b);
    }
};
} // namespace

TEST_F (TestSignalPanel, EachFamilysGeneratorGetsTheSignalTheMutesAndTheOffAtTheClose)
{
    auto& twoway = network.addUnit (0x624001, "6240A");
    auto& gen1 = network.addUnit (0x614001, "6140A");
    auto& sub = network.addUnit (0x316001, "3160A");
    auto& iface = network.addUnit (0x554001, "5540A");
    auto& we = network.addUnit (0x550001, "R550A");
    auto& sub2 = network.addUnit (0x325001, "3250A");
    start();

    {
        TestControlsComponent w (device (twoway.id));
        auto& p = w.panel();
        playSine (p, 15000);
        EXPECT_EQ (twoway.value ("generator.mode"), 8);
        EXPECT_EQ (twoway.value ("generator.frequency"), 15000);
        click (p.pinkToggle());
        clickOffered (p.tweeterToggle());
        ASSERT_TRUE (settle (p.worker()));
        EXPECT_EQ (twoway.value ("generator.mode"), 4);
        EXPECT_EQ (twoway.value ("generator.flags"), 0x80 | 0x04) << "pink with the ninth flag";
        EXPECT_FALSE (p.middleToggle().isEnabled());
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (twoway.value ("generator.flags"), 0) << "off when the panel closed";

    {
        TestControlsComponent w (device (gen1.id));
        playSine (w.panel(), 15000);
        EXPECT_EQ (gen1.value ("generator.mode"), 0);
        EXPECT_EQ (gen1.value ("generator.step"), std::trunc (15000.0 * 8388607.0 * kSinePhaseStep));
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (gen1.value ("generator.outputs"), 0);

    {
        // The phase step of 15 kHz needs more than 32 bits on its way.
        TestControlsComponent w (device (sub.id));
        playSine (w.panel(), 15000);
        EXPECT_EQ (sub.value ("gen.mode"), 0);
        EXPECT_EQ (sub.value ("gen.step"), std::trunc (15000.0 * 8388608.0 * kSinePhaseStep));
        EXPECT_FALSE (w.panel().tweeterToggle().isEnabled());
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (sub.value ("gen.outputs"), 0);

    {
        TestControlsComponent w (device (iface.id));
        EXPECT_FALSE (w.panel().wooferToggle().isEnabled());
        playSine (w.panel(), 1000);
        EXPECT_EQ (iface.value ("test.mode"), 8);
        EXPECT_EQ (iface.value ("test.frequency"), 1000);
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (iface.value ("test.flags"), 0);

    {
        TestControlsComponent w (device (we.id));
        auto& p = w.panel();
        ASSERT_TRUE (dispatchUntil ([&p] { return p.middleToggle().isEnabled(); }));
        EXPECT_EQ (p.wooferToggle().getButtonText(), "Rear Woofer");
        EXPECT_EQ (p.middleToggle().getButtonText(), "Front Woofer");
        EXPECT_FALSE (p.tweeterToggle().isVisible());
        click (p.pinkToggle());
        clickOffered (p.middleToggle());
        ASSERT_TRUE (settle (p.worker()));
        EXPECT_EQ (we.value ("generator.mode"), 4);
        EXPECT_EQ (we.value ("generator.flags"), 0x80 | 0x08) << "the front woofer is the eighth flag";
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (we.value ("generator.flags"), 0);

    {
        TestControlsComponent w (device (sub2.id));
        auto& p = w.panel();
        playSine (p, 60);
        clickOffered (p.wooferToggle());
        EXPECT_FALSE (p.middleToggle().isEnabled());
        ASSERT_TRUE (settle (p.worker()));
        EXPECT_EQ (sub2.value ("generator.mode"), 8);
        EXPECT_EQ (sub2.value ("generator.frequency"), 60);
        EXPECT_EQ (sub2.value ("generator.flags"), 0x80 | 0x10) << "the woofer is the seventh flag";
    }
    ASSERT_TRUE (settleTasks());   // the close sends its off beside
    EXPECT_EQ (sub2.value ("generator.flags"), 0);
}

TEST_F (TestSignalPanel, KXMonitorWithoutAnOutputSendsNoSignal)
{
    auto& kx = network.addUnit (0x316101, "KX3161A");
    start();
    Device* monitor = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] {
        for (auto* d : controller->getDevices())
            if (d->modelString == "KX Monitor" && d->model != nullptr)
                monitor = d;
        return monitor != nullptr;
    }));
    {
        // A monitor whose output the setup has not named yet.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        monitor->model->setKXOutput (0);
    }
    const int before = kx.count (0x05);
    {
        TestControlsComponent w (monitor);
        EXPECT_FALSE (w.panel().wooferToggle().isEnabled());
        playSine (w.panel(), 440);
        click (w.panel().pinkToggle());
        ASSERT_TRUE (settle (w.panel().worker()));
        EXPECT_EQ (kx.count (0x05), before) << "no output named: no signal frame";
    }
    // The off frame names no output at all.
    ASSERT_TRUE (settleTasks());
    ASSERT_EQ (kx.count (0x05), before + 1);
    EXPECT_EQ (kx.last (0x05).at (5), 0);
}

TEST_F (TestSignalPanel, ADragCostsOneExchangeForItsLatestValue)
{
    auto& unit = network.addUnit (0x624001, "6240A");
    start();
    TestControlsComponent w (device (unit.id));
    auto& p = w.panel();
    click (p.sineToggle());
    ASSERT_TRUE (settle (p.worker()));
    const int before = unit.count (0x05);

    network.setReplyLatencyMs (40);   // the first value is still on its way while the drag goes on
    for (int hz = 100; hz <= 5000; hz += 50)
        p.frequencySlider().setValue (hz, juce::sendNotificationSync);
    ASSERT_TRUE (settle (p.worker()));
    network.setReplyLatencyMs (0);

    EXPECT_LE (unit.count (0x05) - before, 3);
    EXPECT_EQ (unit.value ("generator.frequency"), 5000);
}

TEST_F (TestSignalPanel, TwoPanelsOnOneUnitDoNotSwitchEachOtherOff)
{
    auto& unit = network.addUnit (0x624001, "6240A");
    start();
    Device& d = *device (unit.id);
    auto first = std::make_unique<TestControlsComponent> (&d);
    auto second = std::make_unique<TestControlsComponent> (&d);
    playSine (first->panel(), 1000);
    click (second->panel().pinkToggle());
    ASSERT_TRUE (settle (second->panel().worker()));
    EXPECT_EQ (unit.value ("generator.mode"), 4);

    second.reset();
    ASSERT_TRUE (settle (first->panel().worker()));
    EXPECT_EQ (unit.value ("generator.mode"), 8) << "the open panel's sine again, not off";
    EXPECT_EQ (unit.value ("generator.frequency"), 1000);

    first.reset();
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (unit.value ("generator.flags"), 0);
}

TEST_F (TestSignalPanel, OpensInAWindowOfItsOwnAndCloseSwitchesOff)
{
    auto& unit = network.addUnit (0x624001, "6240A");
    start();
    Device& d = *device (unit.id);
    InfoPanels::openTestControls (d);   // once its unit is read: beside while the lock is busy
    TestControlsComponent* content = nullptr;
    ASSERT_TRUE (dispatchUntil ([&] { return (content = openWindowContent<TestControlsComponent>()) != nullptr; }));
    auto* window = content->findParentComponentOfClass<WindowWrapper>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Test Controls - " + d.titleText());
    EXPECT_FALSE (window->getName().contains ("- /")) << "a unit without a barcode shows no empty barcode";
    EXPECT_EQ (content->panel().getHeight(), 240);
    EXPECT_EQ (content->closeButton().getBounds(), juce::Rectangle<int> (250, 260, 150, 32));

    // The slider's text box keeps typed values in range.
    auto& slider = content->panel().frequencySlider();
    slider.setValue (20000, juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 15000);
    slider.setValue (5, juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 20);

    playSine (content->panel(), 2000);
    EXPECT_EQ (unit.value ("generator.mode"), 8);
    juce::Component::SafePointer<juce::Component> open (window);
    content->closeButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&] { return open == nullptr; }));
    // The off goes out beside the message thread once the window has gone.
    EXPECT_TRUE (dispatchUntil ([&] { return unit.value ("generator.flags") == 0 && unit.value ("generator.mode") == 4; }))
        << "the generator stayed on: flags " << unit.value ("generator.flags") << ", mode " << unit.value ("generator.mode");
}

// What was clicked just before the panel closed still reaches the unit, and
// the generator goes off after it; while a firmware update holds the adapter
// the off waits for it (the panel closes at once) instead of being dropped.
TEST_F (TestSignalPanel, ClosingKeepsTheLastClickAndTheOffWaitsForABusyAdapter)
{
    auto& unit = network.addUnit (0x624001, "6240A");
    start();
    Device& d = *device (unit.id);
    {
        auto w = std::make_unique<TestControlsComponent> (&d);
        auto& p = w->panel();
        std::promise<void> release;
        auto gate = release.get_future().share();
        p.worker().post ([gate] { gate.wait(); });
        click (p.pinkToggle());
        std::thread releaser ([&] {
            juce::Thread::sleep (100);
            release.set_value();
        });
        w.reset();   // closed while the pink signal still waits for the worker
        releaser.join();
        // The controller thread adds frames meanwhile: a copy is read. An off
        // sent before the pink (the panel's own start) is not the one looked
        // for: the wait is for an off after the last pink.
        int pink = -1, off = -1;
        const bool both = dispatchUntil ([&] {
            pink = off = -1;
            int i = 0;
            for (const auto& f : unit.frames())
            {
                if (f.size() >= 4 && f[1] == 0x05)
                    (f[2] == 4 && f[3] != 0 ? pink : off) = i;
                ++i;
            }
            return pink >= 0 && off > pink;
        });
        EXPECT_TRUE (both) << "the click before the close was sent, and an off after it (last pink " << pink
                           << ", last off " << off << ")";
    }
    {
        auto& tasks = ControllerTasks::shared();
        auto w = std::make_unique<TestControlsComponent> (&d);
        playSine (w->panel(), 1000);
        controller->adapter->busy = true;   // a firmware update holds the adapter
        const auto before = juce::Time::getMillisecondCounter();
        w.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "the panel closes at once";
        dispatch (100);
        EXPECT_EQ (unit.value ("generator.mode"), 8) << "nothing among the update's frames";
        controller->adapter->busy = false;
        ASSERT_TRUE (dispatchUntil ([&] { return ! tasks.busy(); }));
        EXPECT_EQ (unit.value ("generator.flags"), 0) << "off once the adapter is free";
    }
}

// A test-signal window opened while another setup was read outlives the
// swap: its unit is retired and deleted. A click then, and its close, touch
// nothing of that unit.
TEST_F (TestSignalPanel, AWindowThatOutlivedASetupSwapTouchesNothingOfItsUnit)
{
    auto& unit = network.addUnit (0x624001, "6240A");
    start();
    const auto again = folder.getFile().getChildFile ("Again.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (again.getFullPathName(), false));
    int before = 0;
    {
        TestControlsComponent w (device (unit.id));
        auto& p = w.panel();
        ASSERT_TRUE (controller->files().ReadSetup (again.getFullPathName()));
        // The controller thread deletes the old setup before it pushes the new one's group.
        waitWithin ([&] { return ! controller->isPushingGroup(); }, "the read setup's group push");
        before = unit.count (0x05);
        click (p.sineToggle());
        ASSERT_TRUE (settle (p.worker()));
        EXPECT_EQ (unit.count (0x05), before) << "a signal sent through the unit gone";
    }
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (unit.count (0x05), before) << "the close's off sent through the unit gone";
}
