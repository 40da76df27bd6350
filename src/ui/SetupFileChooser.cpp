#include "SetupFileChooser.h"

#include "controller/NameRules.h"
#include "ui/AlertWindowAlerts.h"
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
    juce::File chooseToOpen (const juce::String& title, const juce::File& folder, const juce::String& pattern) override
    {
        return run (title, folder, pattern, SetupFileBrowser::Mode::open);
    }

    juce::File chooseToSave (const juce::String& title, const juce::File& folder, const juce::String& pattern) override
    {
        return run (title, folder, pattern, SetupFileBrowser::Mode::save);
    }

private:
    static juce::File run (const juce::String& title, const juce::File& folder, const juce::String& pattern,
                           SetupFileBrowser::Mode mode)
    {
        SetupFileBrowser browser (folder, pattern, mode);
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
        browser.onDone = [window] {
            if (window != nullptr)
                window->exitModalState (0);
        };
        window->runModalLoop();
        delete window.getComponent();
        return browser.chosen();
    }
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

SetupFileChooser::SaveChoice SetupFileChooser::chooseSetupToSave (const juce::File& folder, juce::File& chosen)
{
    chosen = current().chooseToSave (TRANS ("RNX4 - Save As..."), folder, "*.kvo");
    if (chosen == juce::File())
        return SaveChoice::cancelled;
    const auto name = chosen.getFileNameWithoutExtension();
    if (name.getNumBytesAsUTF8() > (size_t) maxSetupNameBytes)
    {
        shellAlerts().showWarning (TRANS ("Error"), setupNameTooLongText());
        chosen = juce::File();
        return SaveChoice::refused;
    }
    if (! isValidSetupName (name))
    {
        shellAlerts().showWarning (TRANS ("Error"),
                                   TRANS ("Setup name contains invalid charaters, please type in a name without special characters.")
                                       + "\n" + refusedNameCharacters);
        chosen = juce::File();
        return SaveChoice::refused;
    }
    return SaveChoice::chosen;
}
