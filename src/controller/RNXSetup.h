#pragma once

#include "GroupModel.h"
#include "control/vrkPowerMateUSB.h"
#include "network/Device.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Adapter;
class HidBackend;
class vrkVNetEngine;

// The in-memory setup: its units, its group presets, the per-setup options of
// the file header and the USB-knob reader. It has no lock of its own: the
// controller serialises its use (see docs/DESIGN.md).
class RNXSetup
{
public:
    RNXSetup();
    ~RNXSetup();

    RNXSetup (const RNXSetup&) = delete;
    RNXSetup& operator= (const RNXSetup&) = delete;

    // ---- the setup file ----
    void writeTo (juce::OutputStream* out, const juce::String& key, const juce::String& value);
    void writeTo (juce::OutputStream* out, const char* key, const juce::String& value);
    void write (juce::OutputStream* out);
    // With linkActiveGroup false the active group is only checked, not linked
    // to the devices nor sent: the caller runs setGroup later (the controller
    // does it on its own thread, since it may take seconds on the bus).
    bool read (juce::InputStream* in, bool linkActiveGroup = true);
    bool layoutStyleFromRNX3toRNX4();

    // ---- keeping setup and network in step ----
    // `betweenUnits`, when given, is called before each unit on line is
    // brought back (units done, units in all); false ends the round there.
    // It belongs to this one call: the caller may let its own lock go inside
    // it, which no other thread's round may ever do.
    using BetweenUnits = std::function<bool (int done, int total)>;
    void setGroup (int id, const BetweenUnits& betweenUnits = {});
    void updateDevices (const BetweenUnits& betweenUnits = {});
    void AddGroup();
    // Takes the active group out of the list (there must be another): the
    // next one, or the last, becomes active. Its models stay with the
    // caller while units may still point to them.
    std::unique_ptr<GroupModel> takeOutActiveGroup();
    // Names the active group "Group_" and the first number from the group
    // count upwards that no other group has (freeGroupName).
    void AddDefaultGroupName();
    // "Group_" and the first number from `from` upwards whose name `taken`
    // does not hold; `from` is left at that number. A name, and with it a
    // group's data folder, is never shared: the editor's duplicate and the
    // reader's renaming of a name given twice both name through it.
    static juce::String freeGroupName (int& from, const std::function<bool (const juce::String&)>& taken);
    void organizeDevices();

    // ---- solo, mute, multichannel mode, bass management ----
    void setDeviceSolo (Device* unit, bool on, bool exclusive);
    void setDeviceMute (Device* unit, bool on, bool exclusive);
    void setClearSoloMutes();
    void ToggleMute (bool mute);
    void checkNeedForMultichannelMode();
    bool getNeedBassManagement();
    void updateBassManagements();
    bool getSubwoofersInGroup();
    bool getNeedWECalibration();
    void setDelay (int deviceIndex, double ms, bool unused);

    // ---- phase calibration and group membership ----
    void calibrateSetGeneratorPhase (bool unused);
    // A phase step of the pair is three parts with a pause between each, so
    // its caller can let the controller's lock go for the pauses: the pair
    // made quiet and the subwoofer's phase sent (the levels they had are
    // returned), the tone re-armed (calibrateSetGeneratorPhase), their levels
    // sent back. Nothing is stored in the models.
    struct PhaseLevels
    {
        double subwoofer = 0.0, monitor = 0.0;
        bool quietened = false;
    };
    PhaseLevels calibrateQuietPhase (int degrees);
    void calibrateRestoreLevels (const PhaseLevels& levels);
    void toggleInGroup (Device* unit);

    // "Calibrated 7 Mar 2021" for that day (the month's name translated): a
    // calibrated group's stamp.
    static juce::String calibratedStamp (juce::Time day);
    // SubwooferGen1, SubwooferGen2, KXSubwooferGen1.
    static bool isSubwooferClass (const juce::String& className);

    // The active group preset, or nullptr when Active_Group is out of range.
    GroupModel* activeGroup();

