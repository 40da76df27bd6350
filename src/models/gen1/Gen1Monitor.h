#pragma once

#include "network/LoudspeakerModel.h"

#include <array>

// The first-generation active monitors: one monitor's acoustic settings within
// one group preset, sent as 24-bit fixed-point frames. The two-way and the
// three-way models differ only in the traits they construct this with.
//
// Filter coefficients depend on the sample rate of the unit's filter slot,
// which is asked for and kept per slot (0 = not reported yet); a shelf or
// notch whose slot rate is still unknown is stored but not sent.
class Gen1Monitor : public LoudspeakerModel
{
public:
    static constexpr int kMaxNotches = 6;
    static constexpr int kShelves = 2;
    static constexpr double kMaxDelayMs = 85.0;

    struct Traits
    {
        int notchCount = 4;
        // Three-way: slot rates are asked only while unknown, the reload clears
        // the measurement switch, the factory reset stores after the full-band
        // crossover, and notch rates are kept from the setup file.
        bool threeWay = false;
        // The optional gain stage and RSM: the optional gain is kept, sent and
        // reset, shelves are drawn at 48 kHz, the DIP read has no level, and a
        // sweep ends by re-sending the crossover.
        bool optionalGainStage = false;
        // The notch index filled by the k-th NOTCH entry of a cloud result.
        std::array<int, kMaxNotches> cloudNotchOrder {};
    };

    // ---- DeviceModel ----
    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
    void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) override;
    bool Sweep (float level, int mode, bool bypass, bool setMeasurementSwitch) override;
    int getDefaultAES_EBU_Channel (int inputIndex) override;
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool on) override;
    bool setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9,
                        int level, int frequency) override;
    void setLevelSensitivity (double dB, bool noStore) override;
    bool setDelay (double ms, bool noStore) override;
    bool ReadDips (int* switches, double* level) override;
    bool storedDipON() override;
    int readStoredDip() override;
    void getLoShelve (int index, float& frequency, float& gain) override;
    void setLoShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getHiShelve (int index, float& frequency, float& gain) override;
    void setHiShelve (int index, float& frequency, float& gain, bool noStore) override;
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
    bool setStartupVolume (double dB) override;
    bool refLevelCalibrationPink (bool on) override;
    std::vector<Filter> getFilterVector() override;

    int getNotchCount() const { return traits.notchCount; }

    // ---- settings ----
    int crossoverFrequency = 85;   // bass-management crossover in Hz; 1 = full band
    float lpShelveFrequency[kShelves] { 100.0f, 100.0f };
    float lpShelveGain[kShelves] {};
    int lpShelveSR[kShelves] {};
    float hpShelveFrequency[kShelves] { 6000.0f, 6000.0f };
    float hpShelveGain[kShelves] {};
    int hpShelveSR[kShelves] {};
    float notchFrequency[kMaxNotches] { 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float notchGain[kMaxNotches] {};
    float notchQ[kMaxNotches] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int notchSR[kMaxNotches] {};
    int optionalGain = 0;          // dB: 0, 6, 12 or 18, on models with the optional gain stage
    double startupVolume = 0.0;

    // The backup copy; it starts as the constructed settings, so a restore
    // before any backup gives those.
    int backupCrossoverFrequency = 85;
    float backupLpShelveFrequency[kShelves] { 100.0f, 100.0f };
    float backupLpShelveGain[kShelves] {};
    float backupHpShelveFrequency[kShelves] { 6000.0f, 6000.0f };
    float backupHpShelveGain[kShelves] {};
    float backupNotchFrequency[kMaxNotches] { 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float backupNotchGain[kMaxNotches] {};
    float backupNotchQ[kMaxNotches] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int backupOptionalGain = 0;

protected:
    Gen1Monitor (const char* name, const Traits& t);
    // The clone for another group preset: input and crossover always, shelves
    // and notches only with `full`; everything else as the class constructs it
    // (the optional gain is 0 in every copy).
    Gen1Monitor (const Gen1Monitor& other, bool full);

    bool validNotch (int index) const { return index >= 0 && index < traits.notchCount; }
    // The model's notches (traits.notchCount of them).
    Notches notches() { return { notchFrequency, notchGain, notchQ, notchSR, traits.notchCount }; }
    static bool validShelf (int index) { return index >= 0 && index < kShelves; }

private:
    void copyBackup (bool save);
    void readShelfBlock (SectionLines& lines, const SetupField& number, float* frequency, float* gain, int* rate);

    const Traits traits;
};
