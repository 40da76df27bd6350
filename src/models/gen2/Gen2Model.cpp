/*
 * Forwards the shared second-generation operations to the stateless builders in Gen2Messages,
 * passing the model itself so that its buffer, address and stored values are used. The subclass
 * supplies what differs: the DIP mask at construction and, through storedExtraGain(), the variable
 * that holds the extra gain. Cloning carries over the mask and the class name.
 */
#include "Gen2Model.h"

Gen2Model::Gen2Model (const juce::String& name, int byte3Mask) : storedDipByte3Mask (byte3Mask)
{
    className = name;
}

Gen2Model::Gen2Model (const Gen2Model& other, bool full)
    : LoudspeakerModel (other, full), storedDipByte3Mask (other.storedDipByte3Mask)
{
    className = other.className;
}

void Gen2Model::setLevelSensitivity (double dB, bool noStore) { Gen2Messages::setLevel (*this, dB, noStore); }

bool Gen2Model::ReadDips (int* switches, double* level) { return Gen2Messages::readDips (*this, switches, level); }

// A failed read gives -1 and so counts as off here; call readStoredDip() to tell the two apart.
bool Gen2Model::storedDipON() { return readStoredDip() == 1; }

int Gen2Model::readStoredDip()
{
    int dips[8] {};
    double level = 0.0;
    if (! ReadDips (dips, &level))
        return -1;
    // Either bit is enough: with mask 0x01, dips[0] = 0x80 and dips[3] = 0 gives 1.
    return (dips[0] & 0x80) != 0 || (dips[3] & storedDipByte3Mask) != 0 ? 1 : 0;
}

bool Gen2Model::getGeneratorDelay (double* seconds)
{
    if (seconds != nullptr)
        *seconds = Gen2Messages::kGeneratorDelaySeconds;
    return true;
}

bool Gen2Model::setStoreAcousticSettings (int, float offset) { return Gen2Messages::storeAcousticSettings (*this, offset); }
bool Gen2Model::setStoreGroupSettings (int) { return Gen2Messages::storeGroupSettings (*this); }
bool Gen2Model::setFactorySettings (int) { return Gen2Messages::factoryReset (*this); }
bool Gen2Model::setRSMDelay (int d, int sensitivity) { return Gen2Messages::setRsm (*this, d, sensitivity); }
bool Gen2Model::setLEDDisable (int off) { return Gen2Messages::setLedDisable (*this, off); }
bool Gen2Model::setStartupVolume (double dB) { return Gen2Messages::setStartupVolume (*this, dB); }

bool Gen2Model::setExtraGain (float dB, bool noStore)
{
    return Gen2Messages::setExtraGain (*this, storedExtraGain(), dB, noStore);
}

bool Gen2Model::getExtraGain (float* dB)
{
    if (dB != nullptr)
        *dB = (float) storedExtraGain();
    return false;
}

Filter Gen2Model::displayFilter (int id, const char* type, double hz, double dB, double q, int rate, int dspRate)
{
    // A rate of -1 falls back to dspRate just as 0 does.
    return Filter::computed (id, type, hz, dB, q, rate > 0 ? rate : dspRate);
}
