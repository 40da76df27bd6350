#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

class Device;
class RNXSetup;

// What a drop of a unit on a cell of the layout page does to the setup. The
// caller holds the controller's lock.
namespace TileDrop
{
// The drag's description: unique for each unit of the running program (two
// units may share a barcode, or have none yet), so a drop never moves another.
juce::String keyFor (const Device& d);
// The unit of `devices` (a copy of the setup's list) the key names, or nullptr.
Device* find (const std::vector<Device*>& devices, const juce::String& key);

// The master level a dragged unit identifies itself at, by model class; none
// for a class that stays at -130 dB.
std::optional<float> identifyLevel (const juce::String& modelClass);

enum class Result { moved, replaced, refused };

// The cell is (ring, index); `shown` the unit it showed before the drop (P),
// `dropped` the unit dropped (D). Moves, swaps or places; may change the
// cell's ring and index (a swap takes over the shown unit's place).
Result apply (RNXSetup& setup, Device* shown, Device& dropped, int& ring, int& index, bool editExisting);

// The first subwoofer of a group that needs no bass management yet: one
// global crossover of 85 Hz, sent to every model that has a crossover.
void defaultCrossover (RNXSetup& setup);

// Hands an offline unit's serial and calibration data to the new unit of the
// same model (the controller's hooks, swapSpeakers; called with the
// controller's lock held). When emptied, such a drop moves nothing and says so in the log.
extern std::function<void (Device& offline, Device& replacement)> swapSpeakers;
} // namespace TileDrop
