#pragma once

#include "Gen2Messages.h"
#include "network/LoudspeakerModel.h"

// The operations every second-generation loudspeaker model performs the same
// way: level, the unit commands (store, factory reset, LED, RSM, start-up
// volume), DIP switches, generator delay and extra gain. The families add
// their filters, routing and sections.
class Gen2Model : public LoudspeakerModel
{
public:
    ~Gen2Model() override = default;

    void setLevelSensitivity (double dB, bool noStore) override;
    bool ReadDips (int* switches, double* level) override;
    // The unit's "stored settings" switch: bit 7 of DIP byte 0 or the family's bit of byte 3.
    bool storedDipON() override;
    int readStoredDip() override;
    bool getGeneratorDelay (double* seconds) override;
    bool setStoreAcousticSettings (int, float offset) override;
    bool setStoreGroupSettings (int) override;
    bool setFactorySettings (int) override;
    bool bootDSP() override { return true; }
    bool setRSMDelay (int delay, int sensitivity) override;
    bool setLEDDisable (int off) override;
    bool setStartupVolume (double dB) override;
    bool setExtraGain (float dB, bool noStore) override;
    // Writes the stored whole dB; reports false.
    bool getExtraGain (float* dB) override;

protected:
    Gen2Model (const juce::String& name, int storedDipByte3Mask);
    // The base of a clone for another group preset.
    Gen2Model (const Gen2Model& other, bool full);

    // Where the family keeps its extra gain (whole dB).
    virtual int& storedExtraGain() = 0;

    // One entry of the response-graph list, its coefficients computed. A rate
    // the unit has not reported (0) is drawn at the DSP rate, not as 0 Hz.
    static Filter displayFilter (int id, const char* type, double hz, double dB, double q, int rate, int dspRate);

private:
    const int storedDipByte3Mask;
};
