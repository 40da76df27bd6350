#pragma once

#include "RecordingProgress.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"
#include "calibration/MeasurementFiles.h"
#include "control/MidiFixture.h"

#include <functional>
#include <memory>
#include <sstream>
#include <utility>

// The calibration file layer as the runners hand over to it, recorded.
class RecordingFiles : public MeasurementFiles
{
public:
    void clearWorkFolder() override { calls.push_back ("clear"); }
    bool writeSymmetricalEQFile (Device* d, int position, float level, bool cloud, unsigned) override
    {
        std::ostringstream s;
        s << "stereo " << d->deviceId << ' ' << position << ' ' << level << ' ' << (cloud ? "cloud" : "local");
        calls.push_back (s.str());
        return writes;
    }
    bool writeWEConfigFile (unsigned) override
    {
        calls.push_back ("we_cal_config");
        return writes;
    }
    std::vector<std::string> calls;
    bool writes = true;   // false: every record fails to be written
};

// A controller with knob and MIDI on the simulated network, whose units are
// placed on the grid and take part in group 1. The controller thread stands
// still unless a test starts it.
class MeasurementFixture : public MidiFixture
{
protected:
    void SetUp() override
    {
        MidiFixture::SetUp();
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
    }

    void startRoom (const std::vector<std::pair<uint32_t, std::string>>& units)
    {
        for (const auto& u : units)
            network.addUnit (u.first, u.second);
        startWithMidi (1);
        controller->startControllerThread();
        ASSERT_TRUE (waitForUnitsOnline ((int) units.size(), 10000));
        controller->stopControllerThread();
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            int place = 0;
            for (auto& d : controller->setup->devices)
                d->setPosition (1, place++, 0, 0, false);
        }
        controller->changeGroup (1, false);
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            for (auto& d : controller->setup->devices)
                if (d->model != nullptr)
                    d->model->groupOn = true;
        }
        controller->level().set (-30.0f, false);
        network.clearLog();
    }

    Device* device (uint32_t id)
    {
        for (auto* d : controller->getDevices())
            if (d->deviceId == (juce::int64) id)
                return d;
        ADD_FAILURE() << "no device " << id;
        return nullptr;
    }

    // The master levels sent to the network since the log was cleared, in dB
    // (rounded to the 0.5 dB the tests use); every silence (the controller
    // sends its -130 dB as -120 dB) reads -130.
    std::vector<float> levelsSent() const
    {
        std::vector<float> out;
        for (uint32_t g : levelGains())
        {
            float best = -130.0f;
            const bool silent = g == gainOf (-130.0f) || g == gainOf (-120.0f);
            for (float dB = 0.0f; dB >= -119.0f && ! silent; dB -= 0.5f)
                if (gainOf (dB) == g)
                {
                    best = dB;
                    break;
                }
            out.push_back (best);
        }
        return out;
    }

    int silences() const
    {
        int n = 0;
        for (float dB : levelsSent())
            n += dB == -130.0f ? 1 : 0;
        return n;
    }

    // At the run's first wait another setup comes in (only the generation
    // tells it apart: its units are where the run's were) and `inNewSetup`
    // runs in it under the controller's lock. Reads true once it came.
    std::shared_ptr<bool> swapAtFirstWait (std::function<void()> inNewSetup)
    {
        auto swapped = std::make_shared<bool> (false);
        progress.onWait = [this, swapped, inNewSetup] (int) {
            if (std::exchange (*swapped, true))
                return;
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            ++controller->setupGeneration;
            inNewSetup();
        };
        return swapped;
    }

    juce::File workFile (const juce::String& name) const { return controller->workFolder.getChildFile (name); }

    RecordingProgress progress;
    RecordingFiles files;
};
