#pragma once

#include <juce_core/juce_core.h>

#include <map>

class Device;
class RNXSetup;

// Choosing the two partners of a calibration pair by clicking their tiles:
// a subwoofer and a monitor on the phase-alignment page, a woofer system and
// one of its monitors on the woofer-system page. Each partner's model stores
// the other's serial; the chosen tiles flash muted. The caller holds the
// controller's lock.
namespace TilePairing
{
void phaseAlign (RNXSetup& setup, Device& clicked);

// False (nothing changed) for a unit that cannot take part in a woofer-system pair.
bool wooferSystemAccepts (const Device& clicked);
bool wooferSystem (RNXSetup& setup, Device& clicked);

// The pairs' numbers as the grid marks them under the tiles: the subwoofers
// (or, with `wooferSystems`, the woofer extensions) of the active group are
// numbered from 1 in setup order and read "[n]"; every other unit lists the
// numbers of those whose partner it is ("[1,2]"); the rest have none (empty).
std::map<const Device*, juce::String> pairNumbers (RNXSetup& setup, bool wooferSystems);

// Sets the place state and tells the unit; a failure is logged, never thrown.
void setPlace (Device& d, const char* state);
} // namespace TilePairing
