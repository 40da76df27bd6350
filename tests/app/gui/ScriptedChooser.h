#pragma once

#include "ui/SetupFileChooser.h"

#include <deque>

// Answers the setup file choosers from a script (an empty File: the user
// closed the chooser) and records what they were asked.
struct ScriptedChooser : SetupFileChooser
{
    std::deque<juce::File> answers;
    juce::StringArray titles;
    juce::Array<juce::File> folders;

    juce::File next (const juce::String& title, const juce::File& folder)
    {
        titles.add (title);
        folders.add (folder);
        if (answers.empty())
            return {};
        auto f = answers.front();
        answers.pop_front();
        return f;
    }
    juce::File chooseToOpen (const juce::String& t, const juce::File& f, const juce::String&) override { return next (t, f); }
    juce::File chooseToSave (const juce::String& t, const juce::File& f, const juce::String&) override { return next (t, f); }
};
