#pragma once

#include "Gen2Model.h"

// What the second-generation two-way and three-way monitors share: level,
// delay, extra gain, high-pass crossover, input, two LF shelves, two HF
// shelves and 16 notches sent as host-computed float biquads, the unit
// commands, the response-graph filters and the setup-file section. The two
// families differ in DSP rate, maximum delay, the HF shelf's slope and a few
// operations of their own, which the subclasses add.
class Gen2Monitor : public Gen2Model
{
public:
    static constexpr int kShelves = 2;
    static constexpr int kNotches = 16;

    struct Settings
    {
        int extraGain = 0;
        int crossover = 85;
        float loShelfFreq[kShelves] { 100.0f, 100.0f };
        float loShelfGain[kShelves] {};
        float hiShelfFreq[kShelves] { 6000.0f, 6000.0f };
        float hiShelfGain[kShelves] {};
        float notchFreq[kNotches] {};
        float notchGain[kNotches] {};
        float notchQ[kNotches] {};
    };

    ~Gen2Monitor() override = default;

    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
    void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) override;
    int getDefaultAES_EBU_Channel (int) override { return aesEbuChannels[0]; }
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    bool setTestSignal (bool a1, bool a2, bool a3, bool a4, bool a5, bool a6, bool a7, bool a8, bool a9, int level,
                        int frequency) override;
    bool setDelay (double ms, bool noStore) override;
    void getLoShelve (int index, float& frequency, float& gain) override;
    void setLoShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getHiShelve (int index, float& frequency, float& gain) override;
    void setHiShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override { return (int) (maxDelayMs - delay); }
    void getSubwooferCrossover (int* hz) override;
    bool setSubwooferCrossover (int hz, bool noStore) override;
    bool SetTuneFitValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var& result) override;
    bool refLevelCalibrationPink (bool on) override;
    std::vector<Filter> getFilterVector() override;

    // The unit's DSP rate.
    int sampleRate() const { return fs; }

    // Stored acoustic settings (notch and shelf index 0 of each kind carry the
    // group's own shelves; calibration fills index 1 and the notches).
    Settings settings;
    int loShelfRate[kShelves] {};
    int hiShelfRate[kShelves] {};
    int notchRate[kNotches] {};
    Settings backup;

protected:
    // fs: DSP rate; maxDelayMs: longest delay; hiShelfAlphaDivisor: 1 for the
    // two-way's HF shelf slope, 0.6 (as the LF shelf) for the three-way;
    // storesQueriedShelfRate: whether a shelf's rate query reply is kept.
    Gen2Monitor (const juce::String& name, int fs, double maxDelayMs, double hiShelfAlphaDivisor,
                 bool storesQueriedShelfRate);
    // The clone for another group preset: input and crossover always, shelves
    // and notches only with `full`, the extra gain 0 in every copy.
    Gen2Monitor (const Gen2Monitor& other, bool full);

    int& storedExtraGain() override { return settings.extraGain; }

    // Pieces of the section and of the re-send that the families order differently.
    virtual void writeAfterGroupSensitivity (juce::OutputStream*) {}
    virtual void writeAfterCrossover (juce::OutputStream*) {}
    virtual bool readOwnKey (const SetupField&, const SetupField&) { return false; }

    // Sends the stored shelves and notches (storing the clamped values).
    void sendStoredFilters();
    // Sends every shelf and notch flat, storing nothing.
    void sendFlatFilters();

    const int fs;
    const double maxDelayMs;

private:
    Notches notches() { return { settings.notchFreq, settings.notchGain, settings.notchQ, notchRate, kNotches }; }
    void setConstructedFilters();
    void setShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain, bool noStore);
    void getShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain);

    const double hiShelfAlphaDivisor;
    const bool storesQueriedShelfRate;
};
