#include "SimRoom.h"

#include "SimAdapterNode.h"
#include "SimDeviceIdentity.h"
#include "SimDigitalInterface.h"
#include "SimGen1MonitorDecoders.h"
#include "SimGen1SubDecoders.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"
#include "controller/RNXSetup.h"

namespace sim
{
struct SimRoom::Nodes
{
    explicit Nodes (SimNetwork& n) : adapter (n) {}
    SimAdapterNode adapter;
    std::unique_ptr<SimRoomAcoustics> acoustics;   // what the microphone hears, once it is plugged in
};

SimRoom::SimRoom() : nodes (std::make_unique<Nodes> (net))
{
    installDeviceIdentity (net);
    installDigitalInterface (net);
    installGen1MonitorDecoders (net);
    installGen1SubDecoders (net);
    installGen2Decoders (net);
    installWooferExtension (net);
}

SimRoom::~SimRoom() = default;

void SimRoom::listen()
{
    // A serial whose correction file the local optimiser's package holds.
    net.locked ([this] {
        nodes->adapter.micSerial = "000001";
        return 0;
    });
    nodes->acoustics = std::make_unique<SimRoomAcoustics> (net, nodes->adapter);
    nodes->acoustics->setBackground (38.0);
    for (auto& u : placed)
        nodes->acoustics->setNoiseSpl (u.id, 90.0);
    for (const auto& pair : phasePairs())
        nodes->acoustics->setPhasePair (pair);
    net.recordEverySweep (Recording::sweep (-20));
}

std::vector<SimRoomAcoustics::PhasePair> SimRoom::phasePairs() const
{
    // Each subwoofer with a monitor near it, deepest at a phase of its own,
    // so that the phase search has a minimum to find and no tie.
    struct Minimum
    {
        const char* subwoofer;
        const char* monitor;
        double quietestPhase, ownDelayMs;
    };
    static const Minimum minima[] = {
        { "3270A", "6240A", -30.0, 4.0 },    // the second generation plays ahead of a second-generation monitor
        { "3160A", "6150A", 60.0, 0.0 },     // the first generation's sine plays alone, through its outputs
        { "KX3161A", "6150A", -90.0, 0.0 },
    };
    std::vector<SimRoomAcoustics::PhasePair> pairs;
    auto firstOf = [this] (const char* model) -> uint32_t {
        for (const auto& u : placed)
            if (juce::String (u.model) == model)
                return u.id;
        return 0;
    };
    for (const auto& m : minima)
    {
        SimRoomAcoustics::PhasePair p;
        p.subwoofer = firstOf (m.subwoofer);
        p.monitor = firstOf (m.monitor);
        p.quietestPhase = m.quietestPhase;
        p.ownDelayMs = m.ownDelayMs;
        if (p.subwoofer != 0 && p.monitor != 0)
            pairs.push_back (p);
    }
    return pairs;
}

void SimRoom::populate()
{
    // A stereo pair of second-generation two-way monitors with a three-way
    // centre, a second-generation subwoofer, a first-generation surround pair
    // and a digital interface at the back; a first-generation and a KX
    // subwoofer, and a woofer system.
    placed = {
        { 0x100001, "6240A", 1, 5 }, { 0x100002, "6240A", 1, 1 }, { 0x100003, "6251B", 1, 0 },
        { 0x100004, "3270A", 2, 11 }, { 0x100005, "6150A", 2, 8 }, { 0x100006, "6150A", 2, 4 },
        { 0x100007, "5540A", 2, 6 }, { 0x100008, "3160A", 2, 2 }, { 0x100009, "KX3161A", 2, 10 },
        { 0x10000A, "R550A", 2, 0 },
    };
    for (auto& u : placed)
        net.addUnit (u.id, u.model);
}

void SimRoom::populateGrid (int count, const char* model)
{
    placed.clear();
    for (int ring = 1, index = 0, n = 0; n < count; ++n)
    {
        placed.push_back ({ (uint32_t) (0x200001 + n), model, ring, index });
        if (++index == 6 * ring)
            ++ring, index = 0;
    }
    for (auto& u : placed)
        net.addUnit (u.id, u.model);
}

void SimRoom::place (const RoomUnit& unit)
{
    placed.push_back (unit);
    net.addUnit (unit.id, unit.model);
}

juce::String SimRoom::setupText (int gridSize) const
{
    juce::String s;
    auto line = [&s] (const juce::String& l) { s << l << "\r\n"; };
    line ("--------------------------------------------------");
    line (" ");
    line ("RNX generated file.");
    line ("DO NOT EDIT MANUALLY !");
    line (" ");
    line ("--------------------------------------------------");
    line (" ");
    for (auto* l : { "Magic: RNX4_v2", "RNX_Version: 4.0.0", "Adapter_SW_Version: -", "Setup_Name: Simulated room",
                     "RoomWidth: 3", "RoomLenght: 4", "RoomHeight: 2.5", "Created: -", "Modified: -", " " })
        line (l);
    line ("GridSize: " + juce::String (gridSize));
    for (auto* l : { "RNXTheme: DARK" })
        line (l);
    line ("Devices: " + juce::String ((int) placed.size()));
    for (auto* l : { "MicReferenceLevel: 70", "LEDOFF: 0", "Volume: -30", "Volume_Max_Limit: 0",
                     "PowerMateKnopEnabled: 0", "LevelPanelEnabled: 0", "AutomaticPowerUp: 1", "AutomaticShutDown: 0",
                     "ShowInfoType: 0", "StartupLevel: 0", "SystemSensitivity: 0", "RSMDelay: 0", "RSMSensitivity: 0",
                     "LEDDisable: 100", "InputMode: 3", "Groups: 1", "Active_Group: 1", "Header_End: ", " " })
        line (l);

    for (auto& u : placed)
    {
        const auto serial = juce::String ((juce::int64) u.id);
        line (juce::String ("Model:") + u.model);
        line ("------------------------------------------------");
        line ("Type:" + juce::String (typeCodeOf (u.model)));
        line ("Serial:" + serial);
        line (juce::String ("Name:") + u.model + " - " + serial);
        for (auto* l : { "Uniq_ID:", "Barcode:", "Hardware_Version:0008", "DSP_Sw_Version:0300",
                         "Micro_Sw_Version:0300", "DBM_Filter:0", "SineTone_Supported:0" })
            line (l);
        line ("XPos:" + juce::String (u.ring));
        line ("YPos:" + juce::String (u.index));
        line ("ZPos:0");
        line ("KX_Output:0");
        line ("Data_End: ");
        line (" ");
    }

    for (auto* l : { "Group_Name:Mix", "----------------------------------------------",
                     "Group_Calibrated:Not calibrated!", "Calibration_Description:-", "TuneFit_Cloud:1",
                     "ReferenceLevelActive:0", "Loudness_Signal_Level:-23", "Loudness_Target_Level:73",
                     "Loudness_Calibrated_Level:-120", "VolumePreset1:-40", "VolumePreset2:-20", "VolumeMute:0",
                     "VolumeDim:0", "SubwooferBypass:0", "Video_Delay:0", "Group_Sensitivity:0.0",
                     "Group_Microphone_Serial:0", "Group_Crossover:85", "Group_Crossover_GlobalMode:1",
                     "Group_BE_XOMin:150", "Group_BE_XOMax:250", "Group_BE_Mode:0", "GroupDelayCompensation:2",
                     "Group_RoomProfile:0", "Group_RoomProfile_MidRange:0", "Group_RoomProfile_Strength:0",
                     "Group_LP_Shelve:1", "Frequency:100", "Gain:0", "SR:96000", "Group_HP_Shelve:1",
                     "Frequency:1000", "Gain:0", "SR:96000", "Group_SymmetricalEQ:1", "Group_Audio:4",
                     "Group_Nodes:0", " ", "Group_End:", " " })
        line (l);
    return s;
}

bool SimRoom::writeSetup (const juce::File& file, int gridSize, const juce::StringArray& groupNames) const
{
    // The setup's own writer gives every unit its model in the group, active.
    RNXSetup room;
    juce::MemoryInputStream in (setupText (gridSize).toRawUTF8(), setupText (gridSize).getNumBytesAsUTF8(), true);
    if (! room.read (&in) || room.groups.empty())
        return false;
    for (int i = 1; i < groupNames.size(); ++i)
        room.groups.push_back (std::make_unique<GroupModel>());
    for (int i = 0; i < (int) room.groups.size(); ++i)
    {
        auto& g = *room.groups[(size_t) i];
        if (i < groupNames.size())
            g.Group_Name = groupNames[i];
        for (auto& d : room.devices)
        {
            g.setDeviceToGroup (d.get());
            d->model = g.models.back().get();
            d->model->groupOn = true;
        }
    }
    room.Groups = (int) room.groups.size();

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    room.write (&out);
    out.flush();
    return ! out.getStatus().failed();
}
} // namespace sim
