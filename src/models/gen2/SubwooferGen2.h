#pragma once

#include "Gen2Model.h"

// Second-generation subwoofer: level, delay with phase compensation, extra
// gain, crossover / bass-management code with the 85 Hz high-pass of the
// analog outputs, input routing with the LFE channel, digital input mode and
// 20 notches computed on the host at 12 kHz.
//
// Stored values (crossover, phase, delay) are what the setup file and a
// re-send use; the applied ones (appliedCrossover, appliedPhase,
// requestedDelay) are what the unit last got, stored or not, so a measurement
// that sends without storing leaves the user's settings intact.
class SubwooferGen2 : public Gen2Model
{
public:
    static constexpr int kNotches = 20;
    static constexpr double kMaxDelayMs = 200.0;

    struct Settings
    {
        int extraGain = 0;
        int crossover = 85;
        float notchFreq[kNotches] {};
        float notchGain[kNotches] {};
        float notchQ[kNotches] {};
    };

    SubwooferGen2();
    // A clone for another group preset: input, crossover, phase partner, the
    // digital input mode and the LFE settings always; phase and notches only
    // with `full`; the extra gain 0 in every copy.
    SubwooferGen2 (const SubwooferGen2& other, bool full);
    ~SubwooferGen2() override = default;

    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
    void setInput (int input, bool storingGroup, bool unused, bool send, bool noStore) override;
    bool Sweep (float level, int mode, bool bypass, bool crossoverFlag) override;
    int getDefaultAES_EBU_Channel (int inputIndex) override { return inputIndex == 1 ? aesEbuChannels[0] : 0; }
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool on) override;
    bool setTestSignal (bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8, bool f9, int k1,
                        int k2) override;
    bool setDelay (double ms, bool noStore) override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override;
    void getSubwooferCrossover (int* code) override;
    bool setSubwooferCrossover (int code, bool noStore) override;
    void getSubwooferPhase (int* degrees) override;
    void setSubwooferPhase (int degrees, bool noStore) override;
    juce::String getSubwooferPhaseWith() override { return phaseCalibratedWith; }
    void setSubwooferPhaseWith (juce::String serial, bool noStore) override;
    void getLFESettings (int* channel, int* crossover, int* plus10, int*, int*) override;
    void setLFESettings (int channel, int crossover, int plus10, int, int, bool noStore) override;
    bool SetTuneFitValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var& result) override;
    bool setStartupVolume (double dB) override;
    bool setSignalInverted (bool inverted, bool noStore) override;
    bool getSignalInverted (bool* inverted) override;
    bool setDigitalInputMode (int mode, bool noStore) override;
    bool getDigitalInputMode (int* mode) override;
    bool refLevelCalibrationPink (bool) override { return false; }
    std::vector<Filter> getFilterVector() override;

    // The extra delay in ms that turns the applied phase into a delay at the
    // applied crossover (0 below 50 Hz or at phase 0).
    double phaseDelayMs() const;

    Settings settings;
    Settings backup;
    int highPassMode = 0;
    int phase = 0;
    juce::String phaseCalibratedWith { "0" };
    int appliedCrossover = 85;
    int appliedPhase = 0;
    double requestedDelay = 0.0;
    int lfePlus10 = 0;
    int lfeChannel = 0;
    int lfeCrossover = 120;
    int digitalInputMode = 0;
    bool signalInverted = false;
    int notchRate[kNotches] {};

protected:
    int& storedExtraGain() override { return settings.extraGain; }

private:
    Notches notches() { return { settings.notchFreq, settings.notchGain, settings.notchQ, notchRate, kNotches }; }
    ConstNotches notches() const
    {
        return { settings.notchFreq, settings.notchGain, settings.notchQ, notchRate, kNotches };
    }
    void setConstructedNotches();
    // [a][0x3C][0][on]: the analog outputs high-passed at 85 Hz or not.
    bool sendHighPass (int on);
};
