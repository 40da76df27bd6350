#pragma once

#include "network/DeviceModel.h"
#include "network/Filter.h"
#include "network/vrkMessageBuffer.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class Device;
class vrkVNetEngine;

// One group preset: a device model per device of the setup, paired by serial
// text, and the group-wide settings (level presets, mute and dim, bass
// management, input mode, phase linearity, tone-profile shelves, calibration
// texts and reference-level values).
class GroupModel
{
public:
    GroupModel();
    // A copy for a new group preset: full false derives a fresh group from
    // `other`, full true copies every setting (the group sensitivity is 0 in both).
    GroupModel (const GroupModel& other, bool full);
    ~GroupModel();

    GroupModel (const GroupModel&) = delete;
    GroupModel& operator= (const GroupModel&) = delete;

    // ---- models ----
    // Appends a model of the class the device's model string selects.
    void setDeviceToGroup (Device* device);

    // ---- setup-file block ----
    void writeTo (juce::OutputStream* out, const juce::String& key, const juce::String& value);
    void writeTo (juce::OutputStream* out, const char* key, const juce::String& value);
    void write (juce::OutputStream* out);
    void readFrom (juce::InputStream* in, SetupField* key, SetupField* value);
    // Reads the rest of a group block; true when "Group_End" was reached.
    bool read (juce::InputStream* in);
    // False once a unit's section in the block was cut short (its model is dropped).
    bool sectionsComplete = true;

    // ---- group operations ----
    void setGroupSineGenerator (int address, int frequency, bool first, bool second);
    void setGroupSineGeneratorDual (int subwooferAddress, int monitorAddress, Device* subwoofer, Device* monitor,
                                    int frequency);
    int getMaximumVDCDelay();
    void setGlobalRoomTuningFilters_v2 (Filter lf, Filter hf);
    void setProfile_v2 (int profile);
    // The two halves of setProfile_v2: the profile and the shelves it names
    // stored in the group (nothing sent), and the shelves sent to every model
    // that takes part in the group (as its first low and high shelf, stored).
    void applyProfile (int profile);
    // What applyProfile does to the two shelves, on copies of them.
    static void profileShelves (int profile, Filter& low, Filter& high);
    void sendRoomTuningFilters (Filter lf, Filter hf);
    std::vector<Filter> getFilterVector();

    // ---- fields ----
    std::vector<std::unique_ptr<DeviceModel>> models;
    Filter Group_LP_Shelve;
    Filter Group_HP_Shelve;
    vrkVNetEngine* engine = nullptr;
    vrkMessageBuffer messageBuffer;
    float VolumePreset1 = -40.0f;
    float VolumePreset2 = -50.0f;
    bool VolumeMute = false;
    bool VolumeDim = false;
    bool SubwooferBypass = false;
    bool Group_Crossover_GlobalMode = true;
    int Video_Delay = 0;
    float Group_Sensitivity = 0.0f;
    int Group_RoomProfile_MidRange = 0;
    int Group_RoomProfile_Strength = 0;
    int Group_RoomProfile = 0;
    int Group_SymmetricalEQ = 1;
    bool ReferenceLevelActive = false;
    int Loudness_Signal_Level = -23;
    int Loudness_Target_Level = 73;
    float Loudness_Calibrated_Level = -120.0f;
    juce::String Group_Name = "Group";
    juce::String Calibration_Description = "-";
    // The most characters a description editor takes: a setup of the
    // largest network, every text at its longest, stays well within what a
    // setup file may hold.
    static constexpr int kMaxDescriptionLength = 1000;
    bool TuneFit_Cloud = true;
    juce::String calibratedBy = "Not calibrated!";
    juce::String Group_Calibrated = "Not calibrated!";
    juce::String Group_Microphone_Serial = "0";
    int Group_Audio = 4;
    int Group_Crossover = 85;
    int Group_BE_XOMin = 150;
    int Group_BE_XOMax = 250;
    int Group_BE_Mode = 0;
    int GroupDelayCompensation = 2;

private:
    static Filter defaultLowShelf();
    static Filter defaultHighShelf();
    bool readNodeList (juce::InputStream* in, int count, bool& endedInside);
};
