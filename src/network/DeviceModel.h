#pragma once

#include "Filter.h"
#include "FilterList.h"
#include "SetupField.h"
#include "SetupText.h"
#include "vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <vector>

class vrkVNetEngine;

// The settings of one unit within one group preset, the frames that put them
// into the unit, the unit's section of the setup file and the import of
// calibration results. Each product family implements the interface.
//
// Conventions of every operation:
// - noStore (the trailing bool of a setter): false stores the value in the
//   model before anything is sent; true only sends it.
// - send (setInput, setDefaultAES_EBU_Channel): false sends nothing.
// - The send guard (canSend): an engine, a non-zero rid, and the engine's
//   address table still mapping rid to deviceId; when the table holds another
//   id, rid is cleared. In every failing case nothing is sent and an operation
//   that reports an acknowledgement returns false.
class DeviceModel
{
public:
    DeviceModel();
    // A model for another group preset: see the copy rules in the .cpp.
    DeviceModel (const DeviceModel& other, bool full);
    virtual ~DeviceModel();

    DeviceModel (const DeviceModel&) = delete;
    DeviceModel& operator= (const DeviceModel&) = delete;

    // ---- the virtual interface, in its fixed order ----
    virtual void TestCommands() = 0;
    virtual bool writeTo (juce::OutputStream* out, juce::String key, juce::String value);
    // The line writer for keys written as literals, as every section writes
    // them: the same line, without making a string of the key.
    // Inline, as the two below, so that a literal key's length is known when compiled.
    bool writeTo (juce::OutputStream* out, const char* key, const juce::String& value)
    {
        return SetupText::writeLine (out, key, value);
    }
    // Lines with a number (six significant digits) or a whole number as value.
    bool writeNumber (juce::OutputStream* out, const char* key, double value)
    {
        return SetupText::writeNumberLine (out, key, value);
    }
    bool writeInteger (juce::OutputStream* out, const char* key, juce::int64 value)
    {
        return SetupText::writeIntegerLine (out, key, value);
    }
    virtual bool write (juce::OutputStream* out);
    virtual bool readFrom (juce::InputStream* in, SetupField* key, SetupField* value);
    virtual bool read (juce::InputStream* in);
    virtual juce::String getSerialString();
    virtual void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) = 0;
    virtual int getInput() = 0;
    virtual bool Sweep (float level, int mode, bool flagA, bool flagB) = 0;
    virtual bool Sweep2 (float level, int mode, bool c1, bool c2, bool c3, bool c4, bool c5);
    virtual int getDefaultAES_EBU_Channel (int inputIndex) = 0;
    virtual void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) = 0;
    virtual void setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8,
                                               bool send, bool noStore) = 0;
    virtual void backupAcousticSettings() = 0;
    virtual void restoreAcousticSettings() = 0;
    virtual void setLoadAcousticSettings() = 0;
    virtual void setBypassAcousticSettings (bool bypass) = 0;
    virtual bool setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9,
                                int level, int frequency) = 0;
    virtual void setLevelSensitivity (double dB, bool noStore) = 0;
    virtual double getLevelSensitivity() = 0;
    virtual void setCalibrationLevel (double dB) = 0;
    virtual double getCalibrationLevel() = 0;
    virtual bool setDelay (double ms, bool noStore) = 0;
    virtual double getDelay() = 0;
    virtual bool ReadDips (int* switches, double* level) = 0;
    virtual bool storedDipON() = 0;
    virtual void getLoShelve (int index, float& frequency, float& gain) = 0;
    virtual void setLoShelve (int index, float& frequency, float& gain, bool noStore) = 0;
    virtual void getHiShelve (int index, float& frequency, float& gain) = 0;
    virtual void setHiShelve (int index, float& frequency, float& gain, bool noStore) = 0;
    virtual void getNotch (int index, float& frequency, float& gain, float& q) = 0;
    virtual void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) = 0;
    virtual int getMaximumVDCDelay() = 0;
    virtual void setVDCDelay (int ms, bool noStore) = 0;
    virtual int getVDCDelay() = 0;
    virtual void getPassThrough (bool* on);
    virtual void setPassThrough (bool on, bool noStore);
    virtual void setRollOff (int rollOff, bool noStore);
    virtual void getRollOff (int* rollOff);
    virtual void getSubwooferCrossover (int* hz) = 0;
    virtual bool setSubwooferCrossover (int hz, bool noStore) = 0;
    virtual void getBassExtension (int* mode, int* crossover);
    virtual bool setBassExtensionMode (int mode, bool noStore);
    virtual bool setBassExtensionXO (int hz, bool noStore);
    virtual void getSubwooferPhase (int* degrees);
    virtual void setSubwooferPhase (int degrees, bool noStore);
    virtual juce::String getSubwooferPhaseWith();
    virtual void setSubwooferPhaseWith (juce::String serial, bool noStore);
    virtual void getLFESettings (int* a, int* b, int* c, int* d, int* e);
    virtual void setLFESettings (int a, int b, int c, int d, int e, bool noStore);
    virtual bool SetTuneFitValues (juce::InputStream* in) = 0;
    virtual bool SetWooferExtensionCalValues (juce::InputStream* in) = 0;
    virtual bool SetTuneFit2Values (const juce::var& result) = 0;
    virtual bool getGeneratorDelay (double* seconds) = 0;
    virtual bool setStoreAcousticSettings (int mode, float offset) = 0;
    virtual bool setStoreGroupSettings (int group) = 0;
    virtual bool setFactorySettings (int mode) = 0;
    virtual bool bootDSP() = 0;
    virtual bool setRSMDelay (int delay, int sensitivity) = 0;
    virtual bool getRSMDelay (int* delay, int* sensitivity) = 0;
    virtual bool setLEDDisable (int off) = 0;
    virtual bool getLEDDisable (int* off) = 0;
    virtual bool setGroupDelayCompensation (int code, bool noStore);
    virtual bool getGroupDelayCompensation (int* code);
    virtual bool setStartupVolume (double dB) = 0;
    virtual bool setExtraGain (float dB, bool noStore) = 0;
    virtual bool getExtraGain (float* dB) = 0;
    virtual bool setSignalInverted (bool inverted, bool noStore);
    virtual bool getSignalInverted (bool* inverted);
    virtual void setKXOutput (int output);
    virtual int getKXOutput();
    virtual bool setDigitalInputMode (int mode, bool noStore);
    virtual bool getDigitalInputMode (int* mode);
    virtual bool refLevelCalibrationPink (bool on);
    virtual bool setQualityNumbers (float flatness, float correlation);
    virtual bool getQualityNumbers (float* flatness, float* correlation);
    virtual std::vector<Filter> getFilterVector();
    // The stored-settings DIP switch read from the unit (one exchange): 1 on,
    // 0 off, -1 when it could not be read (no switches, unreachable, no answer).
    // storedDipON is this reading with "not read" as off.
    virtual int readStoredDip();

    // Line reader of local optimiser result files ("[Key] value").
    static void readFromTunefitSet (juce::InputStream* in, juce::String* key, juce::String* value);
    // Calls f (key, value) for every line of a local result file until the
    // stream is exhausted, or stops moving on (a broken stream never hangs it).
    static void forEachTunefitLine (juce::InputStream* in,
                                    const std::function<void (const juce::String& key, const juce::String& value)>& f);

    // ---- helpers shared by the families ----
    // The send guard; clears rid when the engine gave the address to another unit.
    bool canSend();
    // Sends messageBuffer through the engine; true when the unit acknowledged.
    bool sendAndAck();
    // Puts [rid][command][payload] into messageBuffer as a request, both
    // messages cleared first (for the frames no builder makes).
    void buildRequest (std::initializer_list<uint8_t> commandAndPayload);
    // The setup file's number format: six significant digits, %g style.
    static juce::String formatNumber (double value);
    // Stores the value of one of the shared keys; false when the key is not one of them.
    bool readSharedKey (const SetupField& key, const SetupField& value);
    // "Class:", the dash line and "Serial:" of every section; false when a line failed.
    bool writeSectionStart (juce::OutputStream* out);
    // "Data_End:" and the line of one blank; false when a line failed.
    bool writeSectionEnd (juce::OutputStream* out);
    // The level and delay keys of a loudspeaker's section, in their order:
    // "Group_ON:", "Level_Sensitivity:", "Calibration_Level:", "Optional_Gain:"
    // (only when optionalGain is given), "Time-of-flight_Compensation:",
    // "Video_Delay:", "Group_Sensitivity:"; false when a line failed.
    bool writeLevelKeys (juce::OutputStream* out, const int* optionalGain);
    // The group keys that follow them: "CalibrationGroupID:" (a subwoofer:
    // "SubwooferGroupID:"), "CalibrationStatusFlag:", "Input:".
    bool writeGroupKeys (juce::OutputStream* out, bool subwoofer);
    // readSharedKey for a loudspeaker's section, which holds neither
    // "GroupDelayCompensation" (a class that keeps it reads it itself) nor the
    // group id of the other kind: false, nothing stored, for those.
    bool readLoudspeakerKey (const SetupField& key, const SetupField& value, bool subwoofer);
    // Reads "Key:value" lines while the stream has bytes left and moves on,
    // handing each key and value to take, up to and including "Data_End" (not
    // handed on). True when "Data_End" was read; false when the stream ran
    // out, failed or stood still first, or when the next section's "Class:"
    // line came first (endSectionBefore).
    bool readSection (juce::InputStream* in,
                      const std::function<void (const SetupField& key, const SetupField& value)>& take);
    // A section met the next one's "Class:" line, which began at lineStart:
    // logs it and puts the stream back to that line for the setup reader.
    void endSectionBefore (juce::InputStream* in, juce::int64 lineStart);

    // ---- fields, in their order ----
    float groupSensitivity = 0.0f;
    juce::String className;
    bool bypassed = false;
    vrkMessageBuffer messageBuffer;
    vrkVNetEngine* engine = nullptr;
    int rid = 0;
    juce::int64 deviceId = 0;
    juce::String serialText;
    bool groupOn = true;
    int calibrationGroupId = 0;
    int subwooferGroupId = 0;
    int calibrationStatusFlag = -1;
    double levelSensitivity = 0.0;
    double calibrationLevel = -999.0;
    double delay = 0.0;
    double videoDelay = 0.0;
    double savedLevelSensitivity = 0.0;
    double savedDelay = 0.0;
    int aesEbuChannels[8] {};   // input k (1-based) at index k - 1
    int input = 4;
    float qualityFlatness = 0.0f;
    float qualityCorrelation = 0.0f;
    int bassExtensionXO = 1;
    int bassExtensionMode = 0;
    int savedBassExtensionXO = 0;
    int savedBassExtensionMode = 0;
    int savedGroupDelayCompensation = 0;
    int groupDelayCompensation = 2;
    FilterList filters;

    // The twenty notches every model starts with, shared by all.
    static const std::shared_ptr<const std::vector<Filter>>& defaultFilters();
};
