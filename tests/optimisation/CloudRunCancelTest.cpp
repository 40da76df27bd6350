#include "CloudJobFixture.h"

#include "optimisation/CloudLowReach.h"
#include "optimisation/CloudTuneFit2.h"
#include "optimisation/CloudTunefit.h"

// Cancel at the late steps of a cloud run and in its first two steps, for
// the three kinds of run, against the stand-in service.
namespace
{
using sim::ZipBytes;

struct RunKind
{
    const char* name;
    const char* doneWord;
    const char* downloadScript;
    const char* resultName;
};

const RunKind kKinds[] = { { "TuneFit 2", "TunefitDone", "tunefitDownload.php", "tornx.json" },
                           { "LowReach", "LowreachDone", "lowreachDownload.php", "A1_WS.txt" },
                           { "legacy", "TunefitDone", "tunefitDownload.php", "A1.txt" } };

struct CloudRunCancelTest : CloudJobFixture
{
    // One run of `kind` whose Cancel is `abort` (fresh for each run).
    OptimisationOutcome runKind (const RunKind& kind, HttpAbort& abort)
    {
        progress.stopped = false;
        auto c = context();
        c.cancel = &abort;
        const juce::String name (kind.name);
        std::unique_ptr<CloudCalibrationJob> job;
        CloudCalibrationRun::Flavour flavour;
        if (name == "LowReach")
        {
            job = std::make_unique<CloudLowReach> (c, 2, 0);
            flavour = CloudCalibrationRun::lowReach();
        }
        else if (name == "legacy")
        {
            job = std::make_unique<CloudTunefit> (c, 2, 1);
            flavour = CloudCalibrationRun::legacy();
        }
        else
        {
            job = std::make_unique<CloudTuneFit2> (c, 2, 1);
            flavour = CloudCalibrationRun::tuneFit2();
        }
        flavour.resultNames = { kind.resultName };
        return CloudCalibrationRun (*job, flavour, fast()).run (progress, {});
    }

    // Cancel as the window does, from the stand-in's thread.
    std::function<void()> canceller (HttpAbort& abort)
    {
        return [this, &abort] {
            progress.stop();
            abort.abort();
        };
    }
};
} // namespace

// A Cancel is honoured at every step up to the hand-over of results: after
// the archive arrived, after it was extracted, and on the failure paths after
// the upload and after the run's reply.
TEST_F (CloudRunCancelTest, ACancelAtAnyStepUpToTheHandOverEndsAsACancel)
{
    struct Case
    {
        const char* what;
        const char* cancelAt;   // the status report during which Cancel comes
        std::function<void (Service&)> scenario;
    };
    const std::vector<Case> cases {
        { "the archive arrived", "Downloaded", [] (Service&) {} },
        { "the result was extracted", "Completed", [] (Service&) {} },
        { "the upload was refused", "UploadFailed", [] (Service& s) { s.uploadReply = "disk full"; } },
        { "the run gave no known word", "TunefitRunNoValue", [] (Service& s) { s.runWord = "Bogus"; } },
        { "the archive held no result", "ToRNXJsonMissing",
          [] (Service& s) { s.result = ZipBytes::make ({ ZipBytes::file ("notes.txt", "x") }); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequests();
        work.folder.getChildFile ("tornx.json").deleteFile();
        work.folder.getChildFile ("error.txt").deleteFile();
        HttpAbort abort;
        set ([&] (Service& s) {
            s.uploadReply = "success";
            s.runWord = "TunefitDone";
            s.result = ZipBytes::make ({ ZipBytes::file ("tornx.json", "{}") });
            c.scenario (s);
            s.onStatus = [this, &abort, at = juce::String (c.cancelAt)] (const juce::String& status) {
                if (status == at)
                    canceller (abort)();
            };
        });
        const auto outcome = runKind (kKinds[0], abort);

        EXPECT_EQ (outcome.kind, Kind::cancelled);
        EXPECT_EQ (statuses().strings.getLast(), "CalCanceled");
        EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u);
        EXPECT_FALSE (work.folder.getChildFile ("tornx.json").exists()) << "nothing of a cancelled run is left as a result";
    }
}

// A Cancel during the download or during the extraction ends the session
// once and leaves none of the run's results, whichever kind of run.
TEST_F (CloudRunCancelTest, ACancelDuringTheDownloadOrTheExtractionEndsTheSessionOnceAndKeepsNoResult)
{
    for (const bool duringExtraction : { false, true })
        for (const auto& kind : kKinds)
        {
            SCOPED_TRACE (juce::String (kind.name) + (duringExtraction ? ", during the extraction" : ", during the download"));
            server.clearRequests();
            HttpAbort abort;
            set ([&] (Service& s) {
                s.runWord = kind.doneWord;
                s.downloadDelayMs = duringExtraction ? 0 : 60000;
                s.result = ZipBytes::make ({ ZipBytes::file (kind.resultName, "{}") });
                s.onStatus = nullptr;
            });
            progress.onStatus = [this, &abort, duringExtraction] (const juce::String& status) {
                if (duringExtraction && status == "Extracting files...")
                    canceller (abort)();
            };
            std::thread stopper;
            if (! duringExtraction)
                stopper = std::thread ([this, &abort, script = juce::String (kind.downloadScript)] {
                    for (int i = 0; i < 3000 && Service::to (server, script).empty(); ++i)
                        std::this_thread::sleep_for (std::chrono::milliseconds (10));
                    canceller (abort)();
                });
            const auto outcome = runKind (kind, abort);
            if (stopper.joinable())
                stopper.join();
            progress.onStatus = nullptr;

            EXPECT_EQ (outcome.kind, Kind::cancelled);
            EXPECT_EQ (statuses().strings.getLast(), "CalCanceled");
            EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u);
            EXPECT_FALSE (work.folder.getChildFile (kind.resultName).exists());
        }
}

