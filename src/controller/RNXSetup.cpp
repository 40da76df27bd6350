#include "RNXSetup.h"

#include "network/Adapter.h"
#include "network/HidapiBackend.h"
#include "network/SetupText.h"
#include "network/vrkVNetEngine.h"
#include "outside/OutsideText.h"

#include <set>
#include <thread>

namespace
{
const juce::String kDashes50 ("--------------------------------------------------");
const juce::String kDashes48 ("------------------------------------------------");

juce::String flag (bool b) { return b ? "1" : "0"; }
} // namespace

RNXSetup::RNXSetup() = default;

RNXSetup::~RNXSetup()
{
    knob.reset();
    engine = nullptr;
    while (! groups.empty())
        groups.pop_back();
    while (! devices.empty())
        devices.pop_back();
}

void RNXSetup::pause (int ms)
{
    if (ms > 0 && pauseScale > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms * pauseScale));
}

GroupModel* RNXSetup::activeGroup()
{
    if (Active_Group < 1 || Active_Group > (int) groups.size())
        return nullptr;
    return groups[(size_t) Active_Group - 1].get();
}

// ======================================================================
// The setup file
// ======================================================================

juce::String RNXSetup::stamp()
{
    return calibratedStamp (juce::Time::getCurrentTime());
}

juce::String RNXSetup::calibratedStamp (juce::Time day)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    return "Calibrated " + juce::String (day.getDayOfMonth()) + " " + TRANS (months[day.getMonth()]) + " "
           + juce::String (day.getYear());
}

void RNXSetup::writeTo (juce::OutputStream* out, const juce::String& key, const juce::String& value)
{
    SetupText::writeLine (out, key, value);
}

void RNXSetup::writeTo (juce::OutputStream* out, const char* key, const juce::String& value)
{
    SetupText::writeLine (out, key, value);
}

void RNXSetup::writeHeader (juce::OutputStream* out)
{
    using SetupText::number;
    using SetupText::singleLine;
    const juce::String now = stamp();

    writeTo (out, kDashes50, "");
    writeTo (out, " ", "");
    writeTo (out, "RNX generated file.", "");
    writeTo (out, "DO NOT EDIT MANUALLY !", "");
    writeTo (out, " ", "");
    writeTo (out, kDashes50, "");
    writeTo (out, " ", "");
    writeTo (out, "Magic: ", "RNX4_v2");
    writeTo (out, "RNX_Version: ", singleLine (RNX_Version));
    if (adapter != nullptr && adapter->online)
        Adapter_SW_Version = adapter->getSoftwareversion();
    writeTo (out, "Adapter_SW_Version: ", singleLine (Adapter_SW_Version));
    writeTo (out, "Setup_Name: ", singleLine (Setup_Name));
    writeTo (out, "RoomWidth: ", number (RoomWidth));
    writeTo (out, "RoomLenght: ", number (RoomLenght));
    writeTo (out, "RoomHeight: ", number (RoomHeight));
    if (Created.isEmpty())
        Created = now;
    writeTo (out, "Created: ", singleLine (Created));
    Modified = now;
    writeTo (out, "Modified: ", Modified);
    writeTo (out, " ", "");
    writeTo (out, "GridSize: ", juce::String (GridSize));
    writeTo (out, "RNXTheme: ", singleLine (RNXTheme));
    writeTo (out, "Devices: ", juce::String ((int) devices.size()));
    writeTo (out, "MicReferenceLevel: ", juce::String (MicReferenceLevel));
    writeTo (out, "LEDOFF: ", juce::String (LEDOFF.load()));
    writeTo (out, "Volume: ", number (Volume));
    writeTo (out, "Volume_Max_Limit: ", number (Volume_Max_Limit));
    writeTo (out, "PowerMateKnopEnabled: ", flag (PowerMateKnopEnabled));
    writeTo (out, "LevelPanelEnabled: ", flag (LevelPanelEnabled));
    writeTo (out, "AutomaticPowerUp: ", flag (AutomaticPowerUp));
    writeTo (out, "AutomaticShutDown: ", flag (AutomaticShutDown));
    writeTo (out, "ShowInfoType: ", juce::String (ShowInfoType));
    writeTo (out, "StartupLevel: ", number (StartupLevel));
    writeTo (out, "SystemSensitivity: ", number (SystemSensitivity));
    writeTo (out, "RSMDelay: ", juce::String (RSMDelay));
    writeTo (out, "RSMSensitivity: ", juce::String (RSMSensitivity));
    writeTo (out, "LEDDisable: ", juce::String (LEDDisable));
    writeTo (out, "InputMode: ", juce::String (InputMode));
    writeTo (out, "Groups: ", juce::String (Groups));
    writeTo (out, "Active_Group: ", juce::String (Active_Group));
    writeTo (out, "Header_End: ", "");
    writeTo (out, " ", "");
}

void RNXSetup::writeDevice (juce::OutputStream* out, Device& d)
{
    using SetupText::singleLine;
    writeTo (out, "Model:", singleLine (d.modelString));
    writeTo (out, kDashes48, "");
    writeTo (out, "Type:", singleLine (d.typeCode));
    writeTo (out, "Serial:", juce::String (d.deviceId));
    writeTo (out, "Name:", singleLine (d.name));
    writeTo (out, "Uniq_ID:", singleLine (d.uniqId));
    writeTo (out, "Barcode:", singleLine (d.barcode));
    writeTo (out, "Hardware_Version:", singleLine (d.hardwareVersion));
    writeTo (out, "DSP_Sw_Version:", singleLine (d.dspVersion));
    writeTo (out, "Micro_Sw_Version:", singleLine (d.microVersion));
    writeTo (out, "DBM_Filter:", flag (d.dbmFilter));
    writeTo (out, "SineTone_Supported:", flag (d.sineToneSupported));
    writeTo (out, "XPos:", juce::String (d.XPos));
    writeTo (out, "YPos:", juce::String (d.YPos));
    writeTo (out, "ZPos:", juce::String (d.ZPos));
    writeTo (out, "KX_Output:", juce::String (d.kxOutput));
    writeTo (out, "Data_End: ", "");
    writeTo (out, " ", "");
}

