/*
 * Runs LowReach jobs against a scripted HTTP service and checks what was sent, what the user was
 * shown and what stays in the work folder. A test first sets the service's answers, then runs the
 * job, then reads the recorded requests, statuses and files. What is set on the service stays in
 * force for later runs of the same test, whereas recorded requests are cleared between runs
 * because the checks read the first one. One test skips the run and calls the job's first step
 * directly.
 */
#include "CloudJobFixture.h"

#include "optimisation/CloudLowReach.h"
#include "optimisation/LowReachProgress.h"

// The cloud LowReach job and its run against the stand-in service.
namespace
{
using sim::ZipBytes;

struct CloudLowReachTest : CloudJobFixture
{
    // The mode counts from zero here and is sent one higher: mode 4 arrives as param2 "5", mode 0
    // as "1". The recordings count is sent unchanged as param1.
    OptimisationOutcome runLowReach (int recordings, int mode)
    {
        CloudLowReach job (context(), recordings, mode);
        auto flavour = CloudCalibrationRun::lowReach();
        // Only a result name makes the run a success. An archive holding just an alsoTaken name
        // such as A1_we.tt still ends as a failure.
        flavour.resultNames = { "A1_WS.txt" };
        flavour.alsoTaken = { "A1_we.tt", "B2_Main.txt" };
        // Copied out of the job so that the reader below holds its own value and no reference to
        // the job.
        const auto file = job.progressJson;
        return CloudCalibrationRun (job, flavour, fast()).run (progress, [file] (JobProgress& p) {
            LowReachProgress::report (file, p);
        });
    }
};
} // namespace

TEST_F (CloudLowReachTest, ItsFieldsProgressAndKeepAliveFollowTheLowReachContract)
{
    // The run's reply is held back for 900 ms, which leaves time for the progress request and at
    // least two keep-alives before the run is over.
    set ([] (Service& s) {
        s.runWord = "LowreachDone";
        s.runDelayMs = 900;
        s.progress = R"({"CurrentStep": 2, "TotalSteps": 6, "StepString": "Fitting", "StepPercent": 35})";
    });
    result ({ ZipBytes::file ("A1_WS.txt", "1"), ZipBytes::file ("B2_Main.txt", "2") });
    const auto outcome = runLowReach (3, 4);
    ASSERT_EQ (outcome.kind, Kind::results) << outcome.message;

    const auto upsert = Service::to (server, "DbUpsertMachineAndCloudSession.php").at (0);
    // Names are compared in order. Unlike TuneFit 2, this kind of run sends neither send_kavro nor
    // os_name.
    EXPECT_EQ (upsert.fieldNames(), juce::StringArray ({ "user_id", "mac_address", "computer", "rnx_version",
                                                         "cloud_version", "location", "param1", "param2", "cal_type" }));
    EXPECT_EQ (upsert.field ("param1"), "3");
    EXPECT_EQ (upsert.field ("param2"), "5") << "Floor Reduction, the fifth mode";
    EXPECT_EQ (upsert.field ("cal_type"), "WeCal");
    const auto start = Service::to (server, "sessionstart.php").at (0);
    EXPECT_EQ (start.fieldNames(), juce::StringArray ({ "session_id", "mac_address", "computer", "location", "param1",
                                                        "param2", "user_id", "login_status", "login_id", "user_name",
                                                        "rnx_version", "cloud_version", "cal_type" }));
    EXPECT_EQ (start.field ("cal_type"), "WeCal");

    EXPECT_EQ (Service::to (server, "lowreachrun.php").size(), 1u);
    EXPECT_EQ (Service::to (server, "DbUpdateLowreachDuration.php").size(), 1u);
    EXPECT_TRUE (Service::to (server, "DbUpdateTunefitDuration.php").empty());
    EXPECT_EQ (Service::to (server, "lowreachDownload.php").at (0).field ("file_to_download"), "ToDownload.zip");
    EXPECT_FALSE (Service::to (server, "wecalprogresstxt.php").empty());
    EXPECT_GE (Service::to (server, "keepalive_sess.php").size(), 2u) << "every 10 s (scaled) while the run waits";

    EXPECT_TRUE (progress.showed ("LowReach is running in the Varkelo Cloud..."));
    EXPECT_TRUE (progress.showed ("Step  2/6 : Fitting"));
    // StepPercent 35 becomes 0.35 as a float and is then widened. The search is exact, so the
    // expected value takes the same route; a plain 0.35 would differ in its last digits and not be
    // found.
    EXPECT_NE (std::find (progress.progress.begin(), progress.progress.end(), (double) 0.35f), progress.progress.end());
    EXPECT_EQ (work.folder.getChildFile ("A1_WS.txt").loadFileAsString(), "1");

    std::lock_guard<std::mutex> g (service->lock);
    // The stream reads the uploaded block in place without copying it, so the lock has to be held
    // until the last look at the ZIP.
    juce::MemoryInputStream in (service->uploaded, false);
    juce::ZipFile zip (in);
    ASSERT_EQ (zip.getNumEntries(), 3);
    EXPECT_EQ (zip.getEntry (2)->filename, "DSP_Cloud/we_cal_config.txt");
}

