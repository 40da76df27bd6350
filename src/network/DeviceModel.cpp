/*
 * Holds the settings of one unit in one group preset and supplies what the product families share:
 * copying to another preset, sending frames, and writing and reading the setup-file section. To
 * send, a caller passes canSend, fills messageBuffer with buildRequest and ends with sendAndAck;
 * there is one buffer per model, so each exchange must finish before the next frame is built.
 * Writers chain line results into one bool, while readSection splits lines and hands them to a
 * callback that usually ends in readSharedKey. A separate line reader serves optimiser result
 * files, and the last part gives optional operations neutral bodies.
 */
#include "DeviceModel.h"

#include "SetupText.h"
#include "vrkVNetEngine.h"

#include <cstdio>

namespace
{
const char* const kDashKey = "----------------------------------------------";
} // namespace

// The same twenty notches start every model: computed once and shared (a
// setup file makes thousands of models).
const std::shared_ptr<const std::vector<Filter>>& DeviceModel::defaultFilters()
{
    // A function-local static is initialised once, even when several threads make their first
    // model together; the others wait for it. The vector behind it is const, so no model can alter
    // the notches of another through this pointer.
    static const std::shared_ptr<const std::vector<Filter>> list = [] {
        auto l = std::make_shared<std::vector<Filter>>();
        l->reserve (20);
        // The number k + 1 runs from 1 to 20, while the third argument starts at 0.0 and ends at
        // 1900.0.
        for (int k = 0; k < 20; ++k)
            l->push_back (Filter::computed (k + 1, Filter::notchType(), 100.0 * k, -10.0, 10.0, 48000.0));
        return std::shared_ptr<const std::vector<Filter>> (std::move (l));
    }();
    return list;
}

DeviceModel::DeviceModel() : filters (defaultFilters())
{
}

// Fields not assigned here keep their header defaults, whatever full says: className stays empty,
// so a derived class has to set it, and filters and the bass extension values do not come over
// either.
DeviceModel::DeviceModel (const DeviceModel& other, bool full)
{
    // Always carried over to the other group preset: which unit it is, how it
    // is wired, and its group memberships. The address comes with the next linking.
    engine = other.engine;
    deviceId = other.deviceId;
    groupOn = other.groupOn;
    input = other.input;
    std::copy (std::begin (other.aesEbuChannels), std::end (other.aesEbuChannels), std::begin (aesEbuChannels));
    groupDelayCompensation = other.groupDelayCompensation;
    calibrationGroupId = other.calibrationGroupId;
    subwooferGroupId = other.subwooferGroupId;
    rid = 0;
    // Quality results are not taken from other, even with full; the copy gets -1, whereas a newly
    // made model starts at 0.
    qualityFlatness = -1.0f;
    qualityCorrelation = -1.0f;

    // Without full these stay at their defaults, for example calibrationLevel at -999 and
    // calibrationStatusFlag at -1.
    if (full)
    {
        levelSensitivity = other.levelSensitivity;
        calibrationLevel = other.calibrationLevel;
        delay = other.delay;
        videoDelay = other.videoDelay;
        groupSensitivity = other.groupSensitivity;
        calibrationStatusFlag = other.calibrationStatusFlag;
    }
}

DeviceModel::~DeviceModel() = default;

// ---- send guard ----

bool DeviceModel::canSend()
{
    if (engine == nullptr || rid == 0)
        return false;
    // The range test must come before the table lookup, as rid is used directly as its index. A
    // rid of 300 is dropped here without touching the table.
    if (rid < 0 || rid > 255 || (juce::int64) engine->ridTable[rid].load() != deviceId)
    {
        // With rid at 0, later calls stop at the first test until a new address is assigned.
        rid = 0;
        return false;
    }
    return true;
}

// Callers must have passed canSend first: engine is used here without a null test. The answer is
// read from the same buffer that was sent, so it has to be taken before another frame is built.
bool DeviceModel::sendAndAck()
{
    engine->Send (&messageBuffer);
    return messageBuffer.acknowledged();
}