    // The unit takes over network address `address`: its old table entry is
    // freed only while it still holds the unit's id, its model follows, and a
    // new address asks the unit for its software again.
    void takeOverAddress (Device& d, int address);

    // ---- fields ----
    std::unique_ptr<vrkPowerMateUSB> knob;
    std::vector<std::unique_ptr<GroupModel>> groups;
    std::vector<std::unique_ptr<Device>> devices;
    double RoomWidth = 3.0;
    double RoomLenght = 4.0;
    double RoomHeight = 2.5;
    juce::String RNXTheme = "DARK";
    // The header flags below are read by the controller thread while the
    // menus change them: atomic, so neither side sees a torn value.
    std::atomic<int> LEDOFF { 0 };
    vrkVNetEngine* engine = nullptr;
    juce::String RNX_Version;
    juce::String Adapter_SW_Version = "-";
    juce::String Created;
    juce::String Modified;
    juce::String Magic;
    int deviceCount = 0;
    juce::String Setup_Name;
    int MicReferenceLevel = 70;
    std::atomic<float> Volume { -90.0f };         // also set by the controller thread (knob, remote, potentiometer)
    std::atomic<float> Volume_Max_Limit { 0.0f };
    bool muted = false;
    std::atomic<bool> PowerMateKnopEnabled { false };
    bool LevelPanelEnabled = false;
    std::atomic<bool> AutomaticPowerUp { true };
    std::atomic<bool> AutomaticShutDown { false };
    int ShowInfoType = 0;
    float StartupLevel = 0.0f;
    float SystemSensitivity = 0.0f;
    int RSMDelay = 0;
    int RSMSensitivity = 0;
    int LEDDisable = 100;
    int InputMode = 3;
    int GridSize = 7;
    // The room grid's ring counts a setup may hold: the layout styles use 3
    // to 6, a new setup 7, a previous-version file 5, 7 or 9. A grid of more
    // rings would take the pages ever to build.
    static constexpr int kMinGridSize = 1, kMaxGridSize = 9;
    // Read by the controller thread and the views while a group change writes
    // them: atomic, so a reader never sees a torn value.
    std::atomic<int> Groups { 0 };
    std::atomic<int> Active_Group { 0 };
    // Counts the groups removed: a group known by its place (Active_Group)
    // is the same group only while none was removed before it.
    std::atomic<unsigned> groupsRemoved { 0 };
    Device* phaseSubwoofer = nullptr;
    Device* phaseMonitor = nullptr;
    juce::String layoutStyleName;
    // The two partners being chosen on the grid of a calibration page; not
    // saved, and gone with the setup, so never left pointing at old units.
    Device* pairBassDevice = nullptr;
    Device* pairMonitorDevice = nullptr;

    // Not part of the file: what the setup reaches beyond itself.
    Adapter* adapter = nullptr;          // the network's node 1, for its version and the system mute
    HidBackend* hidBackend = nullptr;    // where the knob reader looks for the knob; hidapi when unset

    // The reader's renaming of group presets whose name an earlier group of
    // the file already had, as "old name" and "new name" one after the other:
    // what the user is told when the setup has been opened.
    juce::StringArray renamedGroups;

    // How long the setup's own pauses last; tests shorten them.
    int pauseScale = 1;

private:
    static juce::String stamp();
    void writeHeader (juce::OutputStream* out);
    void writeDevice (juce::OutputStream* out, Device& d);
    bool readHeader (juce::InputStream* in);
    bool readDevice (juce::InputStream* in, Device& d);
    void renameRepeatedGroups();
    void pause (int ms);

    DeviceModel* findModel (GroupModel& g, const juce::String& serial);
    void testSignalOff (DeviceModel& m);
    void bringBack (Device& d, int address, juce::int64 id, int knownCount);
    void addNewUnit (juce::int64 id, int address);
    void setSoloMuteStates (Device* unit, bool on, bool exclusive, const char* unitState, const char* othersState);
    void refreshAllUnlessMuted();
};