void RNXSetup::write (juce::OutputStream* out)
{
    if (out == nullptr)
        return;
    writeHeader (out);
    for (auto& d : devices)
        writeDevice (out, *d);
    for (auto& g : groups)
        g->write (out);
}

bool RNXSetup::readHeader (juce::InputStream* in)
{
    using namespace SetupText;
    SetupField key, value;
    while (! atEnd (in))
    {
        splitLine (in, &key, &value);
        if (SetupText::isKey (key, "Header_End")) return true;
        if (SetupText::isKey (key, "Magic")) Magic = value;
        else if (SetupText::isKey (key, "Adapter_SW_Version")) Adapter_SW_Version = value;
        else if (SetupText::isKey (key, "Setup_Name")) Setup_Name = value;
        else if (SetupText::isKey (key, "RoomWidth")) RoomWidth = toDecimal (value);
        else if (SetupText::isKey (key, "RoomLenght")) RoomLenght = toDecimal (value);
        else if (SetupText::isKey (key, "RoomHeight")) RoomHeight = toDecimal (value);
        else if (SetupText::isKey (key, "Created")) Created = value;
        else if (SetupText::isKey (key, "Modified")) Modified = value;
        else if (SetupText::isKey (key, "GridSize"))
        {
            GridSize = toInt (value);
            if (GridSize < kMinGridSize || GridSize > kMaxGridSize)
            {
                // A previous-version file's odd size converts to the small grid.
                const int used = Magic.containsIgnoreCase ("RNXv3") ? 3 : 7;
                juce::Logger::writeToLog ("\tGridSize " + juce::String (GridSize) + " is outside "
                                          + juce::String (kMinGridSize) + ".." + juce::String (kMaxGridSize) + ": "
                                          + juce::String (used) + " is used");
                GridSize = used;
            }
        }
        else if (SetupText::isKey (key, "RNXTheme")) RNXTheme = value;
        else if (SetupText::isKey (key, "Devices")) deviceCount = toInt (value);
        else if (SetupText::isKey (key, "MicReferenceLevel")) MicReferenceLevel = toInt (value);
        else if (SetupText::isKey (key, "LEDOFF")) LEDOFF = toInt (value);
        else if (SetupText::isKey (key, "Volume")) Volume = toDecimal (value);
        else if (SetupText::isKey (key, "Volume_Max_Limit")) Volume_Max_Limit = toDecimal (value);
        else if (SetupText::isKey (key, "PowerMateKnopEnabled"))
        {
            PowerMateKnopEnabled = toBool (value);
            if (PowerMateKnopEnabled && knob == nullptr)
                knob = std::make_unique<vrkPowerMateUSB> (hidBackend != nullptr ? *hidBackend
                                                                                  : HidapiBackend::instance());
        }
        else if (SetupText::isKey (key, "LevelPanelEnabled")) LevelPanelEnabled = toBool (value);
        else if (SetupText::isKey (key, "AutomaticPowerUp")) AutomaticPowerUp = toBool (value);
        else if (SetupText::isKey (key, "AutomaticShutDown")) AutomaticShutDown = toBool (value);
        else if (SetupText::isKey (key, "ShowInfoType")) ShowInfoType = toInt (value);
        else if (SetupText::isKey (key, "StartupLevel")) StartupLevel = toDecimal (value);
        else if (SetupText::isKey (key, "SystemSensitivity")) SystemSensitivity = toDecimal (value);
        else if (SetupText::isKey (key, "RSMDelay")) RSMDelay = toInt (value);
        else if (SetupText::isKey (key, "RSMSensitivity")) RSMSensitivity = toInt (value);
        else if (SetupText::isKey (key, "LEDDisable")) LEDDisable = toInt (value);
        else if (SetupText::isKey (key, "InputMode")) InputMode = toInt (value);
        else if (SetupText::isKey (key, "Groups")) Groups = toInt (value);
        else if (SetupText::isKey (key, "Active_Group")) Active_Group = toInt (value);
    }
    return false;
}

bool RNXSetup::readDevice (juce::InputStream* in, Device& d)
{
    using namespace SetupText;
    SetupField key, value;
    while (! atEnd (in))
    {
        splitLine (in, &key, &value);
        if (SetupText::isKey (key, "Data_End")) return true;
        if (SetupText::isKey (key, "Model")) d.modelString = value;
        else if (SetupText::isKey (key, "Type")) d.typeCode = value;
        else if (SetupText::isKey (key, "Serial")) d.deviceId = toInt (value);
        else if (SetupText::isKey (key, "Name")) d.name = value;
        else if (SetupText::isKey (key, "Uniq_ID")) d.uniqId = value;
        else if (SetupText::isKey (key, "Barcode")) d.barcode = value;
        else if (SetupText::isKey (key, "Hardware_Version")) d.hardwareVersion = value;
        else if (SetupText::isKey (key, "DSP_Sw_Version")) d.dspVersion = value;
        else if (SetupText::isKey (key, "Micro_Sw_Version")) d.microVersion = value;
        else if (SetupText::isKey (key, "DBM_Filter")) d.dbmFilter = toBool (value);
        else if (SetupText::isKey (key, "XPos")) d.XPos = toInt (value);
        else if (SetupText::isKey (key, "YPos")) d.YPos = toInt (value);
        else if (SetupText::isKey (key, "ZPos")) d.ZPos = toInt (value);
        else if (SetupText::isKey (key, "KX_Output")) d.kxOutput = toInt (value);
    }
    return false;
}

