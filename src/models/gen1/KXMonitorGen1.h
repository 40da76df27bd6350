#pragma once

#include "network/LoudspeakerModel.h"

// A passive KX monitor on one output (1..8) of a KX subwoofer, within one
// group preset. It has no network node of its own: the model carries the
// subwoofer's device id and address, and every frame goes to the subwoofer
// naming the output. It holds the monitor's level, time-of-flight delay and
// two notches.
class KXMonitorGen1 : public LoudspeakerModel
{
public:
    static constexpr int kNotches = 2;
    static constexpr int kOutputs = 8;

    KXMonitorGen1();
    // The clone for another group preset: input and KX output always; notches
    // and the filter list only with `full`.
    KXMonitorGen1 (const KXMonitorGen1& other, bool full);
    ~KXMonitorGen1() override;

    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
    juce::String getSerialString() override;
    void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) override;
    bool Sweep (float level, int mode, bool bypass, bool flagB) override;
    int getDefaultAES_EBU_Channel (int input) override;
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool on) override;
    bool setTestSignal (bool identify, bool pinkNoise, bool unused, bool sine, bool sweep, bool silence,
                        bool driverMute1, bool driverMute2, bool driverMute3, int level, int frequency) override;
    void setLevelSensitivity (double dB, bool noStore) override;
    bool setDelay (double ms, bool noStore) override;
    bool ReadDips (int* dips, double* level) override;
    bool storedDipON() override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override;
    void getSubwooferCrossover (int* hz) override;
    bool setSubwooferCrossover (int hz, bool noStore) override;
    bool SetTuneFitValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var& result) override;
    bool getGeneratorDelay (double* seconds) override;
    bool setStoreAcousticSettings (int mode, float offset) override;
    bool setStoreGroupSettings (int group) override;
    bool setFactorySettings (int mode) override;
    bool bootDSP() override;
    bool setStartupVolume (double) override;
    void setKXOutput (int output) override;
    int getKXOutput() override;
    bool refLevelCalibrationPink (bool on) override;
    std::vector<Filter> getFilterVector() override;

    // ---- fields, in their order ----
    int kxOutput = 0;   // 1..8; 0 until the setup names it
    float notchFrequency[kNotches] { 100.0f, 100.0f };
    float notchGain[kNotches] {};
    float notchQ[kNotches] { 1.0f, 1.0f };
    int notchSR[kNotches] {};   // the slot rates the subwoofer reported; 0 = not yet
    float backupNotchFrequency[kNotches] { 100.0f, 100.0f };
    float backupNotchGain[kNotches] {};
    float backupNotchQ[kNotches] { 1.0f, 1.0f };

private:
    // The send guard, and an output that names one of the subwoofer's eight:
    // every frame that carries the output needs one.
    bool canSendToOutput();
    // The output as the frames name it: kxOutput - 1.
    uint8_t outputByte() const { return (uint8_t) (kxOutput - 1); }
    // The slot byte of a notch: index x 16 + 15 + output.
    uint8_t notchSlot (int index) const { return (uint8_t) (index * 16 + 15 + kxOutput); }
    static bool validNotch (int index) { return index >= 0 && index < kNotches; }
    Notches notches() { return { notchFrequency, notchGain, notchQ, notchSR, kNotches }; }
    ConstNotches notches() const { return { notchFrequency, notchGain, notchQ, notchSR, kNotches }; }
    Notches backupNotches() { return { backupNotchFrequency, backupNotchGain, backupNotchQ, nullptr, kNotches }; }
};
