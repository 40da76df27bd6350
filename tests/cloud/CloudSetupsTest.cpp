#include "LocalHttpServer.h"
#include "MessageLoopFixture.h"
#include "RawText.h"
#include "ScriptedAlerts.h"
#include "SimDeviceIdentity.h"
#include "SimNetwork.h"
#include "TestLogger.h"
#include "WithoutPermissionBypass.h"
#include "ZipBytes.h"
#include "controller/ControllerFixture.h"

#include "cloud/CloudSetupArchive.h"
#include "cloud/CloudSetupJobs.h"
#include "cloud/JuceHttpClient.h"
#include "cloud/SupportRequest.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/SettingsFile.h"
#include "controller/SetupOpening.h"
#include "jobs/ControllerTasks.h"
#include "outside/FolderListing.h"
#include "outside/OwnFolder.h"

#include <csignal>
#include <future>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

// Setups kept in the cloud and support requests, against the stand-in server
// through the real HTTP client, with a real controller on the simulated network.
namespace
{
using Reply = sim::LocalHttpServer::Reply;

const juce::String kLoginId = "L-9&x";
const juce::String kEmail = "jo@example.org";

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// Every file below the folder, by relative path, with its bytes (held as
// strings: comparing two empty memory blocks hands memcmp a null pointer).
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto bytes = e.isDirectory() ? juce::MemoryBlock() : bytesOf (e.getFile());
        files[e.getFile().getRelativePathFrom (folder)] = bytes.isEmpty() ? std::string()
                                                                          : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return files;
}

// A date a ZIP entry can hold (none before 1980).
const juce::Time zipDate (2024, 0, 1, 0, 0);

// A ZIP made of the given entries (name, text); a ".link" name becomes a
// symbolic link to the text.
juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries, const juce::File& scratch)
{
    juce::ZipFile::Builder builder;
    int n = 0;
    for (const auto& [name, text] : entries)
    {
        if (name.endsWith (".link"))
        {
            const auto link = scratch.getChildFile ("link" + juce::String (n++));
            juce::File (text).createSymbolicLink (link, true);
            builder.addFile (link, 0, name.dropLastCharacters (5));
        }
        else
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                              juce::Time::getCurrentTime());
    }
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// A request's thread started inside the code under test ends before the
// test does, also when an assertion ends it early.
struct JoinAtEnd
{
    std::thread& t;
    ~JoinAtEnd()
    {
        if (t.joinable())
            t.join();
    }
};

class CloudSetups : public MessageLoopFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        server.speakAccountContract (kEmail, "pw", kLoginId, "Jo");
        store = server.speakSetupContract ("17", kLoginId);
        sim::installDeviceIdentity (net);

        settings = std::make_unique<SettingsFile> (Folders (env()).settingsFile());
        settings->set (CloudClient::kHostSetting, server.root());
        settings->set (CloudClient::kGeoLocationSetting, server.root());
        settings->set (CloudClient::kLoginSetting, kLoginId);
        startController();
        Folders (env()).logFile().create();
        Folders (env()).logFile().replaceWithText ("RNX4 starting...\n");
    }

    std::function<juce::String (const juce::String&)> env() const
    {
        return [this] (const juce::String& name) { return name == "HOME" ? home.get().getFullPathName() : juce::String(); };
    }

    // The program's start: a controller with the calibration and cloud beside it.
    void startController()
    {
        const auto env = this->env();
        MainController::Timing timing;
        timing.cycleMs = 10;
        timing.linkReopenMs = 2;
        timing.pauseScale = 0.0;
        controller = std::make_unique<MainController> (
            MainController::Services { net, *settings, http, Folders (env), &alerts, nullptr, nullptr }, timing);
        beside.build (*controller, http, *settings);
        cloud().accountName = [] { return juce::String ("jo"); };
        controller->initialize ("4.2.2");
        controller->waitForStartupWork();
        ASSERT_TRUE (cloud().identity().loggedIn);

        folder = controller->setupFilesFolder;
        jobs = std::make_unique<CloudSetupJobs> (*controller, cloud());
    }

    void TearDown() override { stopController(); }

    void stopController()
    {
        jobs.reset();
        // Work a test left on the program's task thread ends before the controller goes.
        ControllerTasks::endShared();
        controller.reset();
        beside.reset();
    }

    CloudClient& cloud() { return *beside.cloud; }

    // The setup "name" saved in "Setup Files" with two files in its data folder, made current.
    juce::File makeCurrentSetup (const juce::String& name)
    {
        const auto file = FolderListing::childFile (folder, name + ".kvo");
        EXPECT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        const auto data = folder.getChildFile ("_" + name);
        data.getChildFile ("Group 1/tunefit.txt").create();
        data.getChildFile ("Group 1/tunefit.txt").replaceWithText ("[Level_dB] -3.5\n");
        data.getChildFile ("notes.bin").replaceWithData ("\0\1\2\3\xff", 5);
        return file;
    }

    // The setup in use as a file's text, with its active group named
    // "FromCloud" (the setup itself then keeps the group name `groupAfter`).
    juce::String cloudSetupText (const juce::String& groupAfter)
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->Group_Name = "FromCloud";
        juce::MemoryOutputStream out;
        controller->setup->write (&out);
        controller->setup->activeGroup()->Group_Name = groupAfter;
        return out.toString();
    }

    // A file of the previous version, optimised in the cloud, with its own
    // data, in a folder of the old version.
    juce::File writePreviousVersionSetup (const juce::String& name)
    {
        const auto old = home.get().getChildFile ("Documents/Varkelo/RNXv3/Setup Files");
        EXPECT_TRUE (old.getChildFile ("_" + name + "/Group_1/own.wav").create());
        const auto previous = old.getChildFile (name + ".kvo");
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto* group = controller->setup->activeGroup();
        const bool cloudFit = group->TuneFit_Cloud;
        group->TuneFit_Cloud = true;
        juce::MemoryOutputStream out;
        controller->setup->write (&out);
        group->TuneFit_Cloud = cloudFit;
        EXPECT_TRUE (previous.replaceWithText (out.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
        return previous;
    }

    // For a test that imports a setup while a support request runs: the
    // import's follow-ups run only for the program's controller, which this
    // one is until the returned guard goes; the request's location is found.
    struct ProgramsController
    {
        ~ProgramsController() { myController = nullptr; }
    };
    [[nodiscard]] ProgramsController importingAsTheProgram()
    {
        server.route ("/json/", Reply { 200, R"({"status":"success","country":"Finland","city":"Iisalmi"})" });
        myController = controller.get();
        return {};
    }

    void storeArchive (const juce::String& name, const juce::MemoryBlock& zip)
    {
        std::lock_guard<std::mutex> g (store->lock);
        store->setups[name] = zip;
    }

    bool logged (const juce::String& line) const
    {
        const auto all = logger.lines();
        return std::find (all.begin(), all.end(), line) != all.end();
    }

    std::vector<juce::String> statuses;
    CloudSetupJobs::Status status = [this] (const juce::String& s) { statuses.push_back (s); };

    TempFolder home;
    TestLogger logger;
    sim::LocalHttpServer server;
    std::shared_ptr<sim::LocalHttpServer::CloudStore> store;
    JuceHttpClient http;
    sim::SimNetwork net;
    ScriptedAlerts alerts;
    std::unique_ptr<SettingsFile> settings;
    BesideController beside;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<CloudSetupJobs> jobs;
    juce::File folder;
};
} // namespace

