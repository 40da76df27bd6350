#pragma once

#include "InertDeviceModel.h"

// What the 4-input and 8-input digital interfaces share. The interface sums
// the AES/EBU channels the user selects onto its subwoofer output (path 0)
// and carries one selected channel, the LFE channel, on path 1. It has no
// acoustic settings: level, delay, filters, crossover and calibration do
// nothing here.
//
// Channel word: input k's selection (0 none, 1 A, 2 B, 3 both) at bits
// 2(k-1) and 2(k-1)+1; LFE channel n (1A = 1, 1B = 2, 2A = 3, ...) is bit n-1.
class DigitalInterfaceModel : public InertDeviceModel
{
public:
    bool write (juce::OutputStream* out) override;
    bool read (juce::InputStream* in) override;

    // Stores the code unless noStore; codes 0 and 4 (no digital input) switch
    // both paths off when the first flag is clear and send is set.
    void setInput (int input, bool variantA, bool variantB, bool send, bool noStore) override;
    int getInput() override;
    // Input k's selection for k = 1..inputCount, else 0.
    int getDefaultAES_EBU_Channel (int inputIndex) override;

    void setLoadAcousticSettings() override;
    bool setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9, int level,
                        int frequency) override;
    bool setDelay (double ms, bool noStore) override;
    bool getGeneratorDelay (double* seconds) override;
    void getSubwooferCrossover (int* hz) override;
    void getSubwooferPhase (int* degrees) override;
    juce::String getSubwooferPhaseWith() override;
    // a1 the LFE channel, a3..a5 stored as lfeValues (a2 is not kept). Always
    // stored, whatever noStore says; then the LFE frame and the 120 Hz LFE crossover.
    void setLFESettings (int a1, int a2, int a3, int a4, int a5, bool noStore) override;
    void getLFESettings (int* a, int* b, int* c, int* d, int* e) override;
    bool setStoreAcousticSettings (int mode, float offset) override;
    bool setStoreGroupSettings (int group) override;
    bool setFactorySettings (int mode) override;
    bool setRSMDelay (int delay, int sensitivity) override;

    const int inputCount;
    int lfeChannel = 0;
    int lfeValues[3] {};

protected:
    DigitalInterfaceModel (const juce::String& name, int inputs, int defaultLfeChannel);
    // The model of the same unit in another group preset: the base copy plus the LFE channel.
    DigitalInterfaceModel (const DigitalInterfaceModel& other, bool full);

    // Stores the first inputCount selections unless noStore; after the send
    // guard, and when send is set, sends the channel selection made of them.
    void setSelections (const int* selections, bool send, bool noStore);

private:
    // Builds the selection request of one path in messageBuffer.
    virtual void buildSelection (int path, int mode, int channels) = 0;
    void sendSelection (const int* selections);
    void sendBothPathsOff();
    int channelWord (const int* selections) const;
    int lfeMask() const;
};
