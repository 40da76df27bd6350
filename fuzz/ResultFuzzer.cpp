// Feeds arbitrary bytes to the readers of the optimiser's and the
// calibration's results: the local result files ("[Key] value" lines) and the
// cloud results (JSON) of every family, first and second generation, and the
// woofer-system result. The first byte picks the reader. No input may crash,
// hang or leak, or store outside a model's arrays.
#include "FuzzerEntry.h"
#include "SilentLogger.h"
#include "outside/OutsideJson.h"
#include "models/gen1/KXMonitorGen1.h"
#include "models/gen1/SubwooferGen1.h"
#include "models/gen1/ThreewayGen1_1.h"
#include "models/gen1/TwowayGen1.h"
#include "models/gen2/SubwooferGen2.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "models/gen2/WooferSystemResult.h"

#include <memory>

namespace
{
std::unique_ptr<DeviceModel> modelFor (int pick)
{
    switch (pick % 8)
    {
        case 0: return std::make_unique<TwowayGen1>();
        case 1: return std::make_unique<ThreewayGen1_1>();
        case 2: return std::make_unique<SubwooferGen1>();
        case 3: return std::make_unique<KXMonitorGen1>();
        case 4: return std::make_unique<TwowayGen2>();
        case 5: return std::make_unique<ThreewayGen2>();
        case 6: return std::make_unique<SubwooferGen2>();
        default: return std::make_unique<WooferExtensionGen2>();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    if (size < 1)
        return 0;

    const int pick = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    auto model = modelFor (pick);

    if ((pick / 8) % 2 == 0)
    {
        // A local result file, and the same bytes as a woofer-system result
        // (read by the three-way monitor and the woofer extension).
        juce::MemoryInputStream local (body, length, false);
        model->SetTuneFitValues (&local);
        juce::MemoryInputStream wooferSystem (body, length, false);
        model->SetWooferExtensionCalValues (&wooferSystem);
    }
    else
    {
        const juce::String text = juce::String::fromUTF8 (reinterpret_cast<const char*> (body), (int) length);
        juce::var json;
        if (OutsideJson::parse (text, json).wasOk())
            model->SetTuneFit2Values (json);
        WooferSystemResult result;
        WooferSystemResult::parse (text, result);
    }

    // What was stored must still write as a section.
    juce::MemoryOutputStream out;
    model->write (&out);
    return 0;
}
