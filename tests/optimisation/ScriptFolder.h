#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

// A temporary work folder that tests fill with fake optimiser scripts of
// their own (shell scripts made executable).
struct ScriptFolder
{
    juce::TemporaryFile temp;
    juce::File folder;

    ScriptFolder()
    {
        folder = temp.getFile();
        folder.createDirectory();
    }
    ~ScriptFolder() { folder.deleteRecursively(); }

    juce::File script (const juce::String& name, const juce::String& body, bool executable = true) const
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), executable ? 0755 : 0644);
        return f;
    }

    // A file as an earlier run left it: written an hour ago.
    juce::File stale (const juce::String& name, const juce::String& text) const
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
        return f;
    }

    juce::String text (const juce::String& name) const { return folder.getChildFile (name).loadFileAsString(); }

    // Waits until the file exists (the script has reached that point).
    bool waitFor (const juce::String& name, int ms = 20000) const
    {
        for (int waited = 0; waited < ms; waited += 10)
        {
            if (folder.getChildFile (name).existsAsFile() && folder.getChildFile (name).getSize() > 0)
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

    // Makes this test process the parent of orphans (a script's own children
    // once the script has ended), so a test can collect them: the machine's
    // first process may never do it.
    static void adoptOrphans() { ::prctl (PR_SET_CHILD_SUBREAPER, 1); }
    // Collects every ended child, adopted or not; call when no runner of the
    // test has a child left.
    static void reapOrphans()
    {
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
    }

    // True while a process of that id exists and has not ended (a zombie
    // waiting for its parent's wait counts as ended).
    static bool processAlive (int pid)
    {
        if (pid <= 0 || ::kill (pid, 0) != 0)
            return false;
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;
        std::getline (stat, line);
        const auto close = line.rfind (')');
        return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
    }
};
