#pragma once

#include "ui/SetupFileChooser.h"

#include "DiskWatch.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

// Answers the setup file choosers from a script (an empty File: the user
// closed the chooser) and records what they were asked and which files
// were reported written.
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
    juce::File chooseToOpen (Purpose p, const juce::String& t, const juce::File& f, const juce::String&) override
    {
        return next (p, t, f);
    }
    juce::File chooseToSave (Purpose p, const juce::String& t, const juce::File& f, const juce::String&) override
    {
        return next (p, t, f);
    }
    void written (Purpose p, const juce::File& file) override
    {
        EXPECT_EQ (p, Purpose::setupFiles) << "only setups are saved";
        writtenFiles.add (file);
    }
};
