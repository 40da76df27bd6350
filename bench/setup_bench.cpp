// Reading and writing a large setup: 123 units in 20 group presets.
#include "controller/RNXSetup.h"

#include <benchmark/benchmark.h>

namespace
{
class NullLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// withWooferExtensions: one unit in ten is a woofer extension, whose sections
// (six banks of precomputed coefficients) are by far the longest.
std::unique_ptr<RNXSetup> largeSetup (bool withWooferExtensions)
{
    static const char* const models[] = { "6230A", "6231A", "3260A", "R550A", "5540B",
                                          "6140A", "4650A", "6160A", "3170A", "5540A" };
    auto s = std::make_unique<RNXSetup>();
    s->pauseScale = 0;
    for (int i = 0; i < 123; ++i)
    {
        auto d = std::make_unique<Device>();
        d->deviceId = 0x100000 + i;
        d->modelString = models[i % 10];
        if (! withWooferExtensions && d->modelString == "R550A")
            d->modelString = "6240A";
        d->typeCode = "2";
        d->name = d->modelString + " - " + juce::String (d->deviceId);
        d->XPos = i % 6;
        d->YPos = i / 6;
        s->devices.push_back (std::move (d));
    }
    for (int g = 0; g < 20; ++g)
        s->AddGroup();
    return s;
}

void BM_SetupWriteAndRead (benchmark::State& state)
{
    NullLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    auto setup = largeSetup (state.range (0) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        setup->write (&out);
        bytes = out.getDataSize();
        RNXSetup copy;
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        if (! copy.read (&in) || copy.groups.size() != 20 || copy.devices.size() != 123)
            state.SkipWithError ("the setup did not read back");
    }
    state.counters["file_bytes"] = (double) bytes;
    juce::Logger::setCurrentLogger (nullptr);
}
// Argument: 0 monitors, subwoofers and interfaces only; 1 with woofer extensions.
BENCHMARK (BM_SetupWriteAndRead)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);
} // namespace
