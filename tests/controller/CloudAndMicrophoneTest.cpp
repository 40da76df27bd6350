/*
 * Checks the cloud client, the microphone correction files, the folder lookup and the settings
 * file, using temporary folders and a local HTTP server. In the Cloud tests a test scripts a reply
 * for each path, calls the client, and then compares its results with the requests the server
 * recorded and the lines the logger holds. The script map is shared with the server's handler, so
 * it is touched under its lock once the server exists. The controller tests instead write a
 * correction file first and then start a controller on the simulated network. The remaining tests
 * call their classes directly, with their own environment map or files.
 */
#include "ControllerFixture.h"
#include "LocalHttpServer.h"
#include "RawText.h"

#include "cloud/CloudClient.h"
#include "cloud/JuceHttpClient.h"
#include "controller/MicCorrectionFiles.h"

// The cloud client's start-up requests against a local server, and the
// microphone correction files.
class Cloud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so no test works with a null
        // client.
        ASSERT_TRUE (server.isListening());
        settings = std::make_unique<SettingsFile> (home.get().getChildFile ("settings.cfg"));
        // The host has to be stored before the client is built and its roots derived; with an
        // empty setting they would lie under the default host instead of the local server.
        settings->set (CloudClient::kHostSetting, server.root());
        client = std::make_unique<CloudClient> (http, *settings);
        // A fixed name in place of the account's own makes the registration query predictable, and
        // its blank shows the escaping.
        client->accountName = [] { return juce::String ("Jo Doe"); };
        client->buildServiceRoots();
    }

    // The path as the server receives it, with a leading slash and neither host nor query, which
    // makes it the key into the scripted replies.
    juce::String servicePath (const juce::String& rest) const { return "/VarkeloCloud/CloudServices/1.2/" + rest; }

    // Every request gets the reply scripted for its path (404 otherwise).
    std::map<juce::String, sim::LocalHttpServer::Reply> replies;
    // Declared with the map ahead of the server: both exist before the handler can run and are
    // destroyed after the server is gone.
    std::mutex repliesLock;
    sim::LocalHttpServer server { [this] (const sim::LocalHttpServer::Request& r) {
        std::lock_guard<std::mutex> g (repliesLock);
        auto it = replies.find (r.path);
        // The reply is copied out while the lock is held, so a test may replace the entry as soon
        // as the handler returns.
        return it != replies.end() ? it->second : sim::LocalHttpServer::Reply { 404, "" };
    } };
    // Replaces an earlier reply for the same path, which lets a test change the service's answer
    // between two calls.
    void reply (const juce::String& path, int status, const juce::String& body)
    {
        std::lock_guard<std::mutex> g (repliesLock);
        replies[path] = { status, body };
    }

    TempFolder home;
    TestLogger logger;
    JuceHttpClient http;
    std::unique_ptr<SettingsFile> settings;
    // Declared last and so destroyed first, before the HTTP client and the settings it was built
    // with.
    std::unique_ptr<CloudClient> client;
};

TEST (CloudHost, OnlyHttpsLeavesTheComputer)
{
    // An https host is kept and gains a missing final slash; plain http passes for the loopback
    // addresses. A host with a query is refused even over https, because a service path appended
    // to it would end up inside the query.
    const std::pair<const char*, const char*> cases[] = {
        { "", CloudClient::kDefaultHost },
        { "https://cloud.example.org/base", "https://cloud.example.org/base/" },
        { "http://cloud.example.org/", CloudClient::kDefaultHost },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/" },
        { "http://localhost:9/", "http://localhost:9/" },
        { "https://cloud.example.org/?user=x", CloudClient::kDefaultHost },
        { "ftp://cloud.example.org/", CloudClient::kDefaultHost },
    };
    TestLogger logger;
    for (const auto& c : cases)
        EXPECT_EQ (CloudClient::checkedHost (c.first), juce::String (c.second)) << c.first;
    // The HTTP client applies the rule to a whole URL as well, independently of the check on the
    // host setting.
    EXPECT_FALSE (HttpClient::isAllowed (juce::URL ("http://cloud.example.org/x.php")));
}

