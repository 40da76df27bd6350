// The application on the simulated network: the real program whose HID seam is
// a small simulated room (tests/sim SimRoom) instead of the USB adapter. Built
// for end-to-end runs and pictures only; never installed.
//
// "rnx_sim_app --write-setup FILE" writes the room's setup, which places every
// unit on the grid, for a manual run (make it the last used setup).
// "rnx_sim_app --check-setup FILE" reads a setup file as the program does
// and tells whether it is whole: read, with a group, and written again to
// the same lines (a file cut short reads, but is not written back so); only
// the values the running program fills in (its version, the units' sample
// rate) may differ.
//
// The room has the adapter's microphone, which hears the units and the
// measurement sweeps, and a local optimiser of our own (tests/sim
// FakeOptimiser) in a temporary data folder put first in XDG_DATA_DIRS, so
// the whole calibration wizard can be walked in it.
//
// While it runs it writes "sim-status.txt" in $HOME every 200 ms: the units
// on line, the units shown on the main page's grid, and the last master-level
// gain the units received, the current setup file, the page's name, whether
// the adapter reports the microphone and whether the local optimiser is
// found, and whether the start-up installed the hand-over of X events read
// past the framework, so that a test driving it from outside can check what
// the network saw. The units on line are counted only while the controller's
// lock is free, so the message thread never waits for a measurement's capture.
//
// When it ends (also through a lost display's shutdown) it writes
// "sim-end.txt" in $HOME: each unit's power state and the newest frames the
// network saw (see writeTheEnd).
//
// Once a file "hold-lock" appears in $HOME it writes "holding 1" and then, on
// the message thread, holds the controller's lock while it asks the X server
// about the main window again and again, until the display is lost (at most
// a minute): a test ends the server there, to see that a loss met with the
// lock held still ends the program through its shutdown.
//
// Once a file "hold-events" appears in $HOME it writes "holding 1" and then
// holds the message thread until the file is gone (at most a minute), handing
// no event on: when a file "flooded" appears meanwhile, it asks the server
// about its main window once, which reads every event sent before the answer
// into Xlib's queue, and writes "queued 1". A test floods the window with
// events, has them queued so and ends the server: the framework then acts on
// the queue with the connection lost.
//
// For the benchmark of the program on a slow disk it also beats every 5 ms
// on the message thread and writes the longest time between two beats
// ("longestgap", in ms) since the last act it took: a file "act" in $HOME
// names one ("menu <menu index> <item id>": the menu bar's item; "rename
// <name>": the group page's name typed and its Confirm clicked), which it
// takes (the file goes, "acts" counts up) and runs from a message of its own;
// for the wizard, "place" puts every unit of a new layout on the grid, as
// drops would, "confirm" clicks the layout or group page's Confirm and
// "cancel" the page's Cancel; "start" clicks the reference-level page's
// Start Calibration, whose run on the room leaves a result waiting for its
// Confirm ("unconfirmed 1": the page on display holds what the user has not
// confirmed). The status written last is written once more as the program
// ends, so a quit's wait is counted in the longest gap.
//
// With a file "sigterm-at-start" in $HOME it sends itself SIGTERM as soon as
// its signal handling is in place, before the framework starts: a logout
// met at the earliest moment the program can answer it.

#include "ui/AppGlobals.h"
#include "app/ControllerLink.h"
#include "app/DURe4Zododovuded.h"
#include "app/InstanceChannel.h"
#include "app/LostDisplay.h"
#include "app/MainComponent.h"
#include "app/MonitorControllerComponent.h"
#include "app/QueuedXEvents.h"
#include "app/ShellSignals.h"
#include "app/XServerAtoms.h"
#include "FakeOptimiser.h"
#include "Heartbeat.h"
#include "SimRoom.h"
#include "network/Adapter.h"
#include "controller/MainController.h"
#include "controller/RNXSetup.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"
#include "calibration/Calibration.h"
#include "ui/HoldsUnconfirmed.h"

