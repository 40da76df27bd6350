#include "AppProcess.h"
#include "HangLimit.h"
#include "PrivateXServer.h"
#include "WindowProperties.h"
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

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
    void setLastUsedSetup (const juce::File& file)
    {
        const auto cfg = app->settingsFile();
        app->watched.addIfNotAlreadyThere (file.getParentDirectory().getFullPathName());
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

namespace
{
// The viewable window of this title anywhere under `w` (a window manager
// puts it inside a frame of its own).
Window findTitled (Display* d, Window w, const juce::String& wanted)
{
    // The title as the window gives it (UTF8_STRING, which XFetchName does not read).
    bool match = false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, w, XInternAtom (d, "WM_NAME", False), 0, 1024, False, AnyPropertyType, &type, &format,
                            &items, &after, &data)
            == Success
        && data != nullptr)
    {
        match = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items) == wanted;
        XFree (data);
    }
    XWindowAttributes a {};
    if (match && XGetWindowAttributes (d, w, &a) != 0 && a.map_state == IsViewable)
        return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = findTitled (d, children[i], wanted);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// The window of this title with its frame on the screen (its own bounds
// where no window manager frames it), and the screen's user area.
struct FramedPlace
{
    juce::Rectangle<int> outer, area;
    bool framed = false;
};

std::optional<FramedPlace> framedPlace (const std::string& display, const juce::String& wanted)
{
    Display* d = XOpenDisplay (display.c_str());
    if (d == nullptr)
        return std::nullopt;
    std::optional<FramedPlace> place;
    const auto root = DefaultRootWindow (d);
    if (const auto w = findTitled (d, root, wanted))
    {
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes a {};
        const auto frame = windowNumbers (d, w, "_NET_FRAME_EXTENTS");   // left, right, top, bottom
        const auto work = windowNumbers (d, root, "_NET_WORKAREA");
        if (XTranslateCoordinates (d, w, root, 0, 0, &x, &y, &child) && XGetWindowAttributes (d, w, &a))
        {
            FramedPlace p;
            p.framed = frame.size() == 4;
            const auto f = p.framed ? frame : std::vector<long> { 0, 0, 0, 0 };
            p.outer = { (int) (x - f[0]), (int) (y - f[2]), (int) (a.width + f[0] + f[1]), (int) (a.height + f[2] + f[3]) };
            p.area = work.size() >= 4 ? juce::Rectangle<int> ((int) work[0], (int) work[1], (int) work[2], (int) work[3])
                                      : juce::Rectangle<int> (0, 0, DisplayWidth (d, 0), DisplayHeight (d, 0));
            place = p;
        }
    }
    XCloseDisplay (d);
    return place;
}

// A window manager that frames windows (openbox) on a display, for as long
// as this object lives; `running` false when there is none.
struct FramingWindowManager
{
    pid_t pid = -1;
    bool running = false;

    explicit FramingWindowManager (const std::string& display)
    {
        // A window manager that ends before it named itself (on a loaded
        // machine it was seen failing to open a display that takes
        // connections) is started again, a few times.
        for (int start = 0; start < 3 && ! running; ++start)
        {
            pid = launch (display);
            // It is there once it names itself on the root window.
            for (int waited = 0; pid > 0 && waited < 20000 && ! running; waited += 50)
            {
                if (Display* d = XOpenDisplay (display.c_str()))
                {
                    running = ! windowNumbers (d, DefaultRootWindow (d), "_NET_SUPPORTING_WM_CHECK").empty()
                              && ! windowNumbers (d, DefaultRootWindow (d), "_NET_WORKAREA").empty();
                    XCloseDisplay (d);
                }
                if (running)
                    break;
                int status = 0;
                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    pid = -1;   // ended: started again
                    break;
                }
                juce::Thread::sleep (50);
            }
            if (! running && pid > 0)
            {
                ::kill (pid, SIGTERM);
                AppProcess::waitFor (pid, 10000);
                pid = -1;
            }
        }
    }

    static pid_t launch (const std::string& display)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::setenv ("DISPLAY", display.c_str(), 1);
            // The system's own data and configuration folders: earlier
            // fixtures of this binary point them at folders of their own,
            // where the window manager finds no theme and ends at once.
            for (auto* v : { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
                ::unsetenv (v);
            if (FILE* f = std::freopen ("/dev/null", "w", stderr)) { (void) f; }
            ::execlp ("openbox", "openbox", "--sm-disable", (char*) nullptr);
            ::_exit (127);
        }
        return child;
    }

    ~FramingWindowManager()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            AppProcess::waitFor (pid, 10000);
        }
    }
};
} // namespace