TEST_F (CloudSetups, ListFilterAndNames)
{
    EXPECT_EQ (CloudBackup::listFilter ("a.kvo***b.kvo***c.kvo***d.kvo"), juce::StringArray ({ "a.kvo", "b.kvo", "c.kvo", "d.kvo" }));
    EXPECT_EQ (CloudBackup::listFilter ("notes.txt***b.kvo"), juce::StringArray ({ "b.kvo" }));
    EXPECT_EQ (CloudBackup::listFilter ("*** Home.kvo***"), juce::StringArray ({ " Home.kvo" }));
    EXPECT_TRUE (CloudBackup::listFilter ("LOUD.KVO***NoSetupFound").isEmpty());
    EXPECT_TRUE (CloudBackup::listFilter ("").isEmpty());
    EXPECT_EQ (CloudBackup::setupNameOf ("Home.KVO.kvo"), "Home");

    for (const auto* bad : { "", ".", "..", "a/b", "a\\b", "x\ny" })
        EXPECT_FALSE (CloudSetupArchive::isSafeName (bad)) << bad;
    for (int width : { 2, 3, 4 })
        EXPECT_FALSE (CloudSetupArchive::isSafeName (sim::overlong ("Home", width))) << width << "-byte letters";
    EXPECT_TRUE (CloudSetupArchive::isSafeName ("Studio 2"));
    EXPECT_TRUE (CloudSetupArchive::isSafeName (juce::CharPointer_UTF8 ("Sal\xC3\xB3n \xE2\x82\xAC")));
}

TEST_F (CloudSetups, SaveListAndOpenRoundTripKeepsEveryByte)
{
    const auto file = makeCurrentSetup ("Studio");
    // A recording large enough to take many sends and reads each way.
    juce::MemoryBlock recording (3 << 20);
    juce::Random (11).fillBitsRandomly (recording.getData(), recording.getSize());
    folder.getChildFile ("_Studio/Group 1/1053.wav").replaceWithData (recording.getData(), recording.getSize());
    const auto before = snapshot (folder);

    EXPECT_EQ (jobs->backup.checkUserSpace ("Studio"), "NotFull");
    EXPECT_EQ (jobs->save (status), "success");
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
    const auto upload = server.requests().back();
    EXPECT_EQ (upload.fieldNames(), juce::StringArray ({ "user_id", "login_id", "setup_name" }));
    EXPECT_EQ (upload.field ("setup_name"), "Studio");
    ASSERT_EQ (upload.parts().size(), 4u);
    EXPECT_EQ (upload.parts()[3].name, "file");
    EXPECT_EQ (upload.parts()[3].fileName, "setup.zip");
    EXPECT_EQ (upload.parts()[3].contentType, "application/zip");

    const auto list = jobs->backup.getSetupsInCloud();
    EXPECT_EQ (list, "Studio.kvo");
    EXPECT_EQ (server.requests().back().method, "POST");
    EXPECT_EQ (server.requests().back().body, "user_id=17&login_id=L-9%26x");

    // Changed and extra local files are replaced by the cloud copy.
    file.replaceWithText ("changed");
    folder.getChildFile ("_Studio/stray.txt").replaceWithText ("x");
    EXPECT_EQ (jobs->open ("Studio", status), "Success");
    EXPECT_EQ (snapshot (folder), before);
    EXPECT_TRUE (controller->files().ReadSetup (file.getFullPathName()));
    EXPECT_EQ (statuses.front(), "Getting ready to start...");
    EXPECT_TRUE (std::find (statuses.begin(), statuses.end(), "Downloading Studio.kvo from Cloud...") != statuses.end());
}

TEST_F (CloudSetups, UntrustedArchivesLeaveTheLocalSetupUntouched)
{
    makeCurrentSetup ("Home");
    const auto outside = home.get().getChildFile ("evil.txt");
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    const auto good = zipOf ({ { "Home.kvo", "cloud" }, { "_Home/a.txt", "a" }, { "rnx4.log", "log" } }, scratch);

    juce::MemoryBlock truncated (good.getData(), good.getSize() * 2 / 3);
    struct Case
    {
        const char* what;
        Reply reply;
        juce::String result;
    };
    auto zipReply = [] (const juce::MemoryBlock& zip) { Reply r; r.bytes = zip; return r; };
    std::vector<Case> cases {
        { "traversal", zipReply (zipOf ({ { "Home.kvo", "x" }, { "_Home/../../evil.txt", "x" } }, scratch)), "UnzipFailed" },
        { "absolute", zipReply (zipOf ({ { "Home.kvo", "x" }, { outside.getFullPathName(), "x" } }, scratch)), "UnzipFailed" },
        { "symlink", zipReply (zipOf ({ { "Home.kvo", "x" }, { "_Home/pw.link", "/etc/passwd" } }, scratch)), "UnzipFailed" },
        { "other names", zipReply (zipOf ({ { "Home.kvo", "x" }, { "Other.kvo", "x" } }, scratch)), "UnzipFailed" },
        { "other data folder", zipReply (zipOf ({ { "Home.kvo", "x" }, { "_Other/a.txt", "x" } }, scratch)), "UnzipFailed" },
        { "no setup file", zipReply (zipOf ({ { "_Home/a.txt", "x" } }, scratch)), "UnzipFailed" },
        { "error page 500", [&] { auto r = zipReply (good); r.status = 500; return r; }(), "DownloadFailed" },
        { "not found page", Reply { 404, "<html>Not here</html>" }, "DownloadFailed" },
        { "truncated zip", zipReply (truncated), "UnzipFailed" },
        { "torn transfer", [&] { auto r = zipReply (good); r.cutAfter = (int) good.getSize() / 2; return r; }(), "DownloadFailed" },
        { "not a zip", Reply { 200, "<html>Welcome</html>" }, "UnzipFailed" },
        { "no connection", Reply { 200, "", 0, true }, "DownloadFailed" },
    };
    const auto before = snapshot (folder);
    for (const auto& c : cases)
    {
        server.script (sim::LocalHttpServer::servicePath ("BackupService/setupDownload.php"), { c.reply });
        EXPECT_EQ (jobs->open ("Home", status), c.result) << c.what;
        EXPECT_EQ (snapshot (folder), before) << c.what;
        EXPECT_FALSE (outside.exists()) << c.what;
    }
    EXPECT_TRUE (logged ("In CloudOpenThread.run(), UnzipFailed"));

    // A name from the server that could leave the folder is never asked for.
    server.clearRequests();
    for (const juce::String& name : { juce::String ("../Home"), juce::String (".."), juce::String ("a/b"),
                                      sim::overlong ("Home", 2), sim::overlong ("Home", 3), sim::overlong ("Home", 4) })
        EXPECT_EQ (jobs->open (name, status), "DownloadFailed") << std::strlen (name.toRawUTF8()) << " bytes";
    EXPECT_TRUE (server.requests().empty());

    // The good archive replaces the setup; its log copy stays out of "Setup Files".
    storeArchive ("Home", good);
    EXPECT_EQ (jobs->open ("Home", status), "Success");
    EXPECT_EQ (folder.getChildFile ("Home.kvo").loadFileAsString(), "cloud");
    EXPECT_FALSE (folder.getChildFile ("_Home/notes.bin").exists());
    EXPECT_FALSE (folder.getChildFile ("rnx4.log").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);
}

