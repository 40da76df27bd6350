#include "ReferenceLevelRun.h"

#include "MicrophoneCheck.h"
#include "controller/LevelState.h"
#include "controller/MainController.h"

#include <algorithm>

namespace
{
constexpr float kSilenceDb = -120.0f;
constexpr float kLowestStart = -50.0f;   // no lowering from here on
constexpr int kSettleMs = 1000;          // between a level and its reading, and between the two readings
constexpr int kStepMs = 200;             // after each level step

void log (const juce::String& line)
{
    juce::Logger::writeToLog ("Reference level: " + line);
}
} // namespace

ReferenceLevelRun::ReferenceLevelRun (MainController& c, unsigned g, GroupModel* measured)
    : controller (c), generation (g), group (measured)
{
}

bool ReferenceLevelRun::playsPink (const juce::String& modelClass)
{
    for (const char* monitor : { "TwowayGen2", "TwowayGen1", "ThreewayGen2", "ThreewayGen1", "ThreewayGen1_1", "KXMonitorGen1" })
        if (modelClass.equalsIgnoreCase (monitor))
            return true;
    return false;
}

bool ReferenceLevelRun::nextLevel (float& vol, int spl, int target)
{
    const int diff = target - spl;
    if (vol < 0.0f && diff > 0)
    {
        vol = std::min (0.0f, vol + (float) std::min (diff, 6));
        return true;
    }
    if (vol > kLowestStart && diff < 0)
    {
        vol += (float) diff;
        return true;
    }
    return false;
}

float ReferenceLevelRun::calibratedLevel (float vol, int signalLevel, bool kxMonitor)
{
    // 8 dB below for the monitors whose generators play the noise lowered; not for the KX monitor.
    const float l = vol - 23.0f - (float) signalLevel - 8.0f;
    return kxMonitor ? l + 8.0f : l;
}

ReferenceLevelRun::Report ReferenceLevelRun::reportFor (Outcome o)
{
    const auto title = TRANS ("Reference Level Calibration");
    switch (o)
    {
        case Outcome::calibrated: return { title, TRANS ("Reference level calibration was successfully completed."), false };
        case Outcome::cancelled: return { title, TRANS ("Operation Canceled!"), true };
        case Outcome::failed:
        case Outcome::noMonitor: break;
    }
    return { title, TRANS ("Failed to calibrate!"), true };
}

void ReferenceLevelRun::poll()
{
    controller.OnRaceTimer();
}

bool ReferenceLevelRun::reading (int& spl)
{
    const auto* adapter = controller.adapter.get();
    // Without a microphone the reading is the floor, and following it would
    // only drive the noise up to full level: the run ends instead.
    if (adapter == nullptr || ! MicrophoneCheck::connected (*adapter))
    {
        log ("the microphone is not connected");
        return false;
    }
    spl = MicrophoneCheck::reading (*adapter);
    return true;
}

Device* ReferenceLevelRun::chooseMonitor()
{
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    if (controller.setup == nullptr || controller.setupGeneration.load() != generation)
        return nullptr;
    auto qualifies = [] (const Device& d) {
        return d.model != nullptr && playsPink (d.model->className) && d.model->groupOn && d.initialised;
    };
    // The monitor the user soloed on the page, else the first that can play.
    for (auto& d : controller.setup->devices)
        if (qualifies (*d) && d->userPlaceState() == "soloed")
            return d.get();
    for (auto& d : controller.setup->devices)
        if (qualifies (*d))
            return d.get();
    return nullptr;
}

void ReferenceLevelRun::setPink (Device* d, bool on)
{
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    if (controller.holdsDevice (d, generation))
        d->model->refLevelCalibrationPink (on);
}

void ReferenceLevelRun::store (Outcome result, int signalLevel, int targetLevel, bool kxMonitor)
{
    // The copy MIDI and the panels read is taken again before the lock goes.
    MainController::PresetsWrite w (controller);
    // A setup opened since Start is not the one measured: nothing is stored in it.
    if (! controller.holdsGroup (group, generation))
        return;
    storeLocked (result, signalLevel, targetLevel, kxMonitor);
}

void ReferenceLevelRun::storeLocked (Outcome result, int signalLevel, int targetLevel, bool kxMonitor)
{
    // Without a calibrated level the group is no longer calibrated (an
    // earlier run's flag would show levels in dB SPL against nothing).
    group->Loudness_Calibrated_Level = kSilenceDb;
    group->ReferenceLevelActive = false;
    if (result == Outcome::cancelled || result == Outcome::noMonitor)
        return;
    group->Loudness_Signal_Level = signalLevel;
    group->Loudness_Target_Level = targetLevel;
    if (result != Outcome::calibrated)
        return;
    group->Loudness_Calibrated_Level = calibratedLevel (level, signalLevel, kxMonitor);
    // Level preset 1 becomes the calibrated level, and the level is shown in dB SPL.
    group->VolumePreset1 = group->Loudness_Calibrated_Level;
    group->ReferenceLevelActive = true;
}

