#pragma once

#include "jobs/CancelBeforeStart.h"
#include "jobs/JobControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The modal window of a long job beside the message thread (a cloud transfer,
// a firmware update, a measurement): a fixed title, the status text the job
// reports, a bar (the job's fraction, or busy) where asked for and a Cancel
// button where asked for. The job runs on a worker thread of its own; the
// message thread never waits for it. Cancel asks the job to stop (its
// JobControl: a wait returns at once, stop hooks such as a transfer's abort
// run) and the window waits for it to end on its own: the worker is never
// killed. Once the job has handed over its result (JobProgress::handOver, at
// the latest when it returns) Cancel is refused and no longer offered. The
// window manager's close (Alt+F4) is the window's Cancel, refused as Cancel
// is: it never hides the window while the job runs. When
// the job has ended, the window closes, `done` gets the job's
// result on the message thread, and the window object deletes itself.
class JobWindow : private juce::Timer
{
public:
    enum class Bar
    {
        none,
        busy,          // moves without a fraction
        determinate    // the job's fraction (a fraction below 0 shows busy)
    };

    using Job = std::function<juce::String (JobControl& job)>;
    using Done = std::function<void (const juce::String& result)>;

    struct Options
    {
        juce::String title;
        Bar bar = Bar::busy;
        bool withCancel = false;
        juce::String firstStatus;   // shown until the job reports its own
        // Shown below the bar (such as a live response graph); not owned: it
        // must outlive the window, which lets it go when it closes.
        juce::Component* body = nullptr;
        // A job a quit must not cut without asking (a firmware update: a
        // unit stopped halfway may be left without a working program).
        bool askBeforeQuit = false;
        // A job the user asked for whose stop would leave a half (a data
        // folder's copy: a Save As dropped, a group named without its data):
        // the shutdown and a page's close never stop it. endAll waits for it
        // to end on its own and passes its result to `done`; endAllThen lets
        // it end and `done` run before its `then`.
        bool finishBeforeQuit = false;
        // A job that often ends in a moment (a data folder's copy): the job
        // starts at once and its window stays hidden until it has run this
        // long, or until `show` (its job found it long, a quit waits for
        // it). A job that ends before shows nothing. 0: shown at once.
        int showAfterMs = 0;
        // A wait for work queued elsewhere (launchWait) that may be dropped
        // only until it begins: Cancel is offered (withCancel or not) and
        // taken only while the work has not started; from its start on it
        // is refused and `begunStatus` says why instead of the status.
        std::shared_ptr<CancelBeforeStart> cancelBeforeStart {};
        juce::String begunStatus {};
    };

    // Opens the window and starts the job (message thread).
    static JobWindow* launch (Options options, Job job, Done done);

    // A window that only shows a wait for work running elsewhere (the task
    // thread's): its job ends once `ended` is set, Cancel stops it or the
    // shutdown comes (a shutdown that comes another way joins it and does
    // not wait for that work); `done` as launch's.
    static JobWindow* launchWait (Options options, std::shared_ptr<std::atomic<bool>> ended, Done done = {});

    // The window shown last whose job still runs; tests reach it here.
    static JobWindow* latest();
    // True while any job runs, its window shown or not yet.
    static bool anyRunning();

    // The first step of a shutdown, before anything of it reaches the units:
    // asks every running job to stop, waits for each to end (its own end
    // steps run) and closes its window without its `done`; a job launched
    // with finishBeforeQuit is not stopped: it is waited for and its `done`
    // runs here. The quit may wait here; an end asked by endAllThen that was
    // still on its way is given up (its `then` is dropped: the quit goes on
    // instead).
    static void endAll();
    // True while endAll runs: a `done` it calls knows the program is ending.
    static bool endingAll();
    // What leaving a page by the main window's close button asks: every
    // running job is asked to stop (as its Cancel does, also a job that has
    // handed over its result) and its window closes without its `done` when
    // the job has ended on its own; `then` runs on the message thread once
    // no job runs any more (at once when none does). The message thread
    // never waits for a job here. A job launched before that is asked to
    // stop too.
    static void endAllThen (std::function<void()> then);
    // True while a job launched with askBeforeQuit runs.
    static bool anyAskingBeforeQuit();

    // Shows a window launched hidden (showAfterMs) at once (message thread).
    void show();
    bool shown() const { return window != nullptr; }

    juce::String statusText() const { return control.status(); }
    double fractionShown() const { return control.fraction(); }
    juce::String title() const { return options.title; }
    bool hasCancel() const { return options.withCancel; }
    bool hasBar() const { return options.bar != Bar::none; }
    // True once Cancel (or the shutdown) asked the job to stop.
    bool stopRequested() const { return control.stopRequested(); }
    // What the Cancel button (and the window manager's close) does: asks
    // the job to stop, unless it has handed over its result (then nothing is
    // taken and the button is no longer offered). A Cancel taken is one the
    // job honours.
    void cancel();
    // False once Cancel was taken or the job handed over its result.
    bool cancelOffered() const;
    // While a quit waits for this job (one launched with finishBeforeQuit):
    // Cancel is offered (also where the job had none, also after it handed
    // over its result) and runs `end`, which ends the program at once;
    // `note` shows instead of the job's status. The window shows at once,
    // or with `showNow` false only once its showAfterMs has passed (a wait
    // that ends in a moment shows nothing).
    void offerEnd (std::function<void()> end, const juce::String& note, bool showNow = true);
    // The window's content (status, bar, Cancel), for pictures and tests.
    juce::Component* contentComponent() const;
    // Shows a fraction and a status as a running job would, without starting
    // one: for pictures.
    static std::unique_ptr<juce::Component> picture (const Options& options, double fraction, const juce::String& status);

    ~JobWindow() override;

private:
    class Content;
    class Frame;

    JobWindow (Options options, Job job, Done done);
    void timerCallback() override;
    // Asks the job to stop for endAllThen (message thread).
    void endWithoutDone();
    // The job has ended: the window closes, deletes itself and `done` runs.
    void close();

    Options options;
    Job job;
    Done done;
    JobControl control;
    bool withoutDone = false;   // asked to end by endAllThen: its `done` is not called
    std::function<void()> endOffered;   // offerEnd: what Cancel does meanwhile
    juce::String endNote;
    juce::String result;   // written by the worker before `finished`
    std::atomic<bool> finished { false };
    std::thread worker;
    std::unique_ptr<juce::DialogWindow> window;   // none while hidden
    std::unique_ptr<Content> hiddenContent;        // the content until the window is shown
    Content* content = nullptr;
    juce::uint32 launchedMs = 0;

    // The window deletes itself when its job ends: a holder that may outlive
    // it (a test waiting on its status) keeps a juce::WeakReference.
    JUCE_DECLARE_WEAK_REFERENCEABLE (JobWindow)
};
