#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

// The test binary's side of the watch for disk calls on the message thread
// (tests/fswatch, preloaded by the window tests' entries): which folders
// count as the user's, and when the message thread is the program's. Without
// the watch loaded every call here does nothing.
//
// The message thread runs the fixtures' own code too (a setup file written
// before a test acts), so the watch counts only while a test hands the loop
// its turn (`Turn`, in the fixtures' dispatch): there the thread runs what
// the program does, its timers, follow-ups, clicks and modal loops.
struct DiskWatch
{
    static bool loaded() { return symbol ("rnx_fswatch_arm") != nullptr; }

    // The folders the program treats as the user's in this test: its setups
    // folder (and their data folders beside them), a folder the user chose.
    static void watch (const juce::File& folder)
    {
        if (folder == juce::File() || roots().contains (folder.getFullPathName()))
            return;
        roots().add (folder.getFullPathName());
        push();
    }
    static void clear()
    {
        roots().clear();
        push();
    }

    // While it lives, the message thread's calls under the watched folders
    // are found.
    struct Turn
    {
        Turn() { raise(); }
        ~Turn() { lower(); }
        Turn (const Turn&) = delete;
        Turn& operator= (const Turn&) = delete;
    };

    // While it lives, the message thread's calls are the test's own, also
    // inside the program's turn (a hook a fixture runs while a question is up).
    // The watch counts the turns it is in (they nest): this leaves every one
    // open now and takes them up again after.
    struct TestsOwn
    {
        TestsOwn() : turns (depth())
        {
            for (int i = 0; i < turns; ++i)
                lower();
        }
        ~TestsOwn()
        {
            for (int i = 0; i < turns; ++i)
                raise();
        }
        TestsOwn (const TestsOwn&) = delete;
        TestsOwn& operator= (const TestsOwn&) = delete;
        const int turns;
    };

private:
    static int& depth()
    {
        static int turns = 0;
        return turns;
    }
    static void raise()
    {
        ++depth();
        arm (1);
    }
    static void lower()
    {
        --depth();
        arm (0);
    }
    static void* symbol (const char* name) { return dlsym (RTLD_DEFAULT, name); }
    static juce::StringArray& roots()
    {
        static juce::StringArray list;
        return list;
    }
    static void push()
    {
        if (auto* set = reinterpret_cast<void (*) (const char*)> (symbol ("rnx_fswatch_set_roots")))
            set (roots().joinIntoString ("\n").toRawUTF8());
    }
    // The watch's count of turns: 1 opens one, 0 closes one.
    static void arm (int on)
    {
        if (auto* a = reinterpret_cast<void (*) (int)> (symbol ("rnx_fswatch_arm")))
            a (on);
    }
};
