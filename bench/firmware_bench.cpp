// The firmware work that runs where it could be felt:
//   FirmwareAvailability/gen1, /gen2: one tile's availability lookup, which the
//     room grid makes while it paints (with an image present for the unit)
//   FirmwarePrepareGen1: descrambling and parsing a 32 KB first-generation
//     image text, before the update window sends anything
#include "FakeFirmwareImages.h"
#include "RecordingDeviceModel.h"
#include "SyntheticFirmware.h"
#include "firmware/Gen1ImageScrambler.h"
#include "firmware/IntelHexParser.h"
#include "network/Device.h"

#include <benchmark/benchmark.h>

namespace
{
void FirmwareAvailability (benchmark::State& state)
{
    const bool second = state.range (0) != 0;
    FakeFirmwareImages images;
    images.add (second ? "_6220A_sw1_12_2_5047_hw0_2_0_bin" : "_6140A_2_0008_0300_0300_bin",
                std::vector<uint8_t> (64, 0xAA));
    RecordingDeviceModel model (second ? "TwowayGen2" : "TwowayGen1");
    Device d;
    d.model = &model;
    d.infoLine = second ? "6220A 2 0.2.0 1.12.2.5000 5000" : "6140A 2 0008 0300 0299";
    juce::String status;
    for (auto _ : state)
        benchmark::DoNotOptimize (d.getUpdateAvailable (&status));
    state.SetLabel (second ? "gen2" : "gen1");
}
BENCHMARK (FirmwareAvailability)->Arg (0)->Arg (1);

void FirmwarePrepareGen1 (benchmark::State& state)
{
    const auto stored = synthetic::stored (synthetic::hexText (synthetic::gen1Image (3)));
    std::vector<uint8_t> buffer (IntelHexParser::kBufferSize);
    for (auto _ : state)
    {
        const auto text = Gen1ImageScrambler::descramble (stored.getData(), stored.getSize());
        std::fill (buffer.begin(), buffer.end(), 0xFF);
        benchmark::DoNotOptimize (
            IntelHexParser::parse (static_cast<const char*> (text.getData()), text.getSize(), buffer.data()));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) stored.getSize());
}
BENCHMARK (FirmwarePrepareGen1)->Unit (benchmark::kMicrosecond);
} // namespace
