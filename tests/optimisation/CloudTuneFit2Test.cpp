/*
 * Checks the TuneFit 2 job at three depths: whole runs against a scripted HTTP service, the job's
 * first step alone, and the extraction of result archives called directly. Whole runs go from
 * server state through session, upload, optimisation and download to the hand-over of tornx.json,
 * and the tests steer them by changing the service's answers beforehand. Requests, statuses and
 * the work folder are shared by the runs within a test, so loops clear or compare them case by
 * case. One test swaps the real transport for a fake client to get through a long queue quickly.
 */
#include "CloudJobFixture.h"
#include "FakeHttpClient.h"
#include "RawText.h"

#include "optimisation/CloudResultArchive.h"
#include "optimisation/CloudTuneFit2.h"
#include "outside/OwnFolder.h"

// The cloud TuneFit 2 job and its run against the stand-in service.
namespace
{
using Entry = sim::ZipBytes::Entry;
using sim::ZipBytes;

// Expected in two situations: when the archive is refused and when it is read but holds no result.
const char* const kExtractionText = "An error occurred while extracting calibration data to your computer.";

struct CloudTuneFit2Test : CloudJobFixture
{
    // Each call builds a new job, so no session id or queue number carries over from an earlier
    // run. The 5 and 3 arrive unchanged as param1 and param2; the mode is not raised by one as it
    // is for LowReach. The reader may be left empty.
    OptimisationOutcome runTuneFit2 (CloudCalibrationRun::Reader reader = {})
    {
        CloudTuneFit2 job (context(), 5, 3);
        return CloudCalibrationRun (job, CloudCalibrationRun::tuneFit2(), fast()).run (progress, reader);
    }
};

// The compression method of each entry, read from its local header.
std::vector<int> compressionMethods (const juce::MemoryBlock& zip)
{
    std::vector<int> methods;
    const auto* b = static_cast<const juce::uint8*> (zip.getData());
    // A local header has 30 fixed bytes before its name, so the loop stops when fewer are left and
    // no read goes past the block.
    for (size_t at = 0; at + 30 <= zip.getSize();)
    {
        // This is the signature of a local file header. The central directory that follows the
        // entries has another one, which ends the walk.
        if (juce::ByteOrder::littleEndianInt (b + at) != 0x04034b50)
            break;
        methods.push_back (juce::ByteOrder::littleEndianShort (b + at + 8));
        const auto size = juce::ByteOrder::littleEndianInt (b + at + 18);
        // The next header follows the fixed part, the name, the extra field and the data. An entry
        // named DSP_Cloud/A1.wav (16 bytes) with no extra field and 100 bytes of data moves the
        // position by 30 + 16 + 0 + 100 = 146. This relies on the size standing in the local
        // header and not in a descriptor after the data.
        at += 30u + juce::ByteOrder::littleEndianShort (b + at + 26) + juce::ByteOrder::littleEndianShort (b + at + 28) + size;
    }
    return methods;
}
} // namespace

