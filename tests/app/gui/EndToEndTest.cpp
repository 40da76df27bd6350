#include "AppProcess.h"
#include "HangLimit.h"
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
const juce::String title = "RNX4  " RNX_VERSION_TEXT;

struct EndToEndTest : ::testing::Test
{
    juce::TemporaryFile temp;
    std::unique_ptr<AppProcess> app;

    void SetUp() override
    {
        temp.getFile().createDirectory();
        app = std::make_unique<AppProcess> (temp.getFile());
    }

    void TearDown() override
    {
        app.reset();
        temp.getFile().deleteRecursively();
    }

    juce::String log() const { return app->logFile().loadFileAsString(); }

    // The settings the program starts with name `file` as its last used setup.
    void setLastUsedSetup (const juce::File& file) const
    {
        const auto cfg = app->settingsFile();
        cfg.getParentDirectory().createDirectory();
        cfg.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"lastUsedSetup\" val=\""
                             + file.getFullPathName() + "\"/>\n</PROPERTIES>\n");
    }
};
} // namespace

TEST_F (EndToEndTest, StartsLogsResumesOnASecondStartAndShutsDownInOrder)
{
    app->startMain();
    juce::Rectangle<int> bounds;
    ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs, &bounds)) << app->logFile().getFullPathName();
    for (int i = 0; i < 100 && bounds.getWidth() != 900; ++i) // mapped first, then placed
    {
        juce::Thread::sleep (50);
        AppProcess::countWindows (title, &bounds);
    }
    EXPECT_EQ (bounds.getWidth(), 900);
    EXPECT_EQ (bounds.getHeight(), 650);

    const auto started = log();
    EXPECT_TRUE (started.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) + "\r\nRNX4 starting...\r\nLog started: "));
    EXPECT_TRUE (started.contains ("\r\nUsing RNX version: " RNX_VERSION_TEXT "\r\n"));
    // The cloud requests run beside the message thread: their lines come a little later.
    for (int i = 0; i < 100 && ! log().contains ("http://127.0.0.1:9/"); ++i)
        juce::Thread::sleep (50);
    EXPECT_TRUE (log().contains ("http://127.0.0.1:9/")) << "the cloud host came from the computer-wide file";
    EXPECT_TRUE (started.contains ("\r\nUsing config file: " + app->settingsFile().getFullPathName() + "\r\n"));

    // A second start hands over to the running copy and ends.
    const auto second = app->start();
    EXPECT_EQ (AppProcess::waitFor (second, kHangLimitMs), 0);
    for (int i = 0; i < 100 && ! log().contains ("Resuming UI"); ++i)
        juce::Thread::sleep (50);
    EXPECT_TRUE (log().contains ("\r\nCommand ID: 21 triggered\r\nResuming UI\r\n"));
    EXPECT_TRUE (app->running());
    EXPECT_EQ (app->countWindows (title), 1);

    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
    const auto finished = log();
    EXPECT_TRUE (finished.fromLastOccurrenceOf ("\r\n", false, false).isEmpty());
    EXPECT_TRUE (finished.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: "));

    auto xml = juce::parseXML (app->settingsFile());
    ASSERT_NE (xml, nullptr);
    for (auto* key : { "created", "Window_Width", "Window_Height", "Window_X", "Window_Y" })
        EXPECT_NE (xml->getChildByAttribute ("name", key), nullptr) << key;
    EXPECT_EQ (xml->getChildByAttribute ("name", "Window_Width")->getIntAttribute ("val"), 900);

    // Restarted, it keeps the first-start stamp and a fresh banner follows the old log.
    const auto created = xml->getChildByAttribute ("name", "created")->getStringAttribute ("val");
    app->startMain();
    ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs));
    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
    EXPECT_EQ (log().indexOf (finished), 0);
    EXPECT_EQ (juce::parseXML (app->settingsFile())->getChildByAttribute ("name", "created")->getStringAttribute ("val"), created);
}

// A second start hands over to the copy already running and says so on its
// standard output, ending with 0; beside a copy that holds the lock but does
// not answer (hung, stopped in a debugger) it says that on its standard
// error and ends with 1, never as if it had handed over. The copy already
// running stands in here as what the second start meets of it: the lock
// held, and its socket answering, or taking the request in and never
// answering.
TEST_F (EndToEndTest, ASecondStartSaysItHandedOverAndFailsBesideACopyThatDoesNotAnswer)
{
    const auto folder = temp.getFile().getChildFile ("run/Varkelo");   // under the XDG_RUNTIME_DIR it is given
    const auto out = temp.getFile().getChildFile ("stdout.txt");
    const auto err = temp.getFile().getChildFile ("stderr.txt");
    struct Case
    {
        const char* name;
        bool answers;
        int status;
    };
    for (const auto& c : { Case { "a copy that answers", true, 0 }, Case { "a copy that does not answer", false, 1 } })
    {
        SCOPED_TRACE (c.name);
        out.deleteFile();
        err.deleteFile();
        InstanceChannel running (folder);
        ASSERT_EQ (running.claim(), InstanceChannel::Claim::first);
        int silent = -1;
        if (c.answers)
            ASSERT_TRUE (running.startListening ([] {}));
        else
        {
            silent = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            const auto path = folder.getChildFile ("rnx4.sock").getFullPathName().toStdString();
            ASSERT_LT (path.size(), sizeof (addr.sun_path));
            std::memcpy (addr.sun_path, path.c_str(), path.size() + 1);
            ASSERT_EQ (::bind (silent, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)), 0);
            ASSERT_EQ (::listen (silent, 4), 0);
        }

        const auto second = app->start();
        const int status = AppProcess::waitFor (second, kHangLimitMs);
        if (status < 0)
        {
            ::kill (second, SIGKILL);
            AppProcess::waitFor (second, 5000);
        }
        if (silent >= 0)
        {
            ::close (silent);
            folder.getChildFile ("rnx4.sock").deleteFile();
        }
        EXPECT_EQ (status, c.status);
        const auto said = out.loadFileAsString(), complained = err.loadFileAsString();
        EXPECT_EQ (said.contains ("RNX4 is already running for this user: handed over to the copy already running, "
                                  "which shows its window.\n"),
                   c.answers)
            << said;
        EXPECT_EQ (complained.contains ("RNX4 is already running but did not answer.\n"), ! c.answers) << complained;
    }
}