void DeviceModel::buildRequest (std::initializer_list<uint8_t> commandAndPayload)
{
    messageBuffer.tx.clear();
    messageBuffer.rx.clear();
    // The cast keeps the low eight bits, which is exact for the 1 to 255 that canSend lets
    // through.
    messageBuffer.tx.put ((uint8_t) rid);
    for (auto b : commandAndPayload)
        messageBuffer.tx.put (b);
    // Example: rid 5 with { 0x15, 0x33, 0x00 } puts four bytes, 05 15 33 00, and gives a length of
    // 7.
    messageBuffer.tx.length = messageBuffer.tx.position + 3;   // as every builder: the bytes + 3
}

// ---- setup-file lines ----

juce::String DeviceModel::formatNumber (double value)
{
    return SetupText::number (value);
}

// Literal keys bind to the non-virtual const char* overload in the header, so overriding this one
// does not change the lines that write and the section helpers below produce.
bool DeviceModel::writeTo (juce::OutputStream* out, juce::String key, juce::String value)
{
    return SetupText::writeLine (out, key, value);
}


// Every line is attempted even after a failed one; the result tells whether
// all of them were written, so a setup writer never takes a torn section for a whole one.
bool DeviceModel::writeSectionStart (juce::OutputStream* out)
{
    bool ok = writeTo (out, "Class:", className);
    // The call stands to the left of && ok on purpose: written the other way round, a failed line
    // would short-circuit and skip the ones after it. New lines have to keep this order.
    ok = SetupText::writeRawLine (out, kDashKey, "", 0) && ok;
    return writeInteger (out, "Serial:", deviceId) && ok;
}

bool DeviceModel::writeSectionEnd (juce::OutputStream* out)
{
    const bool ok = SetupText::writeRawLine (out, "Data_End:", "", 0);
    return SetupText::writeRawLine (out, " ", "", 0) && ok;
}

// A null optionalGain leaves its line out altogether; a gain of 0 is still written, because the
// pointer is tested and not the number.
bool DeviceModel::writeLevelKeys (juce::OutputStream* out, const int* optionalGain)
{
    bool ok = writeTo (out, "Group_ON:", groupOn ? "1" : "0");
    ok = writeNumber (out, "Level_Sensitivity:", levelSensitivity) && ok;
    ok = writeNumber (out, "Calibration_Level:", calibrationLevel) && ok;
    if (optionalGain != nullptr)
        ok = writeInteger (out, "Optional_Gain:", *optionalGain) && ok;
    ok = writeNumber (out, "Time-of-flight_Compensation:", delay) && ok;
    ok = writeNumber (out, "Video_Delay:", videoDelay) && ok;
    return writeNumber (out, "Group_Sensitivity:", groupSensitivity) && ok;
}

// Only one of the two group ids is written, matching readLoudspeakerKey, which refuses the other
// one on reading.
bool DeviceModel::writeGroupKeys (juce::OutputStream* out, bool subwoofer)
{
    bool ok = subwoofer ? writeInteger (out, "SubwooferGroupID:", subwooferGroupId)
                        : writeInteger (out, "CalibrationGroupID:", calibrationGroupId);
    ok = writeInteger (out, "CalibrationStatusFlag:", calibrationStatusFlag) && ok;
    return writeInteger (out, "Input:", input) && ok;
}

// The base section carries both group ids and closes with a plain "Data_End:" line, without the
// blank line that writeSectionEnd adds.
bool DeviceModel::write (juce::OutputStream* out)
{
    bool ok = writeSectionStart (out);
    ok = writeNumber (out, "Level_Sensitivity:", levelSensitivity) && ok;
    ok = writeNumber (out, "Calibration_Level:", calibrationLevel) && ok;
    ok = writeNumber (out, "Time-of-flight_Compensation:", delay) && ok;
    ok = writeNumber (out, "Video_Delay:", videoDelay) && ok;
    ok = writeNumber (out, "Group_Sensitivity:", groupSensitivity) && ok;
    ok = writeInteger (out, "GroupDelayCompensation:", groupDelayCompensation) && ok;
    ok = writeInteger (out, "CalibrationGroupID:", calibrationGroupId) && ok;
    ok = writeInteger (out, "SubwooferGroupID:", subwooferGroupId) && ok;
    ok = writeInteger (out, "CalibrationStatusFlag:", calibrationStatusFlag) && ok;
    ok = writeInteger (out, "Input:", input) && ok;
    ok = writeTo (out, "Group_ON:", groupOn ? "1" : "0") && ok;
    return writeTo (out, "Data_End:", "") && ok;
}

