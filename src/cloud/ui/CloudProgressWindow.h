#pragma once

#include "cloud/HttpClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// The modal window of a cloud transfer: a fixed title, the status text of
// the step the worker is in, a busy bar where asked for, and a Cancel button
// where asked for. The job runs on a worker thread of its own; the message
// thread never waits for it. Cancel asks the job to stop (through its
// HttpAbort, which the job and its exchanges look at) and the window waits
// for it to end on its own: the worker is never killed. When the job has
// ended, the window closes, `done` gets the job's result on the message
// thread, and the window object deletes itself.
class CloudProgressWindow : private juce::Timer
{
public:
    using Status = std::function<void (const juce::String&)>;
    using Job = std::function<juce::String (const Status& status, HttpAbort& abort)>;
    using Done = std::function<void (const juce::String& result)>;

    struct Options
    {
        juce::String title;
        bool withBar = true;
        bool withCancel = false;
    };

    // Opens the window and starts the job (message thread).
    static CloudProgressWindow* launch (Options options, Job job, Done done);

    // The window opened last that is still running; tests reach it here.
    static CloudProgressWindow* latest();

    // At shutdown, before the controller goes: asks every running job to
    // stop, waits for each to end and closes its window without its `done`.
    static void endAll();

    juce::String statusText() const;
    juce::String title() const { return options.title; }
    bool hasCancel() const { return options.withCancel; }
    bool hasBar() const { return options.withBar; }
    // What the Cancel button does.
    void cancel();
    // The window's content (status, bar, Cancel), for pictures and tests.
    juce::Component* contentComponent() const;

    ~CloudProgressWindow() override;

private:
    class Content;

    CloudProgressWindow (Options options, Job job, Done done);
    void timerCallback() override;
    void setStatus (const juce::String& text);

    Options options;
    Job job;
    Done done;
    HttpAbort abort;
    mutable std::mutex statusLock;
    juce::String status;
    juce::String result;
    std::atomic<bool> finished { false };
    std::thread worker;
    std::unique_ptr<juce::DialogWindow> window;
    Content* content = nullptr;
};
