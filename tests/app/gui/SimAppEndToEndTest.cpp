#include "AppProcess.h"
#include "XInput.h"
#include "PrivateXServer.h"
#include "HangLimit.h"
#include "SimRoom.h"
#include "network/vrkVNetEngine.h"

#include <gtest/gtest.h>

// The program on the simulated room, driven from outside through the X
// server: it starts on the room's setup, the units come on line on the main
// page's grid, a wheel turn on the level slider reaches the units, and it quits.
namespace
{
const juce::String title = "RNX4  " RNX_VERSION_TEXT;

struct SimAppEndToEndTest : ::testing::Test
{
    juce::TemporaryFile temp;
    std::unique_ptr<AppProcess> app;

    void SetUp() override
    {
        temp.getFile().createDirectory();
        app = std::make_unique<AppProcess> (temp.getFile());
        app->binary = RNX_SIM_APP_BINARY;
    }

    void TearDown() override
    {
        app.reset();
        temp.getFile().deleteRecursively();
    }

    // One value of the program's status file ("online", "shown", "gain",
    // "setup", "page"); -1 or empty when it is not there.
    juce::String statusText (const juce::String& key) const
    {
        for (auto& line : juce::StringArray::fromLines (temp.getFile().getChildFile ("sim-status.txt").loadFileAsString()))
            if (line.startsWith (key + " "))
                return line.fromFirstOccurrenceOf (" ", false, false);
        return {};
    }

    juce::int64 status (const juce::String& key) const
    {
        const auto text = statusText (key);
        return text.isEmpty() ? -1 : text.getLargeIntValue();
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            if (condition())
                return true;
            juce::Thread::sleep (50);
        }
        return condition();
    }

    static int run (const juce::String& command)
    {
        return std::system (command.toRawUTF8());
    }