TEST_F (Cloud, ServiceRootsLieUnderTheConfiguredHost)
{
    // The root already ends in a slash, so the rest is joined without one.
    const auto services = server.root() + "VarkeloCloud/CloudServices/1.2/";
    EXPECT_EQ (client->cloudHost, server.root());
    EXPECT_EQ (client->calibrationRoot, services + "CloudTunefit/");
    EXPECT_EQ (client->backupRoot, services + "BackupService/");
    EXPECT_EQ (client->supportRoot, services + "SupportService/");
    EXPECT_EQ (client->loginRoot, services + "Login/");
    EXPECT_EQ (client->communityLoginRoot, services + "Login/ruzidivizarizezu/");
}

TEST_F (Cloud, StoredLoginGivesTheLoggedInUserAndNeverReachesTheLog)
{
    // The blank and the ampersand must be escaped: left as it is, the ampersand would end the
    // login_id parameter after "id 7". The word after it serves below as the marker to look for in
    // the log.
    settings->set (CloudClient::kLoginSetting, "id 7&secret");
    // The body holds the number, the name, an empty line and the mail address; neither the line
    // ends nor the empty line may turn up in the user's fields.
    reply (servicePath ("Login/checking/getuserlogininfo.php"), 200, "17\r\nname\r\n\r\nmail\r\n");

    client->initializeUserInfo();
    auto user = client->identity();
    EXPECT_TRUE (user.loggedIn);
    EXPECT_EQ (user.loginStatus, "loggedin");
    EXPECT_EQ (user.loginId, "id 7&secret");
    EXPECT_EQ (user.userId, "17");
    EXPECT_EQ (user.userName, "name");
    EXPECT_EQ (user.userEmail, "mail");

    const auto asked = server.requests();
    ASSERT_EQ (asked.size(), 1u) << "no anonymous registration for a logged-in user";
    EXPECT_EQ (asked[0].query, "login_id=id%207%26secret");
    EXPECT_EQ (logger.countContaining ("secret"), 0);
}

TEST_F (Cloud, FailedLoginCheckFallsBackToTheAnonymousUser)
{
    settings->set (CloudClient::kLoginSetting, "abc123");
    reply (servicePath ("Login/checking/getuserlogininfo.php"), 500, "");
    reply (servicePath ("CloudTunefit/DbInsertUser_nonlogged.php"), 200, "42");

    // The login check goes out first and the registration second, which is why the registration is
    // looked up as asked[1] below.
    client->initializeUserInfo();
    auto user = client->identity();
    EXPECT_FALSE (user.loggedIn);
    EXPECT_EQ (user.loginStatus, "nonlogged");
    EXPECT_EQ (user.userName, "Jo Doe");
    EXPECT_EQ (user.userId, "42");
    EXPECT_EQ (logger.count ("Using URL " + client->loginRoot + "checking/getuserlogininfo.php failed with status code: 500"),
               1)
        << "the address is logged without its query";
    EXPECT_EQ (logger.countContaining ("abc123"), 0);
    const auto asked = server.requests();
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[1].query, "user_name=Jo%20Doe");

    // A login the service no longer knows, and a registration that gives no number.
    reply (servicePath ("Login/checking/getuserlogininfo.php"), 200, "UserDoesNotExist");
    // A reply of 0 counts as no number, so the user id must come out empty, neither "0" nor the 42
    // left from the first call.
    reply (servicePath ("CloudTunefit/DbInsertUser_nonlogged.php"), 200, "0");
    client->initializeUserInfo();
    user = client->identity();
    EXPECT_FALSE (user.loggedIn);
    EXPECT_EQ (user.loginId, "");
    EXPECT_EQ (user.userId, "");
}

