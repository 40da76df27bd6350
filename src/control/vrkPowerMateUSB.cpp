#include "vrkPowerMateUSB.h"

vrkPowerMateUSB::vrkPowerMateUSB (HidBackend& b, int retryMs)
    : juce::Thread ("PowermateUSB"), backend (b), retryIntervalMs (retryMs)
{
    startThread();
}

vrkPowerMateUSB::~vrkPowerMateUSB()
{
    stopThread (connected ? 500 : 3000);
    std::lock_guard<std::mutex> g (deviceMutex);
    device.reset();
    connected = false;
}

void vrkPowerMateUSB::run()
{
    while (! threadShouldExit())
    {
        if (! connected)
        {
            std::lock_guard<std::mutex> g (deviceMutex);
            if (backend.init() == 0)
                for (const auto& info : backend.enumerate (kVendorId, kProductId))
                    if (! info.path.empty())
                        if ((device = backend.open (info.path)) != nullptr)
                        {
                            device->setNonBlocking (true);
                            connected = true;
                            break;
                        }
        }
        wait (retryIntervalMs);
    }
}
