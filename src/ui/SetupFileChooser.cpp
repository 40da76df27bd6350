#include "SetupFileChooser.h"

#include "controller/MainController.h"
#include "controller/NameRules.h"
#include "controller/SetupFileOwner.h"
#include "outside/MountTable.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/FileDialogMemory.h"
#include "ui/RNXSettings.h"
#include "ui/SetupFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{
// A quit is under way (endForQuit to quitOver). Message thread only.
bool quitGoesOn = false;
// The answer handed on now is of a Save As pressed before the quit began.
bool keptAnswer = false;
// A signal ended the dialogs (endForSignal to quitOver): a pressed one too.
bool endedBySignal = false;

// A setup's Save As under way in the file owner from the press of Save in
// its dialog to the end of its answer: a leaving action (the quit's save, an
// open) waits for it, so the file saved away from is never written with what
// was meant for the new one. Ended once, with the controller that began it.
struct PressedSaveAs
{
    std::shared_ptr<SetupFileOwner::SaveAsUnderWay> underWay;
    bool pressed = false;
    juce::File file;   // the file the press names

    void begin (const juce::File& about)
    {
        pressed = true;
        file = about;
        if (underWay != nullptr || myController == nullptr)
            return;
        underWay = myController->files().beginSaveAs (about.getFullPathName());
    }
    // `notWritten`: the Save As ends unwritten under that file (`unanswered`:
    // ended while it waited for the user's answer).
    void end (const juce::String& notWritten = {}, bool unanswered = false)
    {
        pressed = false;
        if (auto ending = std::exchange (underWay, nullptr); ending != nullptr)
            ending->end (notWritten, unanswered);
    }
    ~PressedSaveAs() { end(); }
};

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
// UTF-8, and no desktop dialog is sure to be installed. Modal without a loop
// of its own: the dialog's end hands the choice on.
class DialogChooser : public SetupFileChooser
{
public:
    void chooseToOpen (Purpose purpose, const juce::String& title, const juce::File& folder,
                       const juce::String& pattern, Chosen then) override
    {
        open (purpose, title, folder, pattern, SetupFileBrowser::Mode::open, {}, std::move (then));
    }

    void chooseToSave (Purpose purpose, const juce::String& title, const juce::File& folder,
                       const juce::String& pattern, Chosen then) override
    {
        open (purpose, title, folder, pattern, SetupFileBrowser::Mode::save, {}, std::move (then));
    }

    void written (Purpose purpose, const juce::File& file) override
    {
        if (file != juce::File())
            memoryOf (purpose).chosenIn (file.getParentDirectory());
    }

    void chooseToSaveChecked (Purpose purpose, const juce::String& title, const juce::File& folder,
                              const juce::String& pattern, std::function<juce::String (const juce::String&)> refusal,
                              Answering answering, Chosen then) override
    {
        open (purpose, title, folder, pattern, SetupFileBrowser::Mode::save, std::move (refusal), std::move (then),
              std::move (answering));
    }

    void endOpenDialogs() override
    {
        // Each taken down now and answered with an empty File (also when the
        // message loop has ended, at a quit); one opened by an answer stays.
        std::vector<std::uint64_t> open;
        for (auto& d : dialogs)
            open.push_back (d->id);
        for (const auto id : open)
            closed (id, true);
    }

    void endUnansweredDialogs() override
    {
        // One whose file was chosen and that has not yet closed has its
        // answer on its way. One whose Save was pressed stays for its check
        // and its question, and ends should it stay open unanswered after
        // them (answeringChanged).
        std::vector<std::uint64_t> open;
        for (auto& d : dialogs)
        {
            if (d->browser->answering())
                d->endsUnanswered = true;
            else if (d->browser->chosen() == juce::File())
                open.push_back (d->id);
        }
        for (const auto id : open)
            closed (id, true);
    }

    int dialogsOpen() const override { return (int) dialogs.size(); }

private:
    // One dialog on the screen: its window, its content and what follows it.
    struct Open
    {
        Open (Purpose p, SetupFileBrowser::Mode m, Chosen t) : purpose (p), mode (m), then (std::move (t)) {}
        // Its window's end names it: the end of one taken down before never
        // answers another.
        std::uint64_t id = 0;
        const Purpose purpose;
        const SetupFileBrowser::Mode mode;
        Chosen then;
        Answering answering;
        // Its Save was pressed when what the user left unanswered was ended
        // (a way out of the setup, a page's close): it ends too should it
        // stay open unanswered after its check and question.
        bool endsUnanswered = false;
        std::unique_ptr<SetupFileBrowser> browser;
        juce::Component::SafePointer<juce::DialogWindow> window;
        std::unique_ptr<WindowFit> fit;
    };