TEST_F (EndToEndTest, ThePlaceFromTheLastRunIsRestored)
{
    const auto cfg = app->settingsFile();
    cfg.getParentDirectory().createDirectory();
    cfg.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                         "  <VALUE name=\"Window_Width\" val=\"1000\"/>\n  <VALUE name=\"Window_Height\" val=\"700\"/>\n"
                         "  <VALUE name=\"Window_X\" val=\"150\"/>\n  <VALUE name=\"Window_Y\" val=\"60\"/>\n"
                         "  <VALUE name=\"theme\" val=\"light\"/>\n</PROPERTIES>\n");
    app->startMain();
    const juce::Rectangle<int> saved (150, 60, 1000, 700);
    juce::Rectangle<int> bounds;
    ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs, &bounds));
    for (int i = 0; i < 100 && bounds != saved; ++i) // mapped first, then placed
    {
        juce::Thread::sleep (50);
        AppProcess::countWindows (title, &bounds);
    }
    EXPECT_EQ (bounds, saved);
    EXPECT_FALSE (app->logFile().loadFileAsString().contains ("created"));
    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
    EXPECT_FALSE (cfg.loadFileAsString().contains ("\"created\"")) << "not a first start";
}

TEST_F (EndToEndTest, SigtermRunsTheShutdownStepsLikeSigint)
{
    app->startMain();
    ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs));
    EXPECT_EQ (app->interrupt (kHangLimitMs, SIGTERM), 0) << "ended by the signal instead of quitting";
    const auto finished = log();
    EXPECT_TRUE (finished.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << finished;
    EXPECT_NE (juce::parseXML (app->settingsFile())->getChildByAttribute ("name", "Window_Width"), nullptr)
        << "the window's place was stored on the way out";
}

TEST_F (EndToEndTest, WithoutADisplayItSaysSoAndEndsWithAnError)
{
    // No DISPLAY is no display, even when something serves ":0" (a desktop,
    // another job's server): the window must not open there.
    const auto unserved = AppProcess::unservedDisplay();
    const struct { std::string display; juce::String says; } cases[] {
        { "", "no display is available (DISPLAY is not set)" },
        { unserved, "no display is available (cannot open display \"" + juce::String (unserved) + "\")" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("DISPLAY=" + c.display);
        const auto stderrFile = temp.getFile().getChildFile ("stderr.txt");
        stderrFile.deleteFile();
        const auto pid = app->start (c.display);
        const int code = AppProcess::waitFor (pid, kHangLimitMs);
        if (code < 0) // it opened a window somewhere
        {
            ::kill (pid, SIGKILL);
            AppProcess::waitFor (pid, 5000);
        }
        EXPECT_EQ (code, 1) << "no crash, an error code";
        EXPECT_TRUE (stderrFile.loadFileAsString().contains (c.says)) << stderrFile.loadFileAsString();
        EXPECT_FALSE (app->settingsFile().exists()) << "nothing started";
    }
}

TEST_F (EndToEndTest, AFifoAsTheLastUsedSetupDoesNotHoldUpStartUp)
{
    const auto fifo = temp.getFile().getChildFile ("pipe.kvo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    setLastUsedSetup (fifo);
    app->startMain();
    EXPECT_TRUE (app->waitForWindow (title, kHangLimitMs));
    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
}

// A last used setup of the previous version (the program ended without its
// quit's save) is converted once the window is up: the converted file and
// its data reach "Setup Files", and a SIGTERM then ends the program as ever.
TEST_F (EndToEndTest, AnOlderLastUsedSetupIsConvertedOnceTheWindowIsUp)
{
    const auto old = temp.getFile().getChildFile ("old/Old room.kvo");
    ASSERT_TRUE (old.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (RNX_TESTS_DIR).getChildFile ("controller/golden/previous_version.kvo").copyFileTo (old));
    ASSERT_TRUE (old.getSiblingFile ("_Old room/Group_1").createDirectory());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (old.getSiblingFile ("_Old room/Group_1/m" + juce::String (i) + ".wav").replaceWithText ("cal"));
    setLastUsedSetup (old);
    app->startMain();
    ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs));
    const auto setupFiles = temp.getFile().getChildFile ("Documents/Varkelo/RNX4/Setup Files");
    const auto converted = setupFiles.getChildFile ("Old room.kvo");
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
    while (! converted.existsAsFile() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (50);
    ASSERT_TRUE (converted.existsAsFile()) << "the start-up never converted the setup";
    EXPECT_EQ (setupFiles.getChildFile ("_Old room/Group_1").findChildFiles (juce::File::findFiles, false).size(), 100);
    EXPECT_EQ (app->interrupt (kHangLimitMs, SIGTERM), 0);
    EXPECT_TRUE (old.loadFileAsString().contains ("Magic: RNX4_v2")) << "the quit saved the setup";
}
