/*
 * Keeps one group's settings and its device models, turns them into a text block of the setup and
 * back, and sends test signals and tone shelves to the units. Models come in through
 * setDeviceToGroup, a copy or readNodeList, and the models vector owns them. The engine pointer is
 * only borrowed: setDeviceToGroup and readNodeList hand its current value to the models they add,
 * so it has to be set before them. write and read must stay in step, since the shelves are read by
 * position and the units by a count. A profile change edits the two stored shelves first and then
 * sends them to the models that take part.
 */
#include "GroupModel.h"

#include "DeviceModelFactory.h"
#include "network/SetupText.h"
#include "network/Device.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

namespace
{
// Written as a key without a value. read has no branch for it, so the line only separates the name
// from the settings.
const char* const kDashKey = "----------------------------------------------";
}

// Gain 0 leaves the shelf flat until a profile, a caller or a setup gives it another gain. Type
// and Q come only from here, because the setup block stores neither, and read leaves them as they
// are.
Filter GroupModel::defaultLowShelf()
{
    Filter f;
    f.type = "LOWSHELF";
    f.frequency = 100.0;
    f.gain = 0.0;
    f.q = 0.5;
    return f;
}

// Flat in the same way as the low shelf. The frequency of 1000 holds until a profile from 1 to 4,
// a caller or a setup replaces it.
Filter GroupModel::defaultHighShelf()
{
    Filter f;
    f.type = "HISHELF";
    f.frequency = 1000.0;
    f.gain = 0.0;
    f.q = 0.5;
    return f;
}

GroupModel::GroupModel() : Group_LP_Shelve (defaultLowShelf()), Group_HP_Shelve (defaultHighShelf()) {}

// Delegates to the default constructor, so whatever is not copied below has its default:
// Group_Sensitivity is 0, engine is null and sectionsComplete is true whichever way `full` is set.
// The new group needs its engine set before it can send anything itself.
GroupModel::GroupModel (const GroupModel& other, bool full) : GroupModel()
{
    VolumePreset1 = other.VolumePreset1;
    VolumePreset2 = other.VolumePreset2;
    Group_Crossover_GlobalMode = other.Group_Crossover_GlobalMode;
    Group_BE_XOMin = other.Group_BE_XOMin;
    Group_BE_XOMax = other.Group_BE_XOMax;
    Group_BE_Mode = other.Group_BE_Mode;
    Group_Microphone_Serial = other.Group_Microphone_Serial;
    Group_Crossover = other.Group_Crossover;
    Group_Audio = other.Group_Audio;
    TuneFit_Cloud = other.TuneFit_Cloud;
    Group_SymmetricalEQ = other.Group_SymmetricalEQ;

    // A derived group skips this part and so starts with the default name, flat shelves,
    // GroupDelayCompensation 2 and a calibration marked as not done. A new field has to be added
    // above or in here, or copies silently lose it.
    if (full)
    {
        Video_Delay = other.Video_Delay;
        GroupDelayCompensation = other.GroupDelayCompensation;
        VolumeMute = other.VolumeMute;
        VolumeDim = other.VolumeDim;
        SubwooferBypass = other.SubwooferBypass;
        Group_Name = other.Group_Name;
        calibratedBy = other.calibratedBy;
        Group_Calibrated = other.Group_Calibrated;
        Calibration_Description = other.Calibration_Description;
        Group_RoomProfile_MidRange = other.Group_RoomProfile_MidRange;
        Group_RoomProfile_Strength = other.Group_RoomProfile_Strength;
        Group_RoomProfile = other.Group_RoomProfile;
        ReferenceLevelActive = other.ReferenceLevelActive;
        Loudness_Signal_Level = other.Loudness_Signal_Level;
        Loudness_Target_Level = other.Loudness_Target_Level;
        Loudness_Calibrated_Level = other.Loudness_Calibrated_Level;
        Group_LP_Shelve = other.Group_LP_Shelve;
        Group_HP_Shelve = other.Group_HP_Shelve;
    }

    // Nothing is sent while copying: every clone starts without an address.
    for (const auto& m : other.models)
        models.push_back (DeviceModelFactory::clone (*m, full));
}