bool RNXSetup::read (juce::InputStream* in, bool linkActiveGroup)
{
    juce::Logger::writeToLog ("\tReading RNXSetup.");
    const bool headerComplete = in != nullptr && readHeader (in);

    juce::Logger::writeToLog ("\tCreating device objects:" + juce::String (deviceCount));
    if (in != nullptr)
        for (int i = 0; i < deviceCount && ! SetupText::atEnd (in); ++i)
        {
            auto d = std::make_unique<Device>();
            if (readDevice (in, *d))
            {
                d->engine = engine;
                devices.push_back (std::move (d));
            }
        }

    juce::Logger::writeToLog ("\tCreating group objects:" + juce::String (Groups));
    bool groupsComplete = true;
    for (int handled = 0; handled < Groups; ++handled)
    {
        auto g = std::make_unique<GroupModel>();
        if (in == nullptr || ! g->read (in))
        {
            // A block cut short by the end of the file is dropped, and so is
            // every group the file announced but never got to.
            groupsComplete = false;
            break;
        }
        // A unit's section cut short leaves the group readable but the setup incomplete.
        if (! g->sectionsComplete)
            groupsComplete = false;
        g->engine = engine;
        groups.push_back (std::move (g));
    }

    // The group count follows what could actually be read.
    Groups = (int) groups.size();
    renameRepeatedGroups();

    if (headerComplete && groupsComplete)
    {
        if (Groups >= 1 && Active_Group > Groups)
            Active_Group = 1;
        if (Active_Group >= 1 && Active_Group <= Groups && linkActiveGroup)
            setGroup (Active_Group);
    }
    else if (Active_Group > Groups || Active_Group < 0)
    {
        // Never leave the active group pointing past the groups that exist.
        Active_Group = Groups >= 1 ? 1 : 0;
    }

    // A setup saved before any unit was found holds no devices: it opens all the same.
    return headerComplete && groupsComplete && Groups >= 1 && Active_Group >= 1 && deviceCount >= 0;
}

// ======================================================================
// Previous-version layouts
// ======================================================================

namespace
{
struct Cell
{
    int ring, place;
};
constexpr Cell K { -1, -1 };   // kept: not converted

// Old square grids (column = XPos, row = YPos) onto ring/place of the hexagonal grid.
const Cell grid9[9][9] = {
    { { 5, 26 }, { 4, 21 }, { 4, 22 }, { 4, 23 }, { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 }, { 5, 4 } },
    { { 5, 25 }, { 4, 20 }, { 3, 16 }, { 3, 17 }, { 3, 0 }, { 3, 1 }, { 3, 2 }, { 4, 4 }, { 5, 5 } },
    { { 5, 24 }, { 4, 19 }, { 3, 15 }, { 2, 11 }, { 2, 0 }, { 2, 1 }, { 3, 3 }, { 4, 5 }, { 5, 6 } },
    { { 5, 23 }, { 3, 14 }, { 2, 10 }, { 1, 5 }, { 1, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 7 } },
    { { 4, 18 }, { 3, 13 }, { 2, 9 }, K, K, K, { 2, 3 }, { 3, 5 }, { 4, 6 } },
    { { 4, 17 }, { 3, 12 }, { 2, 8 }, { 1, 4 }, K, { 1, 2 }, { 2, 4 }, { 3, 6 }, { 4, 7 } },
    { { 5, 20 }, { 4, 16 }, { 3, 11 }, { 2, 7 }, { 1, 3 }, { 2, 5 }, { 3, 7 }, { 4, 8 }, { 5, 10 } },
    { { 5, 19 }, { 4, 15 }, { 4, 14 }, { 3, 10 }, { 2, 6 }, { 3, 8 }, { 4, 10 }, { 4, 9 }, { 5, 11 } },
    // XPos 4 of the last row is the rear centre, ring 4 place 12 (place 9 is the cell beside it).
    { { 5, 18 }, { 5, 17 }, { 5, 16 }, { 4, 13 }, { 4, 12 }, { 4, 11 }, { 5, 14 }, { 5, 13 }, { 5, 12 } },
};
const Cell grid7[7][7] = {
    { { 4, 20 }, { 3, 16 }, { 3, 17 }, { 3, 0 }, { 3, 1 }, { 3, 2 }, { 4, 4 } },
    { { 4, 19 }, { 3, 15 }, { 2, 11 }, { 2, 0 }, { 2, 1 }, { 3, 3 }, { 4, 5 } },
    { { 3, 14 }, { 2, 10 }, { 1, 5 }, { 1, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 } },
    { { 3, 13 }, { 2, 9 }, K, K, K, { 2, 3 }, { 3, 5 } },
    { { 3, 12 }, { 2, 8 }, { 1, 4 }, K, { 1, 2 }, { 2, 4 }, { 3, 6 } },
    { { 4, 16 }, { 3, 11 }, { 2, 7 }, { 1, 3 }, { 2, 5 }, { 3, 7 }, { 4, 8 } },
    { { 4, 15 }, { 4, 14 }, { 3, 10 }, { 2, 6 }, { 3, 8 }, { 4, 10 }, { 4, 9 } },
};
const Cell grid5[5][5] = {
    { { 3, 15 }, { 2, 11 }, { 2, 0 }, { 2, 1 }, { 3, 3 } },
    { { 2, 10 }, { 1, 5 }, { 1, 0 }, { 1, 1 }, { 2, 2 } },
    { { 2, 9 }, K, K, K, { 2, 3 } },
    { { 2, 8 }, { 1, 4 }, K, { 1, 2 }, { 2, 4 } },
    { { 3, 11 }, { 2, 7 }, { 1, 3 }, { 2, 5 }, { 3, 7 } },
};

Cell lookUp (int size, int x, int y)
{
    if (x < 0 || y < 0 || x >= size || y >= size)
        return K;
    if (size == 9)
        return grid9[y][x];
    if (size == 7)
        return grid7[y][x];
    return grid5[y][x];
}
} // namespace

