/*
 * Keeps and sends the settings of a digital interface with up to eight inputs: a channel code per
 * input and one LFE channel. Setters store first, then pass canSend, then send, so a value is kept
 * even when the unit cannot be reached. Channel codes are packed into a word of two bits per
 * input, and the LFE mask splits that word over two frames, one for each path. Channels are
 * selected only while input is 3; otherwise both paths are sent as off. Every frame goes through
 * the one inherited messageBuffer, so each is sent before the next is built.
 */
#include "DigitalInterfaceModel.h"
#include "network/SetupText.h"

#include "vkMessageFormat.h"
#include "vrkVNetEngine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{
// Must not exceed the eight entries of aesEbuChannels in the base class, which is indexed up to
// this count.
constexpr int kMaxInputs = 8;

// "Input<k>_AES_EBUChannel:" of input k (1-based): made once, as a section of
// a large setup compares every line with them.
const char* channelLine (int input)
{
    static const auto lines = [] {
        // One digit: kMaxInputs is below ten (a printf of any int into the
        // buffer would be a truncation the compiler rightly warns about).
        static_assert (kMaxInputs < 10, "one digit per input");
        constexpr char head[] = "Input";
        constexpr char tail[] = "_AES_EBUChannel:";
        std::array<std::array<char, sizeof (head) + sizeof (tail)>, kMaxInputs> l {};
        for (size_t k = 0; k < (size_t) kMaxInputs; ++k)
        {
            auto* out = l[k].data();
            std::memcpy (out, head, sizeof (head) - 1);
            // The digit takes the place of head's terminating zero, so sizeof (head) + sizeof
            // (tail) fits exactly. For k = 2 the line is "Input3_AES_EBUChannel:".
            out[sizeof (head) - 1] = (char) ('1' + k);
            std::memcpy (out + sizeof (head), tail, sizeof (tail));   // with its terminating zero
        }
        return l;
    }();
    // Not range-checked: input must be 1 to kMaxInputs, which the loops up to inputCount
    // guarantee.
    return lines[(size_t) input - 1].data();
}

// The key without its colon.
bool isChannelKey (const SetupField& key, int input)
{
    const char* line = channelLine (input);
    return key.equals (line, std::strlen (line) - 1);
}
} // namespace

// The input count is clamped, so 0 becomes 1 and 12 becomes 8; the loops and shifts below rely on
// that. Input 3 replaces the base default of 4 because sendSelection sends channel codes for no
// other value.
DigitalInterfaceModel::DigitalInterfaceModel (const juce::String& name, int inputs, int defaultLfeChannel)
    : inputCount (juce::jlimit (1, kMaxInputs, inputs))
{
    className = name;
    input = 3;
    groupOn = false;
    lfeChannel = defaultLfeChannel;
}

DigitalInterfaceModel::DigitalInterfaceModel (const DigitalInterfaceModel& other, bool full)
    : InertDeviceModel (other, full), inputCount (other.inputCount)
{
    // Set here because DeviceModel's copy constructor leaves className out.
    className = other.className;
    lfeChannel = other.lfeChannel;
}

// ---- setup-file section ----

bool DigitalInterfaceModel::write (juce::OutputStream* out)
{
    bool ok = writeSectionStart (out);
    ok = writeTo (out, "Group_ON:", groupOn ? "1" : "0") && ok;
    ok = writeInteger (out, "Input:", input) && ok;
    for (int k = 1; k <= inputCount; ++k)
        ok = writeInteger (out, channelLine (k), aesEbuChannels[k - 1]) && ok;
    ok = writeInteger (out, "LFE_Channel:", lfeChannel) && ok;
    return writeSectionEnd (out) && ok;
}