// Takes the models down from last to first, an order the vector's own destructor does not promise.
GroupModel::~GroupModel()
{
    while (! models.empty())
        models.pop_back();
}

// ---- models ----

void GroupModel::setDeviceToGroup (Device* device)
{
    if (device == nullptr)
        return;

    // The factory decides three things from the model string: the class of the model, how its
    // default channels are set, and whether the string was recognised. The raw pointer is taken
    // before the move, because choice.model is empty afterwards.
    auto choice = DeviceModelFactory::forModelString (device->modelString);
    DeviceModel* model = choice.model.get();
    models.push_back (std::move (choice.model));
    // The model gets the engine the group has at this moment. Changing the group's engine later
    // does not reach models already added.
    model->engine = engine;

    // Only the firstDefault case uses the device's own first channel. With a default of 2 the
    // model gets 2, 0, 0, 0, while all3 and first3 ignore it, and unset leaves the channels as the
    // model's constructor made them.
    const int first = device->defaultChannels[0];
    switch (choice.channels)
    {
        case DeviceModelFactory::Channels::firstDefault:
            model->setDefaultAES_EBU_Channel (first, 0, 0, 0, true, false);
            break;
        case DeviceModelFactory::Channels::none0000:
            model->setDefaultAES_EBU_Channel (0, 0, 0, 0, true, false);
            break;
        case DeviceModelFactory::Channels::all3:
            model->setDefaultAES_EBU_Channel (3, 3, 3, 3, true, false);
            break;
        case DeviceModelFactory::Channels::first3:
            model->setDefaultAES_EBU_Channel (3, 0, 0, 0, true, false);
            break;
        case DeviceModelFactory::Channels::unset:
            break;
    }

    // A device with an unknown model string still gets a model, so it keeps its place in the
    // group, but it does not take part: sendRoomTuningFilters passes over it.
    model->groupOn = choice.recognised;
    model->deviceId = device->deviceId;
    model->setDelay (0, false);
    model->setLevelSensitivity (0, false);
    // Brings the new unit to the group's phase linearity setting, so this value must already be
    // loaded or copied when devices are added.
    model->setGroupDelayCompensation (GroupDelayCompensation, false);
}

// ---- setup-file block ----

void GroupModel::writeTo (juce::OutputStream* out, const juce::String& key, const juce::String& value)
{
    SetupText::writeLine (out, key, value);
}

void GroupModel::writeTo (juce::OutputStream* out, const char* key, const juce::String& value)
{
    SetupText::writeLine (out, key, value);
}

