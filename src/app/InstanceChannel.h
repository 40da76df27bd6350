#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// One running copy of the application per user, and a way for a later start
// to bring that copy's window back.
//
// The framework's own single-instance lock on Linux is a machine-wide file in
// /var/tmp and never tells the running copy, so the application uses this
// channel instead: in a private folder (mode 0700, owned by the user) a lock
// file held for the life of the process decides which copy runs, and a Unix
// socket beside it takes one fixed message from a later start of the same
// user, which the running copy answers by resuming its user interface.
class InstanceChannel
{
public:
    explicit InstanceChannel (const juce::File& folder);
    ~InstanceChannel();

    enum class Claim
    {
        first,     // this copy holds the lock
        another,   // another copy of this user runs
        unguarded  // the folder cannot be made private: run, but alone is not assured
    };

    // Takes the lock for the life of this object.
    Claim claim();

    // Starts taking resume requests; onResumeRequest runs on the channel's own
    // thread. Call after claim() gave `first`. False when no socket could be made.
    bool startListening (std::function<void()> onResumeRequest);

    // Stops taking requests; the lock stays held.
    void stopListening();

    // From a later start: asks the running copy to resume, trying for up to
    // timeoutMs while that copy is still starting. True when it took the message.
    static bool askRunningCopyToResume (const juce::File& folder, int timeoutMs);

    // "Varkelo" in $XDG_RUNTIME_DIR, else /tmp/Varkelo-<user id>.
    static juce::File defaultFolder();

    // Creates the folder with mode 0700, or checks that an existing one is a
    // real folder of this user and closes it to others.
    static bool makePrivateFolder (const juce::File& folder);

    static constexpr const char* message = "RNX4 resume\n";

private:
    void listen();

    juce::File folder;
    int lockFd = -1;
    int listenFd = -1;
    int wakePipe[2] { -1, -1 };
    std::function<void()> onResume;
    std::unique_ptr<std::thread> thread;
};
