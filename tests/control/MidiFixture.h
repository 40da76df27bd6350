#pragma once

#include "FakeMidiPorts.h"
#include "SimKnob.h"
#include "control/MidiEchoRelay.h"
#include "control/MidiHandler.h"
#include "controller/ControllerFixture.h"

// A controller on the simulated network (with a USB knob beside the adapter)
// whose MIDI echo is a real MIDI handler on fake MIDI devices: input "in-1",
// outputs "out-1" and "out-2". The controller thread stands still unless a
// test starts it, so only the operation under test sends frames.
class MidiFixture : public ControllerFixture
{
protected:
    static constexpr const char* kIn = "in-1";
    static constexpr const char* kOut = "out-1";

    void SetUp() override
    {
        ControllerFixture::SetUp();
        ports.addInput ("Made-up Pad", kIn);
        ports.addOutput ("Made-up Pad", kOut);
        ports.addOutput ("Made-up Pad 2", "out-2");
    }

    void TearDown() override
    {
        if (controller != nullptr)
            controller->stopControllerThread();
        relay.setTarget (nullptr);
        handler.reset();
        ControllerFixture::TearDown();
    }

    // groups: the number of group presets, group 1 active.
    void startWithMidi (int groups = 3)
    {
        MainController::Services s { knob, *settings, http, folders(), &alerts, &relay, &windows };
        MainController::Timing t;
        t.cycleMs = kCycleMs;
        t.linkReopenMs = 2;
        t.pauseScale = 0.0;
        controller = std::make_unique<MainController> (s, t);
        beside.build (*controller, http, *settings);
        controller->initialize ("4.0.0");
        ASSERT_TRUE (waitFor ([this] { return controller->adapterWasOnline.load(); }));
        controller->stopControllerThread();
        controller->waitForStartupWork();   // the start-up worker also touches the setup
        while ((int) controller->setup->groups.size() < groups)
            controller->setup->AddGroup();
        controller->changeGroup (1, true);

        settings->setValue ("midiEnabled", true);
        settings->setValue ("midiInputDevice", kIn);
        settings->setValue ("midiOutputDevice", kOut);
        handler = std::make_unique<MidiHandler> (ports, *settings, *controller, &alerts);
        relay.setTarget (handler.get());
        messageLoop.dispatch (20);
        network.clearLog();
        ports.clearSent();
    }

    // A subwoofer with its crossover on in group 1, put in place: the setup
    // needs bass management, so a bypass applies.
    void addBassManagedSubwoofer()
    {
        auto d = std::make_unique<Device>();
        d->engine = controller->engine.get();
        d->deviceId = 0x200001;
        d->modelString = "3250A";
        d->XPos = 1;
        d->YPos = 1;
        controller->setup->devices.push_back (std::move (d));
        controller->setup->setGroup (1);
        auto& sub = *controller->setup->devices.back();
        sub.model->groupOn = true;
        sub.model->setSubwooferCrossover (80, false);
        ASSERT_TRUE (controller->setup->getNeedBassManagement());
    }

    // Sends a control change from the device and waits until the message
    // thread has handled it: the port's thread posts before it returns, and
    // posted messages run in order.
    void controlChange (int number, int value, int channel = 1)
    {
        ASSERT_TRUE (ports.controlChange (kIn, channel, number, value));
        settle();
    }
    void settle()
    {
        // A message handled there may post a group change to the task
        // thread; its follow-up comes back to the message thread.
        settleMessages();
        ASSERT_TRUE (waitFor ([] { return ! ControllerTasks::shared().busy(); }));
        settleMessages();
    }
    // What is posted to the message thread so far has run.
    void settleMessages()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        ASSERT_TRUE (waitFor ([done] { return done->load(); }));
    }

    // The control changes sent to out-1, as { number, value } on channel 1.
    std::vector<std::pair<int, int>> feedback (int status = 0xB0) const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& m : ports.sent (kOut))
        {
            EXPECT_EQ (m[0], status);
            out.push_back ({ m[1], m[2] });
        }
        return out;
    }

    uint32_t lastLevelGain() const
    {
        const auto gains = levelGains();
        return gains.empty() ? 0 : gains.back();
    }

    sim::FakeMidiPorts ports;
    sim::SimKnob knob { &network };
    MidiEchoRelay relay;
    std::unique_ptr<MidiHandler> handler;
};
