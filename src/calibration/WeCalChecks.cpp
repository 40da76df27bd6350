/*
 * Holds the decisions behind the woofer-system page: the rule for the crossover limits, the
 * pairing of woofer extensions with monitors, and the cloud half of the checks. In the page's
 * sequence optimiserStep has to run before cloudStep, because it fills in the serial that
 * cloudStep passes to checkCloud, and `local` must be set before either. Failures become alerts
 * through textOf, which replaces two of the TuneFitChecks texts and passes the others through.
 */
#include "WeCalChecks.h"

#include "Calibration.h"
#include "cloud/CloudClient.h"

#include "controller/GroupModel.h"
#include "controller/MainController.h"
#include "controller/MicCorrectionFiles.h"
#include "network/DeviceModel.h"

#include <mutex>

namespace WeCalChecks
{
namespace
{
bool online (const Device& d) { return d.initialised && d.rid != 0; }
} // namespace

// Modes 0 to 4 are shown as stored; -1 or 5 reads as 0, so the result can index a table of
// kModeCount entries.
int shownMode (int storedMode) { return storedMode < 0 || storedMode >= kModeCount ? 0 : storedMode; }

Limits keepGap (int low, int high, Limits stored)
{
    // Taken from the slider values before either limit is changed, so both branches judge the same
    // pair.
    const bool tooClose = high - low < kGap;
    // The moved limit gives way, not the other one. With 150 and 250 stored, pulling the high one
    // to 175 leaves a gap of 25, so 150 + 50 = 200 is stored.
    if (high != stored.high)
        stored.high = tooClose ? low + kGap : high;
    // The same rule from the other side: with 150 and 250 stored, a low one pushed to 225 is
    // stored as 250 - 50 = 200.
    if (low != stored.low)
        stored.low = tooClose ? high - kGap : low;
    return stored;
}

Limits storeLimits (GroupModel& group, int low, int high, int mode)
{
    const auto limits = keepGap (low, high, { group.Group_BE_XOMin, group.Group_BE_XOMax });
    group.Group_BE_XOMin = limits.low;
    group.Group_BE_XOMax = limits.high;
    group.Group_BE_Mode = mode;
    return limits;
}

bool pairsComplete (RNXSetup& setup)
{
    if (setup.devices.empty())
        return false;
    // Partners already taken; a second woofer extension naming the same monitor fails the check.
    juce::StringArray seen;
    for (auto& w : setup.devices)
    {
        if (w->model == nullptr || ! w->model->groupOn || w->model->className != "WooferExtensionGen2")
            continue;
        const auto partner = w->model->getSubwooferPhaseWith();
        if (partner.isEmpty() || ! online (*w) || seen.contains (partner))
            return false;
        seen.add (partner);
        bool found = false;
        // Runs on after a match, since each unit that carries the serial has to pass, not just the
        // first.
        for (auto& m : setup.devices)
        {
            if (m->getSerialString() != partner)
                continue;
            found = true;
            if (! online (*m) || m->model == nullptr || ! m->model->groupOn)
                return false;
        }
        if (! found)
            return false;
    }
    return true;
}

TuneFitChecks::Cloud checkCloud (Calibration& calibration, bool local, const juce::String& microphoneSerial)
{
    using Cloud = TuneFitChecks::Cloud;
    const bool reachable = calibration.cloud.canConnectToServer();
    // The cloud optimiser is done here: the microphone's serial is not looked at.
    if (! local)
        return reachable ? Cloud::ok : Cloud::unreachable;
    // The serial comes from the setup file: only a usable one names a file or an address.
    const auto serial = MicCorrectionFiles::normalised (microphoneSerial.trim());
    if (! MicCorrectionFiles::isUsableSerial (serial))
        return Cloud::micFileMissing;
    // The download is tried only when no local file is found, so a file already here needs no
    // service.
    if (calibration.micCorrectionExists ("local", serial).contains ("MicFoundLocally") || calibration.DownloadMicFileFromCloud (serial))
        return Cloud::ok;
    return Cloud::micFileMissing;
}

bool optimiserStep (MainController& c, Outcome& outcome)
{
    // optimiserStep runs beside other users of the setup, so the group is found and changed under
    // one lock; without a setup or an active group nothing is stored.
    std::lock_guard<std::mutex> g (c.controllerMutex);
    if (c.setup != nullptr)
        if (auto* group = c.setup->activeGroup())
        {
            group->TuneFit_Cloud = ! outcome.local;
            outcome.serial = group->Group_Microphone_Serial;
        }
    // Without an active group the sequence still goes on, with outcome.serial as it was.
    return true;
}

bool cloudStep (Calibration& calibration, Outcome& outcome)
{
    outcome.cloud = checkCloud (calibration, outcome.local, outcome.serial);
    return outcome.cloud == TuneFitChecks::Cloud::ok;
}

TuneFitChecks::Text pairsText()
{
    return { TRANS ("Select the woofer extension and monitor pair(s)"),
             TRANS ("Please select the woofer extenxsion and monitor pair(s) by clicking first the woofer extension icon and then click the monitor icon that used to calibrate the woofer system. Then click the Calibrate button again.") };
}

TuneFitChecks::Text textOf (TuneFitChecks::Hardware outcome)
{
    if (outcome == TuneFitChecks::Hardware::adapterOffline)
        return { TRANS ("VNet adapter offline"), TRANS ("The Vnet adapter is offline, please check the USB connection and re-try.") };
    return TuneFitChecks::textOf (outcome);
}

TuneFitChecks::Text textOf (TuneFitChecks::Cloud outcome)
{
    if (outcome == TuneFitChecks::Cloud::micFileMissing)
        return { TRANS ("Error"),
                 TRANS ("Microphone correction file could not be downloaded. You can get microphone correction file also from Varkelo website. You can also use default correction file (serial 000001) as a workaround."),
                 true };
    return TuneFitChecks::textOf (outcome);
}
} // namespace WeCalChecks
