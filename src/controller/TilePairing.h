#pragma once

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

// Sets the place state and tells the unit; a failure is logged, never thrown.
void setPlace (Device& d, const char* state);
} // namespace TilePairing