// Writes the whole block, from the name to Group_End. Most keys may move, as read finds them by
// name, but three orders are fixed: the three value lines directly after each shelf marker, the
// units directly after Group_Nodes, and Group_End last.
void GroupModel::write (juce::OutputStream* out)
{
    using SetupText::number;
    // Booleans are stored as 1 or 0, the form read takes back through toBool.
    auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };

    // Free texts go through singleLine because read takes one key and value per line, so a line
    // break inside a text would cut it in two.
    writeTo (out, "Group_Name:", SetupText::singleLine (Group_Name));
    writeTo (out, kDashKey, "");
    writeTo (out, "Group_Calibrated:", SetupText::singleLine (Group_Calibrated));
    writeTo (out, "Calibration_Description:", SetupText::singleLine (Calibration_Description));
    writeTo (out, "TuneFit_Cloud:", flag (TuneFit_Cloud));
    writeTo (out, "ReferenceLevelActive:", flag (ReferenceLevelActive));
    writeTo (out, "Loudness_Signal_Level:", juce::String (Loudness_Signal_Level));
    writeTo (out, "Loudness_Target_Level:", juce::String (Loudness_Target_Level));
    writeTo (out, "Loudness_Calibrated_Level:", number (Loudness_Calibrated_Level));
    writeTo (out, "VolumePreset1:", number (VolumePreset1));
    writeTo (out, "VolumePreset2:", number (VolumePreset2));
    writeTo (out, "VolumeMute:", flag (VolumeMute));
    writeTo (out, "VolumeDim:", flag (VolumeDim));
    writeTo (out, "SubwooferBypass:", flag (SubwooferBypass));
    writeTo (out, "Video_Delay:", juce::String (Video_Delay));
    writeTo (out, "Group_Sensitivity:", SetupText::oneDecimal (Group_Sensitivity));
    writeTo (out, "Group_Microphone_Serial:", SetupText::singleLine (Group_Microphone_Serial));
    writeTo (out, "Group_Crossover:", juce::String (Group_Crossover));
    writeTo (out, "Group_Crossover_GlobalMode:", flag (Group_Crossover_GlobalMode));
    writeTo (out, "Group_BE_XOMin:", juce::String (Group_BE_XOMin));
    writeTo (out, "Group_BE_XOMax:", juce::String (Group_BE_XOMax));
    writeTo (out, "Group_BE_Mode:", juce::String (Group_BE_Mode));
    writeTo (out, "GroupDelayCompensation:", juce::String (GroupDelayCompensation));
    writeTo (out, "Group_RoomProfile:", juce::String (Group_RoomProfile));
    writeTo (out, "Group_RoomProfile_MidRange:", juce::String (Group_RoomProfile_MidRange));
    writeTo (out, "Group_RoomProfile_Strength:", juce::String (Group_RoomProfile_Strength));
    // Each shelf takes four lines: a marker with the value 1, then frequency, gain and sample
    // rate. read ignores the keys of the last three and counts them by position, so a line added
    // or swapped here must be matched there.
    for (auto* shelf : { &Group_LP_Shelve, &Group_HP_Shelve })
    {
        writeTo (out, shelf == &Group_LP_Shelve ? "Group_LP_Shelve:" : "Group_HP_Shelve:", "1");
        writeTo (out, "Frequency:", number (shelf->frequency));
        writeTo (out, "Gain:", number (shelf->gain));
        writeTo (out, "SR:", number (shelf->sampleRate));
    }
    writeTo (out, "Group_SymmetricalEQ:", juce::String (Group_SymmetricalEQ));
    writeTo (out, "Group_Audio:", juce::String (Group_Audio));
    // readNodeList stops after this many Class sections, so the number must equal the sections
    // written below. Dropping a model from the loop without lowering the count would make the
    // reader run on to Group_End.
    writeTo (out, "Group_Nodes:", juce::String ((int) models.size()));
    writeTo (out, " ", "");
    for (auto& m : models)
        m->write (out);
    writeTo (out, "Group_End:", "");
    writeTo (out, " ", "");
}

void GroupModel::readFrom (juce::InputStream* in, SetupField* key, SetupField* value)
{
    SetupText::splitLine (in, key, value);
}

// Replaces the models with up to `count` sections and returns whether it met Group_End itself.
// With a count of 2 and two sections it returns false, and read goes on to find Group_End. With a
// count of 3 and only two sections it meets Group_End while looking for the third, sets
// endedInside and returns true, so that read does not run on into the next group.
bool GroupModel::readNodeList (juce::InputStream* in, int count, bool& endedInside)
{
    models.clear();
    SetupField key, value;
    int classes = 0;
    while (classes < count && ! SetupText::atEnd (in))
    {
        readFrom (in, &key, &value);
        if (SetupText::isKey (key, "Class"))
        {
            // Counted before the section is read, so a section cut short still uses up its place
            // and the count keeps matching the file.
            ++classes;
            auto model = DeviceModelFactory::forClassName (value);
            // Set before read, so the model has its engine while it loads its section.
            model->engine = engine;
            if (model->read (in))
                models.push_back (std::move (model));
            else
                sectionsComplete = false;   // cut short: the setup was not read completely
        }
        else if (SetupText::isKey (key, "Group_End"))
        {
            endedInside = true;
            return true;
        }
    }
    return false;
}