TEST_F (CloudTuneFit2Test, TheHappyPathSendsTheContractsRequestsInOrderAndTakesTheResultFromTheArchive)
{
    // The second entry has an accepted kind of name but is not one this run expects, so it shows
    // that the choice is made by expected name and not by kind alone.
    result ({ ZipBytes::file ("tornx.json", "{\"speaker\":[]}"), ZipBytes::file ("A1_curve.tt", "1 2") });
    const auto outcome = runTuneFit2();
    ASSERT_EQ (outcome.kind, Kind::results) << outcome.message;

    // The six status updates in this list match the six words checked below: two before the
    // upload, two between upload and run, two after the download. Moving a report to another step
    // changes this order even where the words stay the same.
    EXPECT_EQ (scripts().joinIntoString (" "), juce::StringArray ({ "qserverstatus.php", "qnumberofrequests.php",
                                               "DbInsertUser_nonlogged.php", "DbUpsertMachineAndCloudSession.php", "sessionstart.php",
                                               "createfolder.php", "DbUpdateStatus.php", "DbUpdateStatus.php",
                                               "uploaduserdata.php", "DbUpdateStatus.php", "DbUpdateStatus.php",
                                               "tunefitv2Run.php", "DbUpdateTunefitDuration.php",
                                               "tunefitDownload.php", "DbUpdateStatus.php", "DbUpdateStatus.php",
                                               "sessiondestroy.php" }).joinIntoString (" "));
    EXPECT_EQ (statuses(), juce::StringArray ({ "FolderCreated", "DataZipped", "Uploaded", "Calibrating...",
                                                "Downloaded", "Completed" }));

    const auto upsert = Service::to (server, "DbUpsertMachineAndCloudSession.php").at (0);
    EXPECT_EQ (upsert.method, "POST");
    // This kind of run adds send_kavro and os_name at the end here, but in the session start they
    // come before the versions and cal_type.
    EXPECT_EQ (upsert.fieldNames(), juce::StringArray ({ "user_id", "mac_address", "computer", "rnx_version",
                                                         "cloud_version", "location", "param1", "param2", "cal_type",
                                                         "send_kavro", "os_name" }));
    EXPECT_EQ (upsert.field ("user_id"), "42");
    EXPECT_EQ (upsert.field ("mac_address"), "0A1B2C3D4E5F") << "the first address that is not all zero";
    EXPECT_EQ (upsert.field ("computer"), "linux");
    EXPECT_EQ (upsert.field ("rnx_version"), "4.2.2");
    EXPECT_EQ (upsert.field ("cloud_version"), "1.2");
    EXPECT_EQ (upsert.field ("location"), "Finland");
    EXPECT_EQ (upsert.field ("param1"), "5");
    EXPECT_EQ (upsert.field ("param2"), "3");
    EXPECT_EQ (upsert.field ("cal_type"), "TuneFit2");
    EXPECT_EQ (upsert.field ("send_kavro"), "no");
    EXPECT_TRUE (upsert.field ("os_name").startsWith ("Linux"));
    EXPECT_EQ (settings.get ("MacAddress"), "0A1B2C3D4E5F");

    const auto start = Service::to (server, "sessionstart.php").at (0);
    EXPECT_EQ (start.fieldNames(), juce::StringArray ({ "session_id", "mac_address", "computer", "location", "param1",
                                                        "param2", "user_id", "login_status", "login_id", "user_name",
                                                        "send_kavro", "os_name", "rnx_version", "cloud_version",
                                                        "cal_type" }));
    // The id comes from the service's reply to the upsert, and later requests have to carry
    // exactly that value.
    EXPECT_EQ (start.field ("session_id"), "s4711");
    EXPECT_EQ (start.field ("user_name"), "Jo Doe");
    EXPECT_EQ (start.field ("login_status"), "nonlogged");
    for (auto* script : { "createfolder.php", "tunefitv2Run.php", "sessiondestroy.php" })
        EXPECT_EQ (Service::to (server, script).at (0).field ("session_id"), "s4711") << script;
    const auto download = Service::to (server, "tunefitDownload.php").at (0);
    EXPECT_EQ (download.field ("file_to_download"), "ToDownload.zip");

    // The upload: the recordings directly in the folder, then the request, stored.
    std::lock_guard<std::mutex> g (service->lock);
    EXPECT_EQ (service->uploadedFileName, "ToUpload.zip");
    EXPECT_EQ (service->uploadedMime, "application/zip");
    // The stream refers to the uploaded block without copying it; the lock taken above keeps the
    // block unchanged while the ZIP is read.
    juce::MemoryInputStream in (service->uploaded, false);
    juce::ZipFile zip (in);
    ASSERT_EQ (zip.getNumEntries(), 3);
    EXPECT_EQ (zip.getEntry (0)->filename, "DSP_Cloud/A1.wav");
    EXPECT_EQ (zip.getEntry (1)->filename, "DSP_Cloud/B2.wav");
    EXPECT_EQ (zip.getEntry (2)->filename, "DSP_Cloud/totunefit.json");
    // Method 0 means stored without compression. juce::ZipFile would read a compressed entry just
    // as well, so the method is taken from the raw headers.
    EXPECT_EQ (compressionMethods (service->uploaded), std::vector<int> ({ 0, 0, 0 }));

    EXPECT_EQ (work.folder.getChildFile ("tornx.json").loadFileAsString(), "{\"speaker\":[]}");
    EXPECT_FALSE (work.folder.getChildFile ("A1_curve.tt").exists()) << "not a name the run expects";
    EXPECT_FALSE (work.folder.getChildFile ("error.txt").exists());
    EXPECT_EQ (progress.progress.back(), 1.0);
    // The account's name, the session id and the hardware address must stay out of the log. Only
    // the first six digits of the address are searched for, so a shortened one is found too.
    for (const auto& line : logger.lines())
        EXPECT_FALSE (line.contains ("Jo Doe") || line.contains ("s4711") || line.contains ("0A1B2C")) << line;
}