bool RNXSetup::layoutStyleFromRNX3toRNX4()
{
    if (! Magic.containsIgnoreCase ("RNXv3"))
        return false;

    if ((GridSize != 9 && GridSize != 7 && GridSize != 5) || devices.empty())
    {
        GridSize = 3;
        layoutStyleName = "small";
        return true;
    }

    int maxRing = 2;
    for (auto& d : devices)
    {
        const Cell c = lookUp (GridSize, d->XPos, d->YPos);
        if (c.ring >= 0)
        {
            d->XPos = c.ring;
            d->YPos = c.place;
            d->ZPos = c.place;
            d->setPosition (c.ring, c.place, c.place, 1, false);
        }
        else
        {
            if (GridSize != 9 && d->XPos < 0)
                continue;
            d->setPosition (d->XPos, d->YPos, d->ZPos, 1, false);
        }
        maxRing = std::max (maxRing, d->XPos);
    }

    GridSize = maxRing + 1;
    layoutStyleName = maxRing == 2 ? "small" : maxRing == 3 ? "medium" : maxRing == 4 ? "large" : "huge";
    return true;
}

// ======================================================================
// Keeping setup and network in step
// ======================================================================

DeviceModel* RNXSetup::findModel (GroupModel& g, const juce::String& serial)
{
    for (auto& m : g.models)
        if (m->getSerialString() == serial)
            return m.get();
    return nullptr;
}

void RNXSetup::testSignalOff (DeviceModel& m)
{
    m.setTestSignal (false, false, false, false, false, false, false, false, false, 0, 0);
}

void RNXSetup::takeOverAddress (Device& d, int address)
{
    const int old = d.rid;
    if (engine != nullptr && old != 0 && old != address && old > 0 && old < 256
        && (juce::int64) engine->ridTable[old].load() == d.deviceId)
        engine->ridTable[old] = 0;
    if (d.model != nullptr)
        d.model->rid = address;
    if (old != address)
    {
        d.rid = address;
        d.QuerySoftware();
    }
}

void RNXSetup::setGroup (int id, const BetweenUnits& betweenUnits)
{
    // The group change validates the number; the reader and the menus rely on
    // it too, so a number that names no group changes nothing.
    if (engine == nullptr || id < 1 || id > (int) groups.size())
        return;

    Active_Group = id;
    GroupModel& g = *groups[(size_t) id - 1];
    g.engine = engine;

    // Each unit's and each model's serial, made once: matching them pair by
    // pair made tens of thousands of strings for a setup of a hundred units.
    std::vector<juce::String> deviceSerials, modelSerials;
    deviceSerials.reserve (devices.size());
    for (auto& d : devices)
        deviceSerials.push_back (d->getSerialString());
    modelSerials.reserve (g.models.size() + devices.size());
    for (auto& m : g.models)
        modelSerials.push_back (m->getSerialString());
    auto modelWithSerial = [&g, &modelSerials] (const juce::String& serial) -> DeviceModel* {
        for (size_t i = 0; i < modelSerials.size(); ++i)
            if (modelSerials[i] == serial)
                return g.models[i].get();
        return nullptr;
    };

    // Every device gets a model in this group, even when the group already
    // holds as many models as there are devices (a model of another unit must
    // not leave a device linked into a different group).
    for (size_t i = 0; i < devices.size(); ++i)
    {
        Device* d = devices[i].get();
        if (modelWithSerial (deviceSerials[i]) != nullptr)
            continue;
        g.setDeviceToGroup (d);
        DeviceModel* m = g.models.back().get();
        modelSerials.push_back (m->getSerialString());
        d->model = m;
        m->rid = d->rid;
        m->groupOn = false;
        m->engine = engine;
        testSignalOff (*m);
    }

    auto ownedByAGroup = [this] (DeviceModel* m) {
        for (auto& group : groups)
            for (auto& candidate : group->models)
                if (candidate.get() == m)
                    return true;
        return false;
    };

    for (size_t j = 0; j < g.models.size(); ++j)
    {
        DeviceModel& m = *g.models[j];
        m.engine = engine;
        const juce::String& serial = modelSerials[j];
        Device* d = nullptr;
        for (size_t i = 0; i < devices.size(); ++i)
            if (deviceSerials[i] == serial)
            {
                d = devices[i].get();
                break;
            }
        if (d == nullptr)
            continue;

        const juce::String previousClass = d->model != nullptr && ownedByAGroup (d->model) ? d->model->className
                                                                                          : juce::String();
        d->model = &m;
        m.rid = d->rid;
        if (m.groupOn)
            engine->sendStayOnline();
        else if (previousClass == "SubwooferGen1" || previousClass == "KXSubwooferGen1")
            m.setPassThrough (true, true);
        testSignalOff (m);
        if (! m.groupOn)
            d->placeState = "groupoff";
        d->updateStatus();
        m.setInput (m.getInput(), false, false, true, false);
        if (! m.groupOn)
            d->placeState = "groupoff";
        d->updateStatus();
    }

    // A second device with the same serial shares the model found for it.
    for (size_t i = 0; i < devices.size(); ++i)
    {
        Device* d = devices[i].get();
        DeviceModel* m = modelWithSerial (deviceSerials[i]);
        if (d->model == nullptr || ! ownedByAGroup (d->model) || m != d->model)
            if (m != nullptr)
                d->model = m;
    }

    updateDevices (betweenUnits);
}

