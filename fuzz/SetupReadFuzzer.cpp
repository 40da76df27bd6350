// Feeds arbitrary bytes to the setup-file reader (and writes back what it
// read): no input may crash it, hang it or leak.
#include "FuzzerEntry.h"
#include "SilentLogger.h"
#include "controller/RNXSetup.h"
#include "network/HidBackend.h"

#include <juce_core/juce_core.h>

namespace
{
// No HID device anywhere: a file that enables the knob starts a reader that finds nothing.
class NoHid : public HidBackend
{
public:
    int init() override { return 0; }
    std::vector<HidDeviceInfo> enumerate (uint16_t, uint16_t) override { return {}; }
    std::unique_ptr<HidDevice> open (const std::string&) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    static NoHid hid;
    juce::Logger::setCurrentLogger (&logger);

    RNXSetup setup;
    setup.hidBackend = &hid;
    setup.pauseScale = 0;
    juce::MemoryInputStream in (data, size, false);
    setup.read (&in);

    juce::MemoryOutputStream out;
    setup.write (&out);
    return 0;
}