TEST_F (CloudLowReachTest, AnArchiveWithoutAResultOrAMissingDownloadIsAFailure)
{
    set ([] (Service& s) { s.runWord = "LowreachDone"; });
    result ({ ZipBytes::file ("notes.txt", "nothing for the units") });
    auto outcome = runLowReach (2, 0);
    EXPECT_EQ (outcome.kind, Kind::failed);
    EXPECT_EQ (outcome.message, "An error occurred while extracting calibration data to your computer.");
    EXPECT_EQ (Service::to (server, "DbUpsertMachineAndCloudSession.php").at (0).field ("param2"), "1");

    server.clearRequests();
    // The run word of the first half still applies, which is what brings this second run as far as
    // its download.
    set ([] (Service& s) { s.downloadHangsUp = true; });
    outcome = runLowReach (2, 0);
    EXPECT_EQ (outcome.kind, Kind::failed);
    EXPECT_EQ (outcome.message, "Exception occurred calling lowreachDownload function!");
    EXPECT_EQ (logger.countContaining ("lowreachDownload.php failed!"), 1);
    EXPECT_EQ (statuses().strings.getLast(), "DownloadFailed");
}

TEST_F (CloudLowReachTest, ItsServerTextsStayInEnglish)
{
    set ([] (Service& s) { s.count = "FULL"; });
    CloudLowReach job (context(), 2, 0);
    // The mappings hold for the whole process and take ownership of the object. They are reset
    // before the check, so a failure here cannot leave later tests translated. Had the text been
    // translated, the answer would be "Voll".
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"Currently Cloud server is full of requests, please try to calibrate a few minutes later!\" = \"Voll\"\n", false));
    const auto r = job.InitializingTasks();
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (r, "Currently Cloud server is full of requests, please try to calibrate a few minutes later!");
}

// The most common set-up: one woofer extension without a mirrored partner,
// whose configuration lists the pair twice, so the service answers with each
// result name twice.
TEST_F (CloudLowReachTest, AnArchiveListingEachResultTwiceIsTheResult)
{
    set ([] (Service& s) { s.runWord = "LowreachDone"; });
    result ({ ZipBytes::file ("A1_WS.txt", "1"), ZipBytes::file ("A1_we.tt", "c"), ZipBytes::file ("A1_WS.txt", "1"),
              ZipBytes::file ("A1_we.tt", "c") });
    const auto outcome = runLowReach (2, 0);
    ASSERT_EQ (outcome.kind, Kind::results) << outcome.message;
    EXPECT_EQ (work.folder.getChildFile ("A1_WS.txt").loadFileAsString(), "1");
}

// An archive without a result leaves nothing of it in the work folder (a
// progress document of another run's kind included).
TEST_F (CloudLowReachTest, AnArchiveWithoutAResultLeavesNothingBehind)
{
    set ([] (Service& s) { s.runWord = "LowreachDone"; });
    result ({ ZipBytes::file ("tornx.json", "{}"), ZipBytes::file ("A1_we.tt", "c"),
              ZipBytes::file ("we_cal_config.txt", "replaced") });
    // Listed before the run, so that after removing the four files a run writes for itself, any
    // remaining difference came out of the archive.
    const auto before = fileNames();
    const auto outcome = runLowReach (2, 0);
    EXPECT_EQ (outcome.kind, Kind::failed);
    auto after = fileNames();
    after.removeString ("error.txt");
    after.removeString ("ToUpload.zip");
    after.removeString ("ToDownload.zip");
    after.removeString ("we_cal_progress.txt");
    EXPECT_EQ (after.joinIntoString (" "), before.joinIntoString (" "));
    // The listing compares names only; a replaced configuration would pass it, so the content is
    // checked as well.
    EXPECT_EQ (work.folder.getChildFile ("we_cal_config.txt").loadFileAsString(), "config");
}
