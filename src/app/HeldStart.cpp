#include "HeldStart.h"
#include "BesideLog.h"

#include "jobs/MessageDispatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace HeldStart
{
namespace
{
[[noreturn]] void endAtOnce (const juce::String& folder)
{
    juce::Logger::writeToLog ("Ending at once at a request to quit: the start still waits for " + folder);
    // The line on its way, for a moment: the log's disk may not answer.
    BesideLog::flushCurrent (500);
    // Not 0: the program ended without its shutdown.
    std::_Exit (1);
}

// Each folder the start waits for looked at on a thread of its own (a look
// that meets a disk that does not answer never returns): the note names
// only those whose look has not come back, so a folder that answers is
// never named as silent. When every look came back (the wait is on a file
// inside one), all are named.
class FolderLooks
{
public:
    explicit FolderLooks (const juce::String& folders)
    {
        for (const auto& folder : juce::StringArray::fromLines (folders))
        {
            if (folder.isEmpty())
                continue;
            auto answered = std::make_shared<std::atomic<bool>> (false);
            looks.push_back ({ folder, answered });
            std::thread ([folder, answered] {
                juce::File (folder).exists();
                answered->store (true);
            }).detach();
        }
        all = folders;
    }

    juce::String silent() const
    {
        juce::StringArray names;
        for (const auto& look : looks)
            if (! look.answered->load())
                names.add (look.folder);
        return names.isEmpty() ? all : names.joinIntoString ("\n");
    }

private:
    struct Look
    {
        juce::String folder;
        std::shared_ptr<std::atomic<bool>> answered;
    };
    std::vector<Look> looks;
    juce::String all;
};

std::unique_ptr<juce::AlertWindow> makeNote (const juce::String& folder, const juce::String& waitingFor,
                                             std::shared_ptr<std::atomic<bool>> quit)
{
    const auto what = waitingFor.isNotEmpty() ? waitingFor : TRANS ("Waiting for the setups' folder, which does not answer:");
    // What the window names, in the log too: the folders that did not answer.
    juce::Logger::writeToLog ("The start's wait is shown: it waits for " + folder.replace ("\n", ", "));
    auto note = std::make_unique<juce::AlertWindow> ("RNX4", what + "\n" + folder,
                                                     juce::MessageBoxIconType::WarningIcon);
    note->addButton (TRANS ("Quit"), 1);
    note->setAlwaysOnTop (true);
    note->enterModalState (true, juce::ModalCallbackFunction::create ([quit] (int chosen) {
                               if (chosen == 1)
                                   quit->store (true);
                           }),
                           false);
    return note;
}
} // namespace

void run (std::function<void()> read, const juce::String& folder, const juce::String& waitingFor)
{
    // Shared with the thread, which may outlive this call only when the
    // program ends at once.
    auto done = std::make_shared<std::atomic<bool>> (false);
    auto quit = std::make_shared<std::atomic<bool>> (false);
    std::thread ([done] (std::function<void()> work) {
        work();
        work = nullptr;   // what it holds goes before the message thread goes on
        done->store (true);
    }, std::move (read)).detach();

    const FolderLooks looks (folder);
    auto* mm = juce::MessageManager::getInstance();
    const auto now = [] { return juce::Time::getMillisecondCounter(); };
    const auto start = now();
    juce::uint32 stopSeenAt = 0;
    std::unique_ptr<juce::AlertWindow> note;
    while (! done->load())
    {
        // A quit (a SIGTERM that came at the start) waits a moment for a read
        // that is merely slow, so the program then ends through its shutdown.
        if (stopSeenAt == 0 && mm->hasStopMessageBeenSent())
            stopSeenAt = now();
        if (quit->load() || (stopSeenAt != 0 && now() - stopSeenAt >= (juce::uint32) kQuitWaitsMs))
            endAtOnce (looks.silent());
        if (note == nullptr && now() - start >= (juce::uint32) kShowAfterMs)
            note = makeNote (looks.silent(), waitingFor, quit);
        if (stopSeenAt != 0)
            juce::Thread::sleep (10);   // the loop delivers nothing once the quit has come
        else
            MessageDispatch::runFor (20);
    }
}
} // namespace HeldStart
