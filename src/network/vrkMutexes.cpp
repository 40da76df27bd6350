/*
 * Holds the single definitions of the shared network locks.
 */
#include "vrkMutexes.h"

// Not recursive: calling Send while holding it would deadlock.
std::mutex vnetMutex;
std::mutex usbMutex;
std::mutex openRNXMutex;
