#pragma once

#include "controller/Alerts.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// An Alerts that records every title and message and answers questions from
// a script (yes when the script is empty): at once, on the asking thread, or,
// while `holdAnswers` is set, when the test answers them (`answerHeld`), as a
// user answers later.
class ScriptedAlerts : public Alerts
{
public:
    struct Shown
    {
        juce::String title, message;
        bool warning = false;   // shown as an error or refusal (a question: asked about a failure)
    };

    void showMessage (const juce::String& title, const juce::String& message) override { record (title, message); }
    void showWarning (const juce::String& title, const juce::String& message) override { record (title, message, true); }

    void ask (const Question& question, std::function<void (Answer)> answered) override
    {
        record (question.title, question.message, question.failure);
        runWhileAsked();
        {
            std::lock_guard<std::mutex> g (lock);
            if (holdAnswers)
            {
                held.push_back (std::move (answered));
                return;
            }
        }
        const auto a = next();
        if (answered != nullptr)
            answered (a);
    }

    // The questions asked and not answered yet while answers are held.
    size_t heldQuestions() const
    {
        std::lock_guard<std::mutex> g (lock);
        return held.size();
    }
    // Answers the first held question; false when none is held.
    bool answerHeld (Answer a)
    {
        std::function<void (Answer)> answered;
        {
            std::lock_guard<std::mutex> g (lock);
            if (held.empty())
                return false;
            answered = std::move (held.front());
            held.pop_front();
        }
        if (answered != nullptr)
            answered (a);
        return true;
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard<std::mutex> g (lock);
        return seen;
    }

    // The last alert shown, and the alert shown `i`-th: when there is none
    // the test fails there and gets an empty one, so a fault fails the test
    // rather than ending the test binary with the other tests' results.
    Shown last() const
    {
        const auto all = shown();
        if (! all.empty())
            return all.back();
        ADD_FAILURE() << "no alert was shown";
        return {};
    }
    Shown at (size_t i) const
    {
        const auto all = shown();
        if (i < all.size())
            return all[i];
        ADD_FAILURE() << "no alert number " << (i + 1) << " was shown (" << all.size() << " shown)";
        return {};
    }

    std::deque<Answer> answers;
    // Runs once, on the asking thread, while the next question is open and
    // before it is answered (as what happens while a user reads it: a copy
    // that ends, messages delivered in the question's loop).
    std::function<void()> whileAsked;
    bool holdAnswers = false;

private:
    void record (const juce::String& t, const juce::String& m, bool warning = false)
    {
        std::lock_guard<std::mutex> g (lock);
        seen.push_back ({ t, m, warning });
    }
    void runWhileAsked()
    {
        auto meanwhile = std::move (whileAsked);
        whileAsked = nullptr;
        if (meanwhile != nullptr)
            meanwhile();
    }
    Answer next()
    {
        std::lock_guard<std::mutex> g (lock);
        if (answers.empty())
            return Answer::yes;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }

    mutable std::mutex lock;
    std::vector<Shown> seen;
    std::deque<std::function<void (Answer)>> held;
};
