#include "SetupFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The framework's modal chooser; the message thread waits while it is open.
class DialogChooser : public SetupFileChooser
{
public:
    juce::File chooseToOpen (const juce::String& title, const juce::File& folder, const juce::String& pattern) override
    {
        return run (title, folder, pattern,
                    juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    }

    juce::File chooseToSave (const juce::String& title, const juce::File& folder, const juce::String& pattern) override
    {
        return run (title, folder, pattern,
                    juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting);
    }

private:
    static juce::File run (const juce::String& title, const juce::File& folder, const juce::String& pattern, int flags)
    {
        juce::FileChooser chooser (title, folder, pattern, false);
        if (! chooser.showDialog (flags, nullptr))
            return {};
        return chooser.getResult();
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
