#pragma once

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

// The pairs' numbers as the grid marks them ("[1]", "[2]"...): each subwoofer
// (or, with `wooferSystems`, each woofer extension) of the active group that
// has a partner, in setup order, numbered from 1; the units holding its
// partner's serial take the same number.
std::map<const Device*, int> pairNumbers (RNXSetup& setup, bool wooferSystems);

// Sets the place state and tells the unit; a failure is logged, never thrown.
void setPlace (Device& d, const char* state);
} // namespace TilePairing
