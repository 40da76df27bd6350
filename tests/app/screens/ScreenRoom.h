#pragma once

#include "SimRoom.h"

// The simulated room the screenshots show: the shared small room of the
// tests (every family's decoders, a few placed units of each family).
namespace screens
{
using ScreenRoom = sim::SimRoom;
} // namespace screens
