/*
 * Carries a measurement through its sweeps: measure() plays a step, has RecordingLevel judge the
 * captured samples and retries at an adjusted level, while a latched stop flag lets a cancel end
 * the countdown, the pauses and the tries. The devices it handles collect in one list, which
 * finish() hands to the controller to be given back. finish() does its work once, called by the
 * runner or else by the destructor, so an early return still restores the units.
 */
#include "MeasurementRun.h"

#include "controller/MainController.h"
#include "controller/LevelState.h"

#include <algorithm>

namespace
{
constexpr float kSilenceDb = -130.0f;
}

MeasurementRun::MeasurementRun (MainController& c, JobProgress& p, unsigned g)
    : controller (c), generation (g), progress (p), measuring (c.level().measuringGate)
{
}

MeasurementRun::~MeasurementRun()
{
    finish();
}

bool MeasurementRun::stopRequested()
{
    // The flag latches: after one cancel or failed wait, later checks and waits report the stop
    // without asking the progress object again.
    if (! stopped && progress.stopRequested())
        stopped = true;
    return stopped;
}

bool MeasurementRun::wait (int ms)
{
    if (stopped)
        return false;
    if (! progress.wait (ms))
        stopped = true;
    return ! stopped;
}

void MeasurementRun::status (const juce::String& text)
{
    progress.setStatusMessage (text);
}

void MeasurementRun::fraction (double proportion)
{
    progress.setProgress (proportion);
}

bool MeasurementRun::countdown()
{
    for (int n = 5; n >= 1; --n)
    {
        if (stopRequested())
            return false;
        status (TRANS ("Measurement starts in ") + juce::String (n) + TRANS (" Seconds"));
        if (! wait (1000))
            return false;
    }
    return ! stopRequested();
}

void MeasurementRun::setPlace (Device* device, const char* state, int refreshes)
{
    std::lock_guard<std::mutex> g (controller.controllerMutex);
    // Checked under the lock each time, since the setup may have been replaced while a sweep ran;
    // a device no longer held is not dereferenced.
    if (! controller.holdsDevice (device, generation))
        return;
    device->placeState = state;
    for (int i = 0; i < refreshes; ++i)
        device->updateStatus();
}

void MeasurementRun::mute()
{
    // Not the user's level (sendUsersLevel): it is kept to be given back at the end.
    controller.level().sendMeasurementLevel (kSilenceDb);
}

void MeasurementRun::touch (Device* device)
{
    if (device != nullptr && std::find (swept.begin(), swept.end(), device) == swept.end())
        swept.push_back (device);
}

RecordingLevel::Analysis MeasurementRun::analyseRecording() const
{
    // The capture ran on this thread, so the buffer holds this try's recording.
    const auto* link = controller.engine != nullptr ? controller.engine->link.get() : nullptr;
    // An empty Analysis has recorded 0, which decide() rates as failed, so the next try keeps its
    // level.
    if (link == nullptr)
        return {};
    return RecordingLevel::analyse (link->samples.get(), std::min (link->sampleIndex.load(), vrkUSB::kSampleCapacity),
                                    link->channels);
}

MeasurementRun::Result MeasurementRun::measure (const Step& step, float& level)
{
    using namespace RecordingLevel;
    tries = 0;
    for (;;)
    {
        if (stopRequested())
            return Result::stopped;
        ++tries;
        // Listed before the sweep, so finish() gives the unit back even when the sweep fails.
        touch (step.device);

        setPlace (step.device, "layout_flashing");
        juce::String name = step.waveName;
        controller.setWaveName (&name);
        bool ok = step.sweep (level);
        setPlace (step.device, "layout");
        mute();
        if (step.stillOk)
            ok = ok && step.stillOk();

        const Analysis a = analyseRecording();
        const Outcome outcome = decide (ok, a);
        juce::Logger::writeToLog ("Measurement " + step.waveName + " try " + juce::String (tries) + " at "
                                  + juce::String (level, 1) + " dB: peak " + juce::String (a.peakDb, 1)
                                  + " dBFS, " + juce::String (a.recorded) + " values"
                                  + (outcome == Outcome::accepted ? ", accepted" : ""));
        if (outcome == Outcome::accepted)
            return Result::accepted;
        // From -20 dB, a peak of -3 dBFS gives -25; a peak of -56 with an estimate of -59 gives
        // -14, but with an estimate of -70 it gives 0, as 110 - 70 is below 50.
        level = nextLevel (outcome, level, a);
        if (tries >= kMaxTries)
            return Result::failed;
        if (! wait (kRetryPauseMs))
            return Result::stopped;
    }
}

void MeasurementRun::atEnd (std::function<void()> step)
{
    ownEndStep = std::move (step);
}

void MeasurementRun::finish()
{
    if (finished)
        return;
    // Set before the work, so a call made from the end step returns at once.
    finished = true;
    controller.level().measuringGate.ending();
    mute();
    controller.giveBackAfterMeasurement (swept, generation);
    if (ownEndStep != nullptr)
        ownEndStep();
    controller.pollEnabled = true;
    // The units play the user's level again (never overwritten by the run).
    controller.level().giveBack();
}
