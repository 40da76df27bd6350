/*
 * Defines the shared listening state once for the whole program, with the level starting at
 * silence.
 */
#include "LevelState.h"

std::atomic<float> MASTER_LEVEL_POSITION { -130.0f };
std::atomic<bool> MUTED { false };
std::atomic<bool> DIMMED { false };
std::atomic<bool> BM_BYPASSED { false };
std::atomic<bool> EQ_Bypassed { false };
