#pragma once

#include <atomic>

// The system's listening state, shared by the controller thread, the message
// thread, the MIDI input and the knob: the user's master level in dB
// (-130..0) and the mute, dim, bass-management-bypass and room-correction
// (calibration) bypass flags. The flags start false.
extern std::atomic<float> MASTER_LEVEL_POSITION;
extern std::atomic<bool> MUTED;
extern std::atomic<bool> DIMMED;
extern std::atomic<bool> BM_BYPASSED;
extern std::atomic<bool> EQ_Bypassed;
