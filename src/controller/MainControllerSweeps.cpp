// The controller's measurement sweeps: one unit's own generator plays the
// measurement sweep while the adapter records it.
#include "MainController.h"
#include "ControllerHooks.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <algorithm>

namespace
{
constexpr float kSilenceDb = -130.0f;
constexpr int kSettleMs = 100;

// The poll stays suspended from the first frame of a sweep to its last,
// however the sweep returns.
struct PollSuspension
{
    PollSuspension (std::atomic<bool>& f, std::atomic<int>& running) : flag (f), count (running)
    {
        ++count;
        flag = false;
    }
    ~PollSuspension()
    {
        flag = true;
        --count;
    }
    std::atomic<bool>& flag;
    std::atomic<int>& count;
};
} // namespace

bool MainController::holdsDevice (const Device* device, unsigned generation) const
{
    if (setup == nullptr || device == nullptr || setupGeneration.load() != generation)
        return false;
    for (const auto& d : setup->devices)
        if (d.get() == device)
            return d->model != nullptr;
    return false;
}

bool MainController::holdsGroup (const GroupModel* group, unsigned generation) const
{
    if (setup == nullptr || group == nullptr || setupGeneration.load() != generation)
        return false;
    for (const auto& g : setup->groups)
        if (g.get() == group)
            return true;
    return false;
}

void MainController::giveBackAfterMeasurement (const std::vector<Device*>& touched, unsigned generation)
{
    {
        std::lock_guard<std::mutex> g (controllerMutex);
        for (auto* d : touched)
        {
            if (! holdsDevice (d, generation))
                continue;
            auto& m = *d->model;
            // The generator released, as everywhere else a test signal ends.
            m.setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
            if (m.className.equalsIgnoreCase ("WooferExtensionGen2"))
            {
                auto& extension = static_cast<WooferExtensionGen2&> (m);
                extension.restoreMeasurementGains();
                extension.restorePlacement();   // sent with the group's settings below
            }
            if (engine != nullptr)
                engine->sendStayOnline();
            // A sweep switched the input off and sent bypassed values without storing them.
            m.setInput (m.getInput(), false, false, true, true);
            if (! m.groupOn)
                continue;
            m.setLoadAcousticSettings();
            if (EQ_Bypassed)
                m.setBypassAcousticSettings (false);
        }
        devicesChanged = true;
    }
    broadcastBassManagement();
}

bool MainController::Sweep (float level, Device* device, int flag, unsigned generation)
{
    if (engine == nullptr)
        return false;
    MeasuringGate::Scope measuring (levelOwner.measuringGate);
    PollSuspension suspended (pollEnabled, sweepsRunning);
    {
        // A poll step already in flight ends before the sweep sends anything.
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! holdsDevice (device, generation))
            return false;
    }

    levelOwner.broadcastLevel (kSilenceDb);
    pause (kSettleMs);

    // The unit's exchanges run under the controller's lock (the capture with
    // them); the pause before holds none.
    auto sweepOnce = [&] (bool selectInput) {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! holdsDevice (device, generation))
            return false;
        if (selectInput)
            device->model->setInput (0, false, false, true, true);
        return device->model->Sweep (level, 0, flag != 0, true);
    };
    bool ok = sweepOnce (true);
    levelOwner.broadcastLevel (kSilenceDb);
    if (! ok)
    {
        ok = sweepOnce (false);
        levelOwner.broadcastLevel (kSilenceDb);
    }
    return ok;
}

bool MainController::SweepWoofer (float level, Device* device, int a, bool b, bool c, unsigned generation)
{
    if (engine == nullptr)
        return false;
    MeasuringGate::Scope measuring (levelOwner.measuringGate);
    // Suspended from the start, not only for the sweep: the settings sent
    // first must not interleave with a poll step's frames either.
    PollSuspension suspended (pollEnabled, sweepsRunning);

    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! holdsDevice (device, generation))
            return false;
        int place = 0;
        for (size_t i = 0; i < setup->devices.size(); ++i)
            if (setup->devices[i].get() == device)
                place = (int) i;
        if (hooks != nullptr)
            hooks->wooferSwept (place, (int) level);   // truncated toward zero
    }

    levelOwner.broadcastLevel (kSilenceDb);

    {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! holdsDevice (device, generation))
            return false;
        DeviceModel& m = *device->model;
        if (const auto* group = setup->activeGroup())
        {
            // The placement is the run's until its end steps give the unit's own back.
            if (auto* extension = dynamic_cast<WooferExtensionGen2*> (&m))
                extension->keepPlacement();
            m.setBassExtensionMode (group->Group_BE_Mode, false);
            m.setBassExtensionXO (group->Group_BE_XOMax, false);
        }

        // The partner monitor's level, delay and first high shelf; zeros
        // without a partner.
        double partnerLevel = 0.0, partnerDelay = 0.0;
        float shelfHz = 0.0f, shelfGain = 0.0f;
        const auto partner = m.getSubwooferPhaseWith();
        if (partner.isNotEmpty())
            for (const auto& d : setup->devices)
                if (d->model != nullptr && d->model->getSerialString() == partner)
                {
                    partnerDelay = d->model->getDelay();
                    partnerLevel = d->model->getLevelSensitivity();
                    d->model->getHiShelve (1, shelfHz, shelfGain);
                    break;
                }
        m.setLevelSensitivity (partnerLevel, false);
        m.setDelay (partnerDelay, false);
        m.setHiShelve (1, shelfHz, shelfGain, false);
    }
    engine->sendStayOnline();

    auto sweepOnce = [&] {
        std::lock_guard<std::mutex> g (controllerMutex);
        if (! holdsDevice (device, generation))
            return false;
        return device->model->Sweep2 (level, 0, true, true, a != 0, b, c);
    };
    bool ok = sweepOnce();
    if (! ok)
        ok = sweepOnce();
    return ok;
}