// A Cancel in the first two steps stops an exchange; it is not a failure:
// no "error.txt", no failed-request line, no user missing after a stopped
// registration. Before the service gave the
// session an id there is no session to report the cancel to or to end.
TEST_F (CloudRunCancelTest, ACancelInTheFirstStepsWritesNoErrorAndLogsNoFailure)
{
    struct Case
    {
        const char* script;
        bool sessionKnown;
    };
    // The anonymous user's registration runs while the identity lacks a user
    // id, as in every run of this fixture's client until one is answered.
    for (const auto [script, sessionKnown] : { Case { "ping.php", false }, Case { "qserverstatus.php", false },
                                               Case { "DbInsertUser_nonlogged.php", false },
                                               Case { "DbUpsertMachineAndCloudSession.php", false },
                                               Case { "sessionstart.php", true }, Case { "createfolder.php", true } })
    {
        SCOPED_TRACE (script);
        server.clearRequests();
        logger.clear();
        work.folder.getChildFile ("error.txt").deleteFile();
        set ([] (Service& s) { s.onStatus = nullptr; });
        server.script (Service::script (script), { sim::LocalHttpServer::Reply { 200, "1", 60000 } });
        HttpAbort abort;
        auto stopper = std::thread ([this, &abort, s = juce::String (script)] {
            for (int i = 0; i < 3000 && Service::to (server, s).empty(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            canceller (abort)();
        });
        const auto outcome = runKind (kKinds[0], abort);
        stopper.join();

        EXPECT_EQ (outcome.kind, Kind::cancelled);
        EXPECT_FALSE (work.folder.getChildFile ("error.txt").exists());
        EXPECT_EQ (logger.countContaining ("failed!"), 0);
        EXPECT_EQ (logger.countContaining ("is empty"), 0) << "a stopped registration is no missing user";
        EXPECT_EQ (statuses().contains ("CalCanceled"), sessionKnown);
        EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), sessionKnown ? 1u : 0u);
    }
}

// The registration waits behind a refresh of the identity already running
// (the start-up's): a Cancel ends that wait at once, not when the other
// refresh is over, and the identity is left to the refresh that holds it.
TEST_F (CloudRunCancelTest, ACancelWhileTheRegistrationWaitsForTheStartupRefreshEndsTheRunAtOnce)
{
    set ([] (Service& s) { s.onStatus = nullptr; });
    server.script (Service::script ("DbInsertUser_nonlogged.php"), { sim::LocalHttpServer::Reply { 200, "42", 60000 } });
    std::atomic<bool> refreshEnded { false };
    std::thread startup ([this, &refreshEnded] {
        cloud.initializeUserInfo();
        refreshEnded = true;
    });
    for (int i = 0; i < 3000 && Service::to (server, "DbInsertUser_nonlogged.php").empty(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_EQ (Service::to (server, "DbInsertUser_nonlogged.php").size(), 1u) << "the start-up's refresh is under way";

    auto stopper = cancelOn ("qnumberofrequests.php");
    const auto outcome = [&] {
        auto c = context();
        CloudTuneFit2 job (c, 2, 1);
        return CloudCalibrationRun (job, CloudCalibrationRun::tuneFit2(), fast()).run (progress, {});
    }();
    stopper.join();

    EXPECT_EQ (outcome.kind, Kind::cancelled);
    EXPECT_FALSE (refreshEnded) << "the run did not wait for the other refresh";
    EXPECT_EQ (Service::to (server, "DbInsertUser_nonlogged.php").size(), 1u) << "nothing registered twice";
    EXPECT_EQ (logger.countContaining ("failed!"), 0);
    cloud.stopAll();
    startup.join();
}

// A download that never answers leaves its reason in the log, whichever kind of run.
TEST_F (CloudRunCancelTest, ADownloadWithoutAnswerLogsTheFailedRequest)
{
    for (const auto& kind : kKinds)
    {
        SCOPED_TRACE (kind.name);
        server.clearRequests();
        logger.clear();
        HttpAbort abort;
        set ([&] (Service& s) {
            s.runWord = kind.doneWord;
            s.downloadHangsUp = true;
        });
        const auto outcome = runKind (kind, abort);
        EXPECT_EQ (outcome.kind, Kind::failed);
        EXPECT_EQ (logger.countContaining (juce::String (kind.downloadScript) + " failed!"), 1);
    }
}
