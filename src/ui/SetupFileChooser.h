#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The file choosers of the program (the File menu, the Save As of the pages,
// the support page's picture): a modal dialog of our own in the application
// (SetupFileBrowser, which lists by raw names), scripted answers in tests. Each returns the chosen file, or an empty File
// when the user cancelled.
class SetupFileChooser
{
public:
    virtual ~SetupFileChooser() = default;

    // What a file is chosen for: each purpose keeps its own last and recent
    // folders (FileDialogMemory). Open and Save As share the setup files'.
    enum class Purpose { setupFiles, rnx3Setup, supportPicture };

    // One existing file; `folder` is where the dialog starts while the
    // purpose has no last folder (the old version's setups: also a place).
    virtual juce::File chooseToOpen (Purpose purpose, const juce::String& title, const juce::File& folder,
                                     const juce::String& pattern) = 0;
    // A file name to save under; the user is warned before an existing file
    // is replaced. Its folder is remembered only once the file was written
    // (`written`): a failed save leaves no recent folder.
    virtual juce::File chooseToSave (Purpose purpose, const juce::String& title, const juce::File& folder,
                                     const juce::String& pattern) = 0;
    // A file chosen to save was written.
    virtual void written (Purpose purpose, const juce::File& file) = 0;
    // The same with the name checked while the dialog is open: `refusal`
    // gives the reason a name (without the pattern's extension) is refused,
    // empty when it is taken. A chooser that cannot ask again leaves the
    // check to its caller.
    virtual juce::File chooseToSaveChecked (Purpose purpose, const juce::String& title, const juce::File& folder,
                                            const juce::String& pattern,
                                            std::function<juce::String (const juce::String&)> refusal)
    {
        juce::ignoreUnused (refusal);
        return chooseToSave (purpose, title, folder, pattern);
    }

    // The program's own dialogs unless another chooser was installed.
    static SetupFileChooser& current();
    static void install (SetupFileChooser* replacement);

    // The name of a setup file to save under, asked with the current chooser
    // ("RNX4 - Save As..." in `folder`, "*.kvo"). A name the setup rules
    // refuse keeps the program's dialog open with the reason; from another
    // chooser it is reported to the user and counts as no choice; so does a
    // cancelled chooser.
    enum class SaveChoice { chosen, cancelled, refused };
    static SaveChoice chooseSetupToSave (const juce::File& folder, juce::File& chosen);
    // The setup file chosen above was written (the current chooser's `written`).
    static void setupWritten (const juce::File& file);
    // Why the setup rules refuse a name, in the user's words; empty when taken.
    static juce::String setupNameRefusal (const juce::String& name);
};
