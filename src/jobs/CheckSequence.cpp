#include "CheckSequence.h"

#include "ControllerTasks.h"

struct CheckSequence::Run
{
    Places places;
    std::vector<Entry> steps;
    size_t next = 0;
    bool passed = true;
    std::function<bool()> alive;
    std::function<void (bool)> done;
};

CheckSequence::Places CheckSequence::standard (Place worker)
{
    Places p;
    p.task = [] (Job job) { ControllerTasks::shared().post (std::move (job)); };
    p.worker = std::move (worker);
    p.message = [] (Job job) { juce::MessageManager::callAsync (std::move (job)); };
    return p;
}

CheckSequence::CheckSequence (Places p) : places (std::move (p)) {}

CheckSequence& CheckSequence::onTaskThread (const juce::String& name, Step step)
{
    steps.push_back ({ name, Where::task, std::move (step), {} });
    return *this;
}

CheckSequence& CheckSequence::onWorker (const juce::String& name, Step step)
{
    jassert (places.worker != nullptr);   // a sequence with a worker step is given its worker
    steps.push_back ({ name, Where::worker, std::move (step), {} });
    return *this;
}

CheckSequence& CheckSequence::ask (const juce::String& name, Step look)
{
    steps.push_back ({ name, Where::message, std::move (look), {} });
    return *this;
}

CheckSequence& CheckSequence::question (const juce::String& name, Question asked)
{
    steps.push_back ({ name, Where::message, {}, std::move (asked) });
    return *this;
}

void CheckSequence::start (std::function<bool()> alive, std::function<void (bool)> done)
{
    auto run = std::make_shared<Run>();
    run->places = places;
    run->steps = steps;
    run->alive = std::move (alive);
    run->done = std::move (done);
    advance (std::move (run), Where::message);
}

void CheckSequence::advance (std::shared_ptr<Run> run, Where here)
{
    // Only one closure holds the run at a time (it is moved on), so the page's
    // functions in it end on the message thread with the outcome.
    auto& r = *run;
    while (r.passed && r.next < r.steps.size() && r.steps[r.next].where == here)
    {
        if (here == Where::message && ! r.alive())
            return;
        const auto& entry = r.steps[r.next++];
        if (entry.asked != nullptr)
        {
            // The run goes on with the answer (and ends with a question never
            // answered); the page is asked after again whether it is there.
            auto asked = entry.asked;
            asked ([run = std::move (run)] (bool goOn) mutable {
                if (run == nullptr)
                    return;
                auto answered = std::move (run);
                answered->passed = goOn;
                advance (std::move (answered), Where::message);
            });
            return;
        }
        r.passed = entry.step();
    }
    if (here != Where::message)
    {
        auto message = r.places.message;
        message ([run = std::move (run)]() mutable { advance (std::move (run), Where::message); });
        return;
    }
    if (! r.alive())
        return;
    if (! r.passed || r.next == r.steps.size())
    {
        r.done (r.passed);
        return;
    }
    const auto there = r.steps[r.next].where;
    auto place = there == Where::task || r.places.worker == nullptr ? r.places.task : r.places.worker;
    place ([run = std::move (run), there]() mutable { advance (std::move (run), there); });
}