// A setup may be named as the unpack once named the local files it put aside
// (".old" gave ".old.kvo", the archive's own setup file): the local file then
// took the downloaded one's place, the open said "Success", and the local
// data folder went with the unpack folder. The program's own names are of a
// form no setup name gives.
// A setup's name is a name, whatever it begins with: one named as the
// unpack's own files or with a leading "~" (no home folder) opens the cloud's copy.
TEST_F (CloudSetups, ASetupNamedAsTheUnpacksOwnFilesOpensTheCloudsCopy)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    makeCurrentSetup ("Home");
    const auto cloudSetup = cloudSetupText ("Group_1");
    for (const juce::String name : { ".old", "#previous-setup", ".cloud-unpack", "~a", "~" })
    {
        makeCurrentSetup (name);
        const auto other = snapshot (folder.getChildFile ("_Home"));
        storeArchive (name, zipOf ({ { name + ".kvo", cloudSetup }, { "_" + name + "/Group_1/cloud.txt", "cloud" } }, scratch));

        EXPECT_EQ (jobs->open (name, status), "Success") << name;
        const auto file = FolderListing::childFile (folder, name + ".kvo");
        EXPECT_EQ (file.loadFileAsString(), cloudSetup) << name;
        EXPECT_EQ (snapshot (folder.getChildFile ("_" + name)),
                   (std::map<juce::String, std::string> { { "Group_1", "" }, { "Group_1/cloud.txt", "cloud" } }))
            << name << ": the cloud's data folder, whole, for the cloud's setup file";
        EXPECT_EQ (snapshot (folder.getChildFile ("_Home")), other) << name;
        ASSERT_TRUE (controller->files().ReadSetup (file.getFullPathName())) << name;
        EXPECT_EQ (controller->setup->activeGroup()->Group_Name, "FromCloud") << name;
    }
}

// The unpack's own folder in "Setup Files" is removed when the unpack ends;
// what could not be removed (here the old data folder's subfolder that the
// user may read but not write) is logged with its path and goes at the next
// unpack, as do the folders earlier unpacks left. A local setup still put
// aside in one (an unpack that stopped midway) is the user's and is kept
// under a name no later unpack removes. Run as an ordinary user would.
TEST_F (CloudSetups, AnUnpacksLeftoversAreLoggedAndGoAtTheNextUnpack)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    makeCurrentSetup ("Studio");
    const auto locked = folder.getChildFile ("_Studio/Locked");
    ASSERT_TRUE (locked.getChildFile ("take.wav").create());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    // Left as an unpack leaves them: marked as the program's, each name noted.
    for (const char* left : { "_Old/x.wav", "x.wav", "#previous-data/y.wav" })
    {
        const auto unpacked = OwnFolder::make (folder, CloudSetupArchive::kUnpackFolderName);
        ASSERT_TRUE (OwnFolder::note (unpacked, juce::String (left).upToFirstOccurrenceOf ("/", false, false).toStdString()));
        ASSERT_TRUE (juce::File (unpacked).getChildFile (left).create());
    }
    storeArchive ("Studio", zipOf ({ { "Studio.kvo", "from the cloud" }, { "_Studio/Group 1/cloud.txt", "cloud" } }, scratch));

    juce::String result;
    {
        WithoutPermissionBypass asUser;
        if (! asUser.active())
        {
            ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
            GTEST_SKIP() << "the permission cannot be tested: the capabilities that write past it could not be dropped";
        }
        result = jobs->open ("Studio", status);
    }
    const auto left = folder.getChildFile (".cloud-unpack/discarded#previous-data/Locked");
    ::chmod (left.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (result, "Success");
    EXPECT_EQ (folder.getChildFile ("Studio.kvo").loadFileAsString(), "from the cloud");
    EXPECT_EQ (snapshot (folder.getChildFile ("_Studio")),
               (std::map<juce::String, std::string> { { "Group 1", "" }, { "Group 1/cloud.txt", "cloud" } }));
    EXPECT_TRUE (logged ("\tThe unpack folder could not be removed entirely; these stay: "
                         + left.getChildFile ("take.wav").getFullPathName()));
    EXPECT_FALSE (folder.getChildFile (".cloud-unpack2").exists());
    EXPECT_TRUE (folder.getChildFile (".cloud-unpack-kept/#previous-data/y.wav").existsAsFile());
    EXPECT_TRUE (logged ("\tA local setup put aside by an earlier unpack stays in "
                         + folder.getChildFile (".cloud-unpack-kept").getFullPathName()));

    EXPECT_EQ (jobs->open ("Studio", status), "Success");
    juce::StringArray hidden;
    for (const auto& e : FolderListing::of (folder).entries)
        if (e.raw[0] == '.')
            hidden.add (e.name);
    EXPECT_EQ (hidden, juce::StringArray ({ ".cloud-unpack-kept" })) << "the leftover went at the next unpack";
}

