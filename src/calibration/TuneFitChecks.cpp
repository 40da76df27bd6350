/*
 * Runs the checks that come before a room measurement and turns their failures into translated
 * alerts. checkHardware waits out an adapter being read again, then looks at the adapter, the
 * units and the microphone, and the first failure ends it; checkCloud asks for the service and the
 * correction file. hardwareStep and cloudStep wrap the two for a check sequence: the outcome goes
 * into the caller's variable and the return value says whether to go on. The optimiser must be set
 * in the Outcome before cloudStep runs.
 */
#include "TuneFitChecks.h"

#include "Calibration.h"
#include "MicrophoneCheck.h"
#include "cloud/CloudClient.h"

#include "controller/MainController.h"
#include "network/DeviceModel.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace TuneFitChecks
{
namespace
{
// Several poll steps, also on a loaded machine; the checks run beside the
// message thread.
constexpr int kAdapterRereadWaitMs = 10000;
// The poll's probe takes tens of milliseconds; a finer look only spins.
constexpr int kAdapterRereadLookMs = 10;

// An open reads the adapter again and leaves it off line, though the poll
// still counts it on line (adapterWasOnline), until the poll's next probe
// has taken it back with the new setup's power-up and microphone correction.
// That is not an adapter gone: the check waits for that probe while the poll
// can run it (its thread running, the poll on, no sweep holding it back).
void waitForAdapterReread (MainController& c)
{
    auto* a = c.adapter.get();
    // Evaluated anew on each turn, so the wait also ends early when polling is switched off, a
    // sweep starts or adapterWasOnline drops.
    const auto beingReread = [&c, a] {
        return a != nullptr && ! a->online.load() && c.adapterWasOnline.load() && c.isThreadRunning()
               && c.pollEnabled.load() && c.statusPollEnabled.load() && c.sweepsRunning.load() == 0;
    };
    if (! beingReread())
        return;
    juce::Logger::writeToLog ("Hardware check: waiting for the adapter being read again");
    // steady_clock does not jump when the system time is set, so the bound holds: 10000 ms at 10
    // ms a look is at most about 1000 looks. Running out of time is no outcome of its own;
    // checkHardware reads the adapter's state afterwards.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (kAdapterRereadWaitMs);
    while (beingReread() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (kAdapterRereadLookMs));
}

Hardware fromMicrophone (MicrophoneCheck::Result result)
{
    // There is no default label, so a compiler that checks enum switches can point at a result
    // added later.
    switch (result)
    {
        case MicrophoneCheck::Result::levelTooLow: return Hardware::levelTooLow;
        case MicrophoneCheck::Result::noisy: return Hardware::noisy;
        case MicrophoneCheck::Result::noMicrophone: return Hardware::noMicrophone;
        case MicrophoneCheck::Result::ok: break;
    }
    return Hardware::ok;
}
} // namespace

Hardware levelCheck (int spl)
{
    // The same limits as every other microphone check.
    return fromMicrophone (MicrophoneCheck::levelCheck (spl));
}

bool stops (Hardware outcome) { return outcome != Hardware::ok && outcome != Hardware::noisy; }

CheckSequence::Place cloudWorker (Calibration& calibration)
{
    // The returned place keeps a reference to the calibration, which must outlive it.
    return [&calibration] (CheckSequence::Job job) { calibration.cloud.runBeside (std::move (job)); };
}

Hardware checkHardware (MainController& c, bool markLayout)
{
    waitForAdapterReread (c);
    auto* a = c.adapter.get();
    // Tested left to right, each pointer before it is followed. A missing engine or an unconnected
    // link counts as an adapter off line too.
    if (a == nullptr || ! a->online || c.engine == nullptr || c.engine->link == nullptr || ! c.engine->link->connected)
        return Hardware::adapterOffline;

    unsigned generation = 0;
    // The list comes with its generation, and a pointer is followed only after holdsDevice has
    // confirmed it under the lock; a unit it does not confirm is skipped.
    for (auto* d : c.getDevices (generation))
    {
        std::lock_guard<std::mutex> g (c.controllerMutex);
        if (! c.holdsDevice (d, generation) || ! d->model->groupOn)
            continue;
        // Marked before the on-line test, so the unit that ends the check carries the place state
        // as well: with A on line, B off line and C on line, A and B are marked and C is not.
        if (markLayout)
        {
            d->placeState = "layout";
            d->updateStatus();
        }
        if (! (d->initialised && d->rid != 0))
            return Hardware::loudspeakersOffline;
    }
    // Comes after the loop, where the lock is no longer held, so the microphone check does not
    // keep other threads from the controller.
    return fromMicrophone (MicrophoneCheck::check (*a, MicrophoneCheck::Presence::firstRecord));
}

Cloud checkCloud (MainController& c, Calibration& calibration, int optimiser, const juce::String& serial,
                  bool acceptLocalFile)
{
    const bool reachable = calibration.cloud.canConnectToServer();
    if (optimiser == 1)
    {
        // The download is tried only when no local file is found, and micFileMissing needs both to
        // fail. The reachability answer plays no part here, so a file already present is enough
        // without the service.
        if (! calibration.micCorrectionExists ("local", serial).contains ("MicFoundLocally")
            && ! calibration.DownloadMicFileFromCloud (serial))
            return Cloud::micFileMissing;
        return Cloud::ok;
    }
    if (! reachable)
        return Cloud::unreachable;
    const auto answer = calibration.micCorrectionExists ("cloud", serial);
    // The answer decides whether the serial goes to the adapter, not the outcome: once the service
    // was reachable, a serial without a file still ends in ok.
    if (answer == "MicFoundInCloud" || (acceptLocalFile && answer == "MicFoundLocally"))
    {
        // Taken after the cloud exchange, so a slow service does not hold up the users of the
        // controller's lock.
        std::lock_guard<std::mutex> g (c.controllerMutex);
        if (c.adapter != nullptr)
            c.adapter->setMicrophoneSerial (serial);
    }
    return Cloud::ok;
}

bool hardwareStep (MainController& c, bool markLayout, Hardware& outcome)
{
    outcome = checkHardware (c, markLayout);
    return ! stops (outcome);
}

bool cloudStep (MainController& c, Calibration& calibration, const juce::String& serial, bool acceptLocalFile, Outcome& outcome)
{
    outcome.cloud = checkCloud (c, calibration, outcome.optimiser, serial, acceptLocalFile);
    return outcome.cloud == Cloud::ok;
}

bool acceptsTypedSerial (const juce::String& typed)
{
    // The test for an empty string is needed because containsOnly is true for one. "7" and
    // "000001" pass; "1234567" is too long and "12a" holds a letter.
    return typed.isNotEmpty() && typed.length() <= 6 && typed.containsOnly ("0123456789");
}

Text textOf (Hardware outcome)
{
    // TRANS looks a translation up by the literal text, so a changed wording needs its translation
    // entries changed with it.
    switch (outcome)
    {
        case Hardware::adapterOffline:
            return { TRANS ("VNet adapter offline"), TRANS ("The VNet adapter is offline, please check the USB connection and re-try.") };
        case Hardware::loudspeakersOffline:
            return { TRANS ("Loudspeakers Offline"),
                     TRANS ("One(or more) loudspeakers are offline and calibration cannot be started, please check the connections, power and re - try.") };
        case Hardware::noMicrophone:
            return { TRANS ("Microphone not connected"),
                     TRANS ("The calibration microphone is not connected, please check the connection and re-try.") };
        case Hardware::levelTooLow:
            return { TRANS ("Microphone level problem"),
                     TRANS ("The microphone level is too low! There may be a connection issue, or the microphone may be faulty.") };
        case Hardware::noisy:
            return { TRANS ("High background noise level"),
                     TRANS ("The background noise measured by the microphone is high. Continue anyway?") };
        case Hardware::ok: break;
    }
    return {};
}

Text textOf (Cloud outcome)
{
    switch (outcome)
    {
        case Cloud::unreachable:
            return { TRANS ("Cloud connection error"), TRANS ("Please check your Internet connection and then press Start Calibration!"), true };
        case Cloud::micFileMissing:
            return { TRANS ("Error"),
                     TRANS ("Microphone correction file could not be downloaded. Please connect to internet or contact Varkelo to get missing file. You can also use default correction file (serial 000001) as a workaround."),
                     true };
        case Cloud::ok: break;
    }
    return {};
}
} // namespace TuneFitChecks
