// Feeds arbitrary bytes as the adapter's input reports to the readers of
// what the units and the adapter answer: reply reassembly, the identity
// texts, the unit and adapter polls, the adapter's identity, barcode and
// microphone serial, and a first-generation model's slot-rate and notch
// read-backs. No answer may crash, hang or leak, or read past a buffer.
#include "FuzzerEntry.h"
#include "ScriptedHid.h"
#include "SilentLogger.h"
#include "models/gen1/TwowayGen1.h"
#include "network/Adapter.h"
#include "network/Device.h"
#include "network/vrkVNetEngine.h"

#include <chrono>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    static ScriptedHid hid;
    static vrkVNetEngine* engine = [] {
        juce::Logger::setCurrentLogger (&logger);
        auto* e = new vrkVNetEngine (hid, 1);
        for (int i = 0; i < 2000 && ! e->link->connected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return e;
    }();
    if (! engine->link->connected)
        return 0;

    constexpr int kAddress = 5;
    constexpr uint32_t kId = 0x123456;
    engine->ridTable[kAddress] = kId;
    hid.setScript (data, size);

    juce::String a, b, c, d, e;
    engine->GetDeviceString2 (kAddress, &a, &b, &c, &d, &e);

    Device unit;
    unit.engine = engine;
    unit.rid = kAddress;
    unit.initData (kId);
    unit.QuerySoftware();
    unit.Send_ReadBarcode();
    unit.Send_Poll();
    unit.updateStatus();

    Adapter adapter;
    adapter.engine = engine;
    adapter.setOnline (true);
    adapter.getMicrophoneSerial();
    if (adapter.Send_Poll())
        adapter.Process_Poll();

    TwowayGen1 model;
    model.engine = engine;
    model.rid = kAddress;
    model.deviceId = kId;
    float hz = 0.0f, dB = 0.0f, q = 0.0f;
    model.getNotch (0, hz, dB, q);
    model.getLoShelve (0, hz, dB);
    model.setNotch (1, hz, dB, q, true);
    double level = 0.0;
    int switches[8] {};
    model.ReadDips (switches, &level);

    unit.model = nullptr;
    return 0;
}