ReferenceLevelRun::Loop ReferenceLevelRun::loop (JobProgress& progress, int target)
{
    auto send = [this] { controller.level().sendMeasurementLevel (level); };
    // Every pause ends the loop on a stop, and once another setup came in:
    // its units do not play the noise, and following the microphone would
    // only drive them up.
    Loop end = Loop::cancelled;
    auto pause = [&] (int ms) {
        if (! progress.wait (ms))
            end = Loop::cancelled;
        else if (controller.setupGeneration.load() != generation)
        {
            log ("the setup was replaced during the run");
            end = Loop::failed;
        }
        else
            return true;
        return false;
    };
    for (passes = 0;; )
    {
        if (progress.stopRequested())
            return Loop::cancelled;
        if (passes >= kMaxPasses)
        {
            log ("no steady reading of the target after " + juce::String (passes) + " passes");
            return Loop::failed;
        }
        ++passes;

        poll();
        send();
        if (! pause (kSettleMs))
            return end;
        poll();
        int spl = 0;
        if (! reading (spl))
            return Loop::failed;
        log (juce::String (level, 1) + " dB: " + juce::String (spl) + " dB SPL");

        if (spl == target)
        {
            // A second reading confirms it; the poll before it makes sure it
            // is a new one, not the first read again.
            if (! pause (kSettleMs))
                return end;
            poll();
            if (! reading (spl))
                return Loop::failed;
            if (spl == target)
                return Loop::calibrated;
            log ("the second reading gave " + juce::String (spl) + " dB SPL");
        }

        if (! nextLevel (level, spl, target))
        {
            log ("the target cannot be reached at " + juce::String (level, 1) + " dB");
            return Loop::failed;
        }
        send();
        if (! pause (kStepMs))
            return end;
        poll();
        send();
        if (! pause (kStepMs))
            return end;
        poll();
    }
}

void ReferenceLevelRun::run (JobProgress& progress)
{
    outcome = Outcome::noMonitor;
    level = kStartLevel;
    passes = 0;
    progress.setStatusMessage (TRANS ("Calibrating, please wait..."));
    progress.setProgress (0.5);
    MeasuringGate::Scope measuring (controller.level().measuringGate);

    int signalLevel = -23, targetLevel = 73;
    bool measurable = false;
    {
        // The setup and group of Start: every later step looks for them again.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        measurable = controller.holdsGroup (group, generation) && controller.setup->activeGroup() == group;
        if (measurable)
        {
            signalLevel = group->Loudness_Signal_Level;
            targetLevel = group->Loudness_Target_Level;
        }
    }
    if (! measurable)
    {
        // The units play another setup's or group's settings than the user started on.
        log ("another setup or group came in after Start: nothing measured");
        store (Outcome::noMonitor, signalLevel, targetLevel, false);
        progress.setProgress (1.0);
        return;
    }
    poll();

    Device* monitor = chooseMonitor();
    if (monitor == nullptr)
    {
        log ("no monitor of the group can play the noise");
        store (Outcome::noMonitor, signalLevel, targetLevel, false);
        progress.setProgress (1.0);
        return;
    }

    bool kxMonitor = false, held = false;
    {
        // The monitor was chosen under an earlier hold of the lock: it is read
        // only while it is still one of the setup's.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        if (controller.holdsDevice (monitor, generation))
        {
            held = true;
            monitorName = monitor->name;
            kxMonitor = monitor->model->className.equalsIgnoreCase ("KXMonitorGen1");
            controller.setup->setDeviceSolo (monitor, true, false);
        }
    }
    if (! held)
    {
        log ("the setup was replaced before the run began: nothing measured");
        store (Outcome::noMonitor, signalLevel, targetLevel, false);
        progress.setProgress (1.0);
        return;
    }
    controller.devicesChanged = true;
    log ("target " + juce::String (targetLevel) + " dB SPL at " + juce::String (signalLevel) + " LUFS with "
         + monitorName);

    // The end steps run however the loop ends.
    struct EndSteps
    {
        ReferenceLevelRun& run;
        Device* monitor;
        ~EndSteps()
        {
            run.controller.level().measuringGate.ending();
            run.controller.level().sendMeasurementLevel (kSilenceDb);
            run.setPink (monitor, false);
            {
                // Only the measured setup's: one opened meanwhile keeps its own.
                std::lock_guard<std::mutex> g (run.controller.controllerMutex);
                if (run.controller.setup != nullptr && run.controller.setupGeneration.load() == run.generation)
                    run.controller.setup->setClearSoloMutes();
            }
            // The page's grid shows the solos and mutes gone.
            run.controller.devicesChanged = true;
            // The level in effect now, not the one found at the start: a
            // setup put in place meanwhile may have lowered it to its limit.
            run.controller.level().giveBack();
        }
    };
    {
        EndSteps end { *this, monitor };
        controller.level().sendMeasurementLevel (level);
        setPink (monitor, true);
        switch (loop (progress, targetLevel))
        {
            case Loop::calibrated: outcome = Outcome::calibrated; break;
            case Loop::failed: outcome = Outcome::failed; break;
            case Loop::cancelled: outcome = Outcome::cancelled; break;
        }
    }
    store (outcome, signalLevel, targetLevel, kxMonitor);
    log (outcome == Outcome::calibrated ? "calibrated at " + juce::String (level, 1) + " dB"
                                        : juce::String (outcome == Outcome::cancelled ? "cancelled" : "failed"));
    progress.setProgress (1.0);
}
