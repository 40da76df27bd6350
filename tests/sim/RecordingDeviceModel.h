/*
 * Implements the DeviceModel operations in three ways. Those defined out of line log themselves in
 * calls or, like getDefaultAES_EBU_Channel, answer from stored state; a few inline ones only read
 * or write inherited fields; the rest do nothing and report false or 0. A test queues
 * sweepResults, runs the code that uses the model, then checks calls or callsTo.
 */
#pragma once

#include "network/DeviceModel.h"

#include <deque>
#include <string>
#include <vector>

// A device model that records the operations called on it ("setInput 3 0 0 0 0")
// and keeps only what those calls store: enough to watch what a Device asks of
// its model. It sends nothing itself.
class RecordingDeviceModel : public DeviceModel
{
public:
    explicit RecordingDeviceModel (const juce::String& cls) { className = cls; }

    // In call order, and without a lock: read or clear it only while no other thread is using the
    // model.
    std::vector<std::string> calls;
    // The calls whose text starts with the operation name.
    std::vector<std::string> callsTo (const std::string& operation) const;

    // The empty overrides leave no trace in calls, so a test cannot tell from the log whether they
    // were used.
    void TestCommands() override {}
    void setInput (int input, bool a, bool b, bool send, bool noStore) override;
    int getInput() override { return input; }
    // Sweeps answer from sweepResults in order (false once it is empty).
    bool Sweep (float level, int mode, bool flagA, bool flagB) override;
    bool Sweep2 (float level, int mode, bool c1, bool c2, bool c3, bool c4, bool c5) override;
    // The front is the next answer, whichever sweep asks. With { true, false } queued, Sweep
    // returns true, a following Sweep2 false, and later sweeps false because the queue is empty.
    std::deque<bool> sweepResults;
    // Removes the result it returns, so calling it directly uses up an answer meant for a sweep.
    bool nextSweepResult();
    int getDefaultAES_EBU_Channel (int inputIndex) override;
    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;
    void setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, bool send,
                                       bool noStore) override;
    void backupAcousticSettings() override {}
    void restoreAcousticSettings() override {}
    void setLoadAcousticSettings() override {}
    void setBypassAcousticSettings (bool) override {}
    bool setTestSignal (bool s1, bool s2, bool s3, bool s4, bool s5, bool s6, bool s7, bool s8, bool s9, int level,
                        int frequency) override;
    void setLevelSensitivity (double dB, bool noStore) override;
    double getLevelSensitivity() override { return levelSensitivity; }
    // Stored but not logged: check it through getCalibrationLevel, since callsTo finds nothing for
    // it.
    void setCalibrationLevel (double dB) override { calibrationLevel = dB; }
    double getCalibrationLevel() override { return calibrationLevel; }
    // Neither logs nor stores the delay, so getDelay is unaffected by it.
    bool setDelay (double, bool) override { return false; }
    double getDelay() override { return delay; }
    // Returns false with both outputs unwritten; the same holds for the other pointer getters
    // here, so callers must not read the values after a false.
    bool ReadDips (int*, double*) override { return false; }
    bool storedDipON() override { return false; }
    // The references keep whatever the caller put in them, for the shelves and the notch alike.
    void getLoShelve (int, float&, float&) override {}
    void setLoShelve (int, float&, float&, bool) override {}
    void getHiShelve (int, float&, float&) override {}
    void setHiShelve (int, float&, float&, bool) override {}
    void getNotch (int, float&, float&, float&) override {}
    void setNotch (int, float&, float&, float&, bool) override {}
    int getMaximumVDCDelay() override { return 0; }
    void setVDCDelay (int, bool) override {}
    int getVDCDelay() override { return 0; }
    // Gives no result and writes nothing, so the caller sees the value its own variable had
    // before.
    void getSubwooferCrossover (int*) override {}
    bool setSubwooferCrossover (int, bool) override { return false; }
    bool SetTuneFitValues (juce::InputStream*) override { return false; }
    bool SetWooferExtensionCalValues (juce::InputStream*) override { return false; }
    bool SetTuneFit2Values (const juce::var&) override { return false; }
    bool getGeneratorDelay (double*) override { return false; }
    bool setStoreAcousticSettings (int, float) override { return false; }
    bool setStoreGroupSettings (int) override { return false; }
    bool setFactorySettings (int) override { return false; }
    bool bootDSP() override { return false; }
    bool setRSMDelay (int, int) override { return false; }
    bool getRSMDelay (int*, int*) override { return false; }
    bool setLEDDisable (int) override { return false; }
    bool getLEDDisable (int*) override { return false; }
    bool setStartupVolume (double) override { return false; }
    bool setExtraGain (float, bool) override { return false; }
    bool getExtraGain (float*) override { return false; }
    // Logged, unlike its neighbours, but still answers false.
    bool setDigitalInputMode (int mode, bool noStore) override;
};