void RNXSetup::bringBack (Device& d, int address, juce::int64 id, int knownCount)
{
    GroupModel* g = activeGroup();
    takeOverAddress (d, address);
    d.initialised = true;
    if (g == nullptr)
        return;

    const bool unplaced = d.XPos < 0 || d.YPos < 0;
    const juce::String serial = d.getSerialString();
    for (auto& mp : g->models)
    {
        DeviceModel& m = *mp;
        if (m.getSerialString() != serial)
            continue;
        engine->sendStayOnline();
        d.model = &m;
        m.bootDSP();
        testSignalOff (m);
        if (d.rid != 0)
            m.setLoadAcousticSettings();
        m.setInput (m.getInput(), false, false, true, true);
        if (unplaced)
        {
            m.groupOn = false;
            d.placeState = "groupoff";
        }
        else if (! m.groupOn)
            d.placeState = "groupoff";
        d.updateStatus();
        d.QuerySoftware();
        d.Send_ReadBarcode();

        if (d.modelString != "KX3161A")
            continue;

        // A returning KX subwoofer brings its monitors back with it.
        for (int i = knownCount - 1; i >= 0; --i)
        {
            Device& mon = *devices[(size_t) i];
            if (&mon == &d || mon.deviceId != id || mon.modelString != "KX Monitor")
                continue;
            takeOverAddress (mon, address);
            mon.initialised = true;
            const juce::String monSerial = mon.getSerialString();
            for (auto& mm : g->models)
            {
                if (mm->getSerialString() != monSerial)
                    continue;
                engine->sendStayOnline();
                mon.model = mm.get();
                testSignalOff (*mm);
                if (mon.rid != 0)
                    mm->setLoadAcousticSettings();
                mm->setInput (mm->getInput(), false, false, true, true);
            }
            if (mon.model != nullptr && unplaced)
            {
                mon.model->groupOn = false;
                mon.placeState = "groupoff";
            }
            else if (mon.model != nullptr && ! mon.model->groupOn)
                mon.placeState = "groupoff";
            mon.updateStatus();
        }
    }
}

void RNXSetup::addNewUnit (juce::int64 id, int address)
{
    GroupModel* g = activeGroup();
    pause (50);
    engine->sendStayOnline();

    auto fresh = std::make_unique<Device>();
    fresh->engine = engine;
    if (! fresh->initData (id))
        return;

    Device& d = *fresh;
    devices.push_back (std::move (fresh));
    g->setDeviceToGroup (&d);
    DeviceModel& m = *g->models.back();
    d.model = &m;
    m.groupOn = false;
    takeOverAddress (d, address);
    m.engine = engine;

    testSignalOff (m);
    d.updateStatus();
    d.QuerySoftware();
    d.Send_ReadBarcode();
    m.bootDSP();
    if (d.rid != 0)
        m.setLoadAcousticSettings();
    d.updateStatus();
    m.setInput (m.getInput(), false, false, true, true);

    if (d.modelString != "KX3161A")
        return;

    // The passive monitors on the KX subwoofer's eight outputs.
    for (int n = 1; n <= 8; ++n)
    {
        auto monitor = std::make_unique<Device>();
        Device& mon = *monitor;
        mon.engine = engine;
        mon.deviceId = id;
        mon.modelString = "KX Monitor";
        mon.typeCode = "2";
        mon.hardwareVersion = mon.dspVersion = mon.microVersion = "0001";
        mon.pictureKey = "Twoway6900";
        mon.name = mon.modelString + " - " + juce::String (id);
        mon.initialised = true;
        mon.barcode = "KX_Cha" + juce::String (n);
        mon.kxOutput = n;
        devices.push_back (std::move (monitor));

        g->setDeviceToGroup (&mon);
        DeviceModel& mm = *g->models.back();
        mon.model = &mm;
        mm.groupOn = false;
        mm.setKXOutput (n);   // its serial text names the output
        takeOverAddress (mon, address);
        mm.engine = engine;

        testSignalOff (mm);
        mon.updateStatus();
        if (mon.rid != 0)
            mm.setLoadAcousticSettings();
        const int c = n % 2 == 1 ? 1 : 2;
        mon.defaultChannels[0] = c;
        mon.defaultChannels[1] = mon.defaultChannels[2] = mon.defaultChannels[3] = 0;
        mm.setDefaultAES_EBU_Channel (c, 0, 0, 0, false, false);
        mm.setInput (c, false, false, true, false);
        mon.setPosition (-1, -1, -1, 0, false);
    }
}

