#pragma once

#include "SubwooferGen1.h"

// The KX subwoofer, whose eight outputs feed passive KX monitors (each with a
// KXMonitorGen1 model that drives its output through this unit). It behaves as
// SubwooferGen1 except where its firmware differs: the level potentiometer in
// the DIP read, the crossover taken as given, notch gains not limited, its own
// factory and start-up frames, and a reload that keeps the generator as it is.
class KXSubwooferGen1 : public SubwooferGen1
{
public:
    KXSubwooferGen1();
    KXSubwooferGen1 (const KXSubwooferGen1& other, bool full) : SubwooferGen1 (other, full) {}

    bool ReadDips (int* dips, double* level) override;
    void setPassThrough (bool on, bool noStore) override;
    bool bootDSP() override;
    bool setStartupVolume (double dB) override;
    bool refLevelCalibrationPink (bool on) override;

    // The level potentiometer: linear amplitude in 1/255 steps by position 0..255.
    static const int MapPot[256];

protected:
    double sweepStoredLevel (float sweepLevel) const override;
    bool limitsNotchGain() const override;
    int crossoverOnWire (int hz) const override;
    double localResultLevel (double value) const override;
    bool sendFactoryFrame() override;
    bool storeGroupPacing() const override;
    void startOnReload() override;
    bool reloadResetsGenerator() const override;
};
