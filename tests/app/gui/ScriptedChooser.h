#pragma once

#include "ui/SetupFileChooser.h"

#include "DiskWatch.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

// Answers the setup file choosers from a script (an empty File: the user
// closed the chooser) and records what they were asked and which files
// were reported written. The answer comes at once, or, while `holdAnswers`
// is set, when the test gives it (`answerHeld`), as a user answers later;
// `whileOpen` runs once while the next chooser is open, before its answer.
struct ScriptedChooser : SetupFileChooser
{
    std::deque<juce::File> answers;
    juce::StringArray titles;
    juce::Array<juce::File> folders;
    std::vector<Purpose> purposes;
    juce::Array<juce::File> writtenFiles;

    juce::File next (Purpose p, const juce::String& title, const juce::File& folder)
    {
        purposes.push_back (p);
        titles.add (title);
        folders.add (folder);
        if (answers.empty())
            return {};
        auto f = answers.front();
        answers.pop_front();
        // What the user chose is the user's: the program must not wait for its disk.
        DiskWatch::watch (f.getParentDirectory());
        return f;
    }
    void answer (Purpose p, const juce::String& t, const juce::File& f, Chosen then)
    {
        if (auto meanwhile = std::move (whileOpen); meanwhile != nullptr)
        {
            whileOpen = nullptr;
            meanwhile();
        }
        if (holdAnswers)
        {
            purposes.push_back (p);
            titles.add (t);
            folders.add (f);
            held.push_back (std::move (then));
            return;
        }
        const auto chosen = next (p, t, f);
        if (then != nullptr)
            then (chosen);
    }
    void chooseToOpen (Purpose p, const juce::String& t, const juce::File& f, const juce::String&, Chosen then) override
    {
        answer (p, t, f, std::move (then));
    }
    void chooseToSave (Purpose p, const juce::String& t, const juce::File& f, const juce::String&, Chosen then) override
    {
        answer (p, t, f, std::move (then));
    }
    // Answers the first held chooser with `file`; false when none is held.
    bool answerHeld (const juce::File& file)
    {
        if (held.empty())
            return false;
        auto then = std::move (held.front());
        held.pop_front();
        if (then != nullptr)
            then (file);
        return true;
    }
    void endOpenDialogs() override
    {
        ++ended;
        if (endsDialogs)
            while (answerHeld ({}))
            {
            }
    }
    // Those kept past a page's end count as ended.
    int dialogsOpen() const override { return endsDialogs ? (int) held.size() : 0; }

    bool holdAnswers = false;
    // A page's end ends the held choosers (as the program's dialogs are),
    // unless the test keeps them to answer them after the page has gone.
    bool endsDialogs = true;
    int ended = 0;
    std::deque<Chosen> held;
    std::function<void()> whileOpen;
    void written (Purpose p, const juce::File& file) override
    {
        EXPECT_EQ (p, Purpose::setupFiles) << "only setups are saved";
        writtenFiles.add (file);
    }
};