TEST_F (Cloud, MicrophoneFileFromTheServiceOrTheDesktop)
{
    const auto microphones = home.get().getChildFile ("DSP/Microphones");
    const auto desktop = home.get().getChildFile ("Desktop");
    reply (servicePath ("CloudTunefit/checkmicfile.php"), 200, "MicFileExists");
    EXPECT_EQ (client->checkMicFile ("A1B2C3"), "MicFoundInCloud");
    {
        // Written into the map directly because reply() sets just status and body, while this case
        // needs the later flag that leaves the request unanswered.
        std::lock_guard<std::mutex> g (repliesLock);
        replies[servicePath ("CloudTunefit/checkmicfile.php")] = { 200, "", 0, true };
    }
    EXPECT_EQ (client->checkMicFile ("A1B2C3"), "NoValue") << "no answer is no verdict";

    reply (servicePath ("CloudTunefit/micDownload.php"), 200, "correction data");
    // The test has not created the microphones folder, so the download has to make it.
    EXPECT_TRUE (client->downloadMicFile ("A1B2C3", microphones, desktop));
    // The double A is right: the first ends the fixed part of the name, the second begins the
    // serial A1B2C3.
    EXPECT_EQ (microphones.getChildFile ("Varkelo6800AA1B2C3.txt").loadFileAsString(), "correction data");

    // Not in the cloud: the copy the user put on the desktop.
    reply (servicePath ("CloudTunefit/micDownload.php"), 404, "");
    ASSERT_TRUE (desktop.createDirectory());
    desktop.getChildFile ("Varkelo6800A222222.txt").replaceWithText ("from the desktop");
    EXPECT_TRUE (client->downloadMicFile ("222222", microphones, desktop));
    EXPECT_EQ (microphones.getChildFile ("Varkelo6800A222222.txt").loadFileAsString(), "from the desktop");
    // Neither the service nor the desktop has this serial, so there is nothing to store.
    EXPECT_FALSE (client->downloadMicFile ("333333", microphones, desktop));

    // A serial that could name another file or change the address is never used.
    const auto before = server.requests().size();
    // So is one whose letters are overlong forms: read as characters it is
    // six letters or digits, as bytes it is none.
    for (const juce::String& bad : { juce::String ("../../x"), juce::String ("AB&C=1"), juce::String ("1234567"),
                                     juce::String(), sim::overlong ("A1B2C3", 2), sim::overlong ("A1B2C3", 3),
                                     sim::overlong ("A1B2C3", 4) })
    {
        // The failure text gives the length instead of the serial, since the overlong forms are
        // not valid UTF-8.
        EXPECT_FALSE (client->downloadMicFile (bad, microphones, desktop)) << std::strlen (bad.toRawUTF8()) << " bytes";
        // The check's path is still scripted to give no answer, so a request sent here would yield
        // NoValue; NotFoundInCloud shows that the serial was refused beforehand.
        EXPECT_EQ (client->checkMicFile (bad), "NotFoundInCloud") << std::strlen (bad.toRawUTF8()) << " bytes";
    }
    EXPECT_EQ (server.requests().size(), before);
}

TEST_F (Cloud, AnEmptyOrTornMicrophoneDownloadKeepsTheFileThere)
{
    const auto microphones = home.get().getChildFile ("DSP/Microphones");
    const auto desktop = home.get().getChildFile ("Desktop");
    const auto file = microphones.getChildFile ("Varkelo6800AA1B2C3.txt");
    const juce::String good = "header\n1000 0 0 0 -1.5\n";
    const auto path = servicePath ("CloudTunefit/micDownload.php");

    struct Case { const char* what; sim::LocalHttpServer::Reply reply; };
    // The torn body is 200 rows of 16 bytes, 3200 in all. Each row is well formed, so the part
    // that arrives looks like a correction file and just its length gives it away. The error
    // status carries a body too, which must not be stored as a correction.
    const Case cases[] {
        { "empty body", { 200, "" } },
        { "torn body", { 200, juce::String::repeatedString ("1000 0 0 0 -2.0\n", 200), 0, false, {}, 100 } },
        { "error status", { 500, "Server error" } },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (microphones.createDirectory());
        // The null line ending keeps the text's own line feeds; JUCE's default would write CR LF
        // and the comparison with the original text would fail.
        ASSERT_TRUE (file.replaceWithText (good, false, false, nullptr));
        {
            std::lock_guard<std::mutex> g (repliesLock);
            // Built anew, not assigned: assigning an empty memory block hands memcpy a null pointer.
            replies.erase (path);
            replies.emplace (path, c.reply);
        }
        // True means that a usable file is in place, not that it was just fetched: the download
        // fails in each case here, and the earlier file counts.
        EXPECT_TRUE (client->downloadMicFile ("A1B2C3", microphones, desktop)) << c.what;
        EXPECT_EQ (file.loadFileAsString(), good) << c.what;
        EXPECT_EQ (microphones.getNumberOfChildFiles (juce::File::findFiles), 1) << c.what << ": no part left behind";

        // Without a good file there, the failed download leaves none.
        ASSERT_TRUE (file.deleteFile());
        // With no earlier file and no copy on the desktop, the same failed download has nothing to
        // fall back on.
        EXPECT_FALSE (client->downloadMicFile ("A1B2C3", microphones, desktop)) << c.what;
        EXPECT_FALSE (file.exists()) << c.what;
    }

    // A whole body replaces the file byte for byte.
    juce::MemoryBlock bytes;
    // Five bytes: a lone 0xE9, which is not valid UTF-8, and a CR LF. Handling the body as text on
    // the way to the file could alter either, so it is scripted, loaded and compared as raw data.
    bytes.append ("a\xe9\r\nb", 5);
    {
        std::lock_guard<std::mutex> g (repliesLock);
        replies[path] = { 200, "", 0, false, bytes };
    }
    EXPECT_TRUE (client->downloadMicFile ("A1B2C3", microphones, desktop));
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    EXPECT_EQ (stored, bytes);
}

