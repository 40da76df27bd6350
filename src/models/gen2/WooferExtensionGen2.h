#pragma once

#include "FilterGroup.h"
#include "Gen2Model.h"

// The woofer extension ("R550A", "R540A"): a woofer unit that carries the low
// end for a paired main monitor. Besides level, delays and extra gain it holds
// two LF and two HF shelves and twelve notches, computed on the host at 48 kHz,
// and three banks of precomputed biquads that the placement mode fills:
// - mainBank: records 0..11 the notches (frequency, gain, Q, rate; their
//   coefficients are computed when sent), 12..17 the room trims (slots 16..21
//   of the main biquad bank), 18..21 the low all-pass trims, which the
//   calibration import stores and which are never sent;
// - bsTrims and mdTrims: records 0..19, slots 0..19 of the BS and MD banks.
//
// Every setter stores before the send guard, so a model without an address
// keeps everything and the next setLoadAcousticSettings brings the unit in line.
class WooferExtensionGen2 : public Gen2Model
{
public:
    static constexpr int kRate = 48000;
    static constexpr int kShelves = 2;
    static constexpr int kNotches = 12;
    static constexpr int kFirstRoomTrim = 12;
    static constexpr int kLastRoomTrim = 17;
    static constexpr int kLastLowAllPassTrim = 21;
    static constexpr int kBankTrims = 20;
    static constexpr double kMaxDelayMs = 100.0;

    // Unit filter banks: command 0x10 followed by the bank's group byte.
    static constexpr uint8_t kMainBank = 0x0E;
    static constexpr uint8_t kBsBank = 0x11;
    static constexpr uint8_t kMdBank = 0x12;

    // Placement modes (bassExtensionMode); any other value acts as continuous.
    enum Placement
    {
        complementary = 0,
        continuousDirectivity = 1,
        backWallReduction = 2,
        sideWallReduction = 3,
        floorReduction = 4
    };

    WooferExtensionGen2();
    // The model for another group preset: the base copy rules, then crossover,
    // bass-extension crossover and mode, phase partner kept; quality numbers,
    // shelves, notches and filter groups only with full (otherwise the
    // constructed values and the continuous set, mode -1); extra gain 0.
    WooferExtensionGen2 (const WooferExtensionGen2& other, bool full);
    ~WooferExtensionGen2() override = default;