// Reads line by line until Group_End and returns false when the input runs out first. Keys it does
// not know are skipped, and a key missing from the block leaves its field as it was, which on a
// new group is the default. Values already read stay in the fields even when the result is false.
// sectionsComplete is never set back to true here, so it describes a single read of a new object.
bool GroupModel::read (juce::InputStream* in)
{
    using namespace SetupText;
    bool complete = false;
    // Tells a stored value from the constructor's 2, which would otherwise stand for a block
    // without the key.
    bool sawDelayCompensation = false;
    // True when Group_End came before all announced units. The missing-key rule after the loop is
    // then not applied, and GroupDelayCompensation keeps the value it had.
    bool endedInNodeList = false;
    SetupField key, value;

    while (! complete && ! atEnd (in))
    {
        readFrom (in, &key, &value);

        if (SetupText::isKey (key, "Group_Name")) Group_Name = value;
        else if (SetupText::isKey (key, "Group_Calibrated")) Group_Calibrated = value;
        else if (SetupText::isKey (key, "Calibration_Description")) Calibration_Description = value;
        else if (SetupText::isKey (key, "TuneFit_Cloud")) TuneFit_Cloud = toBool (value);
        else if (SetupText::isKey (key, "ReferenceLevelActive")) ReferenceLevelActive = toBool (value);
        else if (SetupText::isKey (key, "Loudness_Signal_Level")) Loudness_Signal_Level = toInt (value);
        else if (SetupText::isKey (key, "Loudness_Target_Level")) Loudness_Target_Level = toInt (value);
        else if (SetupText::isKey (key, "Loudness_Calibrated_Level")) Loudness_Calibrated_Level = toDecimal (value);
        else if (SetupText::isKey (key, "VolumePreset1")) VolumePreset1 = toDecimal (value);
        else if (SetupText::isKey (key, "VolumePreset2")) VolumePreset2 = toDecimal (value);
        else if (SetupText::isKey (key, "VolumeMute")) VolumeMute = toBool (value);
        else if (SetupText::isKey (key, "VolumeDim")) VolumeDim = toBool (value);
        else if (SetupText::isKey (key, "SubwooferBypass")) SubwooferBypass = toBool (value);
        else if (SetupText::isKey (key, "Video_Delay")) Video_Delay = toInt (value);
        else if (SetupText::isKey (key, "Group_Sensitivity")) Group_Sensitivity = (float) decimalValue (value, false);   // no decimal comma here
        else if (SetupText::isKey (key, "Group_Microphone_Serial")) Group_Microphone_Serial = value;
        else if (SetupText::isKey (key, "Group_Crossover")) Group_Crossover = toInt (value);
        else if (SetupText::isKey (key, "Group_Crossover_GlobalMode")) Group_Crossover_GlobalMode = toBool (value);
        else if (SetupText::isKey (key, "Group_BE_XOMin")) Group_BE_XOMin = toInt (value);
        else if (SetupText::isKey (key, "Group_BE_XOMax")) Group_BE_XOMax = toInt (value);
        else if (SetupText::isKey (key, "Group_BE_Mode")) Group_BE_Mode = toInt (value);
        else if (SetupText::isKey (key, "GroupDelayCompensation"))
        {
            GroupDelayCompensation = toInt (value);
            sawDelayCompensation = true;
        }
        else if (SetupText::isKey (key, "Group_RoomProfile")) Group_RoomProfile = toInt (value);
        else if (SetupText::isKey (key, "Group_RoomProfile_MidRange")) Group_RoomProfile_MidRange = toInt (value);
        else if (SetupText::isKey (key, "Group_RoomProfile_Strength")) Group_RoomProfile_Strength = toInt (value);
        else if (SetupText::isKey (key, "Group_LP_Shelve") || SetupText::isKey (key, "Group_HP_Shelve"))
        {
            // The three lines after the marker count by position, whatever their keys.
            Filter& shelf = SetupText::isKey (key, "Group_LP_Shelve") ? Group_LP_Shelve : Group_HP_Shelve;
            // Must take exactly three lines, as write puts out after the marker. One more would
            // swallow the next setting. Type and Q are not in the block and stay as they are.
            readFrom (in, &key, &value);
            shelf.frequency = toDecimal (value);
            readFrom (in, &key, &value);
            shelf.gain = toDecimal (value);
            readFrom (in, &key, &value);
            shelf.sampleRate = toInt (value);
        }
        else if (SetupText::isKey (key, "Group_SymmetricalEQ")) Group_SymmetricalEQ = toInt (value);
        else if (SetupText::isKey (key, "Group_Audio")) Group_Audio = toInt (value);
        else if (SetupText::isKey (key, "Group_Nodes")) complete = readNodeList (in, toInt (value), endedInNodeList);
        else if (SetupText::isKey (key, "Group_End")) complete = true;
    }

    // Files from before phase linearity was stored mean "off".
    if (complete && ! endedInNodeList && ! sawDelayCompensation)
        GroupDelayCompensation = 1;
    return complete;
}