TEST_F (CloudTuneFit2Test, TheServerStateDecidesBetweenGoingOnWaitingAndGivingUp)
{
    // Only "FREE" with "0" goes straight on. "BUSY", a count above zero or an empty count leads to
    // the queue, and "FULL" gives up whatever the status says. The words are compared exactly:
    // "free" in small letters and "2 " with a trailing space count as no valid answer. Where ok is
    // false, busy is false too, because no place is asked for.
    struct Case
    {
        const char* status;
        const char* count;
        bool ok, busy;
        const char* error;
    };
    const char* const unknown = "Failed to get Cloud server status. Please check your Internet connection and try to calibrate again!";
    const char* const full = "Currently Cloud server is full of requests, please try to calibrate a few minutes later!";
    for (const auto& c : { Case { "FREE", "0", true, false, "" }, Case { "FREE", "3", true, true, "" },
                           Case { "BUSY", "0", true, true, "" }, Case { "FREE", "", true, true, "" },
                           Case { "FREE", "FULL", false, false, full }, Case { "BUSY", "FULL", false, false, full },
                           Case { "free", "0", false, false, unknown }, Case { "FREE", "2 ", false, false, unknown } })
    {
        set ([&] (Service& s) { s.status = c.status; s.count = c.count; });
        server.clearRequests();
        CloudTuneFit2 job (context(), 2, 1);
        const auto r = job.InitializingTasks();
        EXPECT_EQ (r, c.ok ? juce::String ("InitTasksOK") : juce::String (c.error)) << c.status << "/" << c.count;
        EXPECT_EQ ((bool) job.serverBusy, c.busy) << c.status << "/" << c.count;
        // The service hands out "7" when asked for a number; without a queue the job keeps "0".
        // The request count below shows that the number is asked for only when it is needed.
        EXPECT_EQ (job.waitingNumber, c.busy ? "7" : "0");
        EXPECT_EQ (Service::to (server, "qgetwaitingnumber.php").size(), c.busy ? 1u : 0u);
        if (! c.ok)
        {
            // The first step writes its error to the file itself, even though no run is around it
            // here.
            EXPECT_EQ (job.errorFile.loadFileAsString(), c.error);
        }
    }
}

TEST_F (CloudTuneFit2Test, ASessionIdThatIsNotAPlainWordIsRefused)
{
    // The replies hold a line break, a path, characters with a meaning in a query, no prefix at
    // all, and a prefix with nothing after it. The id is put into later requests, where "a&b=c"
    // would read as a further field.
    for (auto* reply : { "sessionid:12\n", "sessionid:../x", "sessionid:a&b=c", "no session", "sessionid:" })
    {
        set ([&] (Service& s) { s.upsertReply = reply; });
        server.clearRequests();
        CloudTuneFit2 job (context(), 2, 1);
        EXPECT_EQ (job.InitializingTasks(), "An error occurred during database upsert in the Cloud.") << reply;
        // A refused id must not stay in the job, or later steps could take it for a session that
        // exists.
        EXPECT_TRUE (job.sessionId.isEmpty());
    }
}

TEST_F (CloudTuneFit2Test, TheQueueAsksEveryFiveSecondsAndShowsThePlace)
{
    // Two answers of "not yet" and then the turn make three questions. The place is asked for only
    // after a "not yet", hence two requests for it.
    set ([] (Service& s) { s.status = "BUSY"; s.notYet = 2; s.place = "4"; });
    result ({ ZipBytes::file ("tornx.json", "{}") });
    ASSERT_EQ (runTuneFit2().kind, Kind::results);

    EXPECT_EQ (Service::to (server, "qisitmyturn.php").size(), 3u);
    EXPECT_EQ (Service::to (server, "qisitmyturn.php").at (0).field ("waiting_number"), "7");
    EXPECT_EQ (Service::to (server, "qplaceinlist.php").size(), 2u);
    EXPECT_TRUE (progress.showed ("Your place in queue: 4"));
    EXPECT_EQ (statuses()[0], "Waiting");
    const auto given = Service::to (server, "qdeletewaitingnumber.php");
    ASSERT_EQ (given.size(), 1u) << "the place is given back once the session has started";
    EXPECT_EQ (given[0].field ("waiting_number"), "7");
    // Three questions at five seconds each. The figure counts nominal seconds, not the scaled time
    // this run really waits.
    EXPECT_EQ (given[0].field ("waiting_time"), "15");
}

