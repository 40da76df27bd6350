#pragma once

#include <juce_core/juce_core.h>

// The file choosers of the program (the File menu, the Save As of the pages,
// the support page's picture): a modal dialog of our own in the application
// (SetupFileBrowser, which lists by raw names), scripted answers in tests. Each returns the chosen file, or an empty File
// when the user cancelled.
class SetupFileChooser
{
public:
    virtual ~SetupFileChooser() = default;

    // One existing file.
    virtual juce::File chooseToOpen (const juce::String& title, const juce::File& folder, const juce::String& pattern) = 0;
    // A file name to save under; the user is warned before an existing file is replaced.
    virtual juce::File chooseToSave (const juce::String& title, const juce::File& folder, const juce::String& pattern) = 0;

    // The program's own dialogs unless another chooser was installed.
    static SetupFileChooser& current();
    static void install (SetupFileChooser* replacement);

    // The name of a setup file to save under, asked with the current chooser
    // ("RNX4 - Save As..." in `folder`, "*.kvo"). A name the setup rules
    // refuse is reported to the user (the rules' characters listed) and
    // counts as no choice; so does a cancelled chooser.
    enum class SaveChoice { chosen, cancelled, refused };
    static SaveChoice chooseSetupToSave (const juce::File& folder, juce::File& chosen);
};
