#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "DiskWatch.h"
#include "WatchedFolders.h"
#include "controller/Folders.h"

#include <csignal>
#include <sys/stat.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The real application binary run as a child process with its own home, and
// a look at its windows through the X server.
class AppProcess
{
public:
    explicit AppProcess (const juce::File& homeFolder) : home (homeFolder)
    {
        home.getChildFile ("run").createDirectory();
        ::chmod (home.getChildFile ("run").getFullPathName().toRawUTF8(), 0700);

        // The computer-wide settings point the cloud at a closed local port:
        // no run of a test leaves this computer.
        const auto common = home.getChildFile ("xdg/Varkelo/RNXv4.cfg");
        common.getParentDirectory().createDirectory();
        common.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n</PROPERTIES>\n");
    }

    ~AppProcess()
    {
        kill();
        reportSanitizerOutput();
    }

    // A sanitizer's report of a copy of the program (a race, a leak) goes to
    // its standard error, in the home folder the test deletes: it is shown in
    // the test's own output, and it fails the test.
    void reportSanitizerOutput() const
    {
        const auto text = home.getChildFile ("stderr.txt").loadFileAsString();
        if (text.contains ("Sanitizer"))
            ADD_FAILURE() << "the program's sanitizer report:\n" << text;
    }

    // Starts a copy of the program, its standard output and error added to
    // "stdout.txt" and "stderr.txt" in its home; returns its process id. A
    // display given replaces DISPLAY; an empty one leaves DISPLAY and
    // WAYLAND_DISPLAY out of its environment.
    pid_t start (std::optional<std::string> display = std::nullopt)
    {
        const bool withDisplay = ! display.has_value() || ! display->empty();
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool ours = false;
            for (auto* replaced : { "HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=",
                                    "XDG_CONFIG_DIRS=", "XDG_DATA_DIRS=" })
                ours = ours || entry.rfind (replaced, 0) == 0;
            for (auto* name : { "DISPLAY=", "WAYLAND_DISPLAY=" })
                ours = ours || (display.has_value() && entry.rfind (name, 0) == 0);
            if (! ours)
                env.push_back (entry);
        }
        if (display.has_value() && withDisplay)
            env.push_back ("DISPLAY=" + *display);
        env.push_back ("HOME=" + home.getFullPathName().toStdString());
        env.push_back ("XDG_RUNTIME_DIR=" + home.getChildFile ("run").getFullPathName().toStdString());
        env.push_back ("XDG_CONFIG_DIRS=" + home.getChildFile ("xdg").getFullPathName().toStdString());
        env.push_back ("XDG_DATA_DIRS=" + home.getChildFile ("share").getFullPathName().toStdString());
        // The watch for disk calls on the message thread (when the tests run
        // with it) looks at the program's setups folder from its start.
        if (DiskWatch::loaded() || ! environment.empty())
        {
            auto roots = WatchedFolders::of (folders());
            roots.addArray (watched);
            env.push_back ("RNX_FSWATCH_ROOTS=" + roots.joinIntoString ("\n").toStdString());
        }
        env.insert (env.end(), environment.begin(), environment.end());

        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            const auto err = home.getChildFile ("stderr.txt").getFullPathName().toStdString();
            const auto out = home.getChildFile ("stdout.txt").getFullPathName().toStdString();
            if (FILE* f = std::freopen (err.c_str(), "a", stderr)) { (void) f; }
            if (FILE* f = std::freopen (out.c_str(), "a", stdout)) { (void) f; }
            char* argv[] { const_cast<char*> (binary), nullptr };
            ::execve (binary, argv, envp.data());
            ::_exit (127);
        }
        return pid;
    }

    void startMain() { mainPid = start(); }

    // The program's folders under this home, as the program finds them.
    Folders folders() const
    {
        const auto h = home;
        return Folders ([h] (const juce::String& name) { return name == "HOME" ? h.getFullPathName() : juce::String(); });
    }
    // The program's setups folder under this home.
    juce::File setupFiles() const { return folders().setupFiles(); }

    // Waits for a process to end; its exit code, or -1 after the time-out.
    static int waitFor (pid_t pid, int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 20)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            ::usleep (20000);
        }
        return -1;
    }

    // Asks the main copy to quit the way a terminal's Ctrl+C does (SIGINT), or
    // the way logout and system shutdown do (SIGTERM).
    int interrupt (int timeoutMs, int signal = SIGINT)
    {
        if (mainPid <= 0)
            return -1;
        ::kill (mainPid, signal);
        const int code = waitFor (mainPid, timeoutMs);
        if (code >= 0)
            mainPid = -1;
        return code;
    }

    void kill()
    {
        if (mainPid > 0)
        {
            ::kill (mainPid, SIGKILL);
            waitFor (mainPid, 5000);
            mainPid = -1;
        }
    }

    bool running() const { return mainPid > 0 && ::kill (mainPid, 0) == 0; }

    // Where each thread of a copy that did not end stands, for the failure
    // message of a test that waited for its end; empty without a debugger.
    static juce::String threadStacks (pid_t pid);

    juce::File logFile() const      { return home.getChildFile (".local/state/Varkelo/rnx4.log"); }
    juce::File settingsFile() const { return home.getChildFile (".config/Varkelo/RNXv4.cfg"); }

    // A display name (":N") that no server answers at the moment of the call.
    static std::string unservedDisplay();

    // Viewable top-level windows with this exact title, and the screen
    // bounds of the first.
    static int countWindows (const juce::String& title, juce::Rectangle<int>* bounds = nullptr);
    static bool waitForWindow (const juce::String& title, int timeoutMs, juce::Rectangle<int>* bounds = nullptr);
    // The title of the viewable top-level window on top of the others, and
    // of the one that has the keyboard (the input focus); empty for none.
    static juce::String topWindow();
    static juce::String focusedWindow();
    // Gives the first viewable window of this title the input focus, as a
    // window manager does on a click; false when there is none.
    static bool focusWindow (const juce::String& title);
    // The window's close button as a window manager reports it
    // (WM_DELETE_WINDOW); false when there is no such window.
    static bool pressCloseButton (const juce::String& title);
    // Changes a property of the first viewable window of this title on the
    // display named, `changes` times, from a connection of its own (as a busy
    // desktop's panels may); returns once the server has handled them all.
    static bool floodWithPropertyChanges (const juce::String& title, int changes, const std::string& display);

    // More entries for the environment of the copies started (a preload).
    std::vector<std::string> environment;
    // Folders of the user's the watch looks at besides "Setup Files" (a
    // last used setup's elsewhere).
    juce::StringArray watched;

    pid_t mainPid = -1;
    // The program started: the application, or its build on the simulated network.
    const char* binary = RNX_APP_BINARY;

private:
    juce::File home;
};
