#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// The checks a page makes before it starts a measurement, as one ordered list
// of named steps. A step returns true when the next one may follow; the first
// that returns false stops the sequence. Each step runs where it must:
//  - on the task thread: the exchanges with the units and the looks at the
//    setup (the step takes the controller's lock itself where it needs it);
//  - on a worker of the caller's (the cloud client's own): an exchange that
//    may take its whole time-out, which would hold up every mute and level
//    change queued behind it on the task thread;
//  - on the message thread: a look at the page's own controls, or a question
//    to the user, whose answer (given later, never waited for in a loop)
//    says whether the next step follows.
// Steps that follow each other in the same place run in one go. Every change
// of place passes through the message thread, and so does the end: there
// `alive` is asked first, and when the page that started the sequence has
// gone, the sequence ends without a word (no further step, no outcome). The
// outcome, `done (passed)`, runs once on the message thread, after the last
// step or the one that stopped. A sequence started on the message thread
// runs its leading message-thread steps (and, if there are only such, its
// outcome) at once.
class CheckSequence
{
public:
    using Job = std::function<void()>;
    // Runs a job in its place later; never waits for it.
    using Place = std::function<void (Job)>;
    using Step = std::function<bool()>;
    // Asks the user and returns; the answer goes to the function it is given
    // (on the message thread, at most once).
    using Question = std::function<void (std::function<void (bool goOn)>)>;

    struct Places
    {
        Place task, worker, message;
    };
    // The program's task thread (ControllerTasks), the given worker and the
    // message thread.
    static Places standard (Place worker = {});

    explicit CheckSequence (Places places = standard());

    CheckSequence& onTaskThread (const juce::String& name, Step step);
    CheckSequence& onWorker (const juce::String& name, Step step);
    CheckSequence& ask (const juce::String& name, Step look);
    CheckSequence& question (const juce::String& name, Question asked);

    // Called on the message thread; the steps are handed over (the object may go).
    void start (std::function<bool()> alive, std::function<void (bool passed)> done);

private:
    enum class Where
    {
        message,
        task,
        worker
    };
    struct Entry
    {
        juce::String name;
        Where where;
        Step step;
        Question asked;   // a question in place of `step`
    };
    struct Run;
    static void advance (std::shared_ptr<Run> run, Where here);

    Places places;
    std::vector<Entry> steps;
};