    // Starts the program on the room's setup (every unit placed, the level
    // at -30 dB) as the last used one; the window's bounds come back.
    void startOn (sim::SimRoom& room, const juce::File& setup, juce::Rectangle<int>& bounds)
    {
        ASSERT_NO_FATAL_FAILURE (lastUsed (room, setup));
        app->startMain();
        ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs, &bounds));
    }

    // What the program did before its X server ends under it.
    enum class BeforeTheLoss
    {
        idle,
        // asking the server about its window with the controller's lock held
        lockHeld,
        // flooded with property changes it has not read yet
        flooded
    };

    // Ends the program's own X server under it; the program must end
    // through its shutdown steps: the window's place stored, the setup
    // written, the units put to standby with nothing sent after.
    void loseTheDisplayAndExpectTheShutdown (BeforeTheLoss before)
    {
        PrivateXServer server;
        if (server.display.empty())
            GTEST_SKIP() << "Xvfb is not installed";
        sim::SimRoom room;
        const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
        ASSERT_NO_FATAL_FAILURE (lastUsed (room, setup));
        ASSERT_NO_FATAL_FAILURE (askForStandbyAtQuit (setup));
        app->mainPid = app->start (server.display);
        ASSERT_TRUE (waitFor ([&] { return status ("online") == (juce::int64) room.units().size()
                                           && statusText ("page") == "MonitorController"; }, kHangLimitMs))
            << app->logFile().loadFileAsString();
        const auto stale = juce::Time (2001, 0, 1, 0, 0);
        ASSERT_TRUE (setup.setLastModificationTime (stale));
        const auto hold = temp.getFile().getChildFile (before == BeforeTheLoss::lockHeld ? "hold-lock" : "hold-events");
        if (before != BeforeTheLoss::idle)
        {
            ASSERT_TRUE (hold.create());
            ASSERT_TRUE (waitFor ([&] { return status ("holding") == 1; }, kHangLimitMs));
        }
        // Far more events than the request buffer has room for requests,
        // all of them in Xlib's queue, handed on to nothing yet.
        if (before == BeforeTheLoss::flooded)
        {
            ASSERT_TRUE (AppProcess::floodWithPropertyChanges (title, 20000, server.display));
            ASSERT_TRUE (temp.getFile().getChildFile ("flooded").create());
            ASSERT_TRUE (waitFor ([&] { return status ("queued") == 1; }, kHangLimitMs));
        }

        server.end();
        if (before == BeforeTheLoss::flooded)
        {
            ASSERT_TRUE (hold.deleteFile());
        }
        const int code = AppProcess::waitFor (app->mainPid, kHangLimitMs);
        ASSERT_GE (code, 0) << "still running without its display\n" << app->logFile().loadFileAsString()
                            << "\n" << AppProcess::threadStacks (app->mainPid);
        app->mainPid = -1;
        EXPECT_EQ (code, 1) << "an error, not a signal";

        const auto log = app->logFile().loadFileAsString();
        EXPECT_TRUE (log.contains ("\r\nThe connection to the display was lost: shutting down\r\n")) << log;
        EXPECT_TRUE (log.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << log;
        EXPECT_GT (setup.getLastModificationTime(), stale) << "the setup was written on the way out";
        auto xml = juce::parseXML (app->settingsFile());
        ASSERT_NE (xml, nullptr);
        auto* width = xml->getChildByAttribute ("name", "Window_Width");
        ASSERT_NE (width, nullptr) << "the window's place was stored";
        EXPECT_EQ (width->getIntAttribute ("val"), 900);
        expectStandbyLast ((int) room.units().size());
    }

    // The setup asks for the units' standby when the program quits.
    static void askForStandbyAtQuit (const juce::File& setup)
    {
        auto text = setup.loadFileAsString();
        ASSERT_TRUE (text.contains ("AutomaticShutDown: 0"));
        ASSERT_TRUE (setup.replaceWithText (text.replace ("AutomaticShutDown: 0", "AutomaticShutDown: 1")));
    }

    // What the network saw at the program's end: every simulated unit in
    // standby (the power broadcast taken as such, never as a malformed
    // setting), and after the first standby frame nothing but standby.
    void expectStandbyLast (int units) const
    {
        const auto lines = juce::StringArray::fromLines (temp.getFile().getChildFile ("sim-end.txt").loadFileAsString());
        int unitLines = 0, firstStandby = -1, after = 0;
        juce::StringArray others;
        for (int i = 0; i < lines.size(); ++i)
        {
            if (lines[i].startsWith ("unit "))
            {
                ++unitLines;
                EXPECT_TRUE (lines[i].contains (" standby 1 malformed 0")) << lines[i];
                continue;
            }
            if (! lines[i].startsWith ("frame "))
                continue;
            const auto frame = lines[i].fromFirstOccurrenceOf ("frame ", false, false);
            const bool standby = frame == "ff 3a 03 02" || frame == "ff 3a 03 00";
            if (firstStandby < 0 && standby)
                firstStandby = i;
            else if (firstStandby >= 0 && ! standby)
            {
                ++after;
                others.add (frame);
            }
        }
        EXPECT_EQ (unitLines, units);
        EXPECT_GE (firstStandby, 0) << "no standby frame";
        EXPECT_EQ (after, 0) << "after the first standby frame: " << others.joinIntoString (" | ");
    }

    void lastUsed (sim::SimRoom& room, const juce::File& setup)
    {
        room.populate();
        ASSERT_TRUE (room.writeSetup (setup));
        temp.getFile().getChildFile ("xdg/Varkelo/RNXv4.cfg")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n"
                              "  <VALUE name=\"lastUsedSetup\" val=\"" + setup.getFullPathName() + "\"/>\n</PROPERTIES>\n");
    }
};
} // namespace