TEST (MicCorrectionFiles, SerialsAndTheValueAtOneKilohertz)
{
    // Short serials are padded with zeros on the left to six digits.
    EXPECT_EQ (MicCorrectionFiles::normalised ("0"), "000000");
    EXPECT_EQ (MicCorrectionFiles::normalised ("1"), "000001");
    // The rows pin both ends of the range that falls back to 000000: 100000 and 204481 lie inside,
    // 99999 and 204482 outside. A serial without leading digits reads as 0 and so gets 000001,
    // while "0150000" reads as 150000 and gets 000000.
    const std::pair<const char*, const char*> fallbacks[] = {
        { "100000", "000000" }, { "204481", "000000" }, { "204482", "000001" },
        { "099999", "000001" }, { "ABC123", "000001" }, { "", "000001" },
        // Only the leading digits count: no blank skipped, no sign taken.
        { " 150000", "000001" }, { "+150000", "000001" }, { "\t150000", "000001" }, { "0150000", "000000" },
        { "150000AB", "000000" }, { "-150000", "000001" },
    };
    for (const auto& f : fallbacks)
        EXPECT_EQ (MicCorrectionFiles::fallbackSerial (f.first), juce::String (f.second)) << f.first;
    // The same reading gives the woofer-system configuration its "Microphone".
    EXPECT_EQ (MicCorrectionFiles::serialNumber ("0150000AB"), 150000);
    // The leading blank ends the reading before any digit, which leaves 0.
    EXPECT_EQ (MicCorrectionFiles::serialNumber (" 150000"), 0);

    TempFolder folder;
    const auto file = folder.get().getChildFile ("m.txt");
    juce::String header;
    // Ten header lines are skipped by count. Each begins with 1000 on purpose: read as a row, the
    // first would pass for the 1 kHz one.
    for (int i = 0; i < 10; ++i)
        header << "1000 header line " << i << "\n";
    // The row must match 1000 Hz itself, so 999.9 with its 8 is passed over. The blanks around the
    // matching row do not shift its columns, and the fifth gives -1.25.
    file.replaceWithText (header + "20 0 0 0 9\n999.9 0 0 0 8\n  1000.0 0.1 0.2 0.3 -1.25  \n1500 0 0 0 7\n");
    EXPECT_EQ (MicCorrectionFiles::correctionAt1k (file), std::optional<double> (-1.25));
    file.replaceWithText (header + "1000.0 0.1 0.2\n");
    // A 1 kHz row without a fifth column reads as a correction of 0 dB, whereas a file without
    // such a row, as in the next case, gives no value at all.
    EXPECT_EQ (MicCorrectionFiles::correctionAt1k (file), std::optional<double> (0.0)) << "no fifth value";
    file.replaceWithText (header + "500 1 1 1 1\n");
    EXPECT_FALSE (MicCorrectionFiles::correctionAt1k (file).has_value());
}