bool DeviceModel::readFrom (juce::InputStream* in, SetupField* key, SetupField* value)
{
    return SetupText::splitLine (in, key, value);
}

// Keys are compared without their colon. A setting whose line is absent from the section keeps the
// value it had, and a false result lets a family try its own keys next.
bool DeviceModel::readSharedKey (const SetupField& key, const SetupField& value)
{
    auto decimal = [&value] { return (double) SetupText::toDecimal (value); };

    if (SetupText::isKey (key, "Serial"))
        deviceId = value.getIntValue();
    else if (SetupText::isKey (key, "Level_Sensitivity"))
        levelSensitivity = decimal();
    else if (SetupText::isKey (key, "Calibration_Level"))
        calibrationLevel = decimal();
    else if (SetupText::isKey (key, "Time-of-flight_Compensation"))
        delay = decimal();
    else if (SetupText::isKey (key, "Video_Delay"))
        videoDelay = value.getIntValue();
    else if (SetupText::isKey (key, "Group_Sensitivity"))
        groupSensitivity = (float) SetupText::decimalValue (value, false);   // a decimal comma is not accepted here
    else if (SetupText::isKey (key, "GroupDelayCompensation"))
        groupDelayCompensation = value.getIntValue();
    else if (SetupText::isKey (key, "CalibrationGroupID"))
        calibrationGroupId = value.getIntValue();
    else if (SetupText::isKey (key, "SubwooferGroupID"))
        subwooferGroupId = value.getIntValue();
    else if (SetupText::isKey (key, "CalibrationStatusFlag"))
        calibrationStatusFlag = value.getIntValue();
    else if (SetupText::isKey (key, "Input"))
        input = value.getIntValue();
    else if (SetupText::isKey (key, "Group_ON"))
        groupOn = SetupText::toBool (value);
    else
        return false;
    return true;
}

// Example: with subwoofer true, "CalibrationGroupID" is refused and "SubwooferGroupID" is stored;
// with false it is the reverse.
bool DeviceModel::readLoudspeakerKey (const SetupField& key, const SetupField& value, bool subwoofer)
{
    if (SetupText::isKey (key, "GroupDelayCompensation") || key == (subwoofer ? "CalibrationGroupID" : "SubwooferGroupID"))
        return false;
    return readSharedKey (key, value);
}

bool DeviceModel::readSection (juce::InputStream* in,
                               const std::function<void (const SetupField&, const SetupField&)>& take)
{
    if (in == nullptr)
        return false;
    // Both fields are reused for every line, so take must copy whatever it wants to keep beyond
    // its call.
    SetupField key, value;
    while (! SetupText::atEnd (in))
    {
        // Remembered before the line is consumed, both to rewind to a "Class:" line and to notice
        // a stream that stands still.
        const auto before = in->getPosition();
        if (! readFrom (in, &key, &value))
            return false;
        if (SetupText::isKey (key, "Data_End"))
            return true;
        // The section's own "Class:" line must already have been consumed by the caller, otherwise
        // reading would stop right here. Values handed to take before a false return stay stored;
        // nothing is rolled back.
        if (SetupText::isKey (key, "Class"))
        {
            endSectionBefore (in, before);
            return false;
        }
        if (in->getPosition() <= before)
            return false;   // a stream that does not move on would never end
        take (key, value);
    }
    return false;
}

void DeviceModel::endSectionBefore (juce::InputStream* in, juce::int64 lineStart)
{
    // The "Class:" line belongs to the next unit: it is put back for the setup
    // reader, so that unit is read as its own and this one reads as cut short.
    juce::Logger::writeToLog (className + " section: ends without Data_End at the next unit's Class line");
    in->setPosition (lineStart);
}

bool DeviceModel::read (juce::InputStream* in)
{
    // The result of readSharedKey is dropped, so unknown keys are passed over and do not end the
    // section.
    return readSection (in, [this] (const SetupField& key, const SetupField& value) { readSharedKey (key, value); });
}