// The download goes to a file of the program's own: never "setup.zip", which
// a save or support request may be packing meanwhile, nor a file of the
// user's that bears the setup's name.
TEST_F (CloudSetups, TheDownloadNeverTakesTheNameOfAnotherArchive)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    for (const juce::String name : { "setup", "Studio" })
    {
        const auto packing = folder.getChildFile (name + ".zip");
        ASSERT_TRUE (packing.replaceWithText ("packing"));
        storeArchive (name, zipOf ({ { name + ".kvo", name } }, scratch));
        EXPECT_EQ (jobs->open (name, status), "Success") << name;
        EXPECT_EQ (packing.loadFileAsString(), "packing") << name;
        EXPECT_EQ (folder.getChildFile (name + ".kvo").loadFileAsString(), name) << name;
        EXPECT_FALSE (folder.getChildFile ("#" + name + ".zip").exists()) << name;
    }
}

// An entry name that is not strict UTF-8 would become a file whose later
// listings (Save As's folder copy, the next archive, a second unpack's
// delete) the framework reads past its buffer: the archive is refused whole
// by both readers, the download's unpack and the read-back of a packed one.
TEST_F (CloudSetups, ArchivesWithEntryNamesThatAreNotStrictUtf8AreRefusedWhole)
{
    makeCurrentSetup ("Home");
    const auto before = snapshot (folder);
    const auto raw = [] (const std::string& b) {
        return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size()));
    };
    std::string overlong;
    for (int i = 0; i < 24; ++i)
        overlong += "\xC1\xA5";
    const struct { const char* what; std::string name; } cases[] = {
        { "overlong letters", "_Home/Group_1/" + overlong + ".gtd" },
        { "an overlong three-byte slash", "_Home/a\xE0\x80\xAF" "b.txt" },
        { "a lone continuation byte", "_Home/\xAD.txt" },
        { "a sequence cut at the end", "_Home/a.txt\xE2\x82" },
        { "a sequence cut by a letter", "_Home/\xE2\x82x.txt" },
        { "a surrogate", "_Home/\xED\xA0\x80.txt" },
        { "beyond U+10FFFF", "_Home/\xF4\x90\x80\x80.txt" },
        { "FF", "_Home/\xFF.txt" },
    };
    const auto archive = home.get().getChildFile ("names.zip");
    for (const auto& c : cases)
    {
        const auto zip = sim::ZipBytes::make ({ sim::ZipBytes::file ("Home.kvo", "cloud"),
                                                sim::ZipBytes::file (raw (c.name), "x") });
        ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));
        EXPECT_EQ (CloudSetupArchive::check (archive, "Home"), CloudSetupArchive::Outcome::refused) << c.what;
        storeArchive ("Home", zip);
        EXPECT_EQ (jobs->open ("Home", status), "UnzipFailed") << c.what;
        EXPECT_EQ (snapshot (folder), before) << c.what;
    }

    // Names beyond ASCII that are well-formed are taken as they are.
    const auto named = juce::String::fromUTF8 ("_Home/Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8E\xB5.txt");
    storeArchive ("Home", sim::ZipBytes::make ({ sim::ZipBytes::file ("Home.kvo", "cloud"), sim::ZipBytes::file (named, "y") }));
    EXPECT_EQ (jobs->open ("Home", status), "Success");
    EXPECT_EQ (folder.getChildFile (named).loadFileAsString(), "y");
}

TEST_F (CloudSetups, ReplaceChecksItsArchiveBeforeDeletingAndNeverCopiesOverTheCurrentSetup)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    for (const auto* name : { "A", "B", "Studio" })
        storeArchive (name, zipOf ({ { juce::String (name) + ".kvo", name } }, scratch));
    makeCurrentSetup ("Mine");
    EXPECT_EQ (jobs->backup.checkUserSpace ("Mine"), "Full");

    // Copy first: B lands in "Setup Files", then the cloud B gives way to Mine.
    EXPECT_EQ (jobs->replace ("B.kvo", true, status), "success");
    EXPECT_EQ (folder.getChildFile ("B.kvo").loadFileAsString(), "B");
    {
        std::lock_guard<std::mutex> g (store->lock);
        EXPECT_EQ (store->setups.count ("B"), 0u);
        EXPECT_EQ (store->setups.count ("Mine"), 1u);
    }
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
    EXPECT_FALSE (folder.getChildFile ("#B.zip").exists());

    // The cloud copy of the current setup's own name is not copied over it.
    makeCurrentSetup ("Studio");
    const auto before = snapshot (folder);
    server.clearRequests();
    EXPECT_TRUE (jobs->wouldOverwriteCurrent ("Studio.kvo"));
    EXPECT_EQ (jobs->replace ("Studio.kvo", true, status), "DownloadFailed");
    EXPECT_EQ (snapshot (folder), before);
    EXPECT_TRUE (server.requests().empty());

    // A setup that cannot be packed keeps the cloud copy: no delete is sent.
    controller->currentSetupPath = folder.getChildFile ("Gone.kvo").getFullPathName();
    EXPECT_EQ (jobs->replace ("A.kvo", false, status), "");
    EXPECT_TRUE (server.requests().empty());

    // A refused delete stops before the upload.
    makeCurrentSetup ("Mine2");
    server.script (sim::LocalHttpServer::servicePath ("BackupService/deletesetup.php"), { Reply { 200, "SetupDeleted " } });
    EXPECT_EQ (jobs->replace ("A.kvo", false, status), "");
    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0].field ("setup_name"), "A");
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
}

TEST_F (CloudSetups, FailedSavesLeaveNoArchive)
{
    // No setup file: nothing is packed or sent.
    controller->currentSetupPath = {};
    EXPECT_EQ (jobs->save (status), "");
    EXPECT_EQ (jobs->backup.checkUserSpace (jobs->currentSetupName()), "NotFull");
    EXPECT_EQ (server.requests().back().query, "user_id=17&login_id=L-9%26x&setup_name=");

    makeCurrentSetup ("Studio");
    for (const auto& reply : { Reply { 200, "fileuploaded" }, Reply { 200, "FileUploaded\n" }, Reply { 200, "", 0, true } })
    {
        server.script (sim::LocalHttpServer::servicePath ("BackupService/setupUpload.php"), { reply });
        EXPECT_EQ (jobs->save (status), "") << reply.body;
        EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
    }
}