// The value goes into whole decibels added as int (the SPL readout, the
// information panel, the calibration's microphone check): a value beyond any
// microphone's refuses the file, as a value that is no number does.
TEST (MicCorrectionFiles, AValueBeyondAnyMicrophonesCorrectionRefusesTheFile)
{
    TempFolder folder;
    const auto file = folder.get().getChildFile ("m.txt");
    juce::String header;
    for (int i = 0; i < 10; ++i)
        header << "header " << i << "\n";
    // The limits of 50 and -50 dB are themselves accepted. -2147483600 does fit an int but lies
    // just 48 above its lowest value, so adding -49 whole decibels would overflow.
    const struct { const char* value; std::optional<double> read; } cases[] = {
        { "1e10", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt },
        { "-2147483600", std::nullopt }, { "50.5", std::nullopt }, { "-50.001", std::nullopt },
        { "1e999999999999", std::nullopt },
        { "50", 50.0 }, { "-50", -50.0 }, { "-1.25", -1.25 }, { "0", 0.0 },
    };
    for (const auto& c : cases)
    {
        // The row after it holds a valid value, so a reader that passed over the refused one and
        // went on would return 1 instead of nothing.
        ASSERT_TRUE (file.replaceWithText (header + "1000 0 0 0 " + c.value + "\n1500 0 0 0 1\n"));
        EXPECT_EQ (MicCorrectionFiles::correctionAt1k (file), c.read) << c.value;
    }
}

// Tests write the file before start(), so that it is in place when the adapter comes on line.
class ControllerMicrophone : public ControllerFixture
{
protected:
    // The adapter's microphone's correction file, whose 1 kHz row holds `value`; its name.
    juce::String writeCorrectionFile (const juce::String& value)
    {
        // The fixture sets no XDG_CONFIG_HOME and writes no user-dirs file, so the documents
        // folder is the one directly under HOME.
        const auto microphones = home.get().getChildFile ("Documents/Varkelo/RNX4/DSP/Microphones");
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_TRUE (microphones.createDirectory());
        juce::String text;
        for (int i = 0; i < 10; ++i)
            text << "header\n";
        text << "1000 0 0 0 " << value << "\n";
        const auto name = "Varkelo6800A" + juce::String (adapterNode.micSerial) + ".txt";
        EXPECT_TRUE (microphones.getChildFile (name).replaceWithText (text));
        return name;
    }
};

TEST_F (ControllerMicrophone, CorrectionOfTheAdaptersMicrophoneIsAppliedWhenTheAdapterComesOnline)
{
    writeCorrectionFile ("-0.75");

    start();
    // The value arrives from the running controller, so the test waits for it; -0.75 is exact in
    // binary, which makes the plain comparison sound.
    EXPECT_TRUE (waitFor ([&] { return controller->adapter->micCorrection.load() == -0.75; }));
    EXPECT_EQ (calibration().getMicCorrectionSerial(), juce::String (adapterNode.micSerial));

    EXPECT_EQ (calibration().micCorrectionExists ("local", "150000"), "NotFoundLocally");
    // The failed lookup has replaced the adapter's serial with the fallback: 150000 lies between
    // 100000 and 204481, which gives 000000.
    EXPECT_EQ (calibration().getMicCorrectionSerial(), "000000");
    EXPECT_EQ (calibration().micCorrectionExists ("other", "000001"), "NoValue");
    EXPECT_EQ (calibration().micCorrectionExists ("local", "../M12345"), "NotFoundLocally");
}

TEST_F (ControllerMicrophone, ARefusedCorrectionFileLeavesTheAdaptersValueAsItWas)
{
    const auto name = writeCorrectionFile ("1e10");

    start();
    // The test waits for the log line, since the correction is expected to stay at 0.0 and waiting
    // for that could succeed before the file was read.
    EXPECT_TRUE (waitFor ([&] { return logger.count ("Refusing the microphone correction file " + name
                                                     + ": its correction at 1 kHz is 1e10 dB, beyond any microphone's")
                                       == 1; }));
    EXPECT_EQ (controller->adapter->micCorrection.load(), 0.0);
}