void DeviceModel::readFromTunefitSet (juce::InputStream* in, juce::String* key, juce::String* value)
{
    *key = " ";
    *value = " ";
    if (in == nullptr)
        return;

    // Leading blanks go first, as the scan below counts every blank it meets.
    const juce::String line = SetupText::trimLeading (SetupText::readLine (*in));

    // The key ends at the first ']' outside a stretch opened and closed by blanks.
    int end = -1;
    // Flips at each blank, so a ']' counts only after an even number of them. "[Level] 3.5" gives
    // "[Level]" and "3.5", and "[A B C] 1" gives "[A B C]" and "1", but "[A B] 1" yields no key.
    bool quoted = false;
    int i = 0;
    // i counts characters alongside the pointer, because substring takes character indexes and not
    // byte offsets.
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p, ++i)
    {
        const auto c = *p;
        if (c == ' ')
            quoted = ! quoted;
        else if (c == ']' && ! quoted)
        {
            end = i;
            break;
        }
    }
    // Without a closing bracket the key remains a single blank and the value becomes empty.
    if (end < 0)
    {
        *value = {};
        return;
    }
    *key = line.substring (0, end).removeCharacters ("\t") + "]";
    *value = SetupText::trimLeading (line.substring (end + 1));
}

// Lines without a usable key are handed on too, with a key of one blank, so f has to ignore keys
// it does not know.
void DeviceModel::forEachTunefitLine (juce::InputStream* in,
                                      const std::function<void (const juce::String&, const juce::String&)>& f)
{
    if (in == nullptr)
        return;
    juce::String key, value;
    while (! in->isExhausted())
    {
        const auto before = in->getPosition();
        readFromTunefitSet (in, &key, &value);
        if (in->getPosition() <= before)
            return;   // a stream that does not move on would never end
        f (key, value);
    }
}

// Formats deviceId; the serialText field plays no part.
juce::String DeviceModel::getSerialString()
{
    return juce::String (deviceId);
}

// ---- base bodies: operations most families leave alone ----

bool DeviceModel::Sweep2 (float, int, bool, bool, bool, bool, bool) { return false; }
// Void getters such as this one leave the caller's variable untouched, so it must be initialised
// before the call.
void DeviceModel::getPassThrough (bool*) {}
void DeviceModel::setPassThrough (bool, bool) {}
void DeviceModel::setRollOff (int, bool) {}
void DeviceModel::getRollOff (int*) {}
// Reports 0 for both whatever bassExtensionMode and bassExtensionXO hold; null outputs are
// skipped.
void DeviceModel::getBassExtension (int* mode, int* crossover)
{
    if (mode != nullptr)
        *mode = 0;
    if (crossover != nullptr)
        *crossover = 0;
}
// False here means that nothing was stored, sent or acknowledged.
bool DeviceModel::setBassExtensionMode (int, bool) { return false; }
bool DeviceModel::setBassExtensionXO (int, bool) { return false; }
void DeviceModel::getSubwooferPhase (int*) {}
void DeviceModel::setSubwooferPhase (int, bool) {}
juce::String DeviceModel::getSubwooferPhaseWith() { return {}; }
void DeviceModel::setSubwooferPhaseWith (juce::String, bool) {}
void DeviceModel::getLFESettings (int*, int*, int*, int*, int*) {}
void DeviceModel::setLFESettings (int, int, int, int, int, bool) {}
// Leaves the groupDelayCompensation field alone; in this base class it changes only through the
// preset copy and the setup file.
bool DeviceModel::setGroupDelayCompensation (int, bool) { return false; }
bool DeviceModel::getGroupDelayCompensation (int*) { return false; }
bool DeviceModel::setSignalInverted (bool, bool) { return false; }
bool DeviceModel::getSignalInverted (bool*) { return false; }
void DeviceModel::setKXOutput (int) {}
int DeviceModel::getKXOutput() { return 0; }
bool DeviceModel::setDigitalInputMode (int, bool) { return false; }
bool DeviceModel::getDigitalInputMode (int*) { return false; }
bool DeviceModel::refLevelCalibrationPink (bool) { return false; }
bool DeviceModel::setQualityNumbers (float, float) { return false; }
bool DeviceModel::getQualityNumbers (float*, float*) { return false; }
// Empty even though filters holds notches: a family that wants them listed must override this.
std::vector<Filter> DeviceModel::getFilterVector() { return {}; }
int DeviceModel::readStoredDip() { return -1; }