TEST_F (CloudSetups, SupportRequestCarriesItsFieldsAndAttachments)
{
    makeCurrentSetup ("Studio");
    // A file name that would end its part header if it went in raw.
    const auto image = home.get().getChildFile ("Room \"A\"\r\nX-Evil: 1.PNG");
    image.replaceWithData ("\x89PNG....", 8);
    server.route ("/json/", Reply { 200, R"({"status":"success","country":"Finland","city":"Iisalmi"})" });

    SupportRequest request (*controller, cloud());
    EXPECT_EQ (request.send ({ "AttachSetupAndImage", "It hums.\nLoudly & often", image.getFullPathName() }, status),
               "MessageSent");
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());

    std::vector<sim::LocalHttpServer::Request> attachments, requests;
    {
        std::lock_guard<std::mutex> g (store->lock);
        attachments = store->attachments;
        requests = store->supportRequests;
    }
    ASSERT_EQ (attachments.size(), 1u);
    EXPECT_EQ (attachments[0].fieldNames(), juce::StringArray ({ "user_id", "login_id", "attachment", "image_extension" }));
    EXPECT_EQ (attachments[0].field ("image_extension"), ".PNG");
    const auto parts = attachments[0].parts();
    ASSERT_EQ (parts.size(), 6u);
    EXPECT_EQ (parts[4].name, "setupfile");
    EXPECT_EQ (parts[5].name, "imagefile");
    EXPECT_EQ (parts[5].fileName, "Room %22A%22%0D%0AX-Evil: 1.PNG");
    EXPECT_EQ (parts[5].contentType, "image/png");
    EXPECT_EQ (parts[5].data, bytesOf (image));

    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].fieldNames(),
               juce::StringArray ({ "user_id", "login_id", "setup_kvo", "email_address", "message", "attachment",
                                    "rnx_version", "cloud_version", "user_location", "tunefit_method", "user_os",
                                    "devices_info", "image_with_extension" }));
    EXPECT_EQ (requests[0].field ("message"), "It hums.\nLoudly & often");
    EXPECT_EQ (requests[0].field ("setup_kvo"), "Studio.kvo");
    EXPECT_EQ (requests[0].field ("email_address"), kEmail);
    EXPECT_EQ (requests[0].field ("user_location"), "Finland/Iisalmi");
    EXPECT_EQ (requests[0].field ("cloud_version"), "1.2");
    EXPECT_EQ (requests[0].field ("rnx_version"), "4.2.2");
    EXPECT_EQ (requests[0].field ("image_with_extension"), image.getFileName());

    // Without attachments nothing is packed or uploaded; a failed lookup is silent.
    server.route ("/json/", Reply { 200, R"({"status":"fail","country":"X","city":"Y"})" });
    EXPECT_EQ (request.send ({ "DoNotAttach", "x", image.getFullPathName() }, status), "MessageSent");
    {
        std::lock_guard<std::mutex> g (store->lock);
        EXPECT_EQ (store->attachments.size(), 1u);
        EXPECT_EQ (store->supportRequests.back().field ("user_location"), "NotDetected/NotDetected");
        EXPECT_FALSE (store->supportRequests.back().fieldNames().contains ("image_with_extension"));
    }

    // A refused attachment stops the request and removes the archive.
    server.script (sim::LocalHttpServer::servicePath ("SupportService/attachmentUpload.php"), { Reply { 200, "FileUploaded " } });
    EXPECT_EQ (request.send ({ "AttachSetup", "x", {} }, status), "UploadFailed");
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
    EXPECT_TRUE (logged ("In CloudSupportThread.UploadAttachment(), response from server: FileUploaded "));

    // An image grown past the limit since it was picked is refused before anything is sent.
    image.replaceWithData (juce::HeapBlock<char> (SupportRequest::kMaxImageBytes + 1, true), SupportRequest::kMaxImageBytes + 1);
    server.clearRequests();
    EXPECT_EQ (request.send ({ "AttachImage", "x", image.getFullPathName() }, status), "ImageTooLarge");
    EXPECT_TRUE (server.requests().empty());

    // Aborted before it starts: nothing goes out.
    HttpAbort abort;
    abort.abort();
    EXPECT_EQ (request.send ({ "AttachSetup", "x", {} }, status, &abort), "Cancelled");
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());

    for (const auto& line : logger.lines())
        EXPECT_FALSE (line.contains (kLoginId) || line.contains (kEmail)) << line;
}

TEST_F (CloudSetups, ArchivesBeyondTheLimitsAreRefusedWholeAndTheLocalSetupStays)
{
    makeCurrentSetup ("Home");
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    const auto before = snapshot (folder);

    // Twenty thousand entries, far more than a setup holds: refused with the real limits.
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "Home.kvo", zipDate);
        for (int i = 0; i < 20000; ++i)
            builder.addEntry (new juce::MemoryInputStream ("", 0, true), 0, "_Home/" + juce::String (i) + ".txt", zipDate);
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        storeArchive ("Home", out.getMemoryBlock());
        EXPECT_EQ (jobs->open ("Home", status), "UnzipFailed");
        EXPECT_EQ (snapshot (folder), before);
        EXPECT_TRUE (logged ("Refusing a cloud setup archive beyond the size or entry limits."));
    }

    // Small archives that unpack to much more, against lowered limits.
    const juce::String zeros = juce::String::repeatedString ("0", 400000);
    auto& limits = jobs->backup.archiveLimits;
    limits.maxEntryBytes = 500000;
    limits.maxTotalBytes = 1000000;
    limits.maxEntries = 50;
    limits.maxArchiveBytes = 200000;
    juce::MemoryBlock random (300000);
    juce::Random r (7);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) r.nextInt (256);
    struct Case
    {
        const char* what;
        juce::MemoryBlock zip;
        const char* result;
    };
    auto compressed = [&] (int files, int bytesEach) {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 9, "Home.kvo", zipDate);
        for (int i = 0; i < files; ++i)
            builder.addEntry (new juce::MemoryInputStream (zeros.toRawUTF8(), (size_t) bytesEach, true), 9,
                              "_Home/rec" + juce::String (i) + ".wav", zipDate);
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    };
    juce::MemoryOutputStream noisy;
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "Home.kvo", zipDate);
        builder.addEntry (new juce::MemoryInputStream (random, false), 0, "_Home/noise.bin", zipDate);
        builder.writeToStream (noisy, nullptr);
    }
    const Case cases[] = {
        { "three entries too large together", compressed (3, 400000), "UnzipFailed" },
        { "too many entries", compressed (60, 10), "UnzipFailed" },
        { "a download beyond its cap", noisy.getMemoryBlock(), "DownloadFailed" },
    };
    for (const auto& c : cases)
    {
        logger.clear();
        storeArchive ("Home", c.zip);
        EXPECT_EQ (jobs->open ("Home", status), c.result) << c.what;
        EXPECT_EQ (snapshot (folder), before) << c.what;
    }
    limits.maxEntryBytes = 300000;
    storeArchive ("Home", compressed (1, 400000));
    EXPECT_EQ (jobs->open ("Home", status), "UnzipFailed") << "one entry too large";
    EXPECT_EQ (snapshot (folder), before);

    // Within the limits the same kind of archive is taken.
    limits.maxEntryBytes = 500000;
    storeArchive ("Home", compressed (2, 400000));
    EXPECT_EQ (jobs->open ("Home", status), "Success");
    EXPECT_EQ (folder.getChildFile ("_Home/rec1.wav").getSize(), 400000);
}

