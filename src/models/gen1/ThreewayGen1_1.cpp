/*
 * Configures Gen1Monitor for this three-way model and adds its extra gain and RSM settings. The
 * gain is kept in the object and answered from there, while the RSM values are read back from the
 * unit.
 */
#include "ThreewayGen1_1.h"

#include "Gen1Common.h"
#include "network/vkMessageFormat.h"

namespace
{
Gen1Monitor::Traits threeway11Traits()
{
    Gen1Monitor::Traits t;
    t.notchCount = 6;
    t.threeWay = true;
    t.optionalGainStage = true;
    t.cloudNotchOrder = { 1, 3, 4, 5, 0, 2 };
    return t;
}
} // namespace

ThreewayGen1_1::ThreewayGen1_1() : Gen1Monitor ("ThreewayGen1_1", threeway11Traits()) {}

bool ThreewayGen1_1::setExtraGain (float dB, bool noStore)
{
    // Kept before the send check, so the value is stored even when nothing can be sent; the cast
    // drops fractions, 6.9 becoming 6.
    if (! noStore)
        optionalGain = (int) dB;
    if (! canSend())
        return false;
    ExtraGain::set24bit (&messageBuffer, rid, dB);
    return sendAndAck();
}

bool ThreewayGen1_1::getExtraGain (float* dB)
{
    if (dB != nullptr)
        *dB = (float) optionalGain;
    return false;
}

bool ThreewayGen1_1::getRSMDelay (int* delayOut, int* code)
{
    if (! Gen1Common::sendFrame (*this, { 0x10, 0x82, 0x85 }))
        return false;
    // Three trailing bytes are not values; the highest index read is 4, so five must remain.
    if (messageBuffer.rx.length - 3 < 5)
        return false;   // acknowledged without the values
    if (delayOut != nullptr)
        *delayOut = messageBuffer.rx.data[4];
    if (code != nullptr)
        *code = messageBuffer.rx.data[2];
    return true;
}

bool ThreewayGen1_1::setRSMDelay (int newDelay, int sensitivity)
{
    if (! canSend())
        return false;
    // Without the unit's current values a kept value would be a guess: send nothing.
    int current = 0, code = 0;
    // A negative argument keeps the value read here, as both go out in one message.
    if (! getRSMDelay (&current, &code))
        return false;
    if (newDelay >= 0)
        current = juce::jmin (newDelay, 255);   // one byte on the wire
    if (sensitivity >= 0)
        code = sensitivity == 0 ? 0x00 : sensitivity == 1 ? 0x10 : 0x30;
    if (! canSend())
        return false;
    RSM::setRSMDelayGen1 (&messageBuffer, rid, current, code);
    return sendAndAck();
}