void RNXSetup::updateDevices (const BetweenUnits& betweenUnits)
{
    if (Active_Group < 1 || activeGroup() == nullptr || engine == nullptr)
        return;

    int total = 0, done = 0;
    if (betweenUnits)
        for (int address = 2; address <= 124; ++address)
            total += engine->ridTable[address].load() != 0 ? 1 : 0;
    for (int address = 2; address <= 124; ++address)
    {
        const juce::int64 id = engine->ridTable[address].load();
        if (id == 0)
            continue;
        if (betweenUnits && ! betweenUnits (done++, total))
            break;

        // Every unit is looked at, not only those known when the round began:
        // where the caller let its lock go between two units, another
        // thread's round may have added this one meanwhile.
        bool found = false;
        for (size_t i = 0; i < devices.size(); ++i)
        {
            Device& d = *devices[i];
            if (d.deviceId != id || d.modelString == "KX Monitor")
                continue;
            found = true;
            if (! d.initialised)
                bringBack (d, address, id, (int) devices.size());
            break;
        }
        if (! found)
            addNewUnit (id, address);
    }

    for (auto& d : devices)
    {
        d->ledOff = LEDOFF.load();
        d->updateStatus();
    }
}

std::unique_ptr<GroupModel> RNXSetup::takeOutActiveGroup()
{
    if (groups.size() < 2)
        return {};
    const int index = juce::jlimit (1, (int) groups.size(), Active_Group.load()) - 1;
    auto taken = std::move (groups[(size_t) index]);
    groups.erase (groups.begin() + index);
    ++groupsRemoved;
    Groups = (int) groups.size();
    if (Active_Group > Groups)
        Active_Group = Groups.load();
    else
        Active_Group = index + 1;
    return taken;
}

void RNXSetup::AddGroup()
{
    ++Groups;
    if (Groups == 1 || groups.empty())
    {
        auto g = std::make_unique<GroupModel>();
        g->engine = engine;
        GroupModel& group = *g;
        groups.push_back (std::move (g));
        Groups = (int) groups.size();
        for (auto& d : devices)
        {
            group.setDeviceToGroup (d.get());
            d->updateStatus();
            d->model = group.models.back().get();
        }
        Active_Group = Groups.load();
        setGroup (Groups);
        checkNeedForMultichannelMode();
        updateBassManagements();
        return;
    }

    GroupModel* current = activeGroup();
    groups.push_back (std::make_unique<GroupModel> (current != nullptr ? *current : *groups.back(), false));
    Groups = (int) groups.size();
    pause (100);
    Active_Group = Groups.load();
    groups.back()->engine = engine;
    AddDefaultGroupName();
    setGroup (Groups);
    updateBassManagements();
}

void RNXSetup::AddDefaultGroupName()
{
    GroupModel* active = activeGroup();
    if (active == nullptr)
        return;
    int from = Groups;
    const int limit = std::min (Groups.load(), (int) groups.size());
    active->Group_Name = freeGroupName (from, [this, limit] (const juce::String& name) {
        for (int i = 0; i < limit; ++i)
            if (i != Active_Group - 1 && groups[(size_t) i]->Group_Name == name)
                return true;
        return false;
    });
}

juce::String RNXSetup::freeGroupName (int& from, const std::function<bool (const juce::String&)>& taken)
{
    for (;; ++from)
        if (const auto candidate = "Group_" + juce::String (from); ! taken (candidate))
            return candidate;
}

void RNXSetup::renameRepeatedGroups()
{
    // Two groups of one name would share one data folder: deleting one would
    // delete the other's calibration, calibrating one overwrite the other's
    // results. The first keeps its name (and folder); a later one is named
    // as the editor names a duplicate, and the next save writes that name.
    // Names compare as the editor compares them (exactly), in sets, so a
    // file of many groups reads in n log n.
    std::set<juce::String> inUse, kept;
    for (const auto& g : groups)
        inUse.insert (g->Group_Name);
    int from = (int) groups.size();
    for (auto& g : groups)
    {
        if (kept.insert (g->Group_Name).second)
            continue;
        const auto given = freeGroupName (from, [&inUse] (const juce::String& name) { return inUse.count (name) > 0; });
        juce::Logger::writeToLog ("\tGroup preset \"" + OutsideText::forLog (g->Group_Name)
                                  + "\" has the name of an earlier group preset: renamed \"" + given + "\"");
        renamedGroups.add (g->Group_Name);
        renamedGroups.add (given);
        g->Group_Name = given;
        inUse.insert (given);
        kept.insert (given);
    }
}

bool RNXSetup::isSubwooferClass (const juce::String& c)
{
    return c == "SubwooferGen2" || c == "SubwooferGen1" || c == "KXSubwooferGen1";
}

void RNXSetup::organizeDevices()
{
    struct RingWalk
    {
        std::vector<int> pass1, pass2;
    };
    static const std::vector<RingWalk> walks = [] {
        std::vector<RingWalk> w (6);
        w[0] = { { 0, 0 }, { 0 } };
        const int low[] = { 0, 1, 2, 4, 5, 7 };
        const int startPlace[] = { 0, 5, 10, 14, 19, 23 };
        for (int r = 1; r <= 5; ++r)
        {
            const int places = 6 * r;
            auto& walk = w[(size_t) r];
            for (int p = startPlace[r]; p < places; ++p)
                walk.pass1.push_back (p);
            for (int p = 0; p <= low[r]; ++p)
                walk.pass1.push_back (p);
            for (int p = startPlace[r] - 1; p >= low[r] + 1; --p)
                walk.pass1.push_back (p);
            for (int p = startPlace[r]; p < places; ++p)
                walk.pass2.push_back (p);
            for (int p = 0; p < startPlace[r]; ++p)
                walk.pass2.push_back (p);
        }
        return w;
    }();

    auto classOf = [] (Device& d) { return d.model != nullptr ? d.model->className : juce::String(); };
    size_t cursor = 0;

    for (int r = 0; r <= 5; ++r)
        for (int y : walks[(size_t) r].pass1)
            for (size_t i = cursor; i < devices.size(); ++i)
                if (devices[i]->XPos == r && devices[i]->YPos == y && ! isSubwooferClass (classOf (*devices[i])))
                {
                    std::swap (devices[i], devices[cursor++]);
                    break;
                }

    for (int r = 0; r <= 5; ++r)
        for (int y : walks[(size_t) r].pass2)
            for (size_t i = cursor; i < devices.size(); ++i)
                if (devices[i]->XPos == r && devices[i]->YPos == y && isSubwooferClass (classOf (*devices[i])))
                    std::swap (devices[i], devices[cursor++]);
}

