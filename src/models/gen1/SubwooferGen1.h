#pragma once

#include "network/LoudspeakerModel.h"

#include <initializer_list>

// A first-generation subwoofer within one group preset: level, delay with the
// phase realised as extra delay, crossover and bass-management routing, LFE,
// roll-off, pass-through, four fixed-point notches, the unit's test generator,
// its memory, the setup-file section and the calibration import.
// KXSubwooferGen1 is its near twin and overrides the few operations that differ.
class SubwooferGen1 : public LoudspeakerModel
{
public:
    static constexpr int kNotches = 4;

    SubwooferGen1();
    // The clone for another group preset: input, crossover, pass-through, phase
    // partner and the LFE settings always; phase, roll-off and notches only with
    // `full`; everything else as the class constructs it.
    SubwooferGen1 (const SubwooferGen1& other, bool full);
    ~SubwooferGen1() override;

    void TestCommands() override;
    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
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
    int readStoredDip() override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override;
    void getPassThrough (bool* on) override;
    void setPassThrough (bool on, bool noStore) override;
    void setRollOff (int rollOff, bool noStore) override;
    void getRollOff (int* rollOff) override;
    void getSubwooferCrossover (int* hz) override;
    bool setSubwooferCrossover (int hz, bool noStore) override;
    void getSubwooferPhase (int* degrees) override;
    void setSubwooferPhase (int degrees, bool noStore) override;
    juce::String getSubwooferPhaseWith() override;
    void setSubwooferPhaseWith (juce::String serial, bool noStore) override;
    void getLFESettings (int* channel, int* crossover, int* plus10dB, int* redirect, int* redirectChannel) override;
    void setLFESettings (int channel, int crossover, int plus10dB, int redirect, int redirectChannel,
                         bool noStore) override;
    bool SetTuneFitValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var& result) override;
    bool getGeneratorDelay (double* seconds) override;
    bool setStoreAcousticSettings (int mode, float offset) override;
    bool setStoreGroupSettings (int group) override;
    bool setFactorySettings (int mode) override;
    bool bootDSP() override;
    bool setStartupVolume (double dB) override;
    bool setSignalInverted (bool inverted, bool noStore) override;
    bool getSignalInverted (bool* inverted) override;
    bool refLevelCalibrationPink (bool on) override;
    std::vector<Filter> getFilterVector() override;

    // The phase as extra delay, ms: 0 below a 50 Hz crossover (full band).
    double phaseDelayMs() const;

    // ---- fields, in their order ----
    float testLevelOffset = 0.0f;      // dB on the wire while the generator is set up
    int activeCrossover = 85;          // last crossover sent, stored or not
    int activePhase = 0;               // last phase sent, stored or not
    double lastDelay = 0.0;            // argument of the last setDelay, unlimited
    juce::String phaseCalibratedWith = "0";
    int crossoverFrequency = 85;       // 1 = full band
    bool passThrough = true;
    int rollOff = 0;
    int phase = 0;
    int lfePlus10dB = 0;
    int lfeRedirect = 0;
    int lfeChannel = 0;
    int lfeRedirectChannel = 0;
    int lfeCrossoverFrequency = 120;   // kept for the setup file; the unit always gets 120 Hz
    bool signalInverted = false;
    float notchFrequency[kNotches] { 40.0f, 40.0f, 40.0f, 40.0f };
    float notchGain[kNotches] {};
    float notchQ[kNotches] { 1.0f, 1.0f, 1.0f, 1.0f };
    int notchSR[kNotches] {};          // the slot rates the unit reported; 0 = not yet
    int backupCrossover = 85;
    int backupRollOff = 0;
    int backupPhase = 0;
    float backupNotchFrequency[kNotches] { 40.0f, 40.0f, 40.0f, 40.0f };
    float backupNotchGain[kNotches] {};
    float backupNotchQ[kNotches] { 1.0f, 1.0f, 1.0f, 1.0f };

protected:
    // Where the KX subwoofer differs.
    virtual double sweepStoredLevel (float sweepLevel) const;   // level stored for a bypassed sweep
    virtual bool limitsNotchGain() const;                       // positive notch gains become 0
    virtual int crossoverOnWire (int hz) const;                 // full band (1) as the unit takes it
    virtual double localResultLevel (double value) const;       // "[Level_dB]" of a local result
    virtual bool sendFactoryFrame();                            // the unit's factory reset, acknowledged
    virtual bool storeGroupPacing() const;                      // stay-online and pause around the store
    virtual void startOnReload();                               // DSP start at the head of a reload
    virtual bool reloadResetsGenerator() const;                 // a reload switches the generator off

    // Builds [address][bytes...] and exchanges it; true when acknowledged.
    bool sendFrame (std::initializer_list<uint8_t> bytes);
    // [A][0D][n x 16 + s][c]: the audio routing of input n by its AES/EBU code.
    void sendRouting (int input, int code);
    // Delay, level, routing, crossover, phase, LFE, pass-through, roll-off and
    // notches, each through its setter with the stored value.
    void sendStoredSettings();
    // The store frame; true when acknowledged.
    bool storeInUnit();
    static bool validNotch (int index) { return index >= 0 && index < kNotches; }
    Notches notches() { return { notchFrequency, notchGain, notchQ, notchSR, kNotches }; }
    ConstNotches notches() const { return { notchFrequency, notchGain, notchQ, notchSR, kNotches }; }
    Notches backupNotches() { return { backupNotchFrequency, backupNotchGain, backupNotchQ, nullptr, kNotches }; }
};
