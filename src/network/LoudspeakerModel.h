#pragma once

#include "DeviceModel.h"
#include "KeptCopy.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <type_traits>

// What every loudspeaker family, first and second generation, does the same
// way: the stored level, calibration level, delay, system delay and input
// read back, the system delay that re-sends the delay, no woofer-system
// import, and - for the families without them - no shelves, extra gain, RSM
// or LED switch. The families start from here and override what is their own.
// It also holds the pieces the families' own operations share: the start of
// a bypass, the backup of level and delay, the notch loops of a re-send and
// a bypass, the line loop and the shelf and notch blocks of the setup-file
// sections, and a subwoofer's phase as extra delay.
class LoudspeakerModel : public DeviceModel
{
public:
    void TestCommands() override {}
    int getInput() override { return input; }
    void setDefaultAES_EBU_Channel_24 (int, int, int, int, int, int, int, int, bool, bool) override {}
    double getLevelSensitivity() override { return levelSensitivity; }
    void setCalibrationLevel (double dB) override { calibrationLevel = dB; }
    // -999 (none) reads as 0.
    double getCalibrationLevel() override { return calibrationLevel == -999.0 ? 0.0 : calibrationLevel; }
    double getDelay() override { return delay; }
    // Stores the system delay and re-sends the delay with it.
    void setVDCDelay (int ms, bool noStore) override;
    int getVDCDelay() override { return (int) videoDelay; }
    bool SetWooferExtensionCalValues (juce::InputStream*) override { return false; }

    // A family without shelves keeps and sends none.
    void getLoShelve (int, float&, float&) override {}
    void setLoShelve (int, float&, float&, bool) override {}
    void getHiShelve (int, float&, float&) override {}
    void setHiShelve (int, float&, float&, bool) override {}
    // A family without extra gain, RSM or LED switch: nothing stored or sent,
    // outputs untouched, false.
    bool setExtraGain (float, bool) override { return false; }
    bool getExtraGain (float*) override { return false; }
    bool setRSMDelay (int, int) override { return false; }
    bool getRSMDelay (int*, int*) override { return false; }
    bool setLEDDisable (int) override { return false; }
    bool getLEDDisable (int*) override { return false; }

    // A subwoofer's phase as extra delay in ms at the given crossover: 0 below
    // 50 Hz (full band) or at phase 0; a negative phase counts as phase + 360.
    static double phaseAsDelayMs (double crossoverHz, double degrees);

    // A family's notch arrays, count long. rate may be null (a backup keeps none).
    struct ConstNotches
    {
        const float* frequency;
        const float* gain;
        const float* q;
        const int* rate;
        int count;
    };
    struct Notches
    {
        float* frequency;
        float* gain;
        float* q;
        int* rate;
        int count;

        operator ConstNotches() const { return { frequency, gain, q, rate, count }; }
        bool valid (int index) const { return index >= 0 && index < count; }
    };
    // Frequency, gain and Q of every notch, and the rates when both keep them.
    static void copyNotches (const ConstNotches& from, const Notches& to);

    // ---- a loudspeaker's setup-file section ----
    // The lines of one section, read through the model's line reader. A
    // block's lines (those after a "Notch:n" or "LP_Shelve:n" line) are taken
    // by position whatever their keys; a "Data_End" among them means the block
    // was cut short, and the section ends there, so a short block never reads
    // on into the next unit's section.
    struct SectionLines
    {
        DeviceModel& model;
        juce::InputStream* in;
        bool ended = false;   // "Data_End" (or the next section's "Class:") was met
        bool cutByNextSection = false;   // a "Class:" line ended the section

        // The next line of a block; false at "Data_End" (ended is then set)
        // or when the section has ended already. Past the end of the stream
        // a line reads as the key " " with an empty value.
        bool next (SetupField& key, SetupField& value);
        // The values of the next count lines of a block; false when the
        // section ended first.
        bool values (int count, SetupField* values);
    };
    // Reads "Key:value" lines from just after the "Class:" line while the
    // stream can tell its length, has bytes left and moves on, handing each to
    // take with the section's lines (for the blocks that follow a key), up to
    // and including "Data_End", also one met inside a block. True when
    // "Data_End" ended the section; false when the stream ran out first or
    // the next section's "Class:" line came before "Data_End" (that line is
    // left for the setup reader).
    bool readLoudspeakerSection (
        juce::InputStream* in,
        const std::function<void (const SetupField& key, const SetupField& value, SectionLines& lines)>& take);

    // "<key>n", "Frequency:", "Gain:", "SR:" for shelves 1..count.
    void writeShelfBlocks (juce::OutputStream* out, const char* key, int count, const float* hz, const float* dB,
                           const int* rate);
    // "Notch:n", "Frequency:", "Gain:", "Q_Value:", "SR:".
    void writeNotchBlock (juce::OutputStream* out, int n, float hz, float dB, float q, int rate);
    // The same for notches 1..count.
    void writeNotchBlocks (juce::OutputStream* out, const ConstNotches& n);

protected:
    LoudspeakerModel() = default;
    LoudspeakerModel (const LoudspeakerModel& other, bool full) : DeviceModel (other, full) {}

    // The level and delay part of backupAcousticSettings / restoreAcousticSettings.
    void backupLevelAndDelay();
    void restoreLevelAndDelay();
    // The start of the flat settings: bypassed := on and the delay re-sent
    // unstored (0 while bypassed); with on also level and extra gain at 0 unstored.
    void sendBypassedLevelAndDelay (bool on);
    // Every notch through setNotch with its stored values, stored again (the
    // setter's limits applied in place).
    void sendStoredNotches (const Notches& n);
    // Every notch through setNotch at gain 0, storing nothing.
    void sendFlatNotches (const Notches& n);

    // One field of a backup: kept := live when keep, else live := kept;
    // arrays element by element.
    template <typename T>
    static void keepOrRestore (bool keep, T& live, T& kept)
    {
        if constexpr (std::is_array_v<T>)
        {
            if (keep)
                std::copy (std::begin (live), std::end (live), std::begin (kept));
            else
                std::copy (std::begin (kept), std::end (kept), std::begin (live));
        }
        else if (keep)
            kept = live;
        else
            live = kept;
    }
    template <typename T>
    static void keepOrRestore (bool keep, T& live, KeptCopy<T>& kept)
    {
        if (keep)
            kept.keep (live);
        else
            kept.restoreInto (live);
    }
};
