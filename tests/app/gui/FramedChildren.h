#pragma once

#include "AppProcess.h"
#include "GuiFixture.h"
#include "PrivateXServer.h"
#include "WindowProperties.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Runs the current test again in a copy of this binary on an X server of its
// own with a window manager that frames windows (openbox), once per screen
// size and environment given (each with RNX_FRAMED_CHILD set); a child that
// fails fails the test with its output. Skips when there is no openbox.
inline void runFramedChildren (const juce::File& folder, const std::vector<std::pair<std::string, std::vector<std::string>>>& runs)
{
    if (std::system ("command -v openbox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no window manager that frames windows (openbox; scripts/deps installs it)";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    int n = 0;
    for (const auto& [screen, env] : runs)
    {
        juce::String trace (screen);
        for (const auto& e : env)
            trace << " " << e;
        SCOPED_TRACE (trace);
        PrivateXServer server (screen);
        if (server.display.empty())
            GTEST_SKIP() << "no X server of the test's own could be started";
        const pid_t manager = ::fork();
        if (manager == 0)
        {
            ::setenv ("DISPLAY", server.display.c_str(), 1);
            // The system's own data and configuration folders: earlier
            // fixtures of this binary point them at folders of their own,
            // where the window manager finds no theme and ends at once.
            for (auto* v : { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
                ::unsetenv (v);
            if (FILE* f = std::freopen ("/dev/null", "w", stderr)) { (void) f; }
            ::execlp ("openbox", "openbox", "--sm-disable", (char*) nullptr);
            ::_exit (127);
        }
        ASSERT_GT (manager, 0);
        // The window manager is there once it names itself on the root window.
        Display* d = XOpenDisplay (server.display.c_str());
        ASSERT_NE (d, nullptr);
        const bool managed = GuiFixture::dispatchUntil ([d] {
            return ! windowNumbers (d, DefaultRootWindow (d), "_NET_SUPPORTING_WM_CHECK").empty()
                   && ! windowNumbers (d, DefaultRootWindow (d), "_NET_WORKAREA").empty();
        });
        XCloseDisplay (d);
        EXPECT_TRUE (managed) << "the window manager never started";

        const auto output = folder.getChildFile ("child-" + juce::String (++n) + ".txt");
        const pid_t child = managed ? ::fork() : -1;
        if (child == 0)
        {
            ::setenv ("DISPLAY", server.display.c_str(), 1);
            ::setenv ("RNX_FRAMED_CHILD", "1", 1);
            for (const auto& e : env)
                ::setenv (e.c_str(), "1", 1);
            if (FILE* f = std::freopen (output.getFullPathName().toRawUTF8(), "w", stdout)) { (void) f; }
            ::dup2 (::fileno (stdout), ::fileno (stderr));
            ::execl ("/proc/self/exe", "rnx_app_gui_tests", filter.c_str(), (char*) nullptr);
            ::_exit (127);
        }
        if (child > 0)
        {
            const int code = AppProcess::waitFor (child, kHangLimitMs);
            if (code < 0)
            {
                ::kill (child, SIGKILL);
                AppProcess::waitFor (child, 5000);
            }
            EXPECT_EQ (code, 0) << output.loadFileAsString();
        }
        ::kill (manager, SIGTERM);
        AppProcess::waitFor (manager, 10000);
    }
}