TEST_F (CloudTuneFit2Test, TheQueueGivesUpAfterSixtyQuestionsWithoutEndingASessionItNeverStarted)
{
    // Sixty questions through a fake transport: the real one costs a tenth of a second each.
    FakeHttpClient fake;
    // Answers each script with a fixed word that keeps the run going up to the queue, where the
    // turn never comes. Scripts not listed get "1".
    fake.handler = [] (const juce::String& address) {
        HttpResponse r;
        r.opened = true;
        r.status = 200;
        // The query is cut off first, so that a slash inside a parameter cannot be taken for the
        // last one of the path.
        const auto script = address.upToFirstOccurrenceOf ("?", false, false).fromLastOccurrenceOf ("/", false, false);
        r.body = script == "ping.php"                              ? "success"
                 : script == "qserverstatus.php"                   ? "BUSY"
                 : script == "qnumberofrequests.php"               ? "2"
                 : script == "DbInsertUser_nonlogged.php"          ? "42"
                 : script == "DbUpsertMachineAndCloudSession.php"  ? "sessionid:s1"
                 : script == "qgetwaitingnumber.php"               ? "7"
                 : script == "qisitmyturn.php"                     ? "NotYet"
                 : script == "qplaceinlist.php"                    ? "3"
                                                                   : "1";
        return r;
    };
    CloudClient fakeCloud (fake, settings);
    fakeCloud.accountName = [] { return juce::String ("Jo Doe"); };
    fakeCloud.buildServiceRoots();
    // The fixture's context is made only for its hardware addresses, so this run identifies itself
    // by the same address as the others and not by one of the machine running the test.
    auto c = context();
    CloudCalibrationJob::Context fakeContext { fakeCloud, settings, work.folder, "4.2.2" };
    fakeContext.hardwareAddresses = c.hardwareAddresses;
    CloudTuneFit2 job (fakeContext, 5, 3);
    const auto outcome = CloudCalibrationRun (job, CloudCalibrationRun::tuneFit2(), fast()).run (progress, {});

    EXPECT_EQ (outcome.kind, Kind::failed);
    EXPECT_EQ (outcome.message, "Waiting time is up but Cloud is still busy. Please try to calibrate a few minutes later!");
    // Walks the requests in the order they were sent. Questions are only counted, while status,
    // session and queue removal calls are kept in full, so their order and parameters can be
    // compared.
    int questions = 0;
    juce::StringArray afterQueue;
    for (const auto& a : fake.requests())
    {
        questions += a.contains ("/qisitmyturn.php?waiting_number=7") ? 1 : 0;
        const auto call = a.fromLastOccurrenceOf ("/", false, false);
        for (auto* script : { "qdeletewaitingnumber.php", "DbUpdateStatus.php", "sessionstart.php", "sessiondestroy.php" })
            if (call.startsWith (script))
                afterQueue.add (call);
    }
    EXPECT_EQ (questions, 60);
    // Sixty questions at five seconds make 300; the reported time stands one step further, at 305,
    // when the run gives up. The place is given back before the timeout is reported.
    EXPECT_EQ (afterQueue, juce::StringArray ({ "DbUpdateStatus.php?session_id=s1&current_status=Waiting",
                                                "qdeletewaitingnumber.php?waiting_number=7&session_id=s1&waiting_time=305",
                                                "DbUpdateStatus.php?session_id=s1&current_status=WaitingTimeout" }))
        << "no session start, and no session end for a session never started";
    EXPECT_EQ (work.folder.getChildFile ("error.txt").loadFileAsString(), outcome.message);
    EXPECT_TRUE (progress.showed ("Your place in queue: 3"));
}

TEST_F (CloudTuneFit2Test, ARunWithoutAnswerSwitchesToTheRetrieveLoop)
{
    // The run request gets no answer, so the outcome has to be asked for. Neither the empty word
    // nor "TunefitRunning" is final, so a third question is needed.
    set ([] (Service& s) {
        s.runHangsUp = true;
        s.retrieveWords = { "", "TunefitRunning" };
    });
    result ({ ZipBytes::file ("tornx.json", "{}") });
    ASSERT_EQ (runTuneFit2().kind, Kind::results);

    EXPECT_EQ (Service::to (server, "tunefitv2Retrieve.php").size(), 3u);
    EXPECT_TRUE (statuses().contains ("TunefitRunException"));
    EXPECT_TRUE (progress.showed ("Cannot connect to the cloud!"));
    EXPECT_TRUE (progress.showed ("Retrieving calibration data from the Cloud..."));
    EXPECT_EQ (Service::to (server, "DbUpdateTunefitDuration.php").size(), 1u) << "once, for the final word";
}