TEST_F (SimAppEndToEndTest, UnitsComeOnLineOnTheGridAndTheWheelMovesTheirLevel)
{
    if (run ("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";

    sim::SimRoom room;
    const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (startOn (room, setup, bounds));
    for (int i = 0; i < 100 && bounds.getWidth() != 900; ++i)
    {
        juce::Thread::sleep (50);
        AppProcess::countWindows (title, &bounds);
    }

    const auto units = (int) room.units().size();
    EXPECT_TRUE (waitFor ([&] { return status ("online") == units && status ("shown") == units; }, kHangLimitMs))
        << "online " << status ("online") << ", shown " << status ("shown");
    EXPECT_TRUE (waitFor ([&] { return status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (-30.0f); }, kHangLimitMs));
    // The room's microphone and the local optimiser the calibration needs.
    EXPECT_TRUE (waitFor ([&] { return status ("microphone") == 1 && status ("optimiser") == 1; }, kHangLimitMs))
        << "microphone " << status ("microphone") << ", optimiser " << status ("optimiser");

    // Four wheel steps up on the level slider: +2 dB. The slider lies in the
    // second column of the page, below the menu bar.
    const auto x = bounds.getX() + 158, y = bounds.getY() + 24 + 250;
    ASSERT_EQ (run ("xdotool mousemove " + juce::String (x) + " " + juce::String (y)
                    + " sleep 0.3 click 4 sleep 0.1 click 4 sleep 0.1 click 4 sleep 0.1 click 4"), 0);
    // Each step that reaches the window raises the level by half a decibel
    // (an X server under load may drop a synthetic click, never add one).
    auto raisedBySteps = [&] {
        for (float level = -29.5f; level <= -28.0f; level += 0.5f)
            if (status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (level))
                return true;
        return false;
    };
    // A click the toolkit's X connection has taken in but not yet handed on
    // waits there for the next X event, which on a loaded machine can be
    // long: a one-pixel pointer move over the slider every two seconds is
    // such an event and changes nothing.
    int nudges = 0;
    auto raisedOrNudged = [&] {
        if (status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (-28.0f))
            return true;
        if (++nudges % 40 == 0)
            run ("xdotool mousemove " + juce::String (x + (nudges / 40) % 2) + " " + juce::String (y));
        return false;
    };
    EXPECT_TRUE (waitFor (raisedOrNudged, 30000) || raisedBySteps())
        << "gain " << status ("gain");

    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
}

TEST_F (SimAppEndToEndTest, ALostDisplayEndsTheProgramThroughItsShutdown)
{
    ASSERT_NO_FATAL_FAILURE (loseTheDisplayAndExpectTheShutdown (BeforeTheLoss::idle));
}

// The loss met by an X call made with the controller's lock held (a page's
// refresh lays out its cells under it): the shutdown, which takes that lock,
// must not run inside that call.
TEST_F (SimAppEndToEndTest, ALostDisplayMetWithTheControllersLockHeldStillEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE (loseTheDisplayAndExpectTheShutdown (BeforeTheLoss::lockHeld));
}

// Events queued unread when the loss comes (a flood of property changes):
// acting on them after the loss fills a request buffer that is never sent
// again, and the program fell in Xlib with none of its shutdown steps. The
// loss ends the program through its shutdown whatever is queued.
TEST_F (SimAppEndToEndTest, ALostDisplayWithAFloodOfEventsQueuedStillEndsTheProgramThroughItsShutdown)
{
    ASSERT_NO_FATAL_FAILURE (loseTheDisplayAndExpectTheShutdown (BeforeTheLoss::flooded));
}

// Every way the user quits from the main panel (a logout's SIGTERM, the
// window's close button, File > Exit) runs the application's own shutdown:
// the setup written, every simulated unit in standby (the power broadcast
// taken as such, never as a malformed setting), and after the first standby
// frame nothing but standby on the network: the poll ended before it. So
// does a SIGTERM that comes before the framework has started (the program
// sends it to itself at once): it is answered once the start-up is done.
// The close button's message is sent once and nothing else follows it: the
// program acts on it without another X event.
TEST_F (SimAppEndToEndTest, EveryQuitEndsInStandbyWithNothingElseAfterTheFirstStandbyFrame)
{
    enum class Way { signal, signalAtStart, closeButton, fileExit };
    for (const auto way : { Way::signal, Way::signalAtStart, Way::closeButton, Way::fileExit })
    {
        SCOPED_TRACE (way == Way::signal ? "SIGTERM" : way == Way::signalAtStart ? "SIGTERM at start"
                      : way == Way::closeButton ? "close button" : "File > Exit");
        if (way == Way::fileExit && run ("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        sim::SimRoom room;
        const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
        ASSERT_NO_FATAL_FAILURE (lastUsed (room, setup));
        ASSERT_NO_FATAL_FAILURE (askForStandbyAtQuit (setup));
        const auto end = temp.getFile().getChildFile ("sim-end.txt");
        end.deleteFile();
        temp.getFile().getChildFile ("sim-status.txt").deleteFile();   // the last run's
        const auto atStart = temp.getFile().getChildFile ("sigterm-at-start");
        if (way == Way::signalAtStart)
            ASSERT_TRUE (atStart.create());
        else
            atStart.deleteFile();
        const auto units = (int) room.units().size();
        const auto stale = juce::Time (2001, 0, 1, 0, 0);

        if (way == Way::signalAtStart)
        {
            ASSERT_TRUE (setup.setLastModificationTime (stale));
        }
        app->startMain();
        juce::Rectangle<int> bounds;
        if (way != Way::signalAtStart)
        {
            ASSERT_TRUE (app->waitForWindow (title, kHangLimitMs, &bounds));
            ASSERT_TRUE (waitFor ([&] { return status ("online") == units && statusText ("page") == "MonitorController"; },
                                  kHangLimitMs))
                << app->logFile().loadFileAsString();
            ASSERT_TRUE (setup.setLastModificationTime (stale));
        }

        int code = -1;
        if (way == Way::signal)
            ::kill (app->mainPid, SIGTERM);
        else if (way == Way::closeButton)
            ASSERT_TRUE (AppProcess::pressCloseButton (title));
        else if (way == Way::fileExit)
        {
            // The File menu by a click on the menu bar, then its last item
            // (Exit) by the keyboard; tried again while the program runs, as
            // an X server under load may lose a synthetic click or key.
            for (int attempt = 0; attempt < 5 && code < 0; ++attempt)
            {
                AppProcess::focusWindow (title);
                run ("xdotool mousemove " + juce::String (bounds.getX() + 15) + " " + juce::String (bounds.getY() + 10)
                     + " sleep 0.3 click 1 sleep 0.8 key Up sleep 0.3 key Return");
                code = AppProcess::waitFor (app->mainPid, 10000);
                if (code < 0)
                    run ("xdotool key Escape");
            }
        }
        if (code < 0)
            code = AppProcess::waitFor (app->mainPid, kHangLimitMs);
        app->mainPid = -1;
        ASSERT_EQ (code, 0) << app->logFile().loadFileAsString();

        const auto log = app->logFile().loadFileAsString();
        EXPECT_TRUE (log.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << log;
        EXPECT_GT (setup.getLastModificationTime(), stale) << "the setup was written on the way out";

        expectStandbyLast (units);
    }
}

// The program as started hands on the X events an Xlib call reads past the
// framework's hand-over (the close button's message, read by a round trip,
// would otherwise wait for the server's next byte): its start-up installed
// that hand-over on its display.
TEST_F (SimAppEndToEndTest, TheStartUpHandsOnXEventsReadPastTheFramework)
{
    sim::SimRoom room;
    const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (startOn (room, setup, bounds));
    ASSERT_TRUE (waitFor ([&] { return statusText ("page") == "MonitorController"; }, kHangLimitMs))
        << app->logFile().loadFileAsString();
    EXPECT_EQ (status ("xhandover"), 1);
    EXPECT_EQ (app->interrupt (kHangLimitMs), 0);
}

// A SIGTERM while the start-up waits for the user's answer (no last setup,
// but a template: "load it?"; the main window's content is being made) ends
// the program at once through its shutdown; nothing was read, so no setup
// is written, and the template is left as it was.
TEST_F (SimAppEndToEndTest, ASigtermWhileTheStartUpAsksAQuestionEndsTheProgramThroughItsShutdown)
{
    sim::SimRoom room;
    room.populate();
    const auto stale = juce::Time (2001, 0, 1, 0, 0);
    const auto templateSetup = temp.getFile().getChildFile (".local/share/Varkelo/RNX4/TemplateSetup/template.kvo");
    ASSERT_TRUE (templateSetup.getParentDirectory().createDirectory());
    ASSERT_TRUE (room.writeSetup (templateSetup));
    ASSERT_TRUE (templateSetup.setLastModificationTime (stale));

    app->startMain();
    const juce::String question = "Load Template RNX Setup";
    ASSERT_TRUE (app->waitForWindow (question, kHangLimitMs)) << app->logFile().loadFileAsString();

    const int code = app->interrupt (kHangLimitMs, SIGTERM);
    ASSERT_EQ (code, 0) << "still running with the question open\n" << app->logFile().loadFileAsString();

    const auto log = app->logFile().loadFileAsString();
    EXPECT_TRUE (log.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << log;
    EXPECT_TRUE (temp.getFile().getChildFile ("sim-end.txt").existsAsFile());
    EXPECT_EQ (templateSetup.getLastModificationTime(), stale);
    EXPECT_EQ (temp.getFile().getChildFile ("Documents/Varkelo/RNX4/Setup Files").findChildFiles (juce::File::findFiles, false).size(), 0)
        << "no setup written";
}

// The setup's folder gone: the main window's close keeps the program open,
// the reason and the choice on the screen (it used to flash them and end
// with code 0, the session's changes lost); a SIGTERM then ends it with an
// error code, the reason in the log.
TEST_F (SimAppEndToEndTest, ASetupThatCannotBeWrittenKeepsAClosedProgramOpenAndEndsASignalsQuitWithAnError)
{
    sim::SimRoom room;
    const auto folder = temp.getFile().getChildFile ("Removable");
    ASSERT_TRUE (folder.createDirectory());
    const auto setup = folder.getChildFile ("Simulated room.kvo");
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (startOn (room, setup, bounds));
    ASSERT_TRUE (waitFor ([&] { return statusText ("page") == "MonitorController"; }, kHangLimitMs))
        << app->logFile().loadFileAsString();
    ASSERT_TRUE (folder.deleteRecursively());

    ASSERT_TRUE (AppProcess::pressCloseButton (title));
    ASSERT_TRUE (app->waitForWindow ("Setup not saved", kHangLimitMs)) << app->logFile().loadFileAsString();
    EXPECT_TRUE (app->running());

    const int code = app->interrupt (kHangLimitMs, SIGTERM);
    EXPECT_EQ (code, 1) << app->logFile().loadFileAsString();
    const auto log = app->logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("The setup could not be saved at the quit: ")) << log;
    EXPECT_TRUE (log.contains (folder.getFullPathName())) << log;
    // Nobody answered: the log says the quit came unasked.
    EXPECT_FALSE (log.contains ("as the user chose")) << log;
    EXPECT_TRUE (log.contains ("Quitting without saving the setup, as a request to quit (a signal) came while the question was up: "
                               + setup.getFullPathName())) << log;
    EXPECT_TRUE (log.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << log;
}

// File > Exit over a setup whose folder has gone asks what to do; "Quit
// without saving", chosen by the keyboard, ends the program by itself: no
// input of any kind follows the answer (the loop used to sleep until the
// next pointer move). The log says the user chose so.
TEST_F (SimAppEndToEndTest, QuitWithoutSavingEndsTheProgramWithNoFurtherInput)
{
    if (run ("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    sim::SimRoom room;
    const auto folder = temp.getFile().getChildFile ("Removable");
    ASSERT_TRUE (folder.createDirectory());
    const auto setup = folder.getChildFile ("Simulated room.kvo");
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (startOn (room, setup, bounds));
    ASSERT_TRUE (waitFor ([&] { return statusText ("page") == "MonitorController"; }, kHangLimitMs))
        << app->logFile().loadFileAsString();
    ASSERT_TRUE (folder.deleteRecursively());

    const juce::String question = "Setup not saved";
    // The File menu by a click on the menu bar, then its last item (Exit)
    // by the keyboard; tried again while no question came, as an X server
    // under load may lose a synthetic click or key.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && ! asked; ++attempt)
    {
        AppProcess::focusWindow (title);
        run ("xdotool mousemove " + juce::String (bounds.getX() + 15) + " " + juce::String (bounds.getY() + 10)
             + " sleep 0.3 click 1 sleep 0.8 key Up sleep 0.3 key Return");
        asked = app->waitForWindow (question, 10000);
        if (! asked)
            run ("xdotool key Escape");
    }
    ASSERT_TRUE (asked) << app->logFile().loadFileAsString();
    EXPECT_TRUE (app->running());

    // The second button, "Quit without saving"; the pointer rests on the
    // menu bar, away from the question, and nothing moves from here on.
    AppProcess::focusWindow (question);
    run ("xdotool sleep 0.3 key Tab sleep 0.3 key Return");
    const int code = AppProcess::waitFor (app->mainPid, kHangLimitMs);
    if (code < 0)
    {
        const auto stacks = AppProcess::threadStacks (app->mainPid);
        ADD_FAILURE() << "still running after the answer, no input since\n" << stacks;
        app->kill();
        return;
    }
    app->mainPid = -1;
    EXPECT_EQ (code, 0) << app->logFile().loadFileAsString();
    const auto log = app->logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Quitting without saving the setup, as the user chose: " + setup.getFullPathName())) << log;
    EXPECT_TRUE (log.trimEnd().fromLastOccurrenceOf ("\r\n", false, false).startsWith ("shutdown at: ")) << log;
}

// Off until its typing into the file chooser is reliable under load: the
// second Open picks its row by position and, on a busy machine, lands on
// the wrong one about every other run. The same round trip runs in-process
// in MenuActionsTest with a scripted chooser.
TEST_F (SimAppEndToEndTest, DISABLED_SaveAsThenOpenThroughTheFileMenu)
{
    if (run ("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";

    sim::SimRoom room;
    const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
    juce::Rectangle<int> bounds;
    ASSERT_NO_FATAL_FAILURE (startOn (room, setup, bounds));
    ASSERT_TRUE (waitFor ([&] { return status ("online") == (juce::int64) room.units().size(); }, 20000));
    const auto saved = temp.getFile().getChildFile ("Documents/Varkelo/RNX4/Setup Files/Round trip.kvo");

    // The File menu from the menu bar, then one of its items, each by a
    // click: "Open..." lies 70 pixels below the window's top, "Save As..." 145.
    // Then, in the chooser, `act` with the chooser's bounds; true once it has closed.
    const auto chooseFromFileMenu = [&] (int itemY, const juce::String& chooserTitle,
                                         const std::function<void (juce::Rectangle<int>)>& act) {
        AppProcess::focusWindow (title);
        run ("xdotool mousemove " + juce::String (bounds.getX() + 15) + " " + juce::String (bounds.getY() + 10)
             + " sleep 0.3 click 1 sleep 0.5 mousemove " + juce::String (bounds.getX() + 50) + " "
             + juce::String (bounds.getY() + itemY) + " sleep 0.3 click 1");
        if (! waitFor ([&] { return AppProcess::countWindows (chooserTitle) > 0; }, 5000))
            return false;
        juce::Thread::sleep (500);   // mapped and drawn
        juce::Rectangle<int> dialog;
        AppProcess::countWindows (chooserTitle, &dialog);
        AppProcess::focusWindow (chooserTitle);
        // An X server under load may lose a synthetic key: the act is tried
        // again (its text replaced) while the chooser stays open.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            AppProcess::focusWindow (chooserTitle);
            act (dialog);
            if (waitFor ([&] { return AppProcess::countWindows (chooserTitle) == 0; }, 3000))
                return true;
        }
        return false;
    };
    // A name typed into the chooser's file-name box (just above its buttons), then Return.
    const auto typeName = [&] (const juce::String& name) {
        return [name] (juce::Rectangle<int> dialog) {
            run ("xdotool mousemove " + juce::String (dialog.getCentreX()) + " " + juce::String (dialog.getBottom() - 63)
                 + " sleep 0.3 click 1 sleep 0.3 key ctrl+a BackSpace sleep 0.2 type --delay 80 '" + name + "'");
            run ("xdotool sleep 0.5 key Return");
        };
    };
    // A double click on the n-th file of the chooser's list (sorted by name).
    const auto pickRow = [&] (int row) {
        return [row] (juce::Rectangle<int> dialog) {
            run ("xdotool mousemove " + juce::String (dialog.getX() + 100) + " " + juce::String (dialog.getY() + 94 + 22 * row)
                 + " sleep 0.3 click --repeat 2 --delay 80 1");
        };
    };

    ASSERT_TRUE (chooseFromFileMenu (145, "RNX4 - Save As...", typeName ("Round trip.kvo")));
    ASSERT_TRUE (waitFor ([&] { return saved.existsAsFile() && statusText ("setup") == saved.getFullPathName(); }, 5000))
        << statusText ("setup");

    // Another setup is opened through Open..., then the saved one.
    setup.copyFileTo (saved.getSiblingFile ("Other.kvo"));
    ASSERT_TRUE (chooseFromFileMenu (70, "RNX4 - Open the KVO File...", pickRow (0)));
    ASSERT_TRUE (waitFor ([&] { return statusText ("setup").endsWith ("Other.kvo"); }, 5000));
    ASSERT_TRUE (chooseFromFileMenu (70, "RNX4 - Open the KVO File...", pickRow (1)));
    EXPECT_TRUE (waitFor ([&] { return statusText ("setup") == saved.getFullPathName()
                                       && statusText ("page") == "MonitorController"; }, 5000));
    EXPECT_TRUE (waitFor ([&] { return status ("shown") == (juce::int64) room.units().size(); }, 10000));

    EXPECT_EQ (app->interrupt (15000), 0);
}

// A first start whose last used setup is gone: the start-up tells it before
// anything else. The message stands alone on top with the keyboard, and the
// Return meant for it closes only it. Then the template's question comes,
// on top with the keyboard, where a template is installed; without one the
// main window comes up under the message, which stays in front of it.
TEST_F (SimAppEndToEndTest, AtAFirstStartTheMissingSetupsMessageComesFirstOnTopAndReturnClosesOnlyIt)
{
    if (! XInput::available())
        GTEST_SKIP() << "the X server has no XTEST extension for the keys";
    const juce::String message = "Setup file not opened", question = "Load Template RNX Setup";
    struct Row
    {
        const char* name;
        bool withTemplate;
    };
    for (const Row row : { Row { "template installed", true }, Row { "no template", false } })
    {
        SCOPED_TRACE (row.name);
        const auto home = temp.getFile().getChildFile (juce::String (row.name).replaceCharacter (' ', '-'));
        ASSERT_TRUE (home.createDirectory());
        AppProcess copy (home);
        copy.binary = RNX_SIM_APP_BINARY;
        sim::SimRoom room;
        room.populate();
        if (row.withTemplate)
        {
            const auto templateSetup = home.getChildFile (".local/share/Varkelo/RNX4/TemplateSetup/template.kvo");
            ASSERT_TRUE (templateSetup.getParentDirectory().createDirectory());
            ASSERT_TRUE (room.writeSetup (templateSetup));
        }
        home.getChildFile ("xdg/Varkelo/RNXv4.cfg")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n"
                              "  <VALUE name=\"lastUsedSetup\" val=\"" + home.getChildFile ("Gone room.kvo").getFullPathName()
                              + "\"/>\n</PROPERTIES>\n");
        auto statusOf = [&home] (const juce::String& name) {
            for (auto& line : juce::StringArray::fromLines (home.getChildFile ("sim-status.txt").loadFileAsString()))
                if (line.startsWith (name + " "))
                    return line.fromFirstOccurrenceOf (" ", false, false);
            return juce::String();
        };
        auto page = [&statusOf] { return statusOf ("page"); };
        copy.startMain();

        // Where the main window comes up without a question, it is there
        // before the keys: the message must then be back in front of it.
        ASSERT_TRUE (waitFor ([&] { return AppProcess::countWindows (message) == 1
                                           && (row.withTemplate || AppProcess::countWindows (title) == 1)
                                           && AppProcess::topWindow() == message
                                           && AppProcess::focusedWindow() == message; }, kHangLimitMs))
            << "on top: " << AppProcess::topWindow() << ", with the keyboard: " << AppProcess::focusedWindow()
            << "\n" << copy.logFile().loadFileAsString();
        EXPECT_EQ (AppProcess::countWindows (question), 0) << "the question came up beside the message";

        // The Return's click, the box's end and its window's removal each
        // take a pass of the program's loop after the key, which a loaded
        // machine may give late: the box's going is waited for, never
        // looked at once. Without a template the start has ended before the
        // key, and the key comes while the program's loop is held (the
        // simulator holds it while "hold-events" is there): it is handed on
        // only once the test has seen the message still up.
        const auto hold = home.getChildFile ("hold-events");
        if (! row.withTemplate)
        {
            ASSERT_TRUE (hold.create());
            ASSERT_TRUE (waitFor ([&] { return statusOf ("holding") == "1"; }, kHangLimitMs));
        }
        ASSERT_TRUE (XInput::chord ({ "Return" }));
        if (! row.withTemplate)
        {
            EXPECT_EQ (AppProcess::countWindows (message), 1) << "the loop was not held";
            ASSERT_TRUE (hold.deleteFile());
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return AppProcess::countWindows (question) == 1
                                               && AppProcess::countWindows (message) == 0
                                               && AppProcess::topWindow() == question
                                               && AppProcess::focusedWindow() == question; }, kHangLimitMs))
                << "on top: " << AppProcess::topWindow() << ", with the keyboard: " << AppProcess::focusedWindow()
                << ", messages: " << AppProcess::countWindows (message);
            EXPECT_EQ (page(), "") << "the question's answer was taken before it was given";
            ASSERT_TRUE (XInput::chord ({ "Return" }));
        }
        // The template was loaded only by the Return given to its question.
        // Without a template the page and the main window were there before
        // the key: what the Return did is the message's going.
        const juce::String expected = row.withTemplate ? "MonitorController" : "CreateLayout";
        EXPECT_TRUE (waitFor ([&] { return page() == expected && AppProcess::countWindows (title) == 1
                                           && AppProcess::countWindows (message) == 0; }, kHangLimitMs))
            << page() << ", messages: " << AppProcess::countWindows (message);
        EXPECT_EQ (AppProcess::countWindows (question), 0);
        EXPECT_EQ (copy.interrupt (kHangLimitMs), 0);
    }
}