#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace
{
sim::SimRoom* simRoom = nullptr;

// An act handed over by the test; one on the group page waits until the page
// has read its group (its Confirm enabled), as a user does.
void act (const juce::StringArray& words);
void actWhenRead (const juce::StringArray& words)
{
    juce::Timer::callAfterDelay (20, [words] { act (words); });
}

void act (const juce::StringArray& words)
{
    if (mainComponent == nullptr)
        return;
    if (words[0] == "menu" && words.size() == 3)
        mainComponent->menuItemSelected (words[2].getIntValue(), words[1].getIntValue());
    else if (words[0] == "level" && words.size() == 2)
        myController->level().set (words[1].getFloatValue(), true);
    else if (words[0] == "rename" && words.size() >= 2)
    {
        if (auto* page = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage()))
        {
            if (! page->confirmButton.isEnabled())
                return actWhenRead (words);
            page->nameEditor.setText (words[1], true);
            page->confirmButton.triggerClick();
        }
    }
    else if (words[0] == "place")
    {
        if (auto* page = dynamic_cast<CreateLayoutComponent*> (mainComponent->getCurrentPage()))
        {
            {
                std::lock_guard<std::mutex> g (myController->controllerMutex);
                int i = 0;
                for (auto& d : myController->setup->devices)
                {
                    d->setPosition (1 + i / 6, i % 6, 0, 0, false);
                    ++i;
                }
            }
            page->updateLists();
        }
    }
    else if (words[0] == "confirm")
    {
        if (auto* layout = dynamic_cast<CreateLayoutComponent*> (mainComponent->getCurrentPage()))
            layout->confirmButton.triggerClick();
        else if (auto* group = dynamic_cast<EditGroupComponent*> (mainComponent->getCurrentPage()))
        {
            if (! group->confirmButton.isEnabled())
                return actWhenRead (words);
            group->confirmButton.triggerClick();
        }
    }
    else if ((words[0] == "cancel" || words[0] == "start") && mainComponent->getCurrentPage() != nullptr)
    {
        const auto text = words[0] == "cancel" ? TRANS ("Cancel") : TRANS ("Start Calibration");
        for (auto* child : mainComponent->getCurrentPage()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button->triggerClick();
    }
}

class StatusWriter : public juce::Timer
{
public:
    StatusWriter() { startTimer (200); }
    ~StatusWriter() override
    {
        stopTimer();
        {
            const std::lock_guard<std::mutex> g (fileLock);
            ending = true;
        }
        wake.notify_all();
        writer.join();
    }

    void timerCallback() override
    {
        takeAnAct();
        writeStatus();
        if (! holding && home().getChildFile ("hold-lock").exists())
        {
            holding = true;
            writeStatus();
            askTheServerWithTheLockHeld();
        }
        if (! holding && home().getChildFile ("hold-events").exists())
        {
            holding = true;
            writeStatus();
            const auto end = juce::Time::getMillisecondCounter() + 60000;
            while (home().getChildFile ("hold-events").exists() && juce::Time::getMillisecondCounter() < end)
            {
                if (! queued && home().getChildFile ("flooded").exists() && mainComponent != nullptr)
                {
                    mainComponent->getTopLevelComponent()->isShowing();   // a round trip
                    queued = true;
                    writeStatus();
                }
                juce::Thread::sleep (10);
            }
        }
    }

    // The status is put together here and written beside: the file's rename
    // on a busy disk would otherwise count in the beat's gaps as the
    // program's. `now` writes it at once (the program's last, as it ends).
    void writeStatus (bool now = false)
    {
        countOnline();
        int shown = 0;
        auto* page = mainComponent != nullptr ? mainComponent->getCurrentPage() : nullptr;
        if (auto* panel = dynamic_cast<MonitorControllerComponent*> (page))
            for (auto& ring : panel->layoutView->cells)
                for (auto& cell : ring)
                    shown += cell->getDevice() != nullptr && cell->status().online ? 1 : 0;
        const auto* holds = dynamic_cast<HoldsUnconfirmed*> (page);
        const auto text = "online " + juce::String (online) + "\nshown " + juce::String (shown) + "\ngain "
                          + juce::String ((juce::int64) simRoom->network().lastMasterGain()) + "\n"
                          + "queued " + juce::String (queued ? 1 : 0) + "\n"
                          + "setup " + (myController != nullptr ? myController->currentSetupPath : juce::String()) + "\n"
                          + "page " + (page != nullptr ? page->getName() : juce::String()) + "\n"
                          + "microphone " + juce::String (myController != nullptr && myController->adapter != nullptr
                                                              && myController->adapter->micCounter.load() >= 4 ? 1 : 0) + "\n"
                          + "optimiser " + juce::String (myCalibration != nullptr && myCalibration->isLocalTunefitInstalled() ? 1 : 0) + "\n"
                          + "holding " + juce::String (holding ? 1 : 0) + "\n"
                          + "xhandover " + juce::String (QueuedXEvents::isInstalled() ? 1 : 0) + "\n"
                          + "acts " + juce::String (acts) + "\n"
                          + "unconfirmed " + juce::String (holds != nullptr && holds->holdsUnconfirmed() ? 1 : 0) + "\n"
                          + "longestgap " + juce::String (juce::roundToInt (beat.longest)) + "\n";
        if (now)
        {
            const std::lock_guard<std::mutex> g (fileLock);
            latest.clear();
            home().getChildFile ("sim-status.txt").replaceWithText (text);
            return;
        }
        {
            const std::lock_guard<std::mutex> g (fileLock);
            latest = text;
        }
        wake.notify_all();
    }

private:
    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // The benchmark's act: taken once, the beat's longest gap counted from
    // it, run from a message of its own (a question it asks runs its own loop).
    void takeAnAct()
    {
        const auto file = home().getChildFile ("act");
        if (! file.existsAsFile())
            return;
        const auto words = juce::StringArray::fromTokens (file.loadFileAsString().trim(), " ", "");
        file.deleteFile();
        ++acts;
        beat.longest = 0.0;
        juce::MessageManager::callAsync ([words] { act (words); });
    }

    // Each look at whether the main window is showing asks the server
    // whether it is minimised: a round trip that meets a lost connection.
    void askTheServerWithTheLockHeld()
    {
        if (myController == nullptr || mainComponent == nullptr)
            return;
        auto* window = mainComponent->getTopLevelComponent();
        std::lock_guard<std::mutex> g (myController->controllerMutex);
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (! LostDisplay::lost() && juce::Time::getMillisecondCounter() < end)
            window->isShowing();
    }

    // The units on line, counted only when the controller's lock is free:
    // a measurement holds it for a whole capture, and the message thread
    // must not wait for that (the window would freeze and a Cancel would
    // come too late). A busy lock keeps the last count.
    void countOnline()
    {
        if (myController == nullptr)
        {
            online = 0;
            return;
        }
        std::unique_lock<std::mutex> held (myController->controllerMutex, std::try_to_lock);
        if (! held.owns_lock() || myController->setup == nullptr)
            return;
        online = 0;
        for (auto& d : myController->setup->devices)
            online += d->initialised && d->rid != 0 ? 1 : 0;
    }

    // The newest status not yet written, and its writer.
    void writeBeside()
    {
        std::unique_lock<std::mutex> g (fileLock);
        for (;;)
        {
            wake.wait (g, [this] { return ending || latest.isNotEmpty(); });
            if (ending)
                return;
            // Written under the lock: the last status at the end waits for
            // it and comes after it.
            const auto text = std::exchange (latest, juce::String());
            home().getChildFile ("sim-status.txt").replaceWithText (text);
        }
    }

    std::mutex fileLock;
    std::condition_variable wake;
    juce::String latest;
    bool ending = false;
    std::thread writer { [this] { writeBeside(); } };

    Heartbeat beat;
    int acts = 0;
    int online = 0;
    bool holding = false;
    bool queued = false;
};
void writeTheEnd (sim::SimNetwork& network);

// The application object with the status file beside it.
class SimApplication : public DURe4Zododovuded
{
public:
    void initialise (const juce::String& commandLine) override
    {
        DURe4Zododovuded::initialise (commandLine);
        status = std::make_unique<StatusWriter>();
    }

    void shutdown() override
    {
        // The last status, with the gap of a quit's wait (a lost display
        // has nothing more to tell, and may end with the lock held here).
        if (status != nullptr && ! LostDisplay::lost())
            status->writeStatus (true);
        status.reset();
        // After a loss the framework reads the window's geometry from the
        // dead connection as empty when an event of the window was still
        // queued (now and then): here it is so every time, before the
        // shutdown stores the window's place.
        if (LostDisplay::lost() && mainComponent != nullptr)
            if (auto* window = mainComponent->getTopLevelComponent())
                window->setBounds ({});
        DURe4Zododovuded::shutdown();
        // A lost display's steps end the process as soon as the shutdown
        // has run: what the network saw is written now.
        if (LostDisplay::lost())
            writeTheEnd (simRoom->network());
    }

private:
    std::unique_ptr<StatusWriter> status;
};

juce::JUCEApplicationBase* createApplication() { return new SimApplication(); }

// What the network saw, once the program has ended: each unit's power state
// ("unit <id> standby <0|1> malformed <n>") and the newest frames the host
// sent ("frame <hex bytes>"), oldest first, for a test that checks the end.
void writeTheEnd (sim::SimNetwork& network)
{
    juce::String text;
    for (auto* u : network.units())
    {
        const auto unit = network.snapshot (u->id);
        auto value = [&unit] (const char* key) {
            const auto found = unit.state.find (key);
            return found != unit.state.end() ? (int) found->second : 0;
        };
        text << "unit " << juce::String::toHexString ((int) unit.id) << " standby " << value ("standby")
             << " malformed " << value ("malformed") << "\n";
    }
    for (const auto& e : network.log())
        if (e.direction == sim::LogEntry::toNetwork)
            text << "frame " << juce::String::toHexString (e.frame.data(), (int) e.frame.size()) << "\n";
    juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sim-end.txt").replaceWithText (text);
}
// Whether a setup file is whole (see "--check-setup" above).
bool setupIsWhole (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    RNXSetup setup;
    juce::MemoryInputStream in (bytes, false);
    if (! setup.read (&in) || setup.groups.empty())
        return false;
    juce::MemoryOutputStream again;
    setup.write (&again);
    if (again.getMemoryBlock() == bytes)
        return true;
    const auto lines = juce::StringArray::fromLines (bytes.toString());
    const auto written = juce::StringArray::fromLines (again.toString());
    if (lines.size() != written.size())
        return false;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto key = lines[i].upToFirstOccurrenceOf (":", true, false);
        if (lines[i] != written[i]
            && (key != written[i].upToFirstOccurrenceOf (":", true, false) || (key != "RNX_Version:" && key != "SR:")))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    // As the program: SIGTERM runs the shutdown the application installs.
    ShellSignals::install();
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sigterm-at-start").exists())
        ::raise (SIGTERM);

    sim::SimRoom room;
    room.populate();

    // "--write-setup FILE" writes the room's setup (every unit placed) for a
    // manual run and ends.
    if (argc == 3 && juce::String (argv[1]) == "--write-setup")
        return room.writeSetup (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;
    // "--check-setup FILE": 0 when the file is whole (see above).
    if (argc == 3 && juce::String (argv[1]) == "--check-setup")
        return setupIsWhole (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;

    room.listen();

    // The local optimiser: a data folder of its own, searched first.
    const juce::TemporaryFile data ("rnx-sim-data");
    if (! sim::writeFakeOptimiser (data.getFile().getChildFile ("Varkelo").getChildFile ("Tunefit")))
        std::cerr << "cannot write the local optimiser into " << data.getFile().getFullPathName() << std::endl;
    const auto* dataDirs = std::getenv ("XDG_DATA_DIRS");
    const juce::String others = dataDirs != nullptr && *dataDirs != 0 ? juce::String (dataDirs) : juce::String ("/usr/local/share:/usr/share");
    ::setenv ("XDG_DATA_DIRS", (data.getFile().getFullPathName() + ":" + others).toRawUTF8(), 1);

    // Nothing reads the simulator's frame records here: keep only the newest,
    // or they grow for as long as the program polls the room.
    room.network().keepNewestFrames (4096);
    simRoom = &room;
    ControllerLink::useHidBackend (room.network());

    const auto folder = InstanceChannel::defaultFolder();
    InstanceChannel channel (folder);
    switch (channel.claim())
    {
        case InstanceChannel::Claim::another:
            InstanceChannel::askRunningCopyToResume (folder, 10000);
            return 0;
        case InstanceChannel::Claim::unguarded:
            std::cerr << "cannot use " << folder.getFullPathName() << " for the single-instance lock." << std::endl;
            break;
        case InstanceChannel::Claim::first:
            instanceChannel = &channel;
            break;
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    XServerAtoms::prepare();
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    instanceChannel = nullptr;
    writeTheEnd (room.network());
    data.getFile().deleteRecursively();
    return result;
}