    static FileDialogMemory memoryOf (Purpose purpose)
    {
        return FileDialogMemory (applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr,
                                 purpose);
    }

    void open (Purpose purpose, const juce::String& title, const juce::File& folder, const juce::String& pattern,
               SetupFileBrowser::Mode mode, std::function<juce::String (const juce::String&)> refusal, Chosen then,
               Answering answering = {})
    {
        auto memory = memoryOf (purpose);
        // The old version's setups have no place of their own otherwise.
        std::vector<FileDialogPlaces::Place> own;
        if (purpose == Purpose::rnx3Setup)
            own.push_back ({ TRANS ("RNX3 Setup Files"), folder, FileDialogPlaces::Kind::standard });
        auto d = std::make_unique<Open> (purpose, mode, std::move (then));
        d->answering = std::move (answering);
        const auto id = d->id = ++lastId;
        // Every check of a folder runs beside the message thread, in the dialog.
        d->browser = std::make_unique<SetupFileBrowser> (title, memory.lastFolder(), pattern, mode,
                                                         std::vector<FileDialogPlaces::Place> {}, folder);
        auto& browser = *d->browser;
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
        d->window = options.create();
        if (d->window == nullptr)
        {
            if (d->then != nullptr)
                d->then (juce::File());
            return;
        }
        auto* window = d->window.getComponent();
        window->setResizeLimits (kMinWidth, kMinHeight, 8192, 8192);
        // The kept size, fitted whole (the window manager's frame included)
        // into the user area of the display it opens on; fitted again once
        // the frame is known (the window manager tells it only once the
        // window is shown). The size kept is the dialog's own (the window
        // follows it).
        const auto kept = memory.size();
        d->fit = std::make_unique<WindowFit> (*window, browser,
                                              kept.x > 0 ? kept : juce::Point<int> { browser.getWidth(), browser.getHeight() },
                                              juce::Point<int> { kMinWidth, kMinHeight });
        // The window never holds the focus itself: given the input focus it
        // hands it to the dialog's first component, and keeps a child's.
        window->setWantsKeyboardFocus (false);
        juce::Component::SafePointer<juce::DialogWindow> w (window);
        browser.onDone = [w] {
            if (w != nullptr)
                w->exitModalState (0);
        };
        browser.onAnswering = [this, id] (bool now) { answeringChanged (id, now); };
        dialogs.push_back (std::move (d));
        // A dialog a follow-up opens while the user has a question up comes
        // under it and leaves it the keyboard; the dialog gets it once the
        // question has gone (the framework hands it to the modal window in
        // front, which hands it to its first component).
        AlertWindowAlerts::enterModalUnderQuestion (*window, [this, id] (int) { closed (id, false); });
        if (! AlertWindowAlerts::questionShown())
            browser.focusStart();
    }

    void answeringChanged (std::uint64_t id, bool now)
    {
        const auto at = std::find_if (dialogs.begin(), dialogs.end(), [id] (const auto& d) { return d->id == id; });
        if (at == dialogs.end())
            return;
        // Kept open past a quit's start, or past the end of the dialogs left
        // unanswered, for its answer, and unanswered again (a note, No to
        // "Replace the file?"): ended as the others were, after the browser's
        // own call has returned. Its Save As ends with that end, so what
        // waits for it (the quit's save, an open) goes on only once the
        // dialog has gone.
        if (! now && (quitGoesOn || (*at)->endsUnanswered))
        {
            juce::MessageManager::callAsync ([this, id] { closed (id, true); });
            return;
        }
        if ((*at)->answering != nullptr)
            (*at)->answering (now, (*at)->browser->answeringAbout());
    }

