#pragma once

#include "jobs/MessageDispatch.h"
#include "DiskWatch.h"
#include "HangLimit.h"
#include "outside/DialogDisk.h"
#include "ui/DialogWork.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <set>

// The file dialog's disk with a stall: every call on a path it was told to
// hold (a listing of it or a look at it) waits until the test releases it,
// as a call on a hard mount whose server has gone. A call on the message
// thread fails the test at once (and is not held, so the test ends). Installed while it lives;
// it goes only once every job of the dialog's has returned (a job may call
// it again after a held call returned, so a count of calls in flight is not
// enough), letting the messages through meanwhile so their answers are dropped.
class StallingDialogDisk : public DialogDisk
{
public:
    StallingDialogDisk() { DialogDisk::install (this); }
    ~StallingDialogDisk() override
    {
        release();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) kHangLimitMs;
        while (inFlight() > 0 || DialogWork::running() > 0)
        {
            if (juce::Time::getMillisecondCounter() > end)
            {
                ADD_FAILURE() << "a call of the dialog's disk never ended";
                break;
            }
            const DiskWatch::Turn programsTurn;
            MessageDispatch::runFor (10);
        }
        DialogDisk::install (nullptr);
    }

    void stallOn (const juce::File& path)
    {
        std::lock_guard<std::mutex> lock (mutex);
        held.insert (path.getFullPathName());
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            held.clear();
        }
        changed.notify_all();
    }
    // Calls now held.
    int waiting() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return stalled;
    }
    int inFlight() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return running;
    }

    FolderListing list (const juce::File& folder) override
    {
        Call call (*this, folder);
        return real().list (folder);
    }
    Kind kindOf (const juce::File& path) override
    {
        Call call (*this, path);
        return real().kindOf (path);
    }
    bool canWriteIn (const juce::File& folder) override
    {
        Call call (*this, folder);
        return real().canWriteIn (folder);
    }

private:
    static DialogDisk& real() { return DialogDisk::system(); }

    struct Call
    {
        Call (StallingDialogDisk& d, const juce::File& path) : disk (d)
        {
            // Held there, the whole program would stop with it.
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                ADD_FAILURE() << "the dialog's disk was called on the message thread: " << path.getFullPathName();
                std::lock_guard<std::mutex> lock (disk.mutex);
                ++disk.running;
                return;
            }
            std::unique_lock<std::mutex> lock (disk.mutex);
            ++disk.running;
            if (disk.held.count (path.getFullPathName()) == 0)
                return;
            ++disk.stalled;
            disk.changed.wait (lock, [&] { return disk.held.count (path.getFullPathName()) == 0; });
            --disk.stalled;
        }
        ~Call()
        {
            std::lock_guard<std::mutex> lock (disk.mutex);
            --disk.running;
        }
        StallingDialogDisk& disk;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::set<juce::String> held;
    int stalled = 0, running = 0;
};