TEST_F (CloudSetups, SupportRepliesReachTheLogAsOneShortLine)
{
    makeCurrentSetup ("Studio");
    // A reply of 20,001 lines, and a location reply nested too deep to parse.
    const auto page = juce::String::repeatedString ("<p>Warning: upload failed</p>\r\n", 20000) + "end";
    server.script (sim::LocalHttpServer::servicePath ("SupportService/attachmentUpload.php"), { Reply { 200, page } });
    server.route ("/json/", Reply { 200, sim::LocalHttpServer::nestedJson (60000) });

    SupportRequest request (*controller, cloud());
    EXPECT_EQ (request.send ({ "AttachSetup", "x", {} }, status), "UploadFailed");
    const juce::String prefix = "In CloudSupportThread.UploadAttachment(), response from server: ";
    EXPECT_EQ (logger.countContaining (prefix), 1);
    for (const auto& line : logger.lines())
        if (line.startsWith (prefix))
        {
            EXPECT_FALSE (line.containsAnyOf ("\r\n"));
            EXPECT_LT (line.length(), 400);
            EXPECT_TRUE (line.startsWith (prefix + "<p>Warning: upload failed</p>\\r\\n<p>Warning")) << line;
            EXPECT_TRUE (line.endsWith ("... (" + juce::String (page.length()) + " characters)")) << line;
        }

    EXPECT_EQ (request.location(), "NotDetected/NotDetected");
    EXPECT_TRUE (logged ("Refusing the location reply: JSON nested deeper than 64 levels"));
}

TEST_F (CloudSetups, AnOpenLandingDuringAJobNeverMixesTwoSetups)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    const auto other = makeCurrentSetup ("Other");
    makeCurrentSetup ("Mine");
    server.route ("/json/", Reply { 200, R"({"status":"success","country":"Finland","city":"Iisalmi"})" });

    auto namesIn = [] (const juce::MemoryBlock& zip) {
        juce::MemoryInputStream in (zip, false);
        juce::ZipFile z (in);
        juce::StringArray names;
        for (int i = 0; i < z.getNumEntries(); ++i)
            names.add (z.getEntry (i)->filename);
        return names;
    };

    // Another setup becomes the current one (an open queued before the
    // window, landing on the message thread) just as the job reaches a step.
    struct Case { const char* what; const char* step; std::function<juce::String (const CloudSetupJobs::Status&)> job; };
    const Case cases[] {
        { "save, before packing", "Compressing setup file...", [&] (auto& s) { return jobs->save (s); } },
        { "save, before uploading", "Uploading setup file to Cloud...", [&] (auto& s) { return jobs->save (s); } },
        { "replace, before uploading", "Uploading setup file to Cloud...", [&] (auto& s) { return jobs->replace ("A.kvo", false, s); } },
        { "support request, before packing", "Compressing setup file, please wait...", [&] (auto& s) {
              return SupportRequest (*controller, cloud()).send ({ "AttachSetup", "x", {} }, s);
          } },
    };
    for (const auto& c : cases)
    {
        {
            std::lock_guard<std::mutex> g (store->lock);
            store->setups.clear();
            store->attachments.clear();
            store->supportRequests.clear();
        }
        storeArchive ("A", zipOf ({ { "A.kvo", "A" } }, scratch));
        controller->currentSetupPath = folder.getChildFile ("Mine.kvo").getFullPathName();
        const juce::String step (c.step);
        const CloudSetupJobs::Status switching = [&] (const juce::String& s) {
            if (s == step)
                controller->currentSetupPath = other.getFullPathName();
        };
        const auto result = c.job (switching);
        EXPECT_TRUE (result == "success" || result == "MessageSent") << c.what << ": " << result;

        std::lock_guard<std::mutex> g (store->lock);
        if (store->supportRequests.empty())
        {
            EXPECT_EQ (store->setups.count ("Other"), 0u) << c.what;
            EXPECT_EQ (store->setups.count ("Mine"), 1u) << c.what;
            const auto names = namesIn (store->setups["Mine"]);
            EXPECT_TRUE (names.contains ("Mine.kvo") && ! names.contains ("Other.kvo")) << c.what;
        }
        else
        {
            EXPECT_EQ (store->supportRequests.back().field ("setup_kvo"), "Mine.kvo") << c.what;
            EXPECT_EQ (store->attachments.size(), 1u) << c.what;
            const auto parts = store->attachments.back().parts();
            const auto setup = std::find_if (parts.begin(), parts.end(), [] (auto& p) { return p.name == "setupfile"; });
            EXPECT_TRUE (setup != parts.end() && namesIn (setup->data).contains ("Mine.kvo")) << c.what;
        }
    }
}

// An open swaps its setup in before its follow-up sets the path: a request
// made in between names the setup whose units and method it sends.
TEST_F (CloudSetups, ASupportRequestDuringAnOpenNamesTheSetupItDescribes)
{
    server.route ("/json/", Reply { 200, R"({"status":"success","country":"Finland","city":"Iisalmi"})" });
    const auto method = [this] (bool cloudFit) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->TuneFit_Cloud = cloudFit;
    };
    method (true);
    const auto cloudSetup = makeCurrentSetup ("Cloudy");
    method (false);
    makeCurrentSetup ("Local");

    auto open = controller->files().readSetupBeside (cloudSetup.getFullPathName());
    controller->files().swapInSetup (open);
    ASSERT_TRUE (controller->files().isSetupAheadOfPath());
    EXPECT_EQ (SupportRequest (*controller, cloud()).send ({ "DoNotAttach", "x", {} }, status), "MessageSent");
    EXPECT_TRUE (controller->files().finishSetupOpen (open));

    std::lock_guard<std::mutex> g (store->lock);
    ASSERT_EQ (store->supportRequests.size(), 1u);
    EXPECT_EQ (store->supportRequests[0].field ("setup_kvo"), "Cloudy.kvo");
    EXPECT_EQ (store->supportRequests[0].field ("tunefit_method"), "cloud");
}