bool DigitalInterfaceModel::read (juce::InputStream* in)
{
    return readSection (in, [this] (const SetupField& key, const SetupField& value) {
        // Only these three shared keys are taken; others, such as "Level_Sensitivity", are ignored
        // in this unit's section.
        if (SetupText::isKey (key, "Serial") || SetupText::isKey (key, "Input") || SetupText::isKey (key, "Group_ON"))
        {
            readSharedKey (key, value);
            return;
        }
        if (SetupText::isKey (key, "LFE_Channel"))
        {
            lfeChannel = value.getIntValue();
            return;
        }
        // Only this unit's inputs: a section of the 4-input unit leaves inputs 5..8 alone.
        for (int k = 1; k <= inputCount; ++k)
            if (isChannelKey (key, k))
                aesEbuChannels[k - 1] = value.getIntValue();
    });
}

// ---- input and channel selection ----

void DigitalInterfaceModel::setInput (int code, bool variantA, bool, bool send, bool noStore)
{
    if (! noStore)
        input = code;
    if (! canSend())
        return;
    // Codes 0 and 4 switch both paths off unless variantA is set. Any other code, 3 included, is
    // at most stored: the channel frames follow with the next setSelections.
    if ((code == 0 || code == 4) && ! variantA && send)
        sendBothPathsOff();
}

int DigitalInterfaceModel::getInput() { return input; }

int DigitalInterfaceModel::getDefaultAES_EBU_Channel (int k)
{
    return k >= 1 && k <= inputCount ? aesEbuChannels[k - 1] : 0;
}

// selections must hold at least inputCount codes. Working from a local copy keeps the source apart
// from aesEbuChannels while that is overwritten.
void DigitalInterfaceModel::setSelections (const int* selections, bool send, bool noStore)
{
    int chosen[kMaxInputs] {};
    std::copy (selections, selections + inputCount, chosen);
    if (! noStore)
        std::copy (chosen, chosen + inputCount, aesEbuChannels);
    if (! canSend())
        return;
    if (send)
        sendSelection (chosen);
}

int DigitalInterfaceModel::channelWord (const int* selections) const
{
    // A code outside 0..3 (a damaged setup file) selects nothing rather than
    // spilling into the bits of the next input.
    int word = 0;
    // Input k (from 0) occupies bits 2k and 2k + 1. Codes 1, 2, 0, 3 give 1 + 8 + 0 + 192 = 201,
    // or 0xC9.
    for (int k = 0; k < inputCount; ++k)
        if (selections[k] >= 0 && selections[k] <= 3)
            word |= selections[k] << (2 * k);
    return word;
}

int DigitalInterfaceModel::lfeMask() const
{
    // Channels count from 1, two per input: channel 4 gives 1 << 3 = 8, the upper bit of the
    // second input. A channel outside the unit's range gives an empty mask.
    return lfeChannel >= 1 && lfeChannel <= 2 * inputCount ? 1 << (lfeChannel - 1) : 0;
}

void DigitalInterfaceModel::sendSelection (const int* selections)
{
    // Tests the stored input, not a parameter, so setInput has to come first. The caller must also
    // have passed canSend, as engine is used unchecked.
    if (input != 3)
    {
        sendBothPathsOff();
        return;
    }
    const int word = channelWord (selections);
    const int lfe = lfeMask();
    // Every selected bit goes to exactly one path. With word 0xC9 and mask 8, path 0 gets 0xC1 and
    // path 1 gets 8; if the LFE bit is not selected, path 1 gets 0.
    buildSelection (0, 2, word & ~lfe);
    engine->Send (&messageBuffer);
    buildSelection (1, 2, word & lfe);
    engine->Send (&messageBuffer);
}

void DigitalInterfaceModel::sendBothPathsOff()
{
    for (int path = 0; path < 2; ++path)
    {
        buildSelection (path, 0, 0);
        engine->Send (&messageBuffer);
    }
}

// Sends the stored values again, channels before LFE; storing them once more on the way changes
// nothing.
void DigitalInterfaceModel::setLoadAcousticSettings()
{
    int stored[kMaxInputs] {};
    std::copy (aesEbuChannels, aesEbuChannels + inputCount, stored);
    setSelections (stored, true, false);
    setLFESettings (lfeChannel, 0, lfeValues[0], lfeValues[1], lfeValues[2], false);
}

