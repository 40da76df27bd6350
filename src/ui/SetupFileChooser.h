#pragma once

#include <juce_core/juce_core.h>

// The file choosers of the File menu: a modal dialog in the application,
// scripted answers in tests. Each returns the chosen file, or an empty File
// when the user cancelled.
class SetupFileChooser
{
public:
    virtual ~SetupFileChooser() = default;

    // One existing file.
    virtual juce::File chooseToOpen (const juce::String& title, const juce::File& folder, const juce::String& pattern) = 0;
    // A file name to save under; the user is warned before an existing file is replaced.
    virtual juce::File chooseToSave (const juce::String& title, const juce::File& folder, const juce::String& pattern) = 0;

    // The framework's dialogs unless another chooser was installed.
    static SetupFileChooser& current();
    static void install (SetupFileChooser* replacement);
};
