#include "SetupFileChooser.h"

#include "controller/NameRules.h"
#include "outside/MountTable.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/FileDialogMemory.h"
#include "ui/RNXSettings.h"
#include "ui/SetupFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace
{
// Fits the dialog's window whole into the user area of its display, frame
// included, and tells a size the user made from one it was given.
class WindowFit : private juce::Timer
{
public:
    WindowFit (juce::DialogWindow& w, juce::Component& c, juce::Point<int> wanted, juce::Point<int> least)
        : window (&w), content (c), size (wanted), minimum (least)
    {
        fitWith (frameNow().value_or (frameOfOthers()));
        startTimer (kTickMs);
    }

    // The dialog's size differs from the last one it was given.
    bool userResized() const { return content.getWidth() != given.x || content.getHeight() != given.y; }

private:
    static constexpr int kTickMs = 50, kWaitMs = 2000, kMaxRefits = 3;

    std::optional<juce::BorderSize<int>> frameNow() const
    {
        if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
            if (const auto known = peer->getFrameSizeIfPresent(); known && ! known->isEmpty())
                return *known;
        return std::nullopt;
    }

    // Until the window manager tells this window's frame, another framed
    // window's (the main window's) is the best guess: it draws them alike.
    juce::BorderSize<int> frameOfOthers() const
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* other = desktop.getComponent (i); other != nullptr && other != window.getComponent())
                if (auto* peer = other->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0)
                    if (const auto known = peer->getFrameSizeIfPresent(); known && ! known->isEmpty())
                        return *known;
        return {};
    }

    juce::Rectangle<int> userArea() const
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
        return display != nullptr ? display->userArea : juce::Rectangle<int> (4000, 3000);
    }

    void fitWith (juce::BorderSize<int> frame)
    {
        usedFrame = frame;
        const auto area = userArea();
        const auto fitted = SetupFileBrowser::fittedSize (size, area, minimum, frame);
        auto bounds = window->getBounds();
        if (fitted.x > 0)
            bounds.setSize (fitted.x + bounds.getWidth() - content.getWidth(), fitted.y + bounds.getHeight() - content.getHeight());
        // The window's own area, its frame around it inside the user area, in
        // one request: a window manager may take a move alone, at the same
        // size, to where the window's inside already is (its frame corner
        // put there) for a program's mistake and leave the window where it
        // was, and a window placed before its frame was known is off by just
        // that. With its new size the move is taken.
        window->setBounds (bounds.constrainedWithin (frame.subtractedFrom (area)));
        given = { content.getWidth(), content.getHeight() };
    }

    void timerCallback() override
    {
        waitedMs += kTickMs;
        if (window == nullptr || waitedMs > kWaitMs)
        {
            stopTimer();
            return;
        }
        // Fitted again when the frame differs from the one used, and when the
        // window with its frame is not whole in the user area however right
        // the guess was: a window placed before its own frame was known may
        // have had the frame put where its inside was asked for (the window
        // manager's reading of such a request), and so lies off by the frame.
        // A few times at most: a window manager that will not have it keeps
        // its place.
        if (const auto frame = frameNow(); frame && (*frame != usedFrame || (! placedWhole (*frame) && refits < kMaxRefits)))
        {
            refits += *frame == usedFrame ? 1 : 0;
            fitWith (*frame);
        }
        else if (! window->isShowing())
            waitedMs = 0;   // the wait starts when it is on the screen
    }

    bool placedWhole (juce::BorderSize<int> frame) const
    {
        return userArea().contains (frame.addedTo (window->getBounds()));
    }

    juce::Component::SafePointer<juce::DialogWindow> window;
    juce::Component& content;
    const juce::Point<int> size, minimum;
    juce::Point<int> given;
    juce::BorderSize<int> usedFrame;
    int waitedMs = 0, refits = 0;
};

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
        browser.offerPlaces (FileDialogPlaces::sources (Folders(), [] { return MountTable::userDisks(); },
                                                        memory.recentFolders(), own));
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
        // The kept size, fitted whole (the window manager's frame included)
        // into the user area of the display it opens on; fitted again once
        // the frame is known (the window manager tells it only once the
        // window is shown). The size kept is the dialog's own (the window
        // follows it).
        const auto kept = memory.size();
        WindowFit fit (*window, browser, kept.x > 0 ? kept : juce::Point<int> { browser.getWidth(), browser.getHeight() },
                       { kMinWidth, kMinHeight });
        // The window never holds the focus itself: given the input focus it
        // hands it to the dialog's first component, and keeps a child's.
        window->setWantsKeyboardFocus (false);
        browser.onDone = [window] {
            if (window != nullptr)
                window->exitModalState (0);
        };
        browser.focusStart();
        window->runModalLoop();
        // Only a size the user made is kept: one fitted to this display is not.
        if (fit.userResized())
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
