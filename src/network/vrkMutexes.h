#pragma once

#include <mutex>

// Process-wide locks of the network layer. The order is always: controller
// mutex, then vnetMutex, then usbMutex. openRNXMutex is taken only by the
// adapter link thread while it looks for and opens the adapter.
extern std::mutex vnetMutex;
extern std::mutex usbMutex;
extern std::mutex openRNXMutex;
