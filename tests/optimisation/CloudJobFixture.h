#pragma once

#include "LocalHttpServerCalibration.h"
#include "RecordingProgress.h"
#include "ScriptFolder.h"
#include "TestLogger.h"

#include "cloud/JuceHttpClient.h"
#include "controller/SettingsFile.h"
#include "optimisation/CloudCalibrationRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A cloud calibration job against the stand-in service on 127.0.0.1 through
// the real HTTP client: a work folder with two recordings (and one in a
// subfolder, which is not sent), the settings in a temporary home, and a
// computer with an all-zero address listed before its real one.
struct CloudJobFixture : ::testing::Test
{
    using Service = sim::LocalHttpServer::CalibrationService;
    using Kind = OptimisationOutcome::Kind;

    ScriptFolder work, home;
    TestLogger logger;
    sim::LocalHttpServer server;
    std::shared_ptr<Service> service = server.speakCalibrationContract();
    JuceHttpClient http;
    SettingsFile settings { home.folder.getChildFile ("Varkelo/RNXv4.cfg") };
    CloudClient cloud { http, settings };
    HttpAbort cancel;
    RecordingProgress progress;

    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        settings.set (CloudClient::kHostSetting, server.root());
        settings.set (CloudClient::kGeoLocationSetting, server.root());
        cloud.accountName = [] { return juce::String ("Jo Doe"); };
        cloud.buildServiceRoots();
        work.folder.getChildFile ("A1.wav").replaceWithText ("first recording");
        work.folder.getChildFile ("B2.wav").replaceWithText ("second recording");
        work.folder.getChildFile ("old/C3.wav").create();
        work.folder.getChildFile ("totunefit.json").replaceWithText ("{\"request\":1}");
        work.folder.getChildFile ("we_cal_config.txt").replaceWithText ("config");
        work.folder.getChildFile ("stereo.txt").replaceWithText ("stereo");
    }

    void TearDown() override { cloud.stopAll(); }

    CloudCalibrationJob::Context context()
    {
        CloudCalibrationJob::Context c { cloud, settings, work.folder, "4.2.2" };
        c.cancel = &cancel;
        c.hardwareAddresses = [] {
            juce::Array<juce::MACAddress> all;
            all.add (juce::MACAddress());
            const juce::uint8 bytes[] = { 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f };
            all.add (juce::MACAddress (bytes));
            return all;
        };
        c.intervalScale = 0.02;   // keep-alive 400 ms (LowReach 200 ms), progress 20 ms (40 ms)
        return c;
    }

    // No waits between questions; the long exchanges' time-outs cut to 1/20
    // (uploads and downloads 15 s, runs 45-60 s): no test waits for one to
    // run out, and on a loaded machine under the race checker an upload may
    // take longer than the third of a second a thousandth would leave it.
    static CloudCalibrationRun::Timing fast() { return { 0.0, 0.05 }; }

    void set (const std::function<void (Service&)>& change)
    {
        std::lock_guard<std::mutex> g (service->lock);
        change (*service);
    }

    void result (const std::vector<sim::ZipBytes::Entry>& entries)
    {
        set ([&] (Service& s) { s.result = sim::ZipBytes::make (entries); });
    }

    juce::StringArray scripts() const
    {
        auto names = Service::scripts (server);
        names.removeString ("keepalive_sess.php");
        for (auto* progressScript : { "tornxJSON.php", "wecalprogresstxt.php", "tunefittxt.php" })
            names.removeString (progressScript);
        return names;
    }

    juce::StringArray statuses() const { return Service::statuses (server); }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : work.folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Stops the run as Cancel does once the service has seen a request to `script`.
    std::thread cancelOn (const juce::String& script)
    {
        return std::thread ([this, script] {
            int i = 0;
            for (; i < 3000 && Service::to (server, script).empty(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (i == 3000)
                ADD_FAILURE() << "no request to " << script << " came within 30 s: cancelled anyway";
            progress.stop();
            cancel.abort();
        });
    }
};