TEST_F (CloudTuneFit2Test, AFailedOptimisationFetchesAndShowsTheServersErrorText)
{
    // White space around the word is ignored, as the second case shows. A failure word makes the
    // run fetch error.txt, while an unknown word such as "Bogus" fetches nothing and gets a text
    // of the program's own.
    struct Case
    {
        const char* word;
        const char* shown;
        const char* fetched;   // nullptr: nothing is downloaded
    };
    for (const auto& c : { Case { "TunefitFailed", "The room is too noisy.", "error.txt" },
                           Case { " TunefitCrashed\n", "The room is too noisy.", "error.txt" },
                           Case { "Bogus", "There is no ToDownload.zip nor error.txt in server after TuneFit.", nullptr } })
    {
        set ([&] (Service& s) { s.runWord = c.word; });
        server.clearRequests();
        const auto outcome = runTuneFit2();
        EXPECT_EQ (outcome.kind, Kind::failed) << c.word;
        EXPECT_EQ (outcome.message, c.shown) << c.word;
        const auto downloads = Service::to (server, "tunefitDownload.php");
        // Asserted and not just expected, because the first element is read below.
        ASSERT_EQ (downloads.size(), c.fetched != nullptr ? 1u : 0u) << c.word;
        if (c.fetched != nullptr)
        {
            EXPECT_EQ (downloads[0].field ("file_to_download"), c.fetched);
            // The file keeps both lines the server sent; the message shown to the user is the
            // first line only.
            EXPECT_EQ (work.folder.getChildFile ("error.txt").loadFileAsString(), "The room is too noisy.\nSecond line");
        }
        // A failed run leaves the bar at 0.6, where a successful one ends at 1.0.
        EXPECT_EQ (progress.progress.back(), 0.6);
        EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u);
    }
}

