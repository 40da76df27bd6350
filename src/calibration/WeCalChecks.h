#pragma once

#include "TuneFitChecks.h"

#include <juce_core/juce_core.h>

class GroupModel;
class Calibration;
class MainController;
class RNXSetup;

// What the woofer-system (LowReach) page decides without its views: the
// crossover window's rule, the pair check and the cloud half of the checks
// before its measurement. The hardware half is TuneFitChecks::checkHardware.
namespace WeCalChecks
{
// The operating modes, in the mode box's order; mode 1 has no crossover window.
constexpr int kModeCount = 5;
constexpr int kContinuousDirectivity = 1;
// The crossover window's limits: the low one 150..250, the high one
// 200..300, in 25 Hz steps, always at least 50 Hz apart.
constexpr int kLowestLimit = 150, kHighestLimit = 300, kLimitStep = 25, kGap = 50;

// A stored mode outside the table reads as the first one.
int shownMode (int storedMode);

struct Limits
{
    int low = 0, high = 0;
};
// The group's limits after the user set the sliders to `low` and `high`
// (one of them moved): a limit that differs from the stored one is stored,
// or moved away from the other one when they came closer than the gap. What
// the sliders show afterwards is what is stored.
Limits keepGap (int low, int high, Limits stored);
// Applies keepGap to the group's limits and stores the mode (the caller
// holds the controller's lock).
Limits storeLimits (GroupModel& group, int low, int high, int mode);

// Every woofer extension of the active group (setup order) is on line and
// paired with a monitor of its own: a serial no earlier woofer extension
// took, held by at least one unit, every such unit on line and in the
// group. An empty unit list fails. The caller holds the controller's lock.
bool pairsComplete (RNXSetup& setup);

// The cloud half for the chosen optimiser. The service's reachability is
// always asked. Cloud: the service must answer. Local: the group's
// microphone correction file must be here or be fetched; a serial from the
// setup file that is not a usable serial names no file and no address.
// Blocks on the cloud: never on the message thread.
TuneFitChecks::Cloud checkCloud (Calibration& calibration, bool local, const juce::String& microphoneSerial);

// What the page's check sequence found, filled step by step: the pairs and
// the hardware (task thread), the optimiser the user chose when asked to
// start (message thread), the group's microphone serial (task thread) and
// the cloud half (the cloud client's worker).
struct Outcome
{
    bool pairsOk = false;
    TuneFitChecks::Hardware hardware = TuneFitChecks::Hardware::ok;
    bool local = false;
    juce::String serial;
    TuneFitChecks::Cloud cloud = TuneFitChecks::Cloud::ok;
};
// Stores the chosen optimiser in the active group (it keeps the choice even
// when the cloud half fails) and notes the group's microphone serial. Takes
// the controller's lock.
bool optimiserStep (MainController& controller, Outcome& outcome);
bool cloudStep (Calibration& calibration, Outcome& outcome);

// The alerts of the page's failed checks (translated).
TuneFitChecks::Text pairsText();
TuneFitChecks::Text textOf (TuneFitChecks::Hardware outcome);
TuneFitChecks::Text textOf (TuneFitChecks::Cloud outcome);
} // namespace WeCalChecks
