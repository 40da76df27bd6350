/*
 * Gives empty bodies to the operations a device model can be asked for, so a derived class such as
 * DigitalInterfaceModel writes only those it supports. No body here touches its arguments, the
 * model's state or another method, so the order of calls doesn't matter. A derived class that
 * overrides a setter must override the matching getter as well, or callers keep reading 0 or
 * false.
 */
#include "InertDeviceModel.h"

void InertDeviceModel::TestCommands() {}
void InertDeviceModel::setInput (int, bool, bool, bool, bool) {}
int InertDeviceModel::getInput() { return 0; }
bool InertDeviceModel::Sweep (float, int, bool, bool) { return false; }
int InertDeviceModel::getDefaultAES_EBU_Channel (int) { return 0; }
void InertDeviceModel::setDefaultAES_EBU_Channel (int, int, int, int, bool, bool) {}
void InertDeviceModel::setDefaultAES_EBU_Channel_24 (int, int, int, int, int, int, int, int, bool, bool) {}
// Nothing is saved here, so a derived class that needs a backup must override this and
// restoreAcousticSettings() together.
void InertDeviceModel::backupAcousticSettings() {}
void InertDeviceModel::restoreAcousticSettings() {}
void InertDeviceModel::setLoadAcousticSettings() {}
void InertDeviceModel::setBypassAcousticSettings (bool) {}
bool InertDeviceModel::setTestSignal (bool, bool, bool, bool, bool, bool, bool, bool, bool, int, int) { return false; }
void InertDeviceModel::setLevelSensitivity (double, bool) {}
double InertDeviceModel::getLevelSensitivity() { return 0.0; }
void InertDeviceModel::setCalibrationLevel (double) {}
double InertDeviceModel::getCalibrationLevel() { return 0.0; }
bool InertDeviceModel::setDelay (double, bool) { return false; }
double InertDeviceModel::getDelay() { return 0.0; }
// With false returned, neither switches nor level has been written, so the caller must not read
// them as results.
bool InertDeviceModel::ReadDips (int*, double*) { return false; }
bool InertDeviceModel::storedDipON() { return false; }
// Being void, it can't report that frequency and gain were left alone: a caller that passes 100
// and 0 gets 100 and 0 back, so both must be initialised first.
void InertDeviceModel::getLoShelve (int, float&, float&) {}
void InertDeviceModel::setLoShelve (int, float&, float&, bool) {}
void InertDeviceModel::getHiShelve (int, float&, float&) {}
void InertDeviceModel::setHiShelve (int, float&, float&, bool) {}
void InertDeviceModel::getNotch (int, float&, float&, float&) {}
void InertDeviceModel::setNotch (int, float&, float&, float&, bool) {}
int InertDeviceModel::getMaximumVDCDelay() { return 0; }
void InertDeviceModel::setVDCDelay (int, bool) {}
int InertDeviceModel::getVDCDelay() { return 0; }
void InertDeviceModel::getSubwooferCrossover (int*) {}
bool InertDeviceModel::setSubwooferCrossover (int, bool) { return false; }
// The stream is not read, so its position stays where the caller had it.
bool InertDeviceModel::SetTuneFitValues (juce::InputStream*) { return false; }
bool InertDeviceModel::SetWooferExtensionCalValues (juce::InputStream*) { return false; }
bool InertDeviceModel::SetTuneFit2Values (const juce::var&) { return false; }
bool InertDeviceModel::getGeneratorDelay (double*) { return false; }
bool InertDeviceModel::setStoreAcousticSettings (int, float) { return false; }
bool InertDeviceModel::setStoreGroupSettings (int) { return false; }
bool InertDeviceModel::setFactorySettings (int) { return false; }
bool InertDeviceModel::bootDSP() { return false; }
bool InertDeviceModel::setRSMDelay (int, int) { return false; }
bool InertDeviceModel::getRSMDelay (int*, int*) { return false; }
bool InertDeviceModel::setLEDDisable (int) { return false; }
bool InertDeviceModel::getLEDDisable (int*) { return false; }
bool InertDeviceModel::setStartupVolume (double) { return false; }
bool InertDeviceModel::setExtraGain (float, bool) { return false; }
bool InertDeviceModel::getExtraGain (float*) { return false; }