// ---- LFE ----

void DigitalInterfaceModel::setLFESettings (int a1, int, int a3, int a4, int a5, bool)
{
    // The new channel also alters lfeMask, but the channel words are not sent again here; the
    // split changes with the next selection.
    lfeChannel = a1;
    lfeValues[0] = a3;
    lfeValues[1] = a4;
    lfeValues[2] = a5;
    if (! canSend())
        return;

    // A non-zero a3 wins over a4 for x, while y depends on a4 alone: a1 = 5, a3 = 1, a4 = 0 gives
    // x = 2 and y = 5. a5 is stored but appears in neither frame.
    const uint8_t x = a3 != 0 ? 2 : (a4 != 0 ? 1 : 0);
    const uint8_t y = (uint8_t) (a4 != 0 ? (a1 & 0xF0) : (a1 & 0x0F));
    buildRequest ({ 0x11, x, y });
    engine->Send (&messageBuffer);
    LFECrossOver::setSubGen1 (&messageBuffer, rid, 120);
    engine->Send (&messageBuffer);
}

void DigitalInterfaceModel::getLFESettings (int* a, int* b, int* c, int* d, int* e)
{
    // Same order as the parameters of setLFESettings; the second one is not kept there and so
    // reads back as 0.
    const int values[] { lfeChannel, 0, lfeValues[0], lfeValues[1], lfeValues[2] };
    int* outputs[] { a, b, c, d, e };
    for (int i = 0; i < 5; ++i)
        if (outputs[i] != nullptr)
            *outputs[i] = values[i];
}

// ---- test signal, store, factory reset, RSM ----

bool DigitalInterfaceModel::setTestSignal (bool s1, bool s2, bool, bool s4, bool s5, bool s6, bool s7, bool s8,
                                           bool s9, int level, int frequency)
{
    if (! canSend())
        return false;
    // The third flag is not forwarded, and the two arguments after s9 are fixed at false.
    TestSignals::setGeneration2 (&messageBuffer, rid, s1, s2, s4, s5, s6, s7, s8, s9, false, false, level, frequency);
    return sendAndAck();
}

bool DigitalInterfaceModel::setStoreAcousticSettings (int, float)
{
    if (! canSend())
        return false;
    buildRequest ({ 0x15, 0x33, 0x00 });
    return sendAndAck();
}

// Sends the same store frame as above; neither the group nor the mode and offset change it.
bool DigitalInterfaceModel::setStoreGroupSettings (int) { return setStoreAcousticSettings (0, 0.0f); }

bool DigitalInterfaceModel::setFactorySettings (int)
{
    if (! canSend())
        return false;
    // Addresses the unit alone: the model keeps its stored values, so the two may differ until the
    // settings are loaded again.
    buildRequest ({ 0x15, 0x34, 0xFF });
    return sendAndAck();
}

bool DigitalInterfaceModel::setRSMDelay (int sleepDelay, int)
{
    if (! canSend())
        return false;
    RSM::setRSMDelayGen2 (&messageBuffer, rid, sleepDelay);
    return sendAndAck();
}

// ---- operations without effect on this unit ----

bool DigitalInterfaceModel::setDelay (double, bool) { return true; }
// True without writing the output, so the caller's variable must be initialised beforehand.
bool DigitalInterfaceModel::getGeneratorDelay (double*) { return true; }

void DigitalInterfaceModel::getSubwooferCrossover (int* hz)
{
    if (hz != nullptr)
        *hz = 0;
}

// Gives a definite 0, where the base version would leave the variable untouched.
void DigitalInterfaceModel::getSubwooferPhase (int* degrees)
{
    if (degrees != nullptr)
        *degrees = 0;
}

juce::String DigitalInterfaceModel::getSubwooferPhaseWith() { return "0"; }