// ======================================================================
// Solo, mute, multichannel mode and bass management
// ======================================================================

void RNXSetup::refreshAllUnlessMuted()
{
    if (muted)
        return;
    for (auto& d : devices)
        d->updateStatus();
}

void RNXSetup::setSoloMuteStates (Device* unit, bool on, bool exclusive, const char* unitState, const char* othersState)
{
    const bool soloing = juce::String (unitState) == "soloed";
    for (auto& dp : devices)
    {
        Device& d = *dp;
        // A unit left playing beside a muted one is not a solo: a solo makes
        // it silent like any unit in its normal state.
        const bool playing = d.placeState == "normal" || (soloing && d.placeState == "soloed" && ! d.soloedByUser);
        if (d.model == nullptr || ! d.model->groupOn)
            d.placeState = "groupoff";
        else if (&d == unit)
        {
            d.placeState = on ? unitState : "normal";
            d.soloedByUser = on && soloing;
        }
        else if (exclusive || playing)
        {
            d.placeState = othersState;
            d.soloedByUser = false;
        }
        d.updateStatus();
    }
    refreshAllUnlessMuted();
}

void RNXSetup::setDeviceSolo (Device* unit, bool on, bool exclusive)
{
    setSoloMuteStates (unit, on, exclusive, "soloed", "muted");
}

void RNXSetup::setDeviceMute (Device* unit, bool on, bool exclusive)
{
    setSoloMuteStates (unit, on, exclusive, "muted", "soloed");
}

void RNXSetup::setClearSoloMutes()
{
    for (auto& d : devices)
        if (d->model != nullptr && d->model->groupOn)
        {
            d->placeState = "normal";
            d->updateStatus();
        }
    refreshAllUnlessMuted();
}

void RNXSetup::ToggleMute (bool mute)
{
    if (Groups == 0)
        return;
    muted = mute;
    if (adapter != nullptr && adapter->online && engine != nullptr)
    {
        // A buffer of its own: the adapter's keeps the last poll reply for parsing.
        vrkMessageBuffer b;
        b.tx.clear();
        b.rx.clear();
        b.tx.put (0x01);
        b.tx.put (0x2B);
        b.tx.put (mute ? 1 : 0);
        b.tx.length = 6;
        engine->Send (&b);
    }
    for (auto& d : devices)
    {
        d->placeState = mute ? "muted" : "normal";
        d->updateStatus();
    }
    for (auto& d : devices)
        d->updateStatus();
}

void RNXSetup::checkNeedForMultichannelMode()
{
    int mode = 0;
    for (auto& d : devices)
    {
        if (d->model == nullptr || ! d->model->groupOn)
            continue;
        if (d->model->className == "AesEbuDev")
        {
            mode = 1;
            break;
        }
        if (d->model->className == "AesEbuDevGen2")
        {
            mode = 2;
            break;
        }
    }
    for (auto& d : devices)
        if (d->model != nullptr && d->model->className == "SubwooferGen2")
            d->model->setDigitalInputMode (mode, false);
}

bool RNXSetup::getNeedBassManagement()
{
    for (auto& d : devices)
    {
        if (d->XPos < 0 || d->model == nullptr || ! isSubwooferClass (d->model->className) || ! d->model->groupOn)
            continue;
        int code = 0;
        d->model->getSubwooferCrossover (&code);
        if (code > 1)
            return true;
    }
    return false;
}

void RNXSetup::updateBassManagements()
{
    GroupModel* g = activeGroup();
    if (g == nullptr)
        return;
    const bool need = getNeedBassManagement();
    for (auto& d : devices)
    {
        if (d->model == nullptr)
            continue;
        if (! need)
        {
            d->model->setSubwooferCrossover (1, false);
            if (g->Group_Crossover_GlobalMode)
            {
                g->Group_Crossover = 1;
                for (auto& m : g->models)
                {
                    int code = 0;
                    m->getSubwooferCrossover (&code);
                    if (code > 0)
                        m->setSubwooferCrossover (g->Group_Crossover, false);
                }
            }
            g->SubwooferBypass = false;
        }
        else
        {
            int code = 0;
            d->model->getSubwooferCrossover (&code);
            if (code == 1)
            {
                d->model->setSubwooferCrossover (g->Group_Crossover_GlobalMode ? g->Group_Crossover : 1, false);
                g->SubwooferBypass = false;
            }
        }
    }
}

bool RNXSetup::getSubwoofersInGroup()
{
    for (auto& d : devices)
        if (d->XPos >= 0 && d->model != nullptr && isSubwooferClass (d->model->className) && d->model->groupOn)
            return true;
    return false;
}

bool RNXSetup::getNeedWECalibration()
{
    for (auto& d : devices)
        if (d->XPos >= 0 && d->model != nullptr && d->model->className == "WooferExtensionGen2" && d->model->groupOn)
            return true;
    return false;
}

