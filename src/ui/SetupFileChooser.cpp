#include "SetupFileChooser.h"

#include "controller/NameRules.h"
#include "outside/MountTable.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/FileDialogMemory.h"
#include "ui/RNXSettings.h"
#include "ui/SetupFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Our own modal chooser (SetupFileBrowser): the framework's lists folders
// with DirectoryIterator, which writes past its buffer on a name that is not
// UTF-8, and no desktop dialog is sure to be installed. The message thread
// waits while it is open.
class DialogChooser : public SetupFileChooser
{
public:
    juce::File chooseToOpen (Purpose purpose, const juce::String& title, const juce::File& folder,
                             const juce::String& pattern) override
    {
        return run (purpose, title, folder, pattern, SetupFileBrowser::Mode::open);
    }

    juce::File chooseToSave (Purpose purpose, const juce::String& title, const juce::File& folder,
                             const juce::String& pattern) override
    {
        return run (purpose, title, folder, pattern, SetupFileBrowser::Mode::save);
    }

    void written (Purpose purpose, const juce::File& file) override
    {
        if (file != juce::File())
            memoryOf (purpose).chosenIn (file.getParentDirectory());
    }

    juce::File chooseToSaveChecked (Purpose purpose, const juce::String& title, const juce::File& folder,
                                    const juce::String& pattern,
                                    std::function<juce::String (const juce::String&)> refusal) override
    {
        return run (purpose, title, folder, pattern, SetupFileBrowser::Mode::save, std::move (refusal));
    }

private:
    static FileDialogMemory memoryOf (Purpose purpose)
    {
        return FileDialogMemory (applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr,
                                 purpose);
    }

    static juce::File run (Purpose purpose, const juce::String& title, const juce::File& folder,
                           const juce::String& pattern, SetupFileBrowser::Mode mode,
                           std::function<juce::String (const juce::String&)> refusal = {})
    {
        auto memory = memoryOf (purpose);
        // The old version's setups have no place of their own otherwise.
        std::vector<FileDialogPlaces::Place> own;
        if (purpose == Purpose::rnx3Setup)
            own.push_back ({ TRANS ("RNX3 Setup Files"), folder, FileDialogPlaces::Kind::standard });
        // Every check of a folder runs beside the message thread, in the dialog.
        SetupFileBrowser browser (title, memory.lastFolder(), pattern, mode, {}, folder);
        browser.offerPlaces ([recent = memory.recentFolders(), own] (bool complete) {
            return complete ? FileDialogPlaces::list (Folders(), MountTable::userDisks(), recent, own)
                            : FileDialogPlaces::list (Folders(), {}, {}, own);
        });
        browser.refusal = std::move (refusal);

        juce::DialogWindow::LaunchOptions options;
        options.content.setNonOwned (&browser);
        options.dialogTitle = title;
        options.dialogBackgroundColour = browser.findColour (juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.resizable = true;
        options.useNativeTitleBar = true;
        juce::Component::SafePointer<juce::DialogWindow> window (options.create());
        if (window == nullptr)
            return {};
        window->setResizeLimits (kMinWidth, kMinHeight, 8192, 8192);
        // The size kept is the dialog's own (the window follows it): set once
        // the window is made, so that no frame is added to it again.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
        juce::BorderSize<int> frame;
        if (auto* peer = window->getPeer())
            if (const auto known = peer->getFrameSizeIfPresent())
                frame = *known;
        const auto kept = SetupFileBrowser::fittedSize (memory.size(),
                                                        display != nullptr ? display->userArea : juce::Rectangle<int> (4000, 3000),
                                                        { kMinWidth, kMinHeight }, frame);
        if (kept.x > 0)
        {
            browser.setSize (kept.x, kept.y);
            // Kept whole on the display it opens on.
            if (display != nullptr)
                window->setBounds (window->getBounds().constrainedWithin (display->userArea));
        }
        // The window never holds the focus itself: given the input focus it
        // hands it to the dialog's first component, and keeps a child's.
        window->setWantsKeyboardFocus (false);
        browser.onDone = [window] {
            if (window != nullptr)
                window->exitModalState (0);
        };
        browser.focusStart();
        window->runModalLoop();
        memory.keepSize ({ browser.getWidth(), browser.getHeight() });
        delete window.getComponent();
        const auto chosen = browser.chosen();
        // A file to save is remembered once it was written (`written`).
        if (chosen != juce::File() && mode == SetupFileBrowser::Mode::open)
            memory.chosenIn (chosen.getParentDirectory());
        return chosen;
    }

    static constexpr int kMinWidth = 520, kMinHeight = 360;
};

SetupFileChooser* installed = nullptr;
} // namespace

SetupFileChooser& SetupFileChooser::current()
{
    static DialogChooser dialogs;
    return installed != nullptr ? *installed : dialogs;
}

void SetupFileChooser::install (SetupFileChooser* replacement)
{
    installed = replacement;
}

juce::String SetupFileChooser::setupNameRefusal (const juce::String& name)
{
    if (name.getNumBytesAsUTF8() > (size_t) maxSetupNameBytes)
        return setupNameTooLongText();
    if (isValidSetupName (name))
        return {};
    // The reasons the list of refused characters does not show.
    if (name.containsAnyOf ("\n\r\t"))
        return TRANS ("A setup name cannot hold a line break or a tab.");
    if (name.isNotEmpty() && name.trim() != name)
        return TRANS ("A setup name cannot begin or end with a space.");
    return TRANS ("Setup name contains invalid charaters, please type in a name without special characters.") + "\n"
           + refusedNameCharacters;
}

SetupFileChooser::SaveChoice SetupFileChooser::chooseSetupToSave (const juce::File& folder, juce::File& chosen)
{
    chosen = current().chooseToSaveChecked (Purpose::setupFiles, TRANS ("RNX4 - Save As..."), folder, "*.kvo",
                                            &setupNameRefusal);
    if (chosen == juce::File())
        return SaveChoice::cancelled;
    const auto refused = setupNameRefusal (chosen.getFileNameWithoutExtension());
    if (refused.isNotEmpty())
    {
        shellAlerts().showWarning (TRANS ("Error"), refused);
        chosen = juce::File();
        return SaveChoice::refused;
    }
    return SaveChoice::chosen;
}

void SetupFileChooser::setupWritten (const juce::File& file)
{
    current().written (Purpose::setupFiles, file);
}
