#include "AppProcess.h"
#include "HangLimit.h"
#include "XInput.h"

#include <gtest/gtest.h>

// The real program in a temporary home: a setup to open, keyboard shortcuts
// enabled in the settings, and keys typed into its window through the X
// server. No adapter is plugged in, so the commands' effects show in the log
// and in the setup the program saves at shutdown.
namespace
{
const juce::String title = "RNX4  " RNX_VERSION_TEXT;

juce::String logOf (AppProcess& app) { return app.logFile().loadFileAsString(); }

int countInLog (AppProcess& app, const juce::String& line)
{
    int n = 0;
    for (auto& l : juce::StringArray::fromLines (logOf (app)))
        n += l == line ? 1 : 0;
    return n;
}

bool waitForLog (AppProcess& app, const juce::String& text, int timeoutMs = kHangLimitMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        if (logOf (app).contains (text))
            return true;
        juce::Thread::sleep (50);
    }
    return false;
}

// Types one shortcut and waits until the program has handled it, so that a
// slow, loaded X server never gets the next key before this one is done.
bool typeAndWait (AppProcess& app, const std::vector<std::string>& keys, int command)
{
    const juce::String line = "Command ID: " + juce::String (command) + " triggered";
    const int before = countInLog (app, line);
    // The focus is given again for every key: a window of the program that
    // comes and goes (a value bubble, a tooltip) may leave it elsewhere.
    AppProcess::focusWindow (title);
    juce::Thread::sleep (200);
    XInput::chord (keys);
    juce::Rectangle<int> bounds;
    AppProcess::countWindows (title, &bounds);
    for (int waited = 0; waited <= 60000; waited += 50)
    {
        if (countInLog (app, line) > before)
            return true;
        // A key the toolkit's connection has already taken in, but not yet
        // handed on, waits there for the next X event: on a loaded machine
        // that can be long. A small pointer move over the window is such an
        // event and changes nothing.
        if (waited > 0 && waited % 2000 == 0 && ! bounds.isEmpty())
            XInput::move (bounds.getX() + 4 + (waited / 2000) % 2, bounds.getY() + 4);
        juce::Thread::sleep (50);
    }
    return false;
}
} // namespace

TEST (EndToEndShortcuts, TypedShortcutsDriveTheRunningProgramWithoutATray)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";

    juce::TemporaryFile temp;
    const auto home = temp.getFile();
    home.createDirectory();
    const auto setup = home.getChildFile ("Documents/room.kvo");
    setup.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (RNX_TESTS_DIR "/controller/golden/second_generation.kvo").copyFileTo (setup));

    {
        AppProcess app (home);
        app.settingsFile().getParentDirectory().createDirectory();
        app.settingsFile().replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
            "  <VALUE name=\"lastUsedSetup\" val=\"" + setup.getFullPathName() + "\"/>\n"
            "  <VALUE name=\"keyboardshortcutsenabled\" val=\"1\"/>\n</PROPERTIES>\n");

        app.startMain();
        ASSERT_TRUE (app.waitForWindow (title, kHangLimitMs)) << app.logFile().getFullPathName();
        EXPECT_TRUE (waitForLog (app, "No system tray on this desktop: running without a tray icon"));

        // Typed while the main control panel has the focus, once start-up
        // has ended (its last step is the update check; a slow, sanitized
        // build takes seconds for it).
        EXPECT_TRUE (waitForLog (app, "getnewestrnx4version"));
        ASSERT_TRUE (AppProcess::focusWindow (title));
        juce::Thread::sleep (1000);
        EXPECT_TRUE (typeAndWait (app, { "Control_L", "m" }, 1)) << "Ctrl+M" << logOf (app);
        EXPECT_TRUE (typeAndWait (app, { "Control_L", "m" }, 1)) << "Ctrl+M again" << logOf (app);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (typeAndWait (app, { "Control_L", "Up" }, 6)) << "Ctrl+Up " << i << logOf (app);
        EXPECT_TRUE (typeAndWait (app, { "Control_L", "2" }, 11)) << "Ctrl+2" << logOf (app);
        juce::Thread::sleep (300);

        EXPECT_EQ (app.interrupt (kHangLimitMs), 0);
        const auto lines = juce::StringArray::fromLines (logOf (app));
        int mutes = 0;
        for (auto& line : lines)
            mutes += line == "Command ID: 1 triggered" ? 1 : 0;
        EXPECT_EQ (mutes, 2);
    }

    // Saved at shutdown: three steps of 0.5 dB up from the setup's -90 dB, group preset 2.
    const auto saved = juce::StringArray::fromLines (setup.loadFileAsString());
    EXPECT_TRUE (saved.contains ("Volume: -88.5")) << setup.loadFileAsString().substring (0, 800);
    EXPECT_TRUE (saved.contains ("Active_Group: 2"));
}

TEST (EndToEndShortcuts, TheTrayIconJoinsWhereTheDesktopHasATray)
{
    XInput::TrayManager tray;
    ASSERT_TRUE (tray.holdsTray());
    juce::TemporaryFile temp;
    temp.getFile().createDirectory();
    AppProcess app (temp.getFile());
    app.startMain();
    ASSERT_TRUE (app.waitForWindow (title, kHangLimitMs));
    juce::Thread::sleep (300);
    EXPECT_FALSE (logOf (app).contains ("No system tray"));
    EXPECT_EQ (app.interrupt (kHangLimitMs), 0);
    EXPECT_TRUE (logOf (app).contains ("shutdown at: "));
}
