#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The file choosers of the program (the File menu, the Save As of the pages,
// the support page's picture): a modal dialog of our own in the application
// (SetupFileBrowser, which lists by raw names), scripted answers in tests.
// None waits in a loop of its own: each returns at once, and the chosen file
// (an empty File when the user cancelled, or the dialog was ended) goes to
// the function given with it, on the message thread. That function acts only
// while what asked is still there (see Alerts).
class SetupFileChooser
{
public:
    virtual ~SetupFileChooser() = default;

    // What a file is chosen for: each purpose keeps its own last and recent
    // folders (FileDialogMemory). Open and Save As share the setup files'.
    enum class Purpose { setupFiles, rnx3Setup, supportPicture };

    // One existing file; `folder` is where the dialog starts while the
    // purpose has no last folder (the old version's setups: also a place).
    using Chosen = std::function<void (const juce::File&)>;
    virtual void chooseToOpen (Purpose purpose, const juce::String& title, const juce::File& folder,
                               const juce::String& pattern, Chosen then) = 0;
    // A file name to save under; the user is warned before an existing file
    // is replaced. Its folder is remembered only once the file was written
    // (`written`): a failed save leaves no recent folder.
    virtual void chooseToSave (Purpose purpose, const juce::String& title, const juce::File& folder,
                               const juce::String& pattern, Chosen then) = 0;
    // A file chosen to save was written.
    virtual void written (Purpose purpose, const juce::File& file) = 0;
    // The same with the name checked while the dialog is open: `refusal`
    // gives the reason a name (without the pattern's extension) is refused,
    // empty when it is taken. A chooser that cannot ask again leaves the
    // check to its caller.
    // `answering` (may be empty) is told when the user pressed Save and the
    // dialog checks the name or asks "Replace the file?" (true, with the file
    // the press names), and when it stays open unanswered again (false); a
    // choice or a cancel comes to `then` without it, so does the end of one
    // a quit or endUnansweredDialogs ended once it is unanswered again. A
    // chooser that answers at once never tells it.
    using Answering = std::function<void (bool answering, const juce::File& about)>;
    virtual void chooseToSaveChecked (Purpose purpose, const juce::String& title, const juce::File& folder,
                                      const juce::String& pattern,
                                      std::function<juce::String (const juce::String&)> refusal, Answering answering,
                                      Chosen then)
    {
        juce::ignoreUnused (refusal, answering);
        chooseToSave (purpose, title, folder, pattern, std::move (then));
    }
    // Ends every dialog open now as if the user had cancelled it (its
    // function gets an empty File): a page that goes ends what it opened.
    virtual void endOpenDialogs() {}
    // The same for the dialogs the user has not answered: one whose Save
    // was pressed stays until its check and question end; should it stay
    // open unanswered then, it is ended too. A page's close and every way
    // out of the setup (an open, New, an import) call it: nothing asked for
    // the setup left outlives it.
    virtual void endUnansweredDialogs() { endOpenDialogs(); }
    // Dialogs open now.
    virtual int dialogsOpen() const { return 0; }

    // The program's own dialogs unless another chooser was installed.
    static SetupFileChooser& current();
    static void install (SetupFileChooser* replacement);

    // The name of a setup file to save under, asked with the current chooser
    // ("RNX4 - Save As..." in `folder`, "*.kvo"). A name the setup rules
    // refuse keeps the program's dialog open with the reason; from another
    // chooser it is reported to the user and counts as no choice; so does a
    // cancelled chooser.
    enum class SaveChoice { chosen, cancelled, refused };
    static void chooseSetupToSave (const juce::File& folder, std::function<void (SaveChoice, const juce::File&)> then);
    // The setup file chosen above was written (the current chooser's `written`).
    static void setupWritten (const juce::File& file);
    // Why the setup rules refuse a name, in the user's words; empty when taken.
    static juce::String setupNameRefusal (const juce::String& name);

    // A quit goes ahead: every dialog the user has not answered is ended as
    // cancelled, and until `quitOver` (the user chose to stay, or the quit
    // has handed on to the shutdown, which ends what is open again) such a
    // chooser's answer counts as cancelled: nothing the user left open starts
    // a write while the quit writes the setup in place. A setup's Save As
    // whose Save was pressed is the user's work: it is under way from the
    // press (SetupFileOwner::beginSaveAs), the quit waits for it, and its
    // answer is carried out.
    static void endForQuit();
    // The same at a signal (SIGTERM, SIGINT), when nobody can answer: every
    // dialog ends, one whose Save was pressed too (its name's check, its
    // "Replace the file?"), and such a Save As ends as not written under the
    // name it was pressed for (SetupFileOwner::endSaveAs), so the quit
    // writes nothing in place and the next start tells it.
    static void endForSignal();
    static void quitOver();
    // A quit is under way, and the answer handed on now is not one the quit
    // keeps (a Save As pressed before it began).
    static bool quitUnderWay();
    // The answer handed on now is of a Save As pressed before the quit began.
    static bool quitKeeps();
};