// An import swaps its setup in before it copies its data folder and stores
// it in "Setup Files" beside the message thread: a request made meanwhile
// names the file the imported setup is stored in (not the one open before,
// nor the one it came from), with that setup's units and method, and packs
// that file once it is written, with its data (never an older setup of that
// name, which the import replaces).
TEST_F (CloudSetups, ASupportRequestDuringAnImportNamesAndPacksTheSetupItDescribes)
{
    const auto program = importingAsTheProgram();
    const auto method = [this] (bool cloudFit) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->activeGroup()->TuneFit_Cloud = cloudFit;
    };
    const auto previous = writePreviousVersionSetup ("Cloudy");
    const auto target = folder.getChildFile ("Cloudy.kvo");
    const auto entryText = [] (const juce::MemoryBlock& zip, const juce::String& name) {
        juce::MemoryInputStream in (zip, false);
        juce::ZipFile z (in);
        std::unique_ptr<juce::InputStream> entry (z.createStreamForEntry (z.getIndexOfFileName (name)));
        return entry != nullptr ? entry->readEntireStreamAsString() : juce::String ("(no entry)");
    };

    // The request comes while the data folder is copied, and as the write
    // begins; last with a disk that "fills up" for the write, which keeps the
    // older file: the request then fails, it packs no other setup's file.
    struct Row { const char* wait; bool diskFull; };
    for (const auto& row : { Row { "Copying the imported setup's data folder", false },
                             Row { "Writing the imported setup", false }, Row { "Writing the imported setup", true } })
    {
        const juce::String wait = juce::String (row.wait) + (row.diskFull ? ", disk full" : "");
        method (false);
        makeCurrentSetup ("Local");
        ASSERT_TRUE (target.replaceWithText ("an older setup of this name"));
        alerts.answers = { Alerts::Answer::yes };
        juce::String pathInTheGap, sent;
        std::atomic<bool> requestEnded { false };
        std::thread request;
        const JoinAtEnd join { request };
        const auto waiting = logger.countContaining ("Waiting for the imported setup's file");
        rlimit fileSize {};
        ::getrlimit (RLIMIT_FSIZE, &fileSize);
        const auto diskBack = [fileSize] { ::setrlimit (RLIMIT_FSIZE, &fileSize); };
        logger.onceWhenLogged (row.wait, [&] {
            {
                std::lock_guard<std::mutex> g (controller->controllerMutex);
                pathInTheGap = controller->files().setupPathLocked();
            }
            request = std::thread ([&] {
                sent = SupportRequest (*controller, cloud()).send ({ "AttachSetup", "x", {} }, nullptr);
                requestEnded = true;
            });
            // The import goes on once the request has taken what it sends.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
            while (! requestEnded && logger.countContaining ("Waiting for the imported setup's file") == waiting
                   && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (row.diskFull)
            {
                std::signal (SIGXFSZ, SIG_IGN);
                rlimit small = fileSize;
                small.rlim_cur = 256;
                ::setrlimit (RLIMIT_FSIZE, &small);
                logger.onceWhenLogged ("Catch error in open file for writing", diskBack);
            }
        });
        std::optional<MainController::ImportResult> result;
        SetupOpening::import (*controller, previous.getFullPathName(), [&result] (auto r) { result = r; });
        ASSERT_TRUE (messageLoop.dispatchUntil ([&] { return result.has_value() && ! SetupOpening::running (*controller); }))
            << wait;
        logger.onceWhenLogged ({}, nullptr);   // one never reached does not outlive its row
        diskBack();
        ASSERT_TRUE (request.joinable()) << wait;
        request.join();
        EXPECT_EQ (pathInTheGap, target.getFullPathName()) << wait;
        std::lock_guard<std::mutex> g (store->lock);
        if (row.diskFull)
        {
            EXPECT_EQ (*result, MainController::ImportResult::notSaved) << wait;
            EXPECT_EQ (sent, "CompressFailed") << wait;
            EXPECT_TRUE (store->supportRequests.empty()) << wait;
            EXPECT_TRUE (store->attachments.empty()) << wait;
            EXPECT_EQ (target.loadFileAsString(), "an older setup of this name") << wait;
            continue;
        }
        EXPECT_EQ (*result, MainController::ImportResult::imported) << wait;
        EXPECT_EQ (sent, "MessageSent") << wait;

        ASSERT_EQ (store->supportRequests.size(), 1u) << wait;
        EXPECT_EQ (store->supportRequests[0].field ("setup_kvo"), "Cloudy.kvo") << wait;
        EXPECT_EQ (store->supportRequests[0].field ("tunefit_method"), "cloud") << wait;
        ASSERT_EQ (store->attachments.size(), 1u) << wait;
        const auto parts = store->attachments.back().parts();
        const auto packed = std::find_if (parts.begin(), parts.end(), [] (auto& p) { return p.name == "setupfile"; });
        ASSERT_TRUE (packed != parts.end()) << wait;
        EXPECT_TRUE (entryText (packed->data, "Cloudy.kvo").contains ("Magic: RNX4_v2")) << wait;
        EXPECT_EQ (entryText (packed->data, "_Cloudy/Group_1/own.wav"), "") << wait;
        store->supportRequests.clear();
        store->attachments.clear();
    }
}