void RNXSetup::setDelay (int deviceIndex, double ms, bool)
{
    GroupModel* g = activeGroup();
    if (g == nullptr || deviceIndex < 0 || deviceIndex >= (int) devices.size()
        || devices[(size_t) deviceIndex]->model == nullptr)
        return;
    const int v = g->Video_Delay;
    devices[(size_t) deviceIndex]->model->setDelay (ms, false);
    const int m = g->getMaximumVDCDelay();
    if (v > m)
    {
        g->Video_Delay = m;
        for (auto& model : g->models)
            model->setVDCDelay (m, false);
    }
}

// ======================================================================
// Phase calibration and group membership
// ======================================================================

void RNXSetup::calibrateSetGeneratorPhase (bool)
{
    Device* S = phaseSubwoofer;
    Device* M = phaseMonitor;
    GroupModel* g = activeGroup();
    if (S == nullptr || M == nullptr || S->model == nullptr || M->model == nullptr || g == nullptr)
        return;

    S->model->groupSensitivity = 0;
    M->model->groupSensitivity = 0;
    // The build number decides whether the adapter can start two generators at once.
    const int v = adapter != nullptr ? adapter->getBuildNumber() : 0;
    int f = 85;
    S->model->getSubwooferCrossover (&f);
    const int f85 = f == 0 ? 85 : f;
    const juce::String sc = S->model->className;
    const juce::String mc = M->model->className;
    const bool gen2Monitor = mc == "TwowayGen2" || mc == "ThreewayGen2";
    auto plainSine = [&] (int freq) {
        S->model->setTestSignal (false, false, false, true, false, false, false, false, false, 0, freq);
    };

    if (v < 2705)
    {
        if (sc == "SubwooferGen2" && gen2Monitor)
            g->setGroupSineGenerator (255, f85, false, false);
        else if (sc == "SubwooferGen2")
            g->setGroupSineGenerator (S->rid, f85, true, true);
        else
            plainSine (f);
        return;
    }

    const double a = S->modelString == "3282A" ? -1.0 : 0.0;
    if (sc == "SubwooferGen2")
    {
        const double lead = gen2Monitor ? 4.0 : M->modelString == "4640A" ? 5.0 : 6.0;
        S->model->setDelay (lead + a, true);
        g->setGroupSineGeneratorDual (S->rid, M->rid, S, M, f85);
    }
    else if (sc == "SubwooferGen1")
        plainSine (f85);
    else if (sc == "KXSubwooferGen1")
        plainSine (f);
}

RNXSetup::PhaseLevels RNXSetup::calibrateQuietPhase (int degrees)
{
    PhaseLevels levels;
    Device* S = phaseSubwoofer;
    Device* M = phaseMonitor;
    if (S == nullptr || M == nullptr || S->model == nullptr || M->model == nullptr || engine == nullptr)
        return levels;
    engine->sendStayOnline();
    S->model->setSubwooferPhase (degrees, true);
    levels.subwoofer = S->model->getLevelSensitivity();
    S->model->setLevelSensitivity (-120, true);
    levels.monitor = M->model->getLevelSensitivity();
    M->model->setLevelSensitivity (-120, true);
    levels.quietened = true;
    return levels;
}

void RNXSetup::calibrateRestoreLevels (const PhaseLevels& levels)
{
    Device* S = phaseSubwoofer;
    Device* M = phaseMonitor;
    if (! levels.quietened || S == nullptr || M == nullptr || S->model == nullptr || M->model == nullptr)
        return;
    M->model->setLevelSensitivity (levels.monitor, true);
    S->model->setLevelSensitivity (levels.subwoofer, true);
}

void RNXSetup::toggleInGroup (Device* unit)
{
    GroupModel* g = activeGroup();
    if (unit == nullptr || unit->model == nullptr || g == nullptr)
        return;

    const bool wasNeeded = getNeedBassManagement();
    int mode = Groups == 0 ? 0 : g->Group_Audio;
    if (mode == 4)
        for (auto& m : g->models)
            if (m->groupOn && (m->getInput() & 3) != 0)
            {
                mode = 1;
                break;
            }

    DeviceModel& model = *unit->model;
    const bool wasIn = model.groupOn;
    unit->setGroupAudio (mode);

    const juce::String c = model.className;
    bool forcedOut = false;
    if (unit->modelString == "6220A")
        forcedOut = mode != 4;
    else if (c == "SubwooferGen1" || c == "KXSubwooferGen1" || c == "KXMonitorGen1" || c == "AesEbuDev"
             || c == "AesEbuDevGen2")
        forcedOut = mode == 4;

    model.groupOn = forcedOut ? false : ! wasIn;
    if (! model.groupOn)
        unit->placeState = "groupoff";
    unit->updateStatus();

    if (c == "WooferExtensionGen2")
    {
        const juce::String partnerSerial = model.getSubwooferPhaseWith();
        for (auto& d : devices)
        {
            if (d->model == nullptr || d->model->getSerialString() != partnerSerial)
                continue;
            if (! wasIn)
            {
                int beMode = 0, crossover = 0;
                model.getBassExtension (&beMode, &crossover);
                d->model->setBassExtensionXO (crossover, false);
                d->model->setSubwooferPhaseWith (unit->getSerialString(), false);
            }
            else
            {
                d->model->setBassExtensionXO (1, false);
                d->model->setSubwooferPhaseWith ({}, false);
            }
            break;
        }
    }

    const bool needed = getNeedBassManagement();
    if (needed != wasNeeded && g->Group_Crossover_GlobalMode)
    {
        g->Group_Crossover = needed ? 85 : 1;
        for (auto& m : g->models)
        {
            int code = 0;
            m->getSubwooferCrossover (&code);
            if (code > 0)
                m->setSubwooferCrossover (g->Group_Crossover, false);
        }
        if (needed)
            g->SubwooferBypass = false;
    }
}