    void closed (std::uint64_t id, bool ended)
    {
        const auto at = std::find_if (dialogs.begin(), dialogs.end(), [id] (const auto& d) { return d->id == id; });
        if (at == dialogs.end())
            return;
        auto d = std::move (*at);
        dialogs.erase (at);
        auto memory = memoryOf (d->purpose);
        // Only a size the user made is kept: one fitted to this display is not.
        if (d->fit->userResized())
            memory.keepSize ({ d->browser->getWidth(), d->browser->getHeight() });
        d->fit.reset();
        delete d->window.getComponent();
        const auto chosen = ended ? juce::File() : d->browser->chosen();
        d->browser.reset();
        // A file to save is remembered once it was written (`written`).
        if (chosen != juce::File() && d->mode == SetupFileBrowser::Mode::open)
            memory.chosenIn (chosen.getParentDirectory());
        if (d->then != nullptr)
            d->then (chosen);
    }

    static constexpr int kMinWidth = 520, kMinHeight = 360;
    std::vector<std::unique_ptr<Open>> dialogs;
    std::uint64_t lastId = 0;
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
    // Another chooser (a test's) starts with no quit under way.
    quitGoesOn = false;
    endedBySignal = false;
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

void SetupFileChooser::chooseSetupToSave (const juce::File& folder,
                                          std::function<void (SaveChoice, const juce::File&)> then)
{
    auto mark = std::make_shared<PressedSaveAs>();
    current().chooseToSaveChecked (
        Purpose::setupFiles, TRANS ("RNX4 - Save As..."), folder, "*.kvo", &setupNameRefusal,
        [mark] (bool answering, const juce::File& about) {
            if (answering)
                return mark->begin (about);
            // Open unanswered again for another name. One a quit or a way out
            // of the setup ends then is not told here: the mark ends with its
            // answer, so nothing that waits for it runs before it has gone.
            mark->end();
        },
        [then = std::move (then), mark] (const juce::File& chosen) {
            if (then == nullptr)
                return mark->end();
            const auto answer = [&then, &chosen] {
                // An answer the user had not given when a quit began (one that
                // comes once it is under way) starts nothing: the quit saves
                // the setup in place.
                if (quitGoesOn && ! quitKeeps())
                {
                    if (chosen != juce::File())
                        juce::Logger::writeToLog ("Save As: not saved, a quit is under way");
                    return then (SaveChoice::cancelled, {});
                }
                if (chosen == juce::File())
                    return then (SaveChoice::cancelled, {});
                const auto refused = setupNameRefusal (chosen.getFileNameWithoutExtension());
                if (refused.isNotEmpty())
                {
                    shellAlerts().showWarning (TRANS ("Error"), refused);
                    return then (SaveChoice::refused, {});
                }
                if (quitGoesOn)
                    juce::Logger::writeToLog ("Save As: pressed before the quit, written before it goes on");
                then (SaveChoice::chosen, chosen);
            };
            // Pressed before the quit: carried out, the quit's save waiting
            // for it (the Save As's own mark, taken in `then`, holds it past
            // this one).
            const juce::ScopedValueSetter<bool> keeps (keptAnswer, mark->pressed && chosen != juce::File());
            // Pressed and ended by a signal before its answer (its name's
            // check, its "Replace the file?"): nothing the user had not
            // confirmed is written, and the quit knows what was not.
            const bool endedUnanswered = endedBySignal && mark->pressed && chosen == juce::File();
            answer();
            if (! endedUnanswered)
                return mark->end();
            juce::Logger::writeToLog ("Save As: not written, its dialog was ended by a request to quit (a signal) "
                                      "before its answer: " + mark->file.getFullPathName());
            mark->end (mark->file != juce::File() ? mark->file.getFullPathName() : juce::String ("?"), true);
        });
}

void SetupFileChooser::endForQuit()
{
    quitGoesOn = true;
    current().endUnansweredDialogs();
}

void SetupFileChooser::endForSignal()
{
    quitGoesOn = true;
    endedBySignal = true;
    current().endOpenDialogs();
}

void SetupFileChooser::quitOver()
{
    quitGoesOn = false;
    endedBySignal = false;
}

bool SetupFileChooser::quitUnderWay() { return quitGoesOn && ! keptAnswer; }

bool SetupFileChooser::quitKeeps() { return keptAnswer; }

void SetupFileChooser::setupWritten (const juce::File& file)
{
    current().written (Purpose::setupFiles, file);
}