TEST_F (CloudTuneFit2Test, HostileOrBrokenResultArchivesAreRefusedAndTheWorkFolderKeepsItsFiles)
{
    work.script ("v_stereo.sh", "echo mine");
    // Read back from the file before the first case, so that an archive replacing the script is
    // noticed by its content.
    const auto script = work.folder.getChildFile ("v_stereo.sh").loadFileAsString();
    const auto good = ZipBytes::file ("tornx.json", "{}");
    std::vector<Entry> many;
    // These names are all of an accepted kind, so only their number can be the reason for the
    // refusal.
    for (int i = 0; i < 1001; ++i)
        many.push_back (ZipBytes::file ("r" + juce::String (i) + ".txt", "x"));
    // Its headers promise more than the archive holds: it reads short.
    auto cut = ZipBytes::file ("A1.txt", "1");
    // The entry holds one byte but declares 4096, so it passes the checks on names and fails only
    // when it is read.
    cut.declaredSize = 4096;
    using Outcome = CloudResultArchive::Outcome;
    struct Case
    {
        const char* what;
        juce::MemoryBlock archive;
        Outcome expected;
    };
    // Most cases carry a good tornx.json as well, so they show that one bad entry spoils the whole
    // archive and is not merely skipped. The octal numbers are Unix file modes: 0120777 marks a
    // symbolic link, 0100755 a regular file that may be executed. Positions count: the whole runs
    // below pick the cases at 0 and 9.
    const std::vector<Case> cases {
        { "a name leaving the folder", ZipBytes::make ({ good, ZipBytes::file ("../evil.txt", "x") }), Outcome::refused },
        { "an absolute name", ZipBytes::make ({ good, ZipBytes::file ("/tmp/evil.txt", "x") }), Outcome::refused },
        { "a folder", ZipBytes::make ({ good, ZipBytes::file ("sub/x.txt", "x") }), Outcome::refused },
        { "a symbolic link", ZipBytes::make ({ good, ZipBytes::file ("link.txt", "/etc/passwd", 0120777) }), Outcome::refused },
        { "a script over the local run's", ZipBytes::make ({ good, ZipBytes::file ("v_stereo.sh", "rm -rf ~") }), Outcome::refused },
        { "a program", ZipBytes::make ({ good, ZipBytes::file ("helper", "\x7f" "ELF") }), Outcome::refused },
        { "an executable entry", ZipBytes::make ({ good, ZipBytes::file ("A1.txt", "x", 0100755) }), Outcome::refused },
        { "one name twice with other bytes", ZipBytes::make ({ good, ZipBytes::file ("tornx.json", "{\"other\":1}") }),
          Outcome::refused },
        { "too many entries", ZipBytes::make (many), Outcome::tooLarge },
        { "not a ZIP", sim::LocalHttpServer::filler (500), Outcome::unreadable },
        // An expected name spelled in overlong forms of its own letters reads
        // as that name but is other bytes: a file under them would be one the
        // next listing of the folder writes past its buffer.
        { "an expected name in overlong two-byte letters",
          ZipBytes::make ({ ZipBytes::file ("A1.txt", "x"), ZipBytes::file (sim::overlong ("tornx.json", 2), "{}") }),
          Outcome::refused },
        { "an expected name in overlong three-byte letters",
          ZipBytes::make ({ ZipBytes::file ("A1.txt", "x"), ZipBytes::file (sim::overlong ("tornx.json", 3), "{}") }),
          Outcome::refused },
        { "an expected name in overlong four-byte letters",
          ZipBytes::make ({ ZipBytes::file (sim::overlong ("A1.txt", 4), "x"), ZipBytes::file ("tornx.json", "{}") }),
          Outcome::refused },
        // The first wanted entry is written before the second is found short:
        // neither stays, nor the folder they were written into.
        { "a second entry that cannot be read", ZipBytes::make ({ good, cut }), Outcome::unreadable },
    };
    // Kept outside the work folder, so that the listings before and after differ only by what the
    // extraction leaves there.
    const auto archive = home.folder.getChildFile ("ToDownload.zip");
    for (const auto& c : cases)
    {
        archive.replaceWithData (c.archive.getData(), c.archive.getSize());
        const auto before = fileNames();
        juce::StringArray names;
        EXPECT_EQ (CloudResultArchive::extract (archive, work.folder, { "tornx.json", "A1.txt" }, names), c.expected) << c.what;
        // On a failure the list has to be empty too, or a caller could look for results that were
        // never handed over.
        EXPECT_TRUE (names.isEmpty()) << c.what;
        EXPECT_EQ (fileNames().joinIntoString (" "), before.joinIntoString (" ")) << c.what;
        EXPECT_EQ (work.folder.getChildFile ("v_stereo.sh").loadFileAsString(), script) << c.what;
        EXPECT_FALSE (juce::File ("/tmp/evil.txt").exists());
        EXPECT_TRUE (work.folder.findChildFiles (juce::File::findDirectories, false, ".*").isEmpty()) << c.what << ": no temporary folder left";
    }

    // Through a whole run: a refused archive and one that is no ZIP are failures shown to the user.
    for (const auto& c : { std::pair<int, const char*> { 0, kExtractionText },
                           std::pair<int, const char*> { 9, "Failed to download calibration data from the Cloud." } })
    {
        // The two failures surface at different steps. A real ZIP with a bad entry passes the
        // download and fails at extraction; bytes that are no ZIP are already reported as a failed
        // download.
        set ([&] (Service& s) { s.result = cases[(size_t) c.first].archive; });
        server.clearRequests();
        const auto outcome = runTuneFit2();
        EXPECT_EQ (outcome.kind, Kind::failed);
        EXPECT_EQ (outcome.message, c.second);
        EXPECT_EQ (work.folder.getChildFile ("error.txt").loadFileAsString(), c.second);
        EXPECT_TRUE (statuses().contains (c.first == 0 ? "UnzippingFailed" : "DownloadFailed"));
        EXPECT_FALSE (work.folder.getChildFile ("tornx.json").exists());
    }
}

TEST_F (CloudTuneFit2Test, AProgressDocumentAloneIsNotAResult)
{
    const juce::String document = R"({"status":{"currentstate":"3","description":"Fitting the filters"}})";
    // The delay of 400 ms keeps the run waiting long enough for the progress document to be
    // fetched and written to tornx.json.
    set ([&] (Service& s) {
        s.runDelayMs = 400;
        s.progress = document;
    });
    result ({ ZipBytes::file ("A1.txt", "1") });
    const auto tornx = work.folder.getChildFile ("tornx.json");
    std::atomic<bool> mirrored { false };
    // Once true, the flag stays true, since the file is gone again by the end of the run. The
    // reader only looks at the folder and reports no progress.
    const auto outcome = runTuneFit2 ([&] (JobProgress&) { mirrored = mirrored || tornx.loadFileAsString() == document; });

    EXPECT_TRUE (mirrored) << "the progress document was mirrored while the run waited";
    EXPECT_EQ (outcome.kind, Kind::failed);
    EXPECT_EQ (outcome.message, kExtractionText);
    EXPECT_TRUE (statuses().contains ("ToRNXJsonMissing"));
    EXPECT_FALSE (tornx.exists()) << "nothing is left that a later step could take for a result";
}