// The support window's Cancel while its request waits for an import's setup
// file ends the request then ("Cancelling..." is not held by the import's
// copy and write): the import, held before it copies its data folder, goes
// on only once the request has ended, or a bounded wait has passed. Nothing is
// sent, no archive is left, and the import still stores its setup.
TEST_F (CloudSetups, ACancelEndsASupportRequestsWaitForTheImportsFile)
{
    const auto program = importingAsTheProgram();
    const auto previous = writePreviousVersionSetup ("Cloudy");
    makeCurrentSetup ("Local");
    alerts.answers = { Alerts::Answer::yes };

    HttpAbort cancel;   // what the support window's Cancel aborts
    std::promise<void> waiting;
    std::promise<juce::String> ended;
    auto waitingSeen = waiting.get_future();
    auto endedSeen = ended.get_future();
    std::thread request;
    const JoinAtEnd join { request };
    bool endedBeforeTheWrite = false;
    // Within the test's wait for the import, so a request held to the write fails here.
    const auto holdAtMost = std::chrono::milliseconds (kHangLimitMs / 2);
    logger.onceWhenLogged ("Copying the imported setup's data folder", [&] {
        logger.onceWhenLogged ("Waiting for the imported setup's file", [&] { waiting.set_value(); });
        request = std::thread ([&] {
            ended.set_value (SupportRequest (*controller, cloud()).send ({ "AttachSetup", "x", {} }, nullptr, &cancel));
        });
        if (waitingSeen.wait_for (holdAtMost) != std::future_status::ready)
            return;
        cancel.abort();
        endedBeforeTheWrite = endedSeen.wait_for (holdAtMost) == std::future_status::ready;
    });
    std::optional<MainController::ImportResult> result;
    SetupOpening::import (*controller, previous.getFullPathName(), [&result] (auto r) { result = r; });
    ASSERT_TRUE (messageLoop.dispatchUntil ([&] { return result.has_value() && ! SetupOpening::running (*controller); }));
    logger.onceWhenLogged ({}, nullptr);
    ASSERT_TRUE (request.joinable()) << "the import copied no data folder";
    request.join();

    EXPECT_TRUE (endedBeforeTheWrite) << "the Cancel was held until the import had written its setup";
    EXPECT_EQ (endedSeen.get(), "Cancelled");
    EXPECT_EQ (*result, MainController::ImportResult::imported);
    EXPECT_TRUE (folder.getChildFile ("Cloudy.kvo").loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_FALSE (folder.getChildFile ("setup.zip").exists());
    std::lock_guard<std::mutex> g (store->lock);
    EXPECT_TRUE (store->supportRequests.empty());
    EXPECT_TRUE (store->attachments.empty());
}

// A request took the setup open (its units and its file's path) just before
// an import of the same name was chosen; the import stores its setup over
// that file while the request packs it: the request fails rather than send
// the imported setup's file with the units of the one open before.
TEST_F (CloudSetups, AnImportOfTheSameNameStoredWhileTheSetupIsPackedFailsTheRequest)
{
    const auto program = importingAsTheProgram();
    const auto previous = writePreviousVersionSetup ("Cloudy");
    makeCurrentSetup ("Cloudy");

    std::atomic<bool> packing { false }, imported { false };
    logger.onceWhenLogged ("Compressing setup file...", [&] {
        packing = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
        while (! imported && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    juce::String sent;
    std::thread request ([&] { sent = SupportRequest (*controller, cloud()).send ({ "AttachSetup", "x", {} }, nullptr); });
    struct Join
    {
        std::thread& t;
        std::atomic<bool>& letGo;
        ~Join()
        {
            letGo = true;
            if (t.joinable())
                t.join();
        }
    } join { request, imported };
    ASSERT_TRUE (messageLoop.dispatchUntil ([&] { return packing.load(); }));

    alerts.answers = { Alerts::Answer::yes };
    std::optional<MainController::ImportResult> result;
    SetupOpening::import (*controller, previous.getFullPathName(), [&result] (auto r) { result = r; });
    ASSERT_TRUE (messageLoop.dispatchUntil ([&] { return result.has_value() && ! SetupOpening::running (*controller); }));
    EXPECT_EQ (*result, MainController::ImportResult::imported);
    imported = true;
    request.join();

    EXPECT_EQ (sent, "CompressFailed");
    std::lock_guard<std::mutex> g (store->lock);
    EXPECT_TRUE (store->supportRequests.empty());
    EXPECT_TRUE (store->attachments.empty());
}

// The unpack of "Studio", ended at `step` as a program that stops there.
static void unpackEndedAt (const juce::File& archive, const juce::File& folder, CloudSetupArchive::Step at)
{
    struct Ended {};
    try
    {
        CloudSetupArchive::unpack (archive, "Studio", folder, {}, nullptr, [at] (CloudSetupArchive::Step step) {
            if (step == at)
                throw Ended {};   // nothing after the step runs
        });
        FAIL() << "the unpack never reached the step";
    }
    catch (const Ended&)
    {
    }
}

// An Open from Cloud that finds what an unpack that did not end left (the
// start's own check could not put it right) puts the user's setup back
// before its own unpack, and its success is never a plain one: the user is
// told where the setup is.
TEST_F (CloudSetups, TheNextOpenFromCloudPutsBackTheSetupAnUnpackLeftAsideAndSaysSo)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    makeCurrentSetup ("Studio");
    auto before = snapshot (folder);
    const auto archive = home.get().getChildFile ("#Studio.zip");
    const auto zip = zipOf ({ { "Studio.kvo", "cloud" }, { "_Studio/Group 1/cloud.txt", "cloud" } }, scratch);
    ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));
    unpackEndedAt (archive, folder, CloudSetupArchive::Step::dataAside);
    ASSERT_FALSE (folder.getChildFile ("Studio.kvo").exists());

    storeArchive ("Other", zipOf ({ { "Other.kvo", "other" } }, scratch));
    EXPECT_EQ (jobs->open ("Other", status), "Success");
    before["Other.kvo"] = "other";
    EXPECT_EQ (snapshot (folder), before);
    const auto shown = alerts.shown();   // told on the message thread, which runs the job here
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Open from Cloud");
    EXPECT_TRUE (shown[0].message.contains (folder.getChildFile ("Studio.kvo").getFullPathName())) << shown[0].message;
}

// The program ended while it opened the last used setup from the cloud,
// between putting the cloud's "Studio.kvo" and its "_Studio" in place. The
// next start puts the user's own setup back before it reads the last used
// setup, so the setup in use is the user's with its data, and says so.
TEST_F (CloudSetups, TheNextStartPutsBackTheSetupAnUnpackLeftAsideBeforeReadingIt)
{
    const auto scratch = home.get().getChildFile ("scratch");
    scratch.createDirectory();
    const auto cloudSetup = cloudSetupText ("Local");
    const auto file = makeCurrentSetup ("Studio");
    ASSERT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), file.getFullPathName());
    const auto before = snapshot (folder);
    const auto archive = home.get().getChildFile ("#Studio.zip");
    const auto zip = zipOf ({ { "Studio.kvo", cloudSetup }, { "_Studio/Group 1/cloud.txt", "cloud" } }, scratch);
    ASSERT_TRUE (archive.replaceWithData (zip.getData(), zip.getSize()));

    unpackEndedAt (archive, folder, CloudSetupArchive::Step::setupPlaced);
    ASSERT_EQ (file.loadFileAsString(), cloudSetup) << "the cloud's setup file stood in the user's place";

    stopController();
    startController();

    EXPECT_EQ (snapshot (folder), before);
    EXPECT_EQ (controller->currentSetupPathSnapshot(), file.getFullPathName());
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_EQ (controller->setup->activeGroup()->Group_Name, "Local");
    }
    const auto shown = alerts.shown();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Open from Cloud");
    EXPECT_TRUE (shown[0].warning);
    EXPECT_TRUE (shown[0].message.contains ("did not end") && shown[0].message.contains (file.getFullPathName()))
        << shown[0].message;
}
