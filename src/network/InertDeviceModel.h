/*
 * Serves as a base class that supplies do-nothing overrides and holds no data of its own. Callers
 * reach the operations through the virtual interface of DeviceModel, so one that a derived class
 * leaves out lands on the empty body here instead of failing to compile. A mistyped signature in a
 * derived class is sure to be caught only if that class marks it override; otherwise the empty
 * version stays in force.
 */
#pragma once

#include "DeviceModel.h"

// A model whose every operation that DeviceModel leaves open does nothing:
// setters store nothing and send nothing, getters leave their outputs as the
// caller had them and return 0 or false. Classes with little or no acoustic
// behaviour start from here and override only what they really do.
class InertDeviceModel : public DeviceModel
{
public:
    void TestCommands() override;
    void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) override;
    int getInput() override;
    bool Sweep (float level, int mode, bool flagA, bool flagB) override;
    int getDefaultAES_EBU_Channel (int inputIndex) override;
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, bool send,
                                       bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool bypass) override;
    bool setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9, int level,
                        int frequency) override;
    void setLevelSensitivity (double dB, bool noStore) override;
    double getLevelSensitivity() override;
    void setCalibrationLevel (double dB) override;
    double getCalibrationLevel() override;
    bool setDelay (double ms, bool noStore) override;
    double getDelay() override;
    bool ReadDips (int* switches, double* level) override;
    bool storedDipON() override;
    void getLoShelve (int index, float& frequency, float& gain) override;
    // frequency and gain are non-const references, so an override may change the caller's
    // variables; this version leaves them as passed.
    void setLoShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getHiShelve (int index, float& frequency, float& gain) override;
    void setHiShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override;
    void setVDCDelay (int ms, bool noStore) override;
    int getVDCDelay() override;
    // Has no result to show that hz was left unset, so the caller must give it a value before the
    // call.
    void getSubwooferCrossover (int* hz) override;
    bool setSubwooferCrossover (int hz, bool noStore) override;
    bool SetTuneFitValues (juce::InputStream* in) override;
    bool SetWooferExtensionCalValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var& result) override;
    bool getGeneratorDelay (double* seconds) override;
    // False means nothing was stored, the same answer for every mode and offset.
    bool setStoreAcousticSettings (int mode, float offset) override;
    bool setStoreGroupSettings (int group) override;
    bool setFactorySettings (int mode) override;
    bool bootDSP() override;
    bool setRSMDelay (int delay, int sensitivity) override;
    bool getRSMDelay (int* delay, int* sensitivity) override;
    bool setLEDDisable (int off) override;
    bool getLEDDisable (int* off) override;
    bool setStartupVolume (double dB) override;
    bool setExtraGain (float dB, bool noStore) override;
    bool getExtraGain (float* dB) override;

protected:
    // Protected, as is the copying constructor below, so outside code can only make derived
    // models, not a bare inert one.
    InertDeviceModel() = default;
    // other may be any DeviceModel, not only an inert one; full goes on unchanged to the base, and
    // this class has nothing of its own to copy.
    InertDeviceModel (const DeviceModel& other, bool full) : DeviceModel (other, full) {}
};