TEST_F (CloudTuneFit2Test, CancelStopsTheExchangeInProgressAndReportsWhereTheRunWas)
{
    // The script in `seen` tells that the run has reached the stage; `status` is the last word the
    // service must then get. A cancel in the queue has its own word, while the later stages share
    // one.
    struct Case
    {
        const char* stage;
        const char* seen;
        const char* status;
    };
    for (const auto& c : { Case { "queued", "qisitmyturn.php", "WaitingCanceled" },
                           Case { "uploading", "uploaduserdata.php", "CalCanceled" },
                           Case { "running", "tunefitv2Run.php", "CalCanceled" } })
    {
        server.clearRequests();
        set ([&] (Service& s) {
            s.status = juce::String (c.stage) == "queued" ? "BUSY" : "FREE";
            s.notYet = -1;
            // Longer than the 30 seconds allowed below, so a run that waited for this reply
            // instead of stopping it would fail the time check.
            s.runDelayMs = 60000;
        });
        if (juce::String (c.stage) == "uploading")
            server.script (Service::script ("uploaduserdata.php"), { sim::LocalHttpServer::Reply { 200, "success", 60000 } });
        // The flag is still set from the case before and would cancel this run at once. The abort
        // is made anew for the same reason.
        progress.stopped = false;
        HttpAbort fresh;
        CloudTuneFit2 job (context(), 2, 1);
        job.context.cancel = &fresh;
        auto stopper = std::thread ([&] {
            // Waits at most 3000 × 10 ms = 30 s for the stage and then cancels anyway, so the join
            // below comes to an end even if the run never got there.
            for (int i = 0; i < 3000 && Service::to (server, c.seen).empty(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            // The flag is set before the exchange is broken off, so a run whose request returns
            // early already finds the cancel and does not take it for a failed request.
            progress.stop();
            fresh.abort();
        });
        const auto started = juce::Time::getMillisecondCounter();
        // Real waits in the queue, so the cancel comes while the run waits there.
        const auto outcome = CloudCalibrationRun (job, CloudCalibrationRun::tuneFit2(), { 0.01, 1.0 }).run (progress, {});
        stopper.join();
        // The counter is unsigned, so the difference stays right even if it wraps round during the
        // run.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u) << c.stage << ": the exchange was stopped";
        EXPECT_EQ (outcome.kind, Kind::cancelled) << c.stage;
        EXPECT_EQ (statuses().strings.getLast(), c.status) << c.stage;
        EXPECT_EQ (Service::to (server, "sessiondestroy.php").size(), 1u) << c.stage;
        // Holds for each stage: the later two never took a number, and a cancel in the queue ends
        // the session without this request.
        EXPECT_TRUE (Service::to (server, "qdeletewaitingnumber.php").empty()) << c.stage;
        EXPECT_FALSE (work.folder.getChildFile ("error.txt").exists()) << c.stage << ": a cancel is no failure";
    }
}

TEST (CloudResultArchiveTest, OnlyPlainNamesOfTheResultKindsAreAccepted)
{
    for (auto* name : { "tornx.json", "A1.txt", "A1_WS.txt", "curve.tt", "x.gra", "p-1.gtd" })
        EXPECT_TRUE (CloudResultArchive::isAcceptedName (name)) << name;
    // Refused are names without a stem, names starting with a dot, either kind of slash, a space,
    // and endings outside the result kinds. The last ending decides, so "a.txt.exe" is no text
    // file, and "a.wav" is plain but no result.
    for (auto* name : { "", ".txt", ".hidden.txt", "../a.txt", "a/b.txt", "a\\b.txt", "/a.txt", "run.sh", "v_we_cal.sh",
                        "stereo.app", "a.txt.exe", "a b.txt", "a.wav" })
        EXPECT_FALSE (CloudResultArchive::isAcceptedName (name)) << name;
    // Overlong forms spell a plain letter with more bytes than it needs. They decode to the same
    // text, so they can be told apart only by their bytes.
    for (int width : { 2, 3, 4 })
        EXPECT_FALSE (CloudResultArchive::isAcceptedName (sim::overlong ("615.tt", width))) << width << "-byte letters";
}

// What an archive holds beyond the names the run expects stays in it: the
// run's own request files are never replaced. A name listed twice with the
// same bytes is one file.
TEST_F (CloudTuneFit2Test, OnlyTheExpectedNamesComeOutOfTheArchive)
{
    const auto request = work.folder.getChildFile ("totunefit.json").loadFileAsString();
    const auto config = work.folder.getChildFile ("we_cal_config.txt").loadFileAsString();
    using Outcome = CloudResultArchive::Outcome;
    // An outcome of `extracted` says only that the archive was acceptable. The last case has it
    // with no names at all, so a caller must look at the names to know whether there is a result.
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        Outcome expected;
        juce::StringArray names;
    };
    const std::vector<Case> cases {
        { "request files beside the result",
          { ZipBytes::file ("tornx.json", "{}"), ZipBytes::file ("totunefit.json", "{\"replaced\":1}"),
            ZipBytes::file ("we_cal_config.txt", "replaced") },
          Outcome::extracted, { "tornx.json" } },
        { "each name twice, the same bytes",
          { ZipBytes::file ("A1_WS.txt", "1"), ZipBytes::file ("B2_Main.txt", "2"), ZipBytes::file ("A1_WS.txt", "1"),
            ZipBytes::file ("B2_Main.txt", "2") },
          Outcome::extracted, { "A1_WS.txt", "B2_Main.txt" } },
        { "one name twice, other bytes", { ZipBytes::file ("A1_WS.txt", "1"), ZipBytes::file ("A1_WS.txt", "2") },
          Outcome::refused, {} },
        { "nothing expected", { ZipBytes::file ("notes.txt", "x") }, Outcome::extracted, {} },
    };
    const auto archive = home.folder.getChildFile ("ToDownload.zip");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes what the case before took out, so that a file found afterwards comes from this
        // archive.
        for (auto* name : { "tornx.json", "A1_WS.txt", "B2_Main.txt", "notes.txt" })
            work.folder.getChildFile (name).deleteFile();
        const auto block = ZipBytes::make (c.entries);
        archive.replaceWithData (block.getData(), block.getSize());
        juce::StringArray names;
        EXPECT_EQ (CloudResultArchive::extract (archive, work.folder, { "tornx.json", "A1_WS.txt", "B2_Main.txt" }, names),
                   c.expected);
        EXPECT_EQ (names, c.names);
        for (const auto& n : c.names)
            EXPECT_TRUE (work.folder.getChildFile (n).existsAsFile()) << n;
        EXPECT_FALSE (work.folder.getChildFile ("notes.txt").exists());
        EXPECT_EQ (work.folder.getChildFile ("totunefit.json").loadFileAsString(), request);
        EXPECT_EQ (work.folder.getChildFile ("we_cal_config.txt").loadFileAsString(), config);
    }
}

