/*
 * Turns each implemented call into one text line, the operation name followed by its arguments,
 * and appends it to calls, so that the vector holds the order in which the operations came.
 * Setters that take noStore log the call first and then update the inherited field only when
 * noStore is false, which lets the matching getter answer with it. Both sweeps draw their results
 * from one shared queue.
 */
#include "RecordingDeviceModel.h"

#include <sstream>

namespace
{
template <typename... T>
std::string line (const char* operation, T... values)
{
    std::ostringstream s;
    s << operation;
    ((s << ' ' << values), ...);
    return s.str();
}
} // namespace

std::vector<std::string> RecordingDeviceModel::callsTo (const std::string& operation) const
{
    std::vector<std::string> found;
    // The space after the name keeps "Sweep" from also collecting "Sweep2 ..." lines; the equality
    // test catches a call logged without arguments.
    for (const auto& c : calls)
        if (c == operation || c.rfind (operation + " ", 0) == 0)
            found.push_back (c);
    return found;
}

bool RecordingDeviceModel::nextSweepResult()
{
    if (sweepResults.empty())
        return false;
    const bool result = sweepResults.front();
    sweepResults.pop_front();
    return result;
}

bool RecordingDeviceModel::Sweep (float level, int mode, bool flagA, bool flagB)
{
    calls.push_back (line ("Sweep", level, mode, flagA, flagB));
    return nextSweepResult();
}

bool RecordingDeviceModel::Sweep2 (float level, int mode, bool c1, bool c2, bool c3, bool c4, bool c5)
{
    calls.push_back (line ("Sweep2", level, mode, c1, c2, c3, c4, c5));
    return nextSweepResult();
}

void RecordingDeviceModel::setInput (int in, bool a, bool b, bool send, bool noStore)
{
    calls.push_back (line ("setInput", in, a, b, send, noStore));
    if (! noStore)
        input = in;
}

// inputIndex counts from 1, so 1 reads element 0 and 8 reads element 7; anything else gives 0.
int RecordingDeviceModel::getDefaultAES_EBU_Channel (int inputIndex)
{
    return inputIndex >= 1 && inputIndex <= 8 ? aesEbuChannels[inputIndex - 1] : 0;
}

void RecordingDeviceModel::setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore)
{
    calls.push_back (line ("setDefaultAES_EBU_Channel", c1, c2, c3, c4, send, noStore));
    if (! noStore)
    {
        // Only the first four elements are replaced; those for inputs 5 to 8 keep their values.
        const int c[] = { c1, c2, c3, c4 };
        std::copy (std::begin (c), std::end (c), aesEbuChannels);
    }
}

void RecordingDeviceModel::setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7,
                                                         int c8, bool send, bool noStore)
{
    calls.push_back (line ("setDefaultAES_EBU_Channel_24", c1, c2, c3, c4, c5, c6, c7, c8, send, noStore));
    if (! noStore)
    {
        const int c[] = { c1, c2, c3, c4, c5, c6, c7, c8 };
        std::copy (std::begin (c), std::end (c), aesEbuChannels);
    }
}

bool RecordingDeviceModel::setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8,
                                          bool s9, int level, int frequency)
{
    // The nine flags become one word, so s1 and s3 alone give "101000000" ahead of level and
    // frequency.
    std::string flags;
    for (bool s : { s1, s2, s3, s4, s5, s6, s7, s8, s9 })
        flags += s ? '1' : '0';
    calls.push_back (line ("setTestSignal", flags, level, frequency));
    return false;
}

void RecordingDeviceModel::setLevelSensitivity (double dB, bool noStore)
{
    calls.push_back (line ("setLevelSensitivity", dB, noStore));
    if (! noStore)
        levelSensitivity = dB;
}

bool RecordingDeviceModel::setDigitalInputMode (int mode, bool noStore)
{
    calls.push_back (line ("setDigitalInputMode", mode, noStore));
    return false;
}