// ---- group operations ----

void GroupModel::setGroupSineGenerator (int address, int frequency, bool first, bool second)
{
    // Broadcast always goes out; a single unit only while it holds its address.
    if (engine == nullptr)
        return;
    if (address != 0xFF && (address < 2 || address > 124 || engine->ridTable[address] == 0))
        return;
    // Built in the group's own messageBuffer and sent at once. Two calls running at the same time
    // would overwrite each other's message.
    TestSignals::setGeneration2 (&messageBuffer, address, false, false, true, false, false, false, false, false, first,
                                 second, 46, frequency);
    engine->Send (&messageBuffer);
}

// Starts the test tone on a subwoofer and a monitor with one message. Each unit's command is built
// as a frame of its own, in the form its generation takes, sealed with a check sequence and packed
// into a carrier. Classes outside the two lists, a null device or a device without a model mean
// that no message goes out.
void GroupModel::setGroupSineGeneratorDual (int subwooferAddress, int monitorAddress, Device* subwoofer,
                                            Device* monitor, int frequency)
{
    if (engine == nullptr)
        return;
    // Gives an empty string for a null device or a null model. No branch below matches an empty
    // class, so the branches that reach through subwoofer->model or monitor->model only run when
    // both pointers are set.
    auto classOf = [] (Device* d) {
        return d != nullptr && d->model != nullptr ? d->model->className : juce::String();
    };
    const juce::String subClass = classOf (subwoofer);
    const juce::String monClass = classOf (monitor);

    vrkMessageBuffer sub, mon;
    bool haveSub = true, haveMon = true;

    if (subClass == "SubwooferGen2")
        TestSignals::setGeneration2 (&sub, subwooferAddress, false, false, true, false, false, false, true, true, false,
                                     false, 46, frequency);
    else if (subClass == "SubwooferGen1")
    {
        subwoofer->model->setTestSignal (false, false, false, true, false, false, false, true, true, 46, frequency);
        TestSignals::setGeneration1Sub (&sub, subwooferAddress, false, false, true, false, false, false, true, true, 46,
                                        frequency);
    }
    else
        haveSub = false;

    if (monClass == "TwowayGen2" || monClass == "ThreewayGen2")
        TestSignals::setGeneration2 (&mon, monitorAddress, false, false, true, false, false, false, true, true, false,
                                     false, 46, frequency);
    else if (monClass == "TwowayGen1" || monClass == "ThreewayGen1" || monClass == "ThreewayGen1_1")
    {
        monitor->model->setInput (0, false, false, true, true);
        TestSignals::setGeneration1 (&mon, monitorAddress, false, false, true, false, false, false, true, true,
                                     frequency);
    }
    else
        haveMon = false;

    // Both generators start together or not at all: one alone is no phase reference.
    if (! haveSub || ! haveMon)
        return;

    // Each inner frame carries its own check sequence (no flag, no escaping).
    auto seal = [] (vrkMessage& m) {
        // The length counts three bytes beyond the payload, and the first two of them hold the
        // check sequence, high byte first. A length of 12 gives n = 9: the sequence covers bytes 0
        // to 8, goes into bytes 9 and 10, and 11 bytes are returned, leaving out the last one.
        const int n = m.length - 3;
        const uint16_t crc = vrkVNetEngine::crc16 (m.data, n);
        m.data[n] = (uint8_t) (crc >> 8);
        m.data[n + 1] = (uint8_t) crc;
        return n + 2;
    };
    const int subBytes = seal (sub.tx);
    const int monBytes = seal (mon.tx);

    vrkMessageBuffer carrier;
    carrier.tx.clear();
    carrier.rx.clear();
    for (int b : { 0x01, 0x15, 0x05, 0x0B, 0x00, 0x00, 0x0F, 0xA0 })
        carrier.tx.put ((uint8_t) b);
    // Each inner frame follows its own length, the subwoofer's first. The length is a single byte,
    // so a sealed frame may have at most 255 bytes.
    carrier.tx.put ((uint8_t) subBytes);
    for (int i = 0; i < subBytes; ++i)
        carrier.tx.put (sub.tx.data[i]);
    carrier.tx.put ((uint8_t) monBytes);
    for (int i = 0; i < monBytes; ++i)
        carrier.tx.put (mon.tx.data[i]);
    // Adds the same three bytes that seal takes off. With two inner frames of 11 bytes the payload
    // is 8 + 12 + 12 = 32 bytes and the length 35.
    carrier.tx.length = carrier.tx.position + 3;
    engine->Send (&carrier);
}