// What an earlier extraction left in the work folder (a program that ended
// midway, a removal that failed) goes at the next one: its own numbered
// folders, marked as its own; a name of the user's that only begins like
// them stays.
TEST_F (CloudTuneFit2Test, AnEarlierExtractionsLeftoversGoAtTheNext)
{
    const juce::String own = CloudResultArchive::kExtractFolderName;
    for (const char* left : { "tornx.json", "A1.txt" })
    {
        // Builds a leftover the way an extraction does: a folder of its own, the file name noted
        // in it, then the file. Two are made, because more than one may have piled up.
        const auto folder = OwnFolder::make (work.folder, CloudResultArchive::kExtractFolderName);
        ASSERT_TRUE (OwnFolder::note (folder, left));
        ASSERT_TRUE (juce::File (folder).getChildFile (left).create());
    }
    // Starts with the same folder name but carries no mark and no number, so the clean-up has to
    // leave it alone. Creating the file makes its folder as well.
    ASSERT_TRUE (work.folder.getChildFile (own + "-notes/mine.txt").create());
    const auto archive = home.folder.getChildFile ("ToDownload.zip");
    const auto block = ZipBytes::make ({ ZipBytes::file ("tornx.json", "{}") });
    archive.replaceWithData (block.getData(), block.getSize());

    juce::StringArray names;
    EXPECT_EQ (CloudResultArchive::extract (archive, work.folder, { "tornx.json" }, names), CloudResultArchive::Outcome::extracted);
    EXPECT_EQ (names, juce::StringArray ({ "tornx.json" }));
    juce::StringArray hidden;
    for (const auto& f : work.folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        hidden.add (f.getFileName());
    // One hidden entry remains, the user's. Both leftovers are gone, and so is the folder this
    // extraction worked in.
    EXPECT_EQ (hidden, juce::StringArray ({ own + "-notes" }));
}