// The main window opens where the user left it, frame included, at every
// start: under a window manager that frames it (which puts a frame's corner
// where a window asks to go) and without one, on a screen of the test's
// own. A place kept on a larger screen comes wholly onto a smaller one, and
// then stays there too.
TEST_F (EndToEndTest, TheWindowOpensWhereItWasLeftFrameIncludedAtEveryStart)
{
    if (std::system ("command -v openbox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no window manager that frames windows (openbox; scripts/deps installs it)";
    struct Row
    {
        const char* what;
        bool framed;
        const char* kept;   // Window_X, _Y, _Width, _Height; none: the first start's place
    };
    const Row rows[] {
        { "framed, first start's place", true, nullptr },
        { "framed, kept at 130, 190 on a taller screen", true, "130 190 900 650" },
        { "no window manager, kept at 130, 190 on a taller screen", false, "130 190 900 650" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PrivateXServer server ("1280x800x24");
        if (server.display.empty())
            GTEST_SKIP() << "no X server of the test's own could be started";
        std::unique_ptr<FramingWindowManager> manager;
        if (row.framed)
        {
            manager = std::make_unique<FramingWindowManager> (server.display);
            ASSERT_TRUE (manager->running) << "the window manager never started";
        }
        const auto cfg = app->settingsFile();
        cfg.getParentDirectory().createDirectory();
        juce::String settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        if (row.kept != nullptr)
        {
            const auto v = juce::StringArray::fromTokens (row.kept, false);
            settings << "  <VALUE name=\"Window_X\" val=\"" << v[0] << "\"/>\n  <VALUE name=\"Window_Y\" val=\"" << v[1]
                     << "\"/>\n  <VALUE name=\"Window_Width\" val=\"" << v[2] << "\"/>\n  <VALUE name=\"Window_Height\" val=\""
                     << v[3] << "\"/>\n";
        }
        cfg.replaceWithText (settings + "</PROPERTIES>\n");

        std::vector<juce::Rectangle<int>> seen;
        for (int start = 0; start < 3; ++start)
        {
            app->mainPid = app->start (server.display);
            // Settled: framed where a window manager frames it, wholly in the
            // user area, and the same for half a second (a loaded desktop
            // tells the frame, and so the window's fit, late).
            std::optional<FramedPlace> place, last;
            int still = 0;
            const auto end = juce::Time::getMillisecondCounter() + 30000;
            while (still < 10 && juce::Time::getMillisecondCounter() < end)
            {
                juce::Thread::sleep (50);
                place = framedPlace (server.display, title);
                const bool ready = place.has_value() && place->framed == row.framed
                                   && place->area.contains (place->outer);
                still = ready && last.has_value() && last->outer == place->outer ? still + 1 : 0;
                last = ready ? place : std::nullopt;
            }
            ASSERT_EQ (still, 10) << "start " << start << ": the window never settled wholly in the user area"
                                  << (place.has_value() ? ", last at " + place->outer.toString() + " in "
                                                              + place->area.toString()
                                                        : juce::String())
                                  << "\n" << log();
            EXPECT_TRUE (place->area.contains (place->outer))
                << "start " << start << ": the window with its frame, " << place->outer.toString()
                << ", reaches past the user area " << place->area.toString();
            seen.push_back (place->outer);
            ASSERT_EQ (app->interrupt (kHangLimitMs), 0);
        }
        EXPECT_EQ (seen[1], seen[0]) << seen[0].toString() << " then " << seen[1].toString();
        EXPECT_EQ (seen[2], seen[0]) << seen[0].toString() << " then " << seen[2].toString();
        if (row.kept != nullptr)
        {
            EXPECT_EQ (seen[0].getX(), 130) << "only moved as far as the screen asks";
        }
        cfg.deleteFile();
    }
}

// A second start while the first still asks its start-up question (no last
// setup, a template: "load it?") hands over at once: the first copy listens
// from its start on, and gives its question the keyboard back from a window
// that had taken it.
TEST_F (EndToEndTest, ASecondStartDuringTheStartUpsQuestionHandsOverAndBringsTheQuestionForward)
{
    const auto templateSetup = temp.getFile().getChildFile (".local/share/Varkelo/RNX4/TemplateSetup/template.kvo");
    ASSERT_TRUE (templateSetup.getParentDirectory().createDirectory());
    ASSERT_TRUE (templateSetup.replaceWithText ("-"));
    const auto waitUntil = [] (const std::function<bool()>& condition, int ms) {
        for (int waited = 0; waited < ms && ! condition(); waited += 50)
            juce::Thread::sleep (50);
        return condition();
    };
    const juce::String question = "Load Template RNX Setup";

    app->startMain();
    ASSERT_TRUE (waitUntil ([&] { return AppProcess::focusedWindow() == question; }, 30000)) << log();

    // Another program's window takes the keyboard.
    Display* d = XOpenDisplay (nullptr);
    ASSERT_NE (d, nullptr);
    const auto cover = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 400, 300, 0, 0, 0);
    XStoreName (d, cover, "Cover");
    XMapRaised (d, cover);
    XSync (d, False);
    const bool covered = waitUntil ([&] {
        XSetInputFocus (d, cover, RevertToParent, CurrentTime);
        XSync (d, False);
        return AppProcess::focusedWindow() == "Cover";
    }, 10000);

    const auto second = covered ? app->start() : -1;
    const int code = covered ? AppProcess::waitFor (second, 5000) : -1;
    if (second > 0 && code < 0)
    {
        ::kill (second, SIGKILL);
        AppProcess::waitFor (second, 5000);
    }
    const bool forward = covered && waitUntil ([&] { return AppProcess::focusedWindow() == question; }, 10000);
    XDestroyWindow (d, cover);
    XCloseDisplay (d);
    ASSERT_TRUE (covered) << "the cover never took the keyboard";
    EXPECT_EQ (code, 0) << "the second start did not hand over at once";
    EXPECT_TRUE (forward) << "the question did not get the keyboard back: " << AppProcess::focusedWindow();
    EXPECT_EQ (AppProcess::countWindows (question), 1);
    EXPECT_EQ (app->interrupt (kHangLimitMs, SIGTERM), 0);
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
    // A folder of its own: the last setup's folder is the user's, watched
    // for disk calls on the message thread, and the home holds the log.
    const auto fifo = temp.getFile().getChildFile ("pipes/pipe.kvo");
    ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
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

// A start on a disk that does not answer (a dead network mount under "Setup
// Files", under the last setup's data folder, or under the program's own
// folders: the settings', the log's; the watch preloaded as its stand-in): the message thread never waits for it, so a window says what
// the start waits for, a SIGTERM ends the held start at once, and once the
// disk answers the main window comes.
TEST_F (EndToEndTest, AStartOnASilentDiskTellsWhatItWaitsForAndEndsAtASigterm)
{
#if defined(__SANITIZE_ADDRESS__)
    // The watch's library, preloaded as the silent disk's stand-in, comes
    // before the address checker's runtime, which then never starts the
    // program (it stands silent); the race-checked and plain builds run it.
    GTEST_SKIP() << "the disk's stand-in cannot be preloaded ahead of the address checker's runtime";
#endif
    const juce::String waitingTitle = "RNX4";
    enum class Held { setups, dataFolder, settings, log, system };
    struct Row
    {
        const char* name;
        Held held;
        bool answersLater;         // the disk answers, else SIGTERM while held
    };
    for (const auto& row : { Row { "setups' folder, SIGTERM", Held::setups, false },
                             Row { "data folder, SIGTERM", Held::dataFolder, false },
                             Row { "setups' folder, answers", Held::setups, true },
                             Row { "settings' folder, SIGTERM", Held::settings, false },
                             Row { "log's folder, SIGTERM", Held::log, false },
                             Row { "settings' folder, answers", Held::settings, true },
                             Row { "the program's System folder, SIGTERM", Held::system, false } })
    {
        const bool lastSetupElsewhere = row.held == Held::dataFolder;
        SCOPED_TRACE (row.name);
        TearDown();
        SetUp();
        const auto hold = temp.getFile().getChildFile ("disk-held");
        ASSERT_TRUE (hold.create());
        auto heldFolder = app->setupFiles();
        if (row.held == Held::settings)
            heldFolder = app->settingsFile().getParentDirectory();
        if (row.held == Held::log)
            heldFolder = app->logFile().getParentDirectory();
        if (row.held == Held::system)
            heldFolder = app->setupFiles().getSiblingFile ("System");
        if (lastSetupElsewhere)
        {
            const auto old = temp.getFile().getChildFile ("old/Old room.kvo");
            ASSERT_TRUE (old.getParentDirectory().createDirectory());
            ASSERT_TRUE (juce::File (RNX_TESTS_DIR).getChildFile ("controller/golden/previous_version.kvo").copyFileTo (old));
            ASSERT_TRUE (old.getSiblingFile ("_Old room").createDirectory());
            setLastUsedSetup (old);
            heldFolder = old.getSiblingFile ("_Old room");
        }
        app->environment = { std::string ("LD_PRELOAD=") + RNX_FSWATCH_LIBRARY,
                             "RNX_FSWATCH_HOLD_WHILE=" + hold.getFullPathName().toStdString(),
                             "RNX_FSWATCH_HOLD_UNDER=" + heldFolder.getFullPathName().toStdString() };

        app->startMain();
        ASSERT_TRUE (app->waitForWindow (waitingTitle, kHangLimitMs)) << "no word of the wait: " << log();
        EXPECT_EQ (AppProcess::countWindows (title), 0);
        if (row.answersLater)
        {
            ASSERT_TRUE (hold.deleteFile());
            EXPECT_TRUE (app->waitForWindow (title, kHangLimitMs)) << log();
            EXPECT_EQ (app->interrupt (kHangLimitMs, SIGTERM), 0);
        }
        else
        {
            EXPECT_EQ (app->interrupt (kHangLimitMs, SIGTERM), 1) << "the held start did not end at once";
            // Nothing can be written under a held log's folder.
            const auto told = row.held == Held::log ? temp.getFile().getChildFile ("stderr.txt").loadFileAsString() : log();
            EXPECT_TRUE (told.contains ("the start still waits for")) << told;
            EXPECT_TRUE (told.contains (heldFolder.getFullPathName())) << told;
            // Only the folder that does not answer is named, by the window
            // (its line in the log) and at the end, among folders that answer.
            std::vector<juce::File> answering;
            if (row.held == Held::system)
                answering = { app->setupFiles(), app->setupFiles().getSiblingFile ("DSP") };
            if (row.held == Held::settings)
                answering = { app->logFile().getParentDirectory() };
            for (const auto* where : { "The start's wait is shown", "the start still waits for" })
            {
                SCOPED_TRACE (where);
                if (answering.empty())
                    continue;
                ASSERT_TRUE (told.contains (where)) << told;
                // The window's line is one line; the end's names one folder a line, to the log's end.
                auto named = told.fromFirstOccurrenceOf (where, false, false);
                if (juce::String (where).startsWith ("The start"))
                    named = named.upToFirstOccurrenceOf ("\n", false, false);
                EXPECT_TRUE (named.contains (heldFolder.getFullPathName())) << named;
                for (const auto& folder : answering)
                    EXPECT_FALSE (named.contains (folder.getFullPathName())) << named;
            }
            hold.deleteFile();
        }
    }
}