// The model with the least room sets the limit for the whole group, less one: rooms of 40, 25 and
// 60 give 24. With no model that counts, or a smallest room of 1 or less, the result is 10. Models
// that do not take part in the group count as well, since groupOn is not looked at.
int GroupModel::getMaximumVDCDelay()
{
    int smallest = 0;
    bool counted = false;
    for (auto& m : models)
    {
        if (m->className == "AesEbuDev" || m->className == "AesEbuDevGen2" || m->className == "UnKnowDevice")
            continue;
        const int room = m->getMaximumVDCDelay();
        // The first room is taken as it is. Comparing it with the starting 0 would make 0 the
        // smallest for every group.
        smallest = counted ? std::min (smallest, room) : room;
        counted = true;
    }
    if (! counted || smallest <= 1)
        return 10;
    return smallest - 1;
}

// Stores before sending, so the group's shelves hold the new values even when no model takes part.
void GroupModel::setGlobalRoomTuningFilters_v2 (Filter lf, Filter hf)
{
    Group_LP_Shelve = lf;
    Group_HP_Shelve = hf;
    sendRoomTuningFilters (lf, hf);
}

void GroupModel::sendRoomTuningFilters (Filter lf, Filter hf)
{
    for (auto& m : models)
    {
        if (! m->groupOn)
            continue;
        // Only frequency and gain are passed on, not type, Q or sample rate. f and g are filled
        // again before each call, so a change made to them by one call would not reach the next
        // shelf or model.
        float f = (float) lf.frequency, g = (float) lf.gain;
        m->setLoShelve (0, f, g, false);
        f = (float) hf.frequency;
        g = (float) hf.gain;
        m->setHiShelve (0, f, g, false);
    }
}

// The number is stored even when profileShelves does not know it. The shelves then keep their
// values.
void GroupModel::applyProfile (int profile)
{
    Group_RoomProfile = profile;
    profileShelves (profile, Group_LP_Shelve, Group_HP_Shelve);
}

// Changes only what a profile names. The low shelf's frequency is never touched, and profile 0
// flattens the gains but leaves the high frequency: after profile 2 (6000, -4), profile 0 gives
// 6000 with gain 0. An unknown number changes nothing.
void GroupModel::profileShelves (int profile, Filter& low, Filter& high)
{
    switch (profile)
    {
        case 0: low.gain = 0; high.gain = 0; break;
        case 1: low.gain = 0; high.frequency = 6000; high.gain = -2; break;
        case 2: low.gain = 0; high.frequency = 6000; high.gain = -4; break;
        case 3: low.gain = 0; high.frequency = 6000; high.gain = 3; break;
        case 4: low.gain = 0; high.frequency = 8000; high.gain = -14; break;
        default: break;
    }
}

// applyProfile must come first, since the shelves passed on are the ones it has just changed. They
// are passed by value, so storing them again in the group alters nothing.
void GroupModel::setProfile_v2 (int profile)
{
    applyProfile (profile);
    setGlobalRoomTuningFilters_v2 (Group_LP_Shelve, Group_HP_Shelve);
}

// The coefficients are calculated in the group's own shelves first, so the copies returned already
// carry them. The low shelf is always first.
std::vector<Filter> GroupModel::getFilterVector()
{
    Group_LP_Shelve.calculateCoeff();
    Group_HP_Shelve.calculateCoeff();
    return { Group_LP_Shelve, Group_HP_Shelve };
}
