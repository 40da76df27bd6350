#pragma once

#include "FilterGroup.h"
#include "Gen2Monitor.h"

// Second-generation three-way monitor: 96 kHz filters, delays up to 100 ms, a
// bass-extension crossover towards a paired woofer extension, group-delay
// compensation, and the quality numbers and phase partner of the woofer-system
// calibration. It holds three filter banks that only the woofer extension
// fills and sends; here they are only kept and copied by backup and restore.
class ThreewayGen2 : public Gen2Monitor
{
public:
    static constexpr double kMaxDelayMs = 100.0;
    static constexpr int kFilterGroups = 3;

    ThreewayGen2();
    // A clone for another group preset: input, crossover, bass-extension
    // crossover and phase partner always; quality numbers (else 0), shelves,
    // notches and filter groups only with `full`; the extra gain 0.
    ThreewayGen2 (const ThreewayGen2& other, bool full);
    ~ThreewayGen2() override = default;

    bool Sweep (float level, int mode, bool bypass, bool crossoverOff) override;
    void backupAcousticSettings() override;
    void restoreAcousticSettings() override;
    void setLoadAcousticSettings() override;
    void setBypassAcousticSettings (bool withLevel) override;
    void getBassExtension (int* mode, int* crossover) override;
    bool setBassExtensionMode (int, bool) override { return false; }
    bool setBassExtensionXO (int hz, bool noStore) override;
    juce::String getSubwooferPhaseWith() override { return phaseCalibratedWith; }
    void setSubwooferPhaseWith (juce::String serial, bool noStore) override;
    bool SetWooferExtensionCalValues (juce::InputStream* in) override;
    bool setGroupDelayCompensation (int code, bool noStore) override;
    bool getGroupDelayCompensation (int* code) override;

    juce::String phaseCalibratedWith { "0" };
    FilterGroup filterGroups[kFilterGroups];
    KeptCopy<FilterGroup> backupFilterGroups[kFilterGroups];

protected:
    void writeAfterGroupSensitivity (juce::OutputStream* out) override;
    void writeAfterCrossover (juce::OutputStream* out) override;
    bool readOwnKey (const SetupField& key, const SetupField& value) override;

private:
    void setConstructedGroups();
};