    // ---- DeviceModel, beyond what Gen2Model does for every second-generation unit ----
    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;
    void setInput (int input, bool flagA, bool flagB, bool send, bool noStore) override;
    bool Sweep (float level, int unused, bool bypass, bool crossoverOff) override;
    bool Sweep2 (float level, int unused, bool prepare, bool crossoverOff, bool driver1, bool driver2,
                 bool driver3) override;
    int getDefaultAES_EBU_Channel (int) override { return aesEbuChannels[0]; }
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool on) override;
    bool setTestSignal (bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8, bool f9, int level,
                        int frequency) override;
    bool setDelay (double ms, bool noStore) override;
    bool storedDipON() override;
    int readStoredDip() override;
    void getLoShelve (int index, float& frequency, float& gain) override;
    void setLoShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getHiShelve (int index, float& frequency, float& gain) override;
    void setHiShelve (int index, float& frequency, float& gain, bool noStore) override;
    void getNotch (int index, float& frequency, float& gain, float& q) override;
    void setNotch (int index, float& frequency, float& gain, float& q, bool noStore) override;
    int getMaximumVDCDelay() override { return (int) (kMaxDelayMs - delay); }
    void getSubwooferCrossover (int* hz) override;
    bool setSubwooferCrossover (int hz, bool noStore) override;
    void getBassExtension (int* mode, int* crossover) override;
    bool setBassExtensionMode (int mode, bool noStore) override;
    bool setBassExtensionXO (int hz, bool noStore) override;
    juce::String getSubwooferPhaseWith() override { return phaseCalibratedWith; }
    void setSubwooferPhaseWith (juce::String serial, bool) override { phaseCalibratedWith = serial; }
    bool SetTuneFitValues (juce::InputStream*) override { return false; }
    bool SetWooferExtensionCalValues (juce::InputStream* in) override;
    bool SetTuneFit2Values (const juce::var&) override { return false; }
    bool setStartupVolume (double dB) override;
    bool getExtraGain (float* dB) override;
    bool refLevelCalibrationPink (bool) override { return false; }
    bool setQualityNumbers (float flatness, float correlation) override;
    bool getQualityNumbers (float* flatness, float* correlation) override;
    std::vector<Filter> getFilterVector() override;

    // ---- placement trims ----
    // Applies the continuous-directivity set without touching the stored mode.
    void setDirectivityFilterContinuous();
    // Store one trim record and send it. A position outside the 40 records of
    // the bank, or coefficients that are not finite, change and send nothing.
    // setBS_Trim and setMD_Trim also refuse a filter whose own index is not
    // 0..19; the record keeps that index and goes to slot i.
    void setRoom_Trim (int k, GFilter filter, bool unused);
    void setBS_Trim (int i, GFilter filter, bool unused);
    void setMD_Trim (int i, GFilter filter, bool unused);

    // ---- measurement ----
    // Sweep2 with prepare stores gain 0 in LF shelves 0 and 1, HF shelf 0 and
    // notches 0 to 3 for the measurement, and keeps the gains they had. This
    // puts them back (stored and sent) and drops the kept copy; false when no
    // measurement held any.
    bool restoreMeasurementGains();
    bool holdsMeasurementGains() const { return measurementHold.held; }
    // A woofer sweep places the unit by the group's mode and crossover,
    // stored (a reload during the measurement keeps them). This keeps the
    // placement the model had (mode, crossover and the three banks) at the
    // first sweep of a measurement; restorePlacement puts it back in the model
    // (not sent: the caller sends the settings again) and drops the kept
    // copy; false when no measurement held one. Restore the gains first: the
    // banks kept hold the notches' own gains.
    void keepPlacement();
    bool restorePlacement();
    bool holdsPlacement() const { return placementHold.held; }

    // ---- own fields ----
    int optionalGain = 0;
    juce::String phaseCalibratedWith { "0" };
    int crossoverFrequency = 1;
    float lpShelveFrequency[kShelves] { 100.0f, 100.0f };
    float lpShelveGain[kShelves] { 0.0f, 0.0f };
    int lpShelveSR[kShelves] { kRate, kRate };
    float hpShelveFrequency[kShelves] { 6000.0f, 6000.0f };
    float hpShelveGain[kShelves] { 0.0f, 0.0f };
    int hpShelveSR[kShelves] { kRate, kRate };
    FilterGroup bsTrims;
    FilterGroup mdTrims;
    FilterGroup mainBank;
    int backupCrossoverFrequency = 1;
    int backupOptionalGain = 0;
    float backupLpShelveFrequency[kShelves] { 100.0f, 100.0f };
    float backupLpShelveGain[kShelves] { 0.0f, 0.0f };
    float backupHpShelveFrequency[kShelves] { 6000.0f, 6000.0f };
    float backupHpShelveGain[kShelves] { 0.0f, 0.0f };
    KeptCopy<FilterGroup> backupBsTrims;
    KeptCopy<FilterGroup> backupMdTrims;
    KeptCopy<FilterGroup> backupMainBank;

protected:
    int& storedExtraGain() override { return optionalGain; }

private:
    // The gains a measurement sweep set to 0, kept until restored.
    struct MeasurementHold
    {
        bool held = false;
        float lpShelveGain[kShelves] {};
        float hpShelveGain0 = 0.0f;
        float notchGain[4] {};
    };
    MeasurementHold measurementHold;
    struct PlacementHold
    {
        bool held = false;
        int mode = -1, crossover = 1;
        FilterGroup main, bs, md;
    };
    PlacementHold placementHold;

    void initialiseFilterGroups();
    void setShelf (Gen2Messages::ShelfKind kind, int index, float& frequency, float& gain, bool noStore);
    // Backup (true) or restore (false) of the acoustic settings.
    void copyBackup (bool toBackup);
    // Notches 0..11 to gain 0 (stored), then the room trims, BS and MD trims
    // from the given rows; a null table gives identity records.
    void applyPlacement (const double (*roomRows)[5], int roomRowCount, const double (*bsRows)[5],
                         const double (*mdRows)[5]);
    void zeroNotchGains();
    // Gain 0 at the stored frequencies: LF shelves 0 and 1, HF shelf 0 and notches 0 to 3.
    void sendFlatMeasurementFilters (bool noStore);
    void keepMeasurementGains();
    bool sendBankTrim (uint8_t bank, int slot, const GFilter& filter);
};