TEST (Folders, EverythingDerivesFromHomeAndTheXdgVariables)
{
    TempFolder root;
    const auto h = root.get().getChildFile ("home");
    std::map<juce::String, juce::String> env { { "HOME", h.getFullPathName() } };
    // Each call copies the environment as it is then, so a change to env takes effect with the
    // next folders() and not in an object made earlier.
    auto folders = [&env] {
        auto copy = env;
        return Folders ([copy] (const juce::String& n) {
            auto it = copy.find (n);
            return it != copy.end() ? it->second : juce::String();
        });
    };

    auto f = folders();
    EXPECT_EQ (f.documents(), h.getChildFile ("Documents"));
    EXPECT_EQ (f.desktop(), h.getChildFile ("Desktop"));
    EXPECT_EQ (f.logFile(), h.getChildFile (".local/state/Varkelo/rnx4.log"));
    EXPECT_EQ (f.settingsFile(), h.getChildFile (".config/Varkelo/RNXv4.cfg"));
    EXPECT_EQ (f.userTemplateFolder(), h.getChildFile (".local/share/Varkelo/RNX4/TemplateSetup"));
    // No optimiser exists under this home, so the answer is the first of the XDG default system
    // folders.
    EXPECT_EQ (f.optimiserFolder(), juce::File ("/usr/local/share/Varkelo/Tunefit"));

    // Relative values are ignored; the user-dirs file names documents and desktop.
    env["XDG_CONFIG_HOME"] = root.get().getChildFile ("conf").getFullPathName();
    env["XDG_STATE_HOME"] = "relative/state";
    // create() also makes the missing conf folder, which the text written next needs.
    root.get().getChildFile ("conf/user-dirs.dirs").create();
    root.get().getChildFile ("conf/user-dirs.dirs").replaceWithText (
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"/srv/desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    f = folders();
    // The absolute XDG_CONFIG_HOME takes effect, while the relative state path leaves the default
    // under HOME in force.
    EXPECT_EQ (f.settingsFile(), root.get().getChildFile ("conf/Varkelo/RNXv4.cfg"));
    EXPECT_EQ (f.logFolder(), h.getChildFile (".local/state/Varkelo"));
    EXPECT_EQ (f.documents(), h.getChildFile ("Dokumente"));
    EXPECT_EQ (f.desktop(), juce::File ("/srv/desk"));

    // The template and the optimiser: the user's data folder first, then each system folder.
    const auto sys1 = root.get().getChildFile ("sys1"), sys2 = root.get().getChildFile ("sys2");
    env["XDG_DATA_DIRS"] = sys1.getFullPathName() + ":" + sys2.getFullPathName();
    const auto inSys2 = sys2.getChildFile ("Varkelo/RNX4/TemplateSetup/template.kvo");
    // Just the second system folder gets the files, so finding them shows that the search moves on
    // past a folder that lacks them.
    inSys2.create();
    sys2.getChildFile ("Varkelo/Tunefit/run_stereo.sh").create();
    EXPECT_EQ (folders().templateFile(), inSys2);
    EXPECT_EQ (folders().optimiserFolder(), sys2.getChildFile ("Varkelo/Tunefit"));
    const auto inHome = h.getChildFile (".local/share/Varkelo/RNX4/TemplateSetup/template.kvo");
    // The system copy stays where it is; the user's own now hides it.
    inHome.create();
    EXPECT_EQ (folders().templateFile(), inHome);
}

TEST (SettingsFile, PrivateAtomicAndBackedByTheComputerWideFile)
{
    TempFolder root;
    const auto file = root.get().getChildFile ("conf/Varkelo/RNXv4.cfg");
    const auto system = root.get().getChildFile ("etc/RNXv4.cfg");
    {
        SettingsFile computerWide (system);
        computerWide.set ("cloudHost", "https://cloud.example.org/");
        computerWide.set ("lastUsedSetup", "/shared.kvo");
    }
    {
        SettingsFile s (file, system);
        // The user's file does not exist yet, so this value can come just from the computer-wide
        // one.
        EXPECT_EQ (s.get ("cloudHost"), "https://cloud.example.org/");
        s.set ("lastUsedSetup", "/mine.kvo");
        s.set ("LoginID", "secret");
    }
    struct stat st {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &st), 0);
    // The file holds the login, so no one but its owner may read or write it; the folder created
    // for it is closed to others in the same way.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
    ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    // Saving must leave no helper file beside the settings.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);

    // A new object has to read everything back from disk. The user's own lastUsedSetup wins over
    // the shared one, and cloudHost still comes from the computer-wide file.
    SettingsFile again (file, system);
    EXPECT_EQ (again.get ("lastUsedSetup"), "/mine.kvo");
    EXPECT_EQ (again.get ("LoginID"), "secret");
    EXPECT_EQ (again.get ("cloudHost"), "https://cloud.example.org/");
    again.set ("LoginID", "");
    // The file is read while the object is still alive, so the removal cannot be owed to a save in
    // its destructor.
    EXPECT_FALSE (file.loadFileAsString().contains ("secret")) << "saved at once";
}
