/*
 * Represents one unit on the control network: it reads the unit's identity, polls it, and turns
 * its place in the room into group-mode commands. initData comes first and sets the id by which
 * the address table is searched; after that Send_Poll keeps or gives up the address. Position and
 * group calls change placeState and the model's groupOn flag, then call updateStatus, which runs a
 * state machine that sends the matching code through GroupMode. Without a model, the position,
 * group and status calls return early. Queries, polls and barcode reads share messageBuffer, so a
 * reply must be used before the next request is built.
 */
#include "Device.h"

#include "DeviceModel.h"
#include "RoomPlace.h"
#include "SetupText.h"
#include "firmware/FlashUpdateGen1.h"
#include "firmware/FlashUpdateGen2.h"
#include "vrkVNetEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Writes a text only when it changes: a view may be reading it on another thread.
void keepText (juce::String& field, const juce::String& value)
{
    if (field != value)
        field = value;
}

// Matched exactly and with case, so a new variant such as a further suffix needs its own entry;
// initData refuses a unit whose model is not listed.
const char* const kAcceptedModels[] = {
    // monitors 46xx
    "4630A", "4630AC", "4635A", "4640A", "4645A", "4650A", "4650AC", "4650CF", "4650DF", "4655A", "4610C", "4620A",
    "4670A",
    // subwoofers and KX
    "3160A", "KX3161A", "3170A", "3171A", "3250A", "3260A", "3270A", "3271A", "3280A", "3282A", "KX Monitor",
    // monitors 6xxx
    "6140A", "6150A", "6160A", "6220A", "6230A", "6231A", "6240A", "6241A", "6250A", "6251A", "6251B", "6261A",
    "6262A", "6330A",
    // digital interfaces
    "5540A", "5540B",
    // woofer systems
    "R550A", "R540A",
    // others
    "T470A", "2510B", "2510R", "2510",
};

const char* const kExtraGainModels[] = {
    "6251A", "4645A", "4650A", "4630A", "4630AC", "4640A", "4635A",
    "T470A", "3280A", "3282A", "R550A", "R540A", "6251B", "6261A",
};

const char* const kDipModels[] = {
    "4650CF", "4650DF", "3160A", "KX3161A", "3170A", "3171A", "3260A", "3270A", "3271A", "3280A",
    "6140A",  "6150A",  "6160A", "6240A",   "6250A", "6251A", "6251B", "6231A", "6241A", "6261A",
    "4610C",  "T470A",  "4620A", "4670A",   "6262A", "2510B", "2510R", "2510",
};

// Compared with the model's className, not the model text. A listed class uses the
// GetDeviceString2 query, gets clip, protection and peak values, and has its state machine run
// only while unitState is 1.
const char* const kSecondGenerationClasses[] = {
    "SubwooferGen2", "TwowayGen2", "ThreewayGen2", "WooferExtensionGen2", "AesEbuDev", "AesEbuDevGen2",
};

template <size_t N>
bool isOneOf (const juce::String& text, const char* const (&list)[N])
{
    return std::any_of (std::begin (list), std::end (list), [&text] (const char* s) { return text == s; });
}

bool containsAny (const juce::String& text, std::initializer_list<const char*> parts)
{
    // A substring match with case, unlike the exact isOneOf: "4650" matches "4650A" and "4650CF"
    // alike.
    return std::any_of (parts.begin(), parts.end(), [&text] (const char* s) { return text.contains (s); });
}

const char* const kKXMonitor = "KX Monitor";
const char* const kKXSubwoofer = "KX3161A";

// Splits at every separator, keeping empty parts.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    // "1..2" gives "1", "" and "2", and an empty text gives one empty part, so part numbers stay
    // tied to the separators counted.
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const int at = text.indexOfChar (start, separator);
        if (at < 0)
        {
            parts.add (text.substring (start));
            return parts;
        }
        parts.add (text.substring (start, at));
        start = at + 1;
    }
}

// The build number of a second-generation unit is the fourth part of its
// micro version (leading white space ignored); false when it has fewer parts.
bool buildNumberOf (const juce::String& microVersion, juce::String& build)
{
    const auto parts = splitKeepingEmpty (SetupText::trimLeading (microVersion), '.');
    if (parts.size() < 4)
        return false;
    build = parts[3];
    return true;
}

// The payload of a reply: the bytes between the two header bytes and the CRC.
int payloadLength (const vrkMessage& rx)
{
    // Five bytes of a reply are framing: a length of 12 leaves 7, and one of 3 gives 0 instead of
    // a negative count. The capacity limit keeps readers inside the buffer when the length is
    // larger.
    return std::max (0, std::min (rx.length, rx.capacity) - 5);
}
} // namespace

Device::Device() = default;
Device::~Device() = default;

bool Device::isAcceptedModel (const juce::String& modelString)
{
    return isOneOf (modelString, kAcceptedModels);
}

bool Device::isSecondGenerationClass (const juce::String& className)
{
    return isOneOf (className, kSecondGenerationClasses);
}

juce::String Device::modelClass() const
{
    // A missing model gives an empty name, which is in no class list, so callers need no null
    // check of their own.
    return model != nullptr ? model->className : juce::String();
}

bool Device::getHasExtraGain() const
{
    return isOneOf (modelString, kExtraGainModels);
}

bool Device::getHasDips() const
{
    return isOneOf (modelString, kDipModels);
}

// ---------------------------------------------------------------- identity

bool Device::initData (juce::int64 id)
{
    // The id must be set before the query, because queryFirstGeneration looks for it in ridTable
    // to find the address.
    deviceId = id;
    if (! QuerySoftware())
        return false;
    // This also stops a new unit that did not answer: the query then returns true with an empty
    // model text, which is not in the list.
    if (! isAcceptedModel (modelString))
        return false;

    // These types override what the unit reported; pictureKeyFor and setPosition choose by them.
    // Models not named here keep the reported type.
    if (modelString.contains ("5540"))
        typeCode = "9";
    else if (modelString == "R550A" || modelString == "R540A")
        typeCode = "4";
    else if (modelString == "3250A")
        typeCode = "1";

    name = modelString + " - " + juce::String (deviceId);
    initialised = true;
    // A negative ring means unplaced: updateStatus then holds the group flag off and setGroupAudio
    // selects no input.
    XPos = -1;
    YPos = -1;
    ZPos = 1;
    return true;
}

bool Device::QuerySoftware()
{
    // Depends on the model object's class. Before a model is attached the class name is empty, so
    // the first-generation path is taken.
    if (isSecondGenerationClass (modelClass()))
        return querySecondGeneration();

    if (modelString == kKXMonitor)
    {
        // A passive monitor has no node; its texts come from the code that made it.
        buildInfoLine();
        return true;
    }
    return queryFirstGeneration();
}

bool Device::querySecondGeneration()
{
    // Read into copies: the poll asks again whenever a unit takes an address,
    // and the views read these texts meanwhile, so a text is only written
    // when it changed.
    juce::String modelText = modelString, type = typeCode, hardware = hardwareVersion,
                 micro = microVersion, dsp = dspVersion;
    const bool answered = engine != nullptr
                          && engine->GetDeviceString2 (rid, &modelText, &type, &hardware, &micro, &dsp);
    // A unit already known keeps all its texts when it fails to answer. One without a model text
    // goes on and returns true, so the caller must still check the model.
    if (! answered && modelString.isNotEmpty())
        return false;

    if (modelText == "R550A" || modelText == "R540A")
        type = "4";
    if (modelText == "5540A" || modelText == "5540B")
        type = "9";
    // The result is ignored on purpose of the fallback: if the micro version has fewer than four
    // parts, dsp stays as the unit reported it.
    buildNumberOf (micro, dsp);
    keepText (modelString, modelText);
    keepText (typeCode, type);
    keepText (hardwareVersion, hardware);
    keepText (microVersion, micro);
    keepText (dspVersion, dsp);

    buildInfoLine();
    return true;
}

bool Device::queryFirstGeneration()
{
    // This path finds the unit by its id, not by rid: it runs before the
    // device has been given its address.
    int address = 0;
    // Id 0 is left out because Send_Poll frees an address by writing 0 into its slot, so a search
    // for 0 would find a free address.
    if (engine != nullptr && deviceId != 0)
    {
        // The table is compared in 32 bits, so only the low half of the id takes part. The loop
        // ends at the first match, as address is then no longer 0.
        const auto wanted = (uint32_t) (deviceId & 0xFFFFFFFF);
        for (int a = vrkVNetEngine::kFirstUnitAddress; a <= vrkVNetEngine::kLastUnitAddress && address == 0; ++a)
            if (engine->ridTable[a].load() == wanted)
                address = a;
    }

    bool answered = false;
    if (address != 0)
    {
        buildRequest ({ (uint8_t) address, 0x22 });
        engine->Send (&messageBuffer);
        // Ten bytes in all mean at least five of payload; a shorter reply counts as no answer even
        // when acknowledged.
        answered = messageBuffer.rx.length >= 10 && messageBuffer.acknowledged();
    }

    if (! answered)
    {
        // A known unit keeps its texts and reports failure. With no model text yet, the info line
        // is built from what there is and the call succeeds.
        if (modelString.isNotEmpty())
            return false;
        buildInfoLine();
        return true;
    }

    // Five fields of at most eight characters; a blank or a period ends a
    // field and is consumed. A ninth character starts the next field. The
    // reader never goes past the payload.
    const uint8_t* payload = messageBuffer.rx.data + 2;
    // For example, "4650CF 3 1.2.345" fills the five fields with "4650CF", "3", "1", "2" and
    // "345". When the payload runs out early, the remaining fields are empty and overwrite the old
    // texts.
    const int n = payloadLength (messageBuffer.rx);
    juce::String fields[5];
    int i = 0;
    for (auto& field : fields)
    {
        int taken = 0;
        while (i < n && taken < 8)
        {
            const uint8_t c = payload[i++];
            if (c == ' ' || c == '.')
                break;
            // Zero bytes are skipped without ending the field or counting towards its eight
            // characters.
            if (c == 0)
                continue;
            field += juce::String::charToString ((juce::juce_wchar) c);
            ++taken;
        }
    }
    keepText (modelString, fields[0]);
    keepText (typeCode, fields[1]);
    keepText (hardwareVersion, fields[2]);
    keepText (microVersion, fields[3]);
    keepText (dspVersion, fields[4]);
    buildInfoLine();
    return true;
}

juce::String Device::userPlaceState() const
{
    // One copy is taken so that the test and the returned text agree even if placeState changes in
    // between. A solo the user did not set is reported as "normal".
    const juce::String place = placeState;
    return place == "soloed" && ! soloedByUser ? juce::String ("normal") : place;
}

juce::String Device::titleText() const
{
    // A barcode of blanks counts as none. Otherwise the title is the name, " - ", the barcode, "/"
    // and the id.
    if (barcode.trim().isEmpty())
        return name;
    return name + " - " + barcode + "/" + juce::String (deviceId);
}

void Device::buildInfoLine()
{
    // Has to run after a change to any of the five texts, since getUpdateAvailable looks only at
    // this line and never at the single fields.
    keepText (infoLine, modelString + " " + typeCode + " " + hardwareVersion + " " + microVersion + " " + dspVersion);
}

juce::String Device::kxSuffix (int output)
{
    // Outputs count from 1 and go in pairs: 1 gives 1.0 and "1A", 2 gives 1.5, cut to 1, and "1B",
    // 3 gives "2A".
    const int pair = (int) std::trunc (output * 0.5 + 0.5);
    return juce::String (pair) + (output % 2 != 0 ? "A" : "B");
}

juce::String Device::getSerialString()
{
    // Worked out at each call, nothing stored: views on other threads ask too.
    auto serial = juce::String (deviceId);
    // The output suffix tells apart passive monitors that carry the same id: output 3 adds
    // "_KX_2A".
    if (modelString == kKXMonitor)
        serial += "_KX_" + kxSuffix (kxOutput);
    return serial;
}

void Device::setSerial (juce::int64 id)
{
    // Only the id changes, not the address. ownsAddress compares ridTable with this id, so if the
    // table does not hold the new one, the next Send_Poll treats the unit as lost.
    deviceId = id;
}

void Device::Send_ReadBarcode()
{
    // Address 0 means the unit has none, and the passive monitor has no node to ask; in both cases
    // the barcode stays as it was.
    if (rid == 0 || modelString == kKXMonitor || engine == nullptr)
        return;

    buildRequest ({ (uint8_t) rid.load(), 0x19, 0x01 });
    engine->Send (&messageBuffer);

    const int n = payloadLength (messageBuffer.rx);
    // A refused reply, or one with under five payload bytes, keeps the earlier barcode instead of
    // emptying it.
    if (! messageBuffer.acknowledged() || n < 5)
        return;

    const uint8_t* payload = messageBuffer.rx.data + 2;
    juce::String text;
    // The text ends at the first zero byte or at the end of the payload, so a reply without a
    // terminator is not read past its end.
    for (int i = 0; i < n && payload[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) payload[i]);
    barcode = text.toUpperCase();
}

int Device::getUpdateAvailable (juce::String* status)
{
    // A pure lookup on the info line: the tiles ask while they paint, so
    // nothing shared is written here (the update window makes the updater).
    juce::String ignored;
    // Gives the updaters a real target when the caller wants no status text.
    if (status == nullptr)
        status = &ignored;
    const juce::String cls = modelClass();
    if (cls == "TwowayGen1" || cls == "ThreewayGen1" || cls == "ThreewayGen1_1")
        return FlashUpdateGen1::getUpdateAvailable (infoLine, status);
    if (isSecondGenerationClass (cls))
        return FlashUpdateGen2::getUpdateAvailable (infoLine, status);
    // Reached by classes of neither generation and by a device without a model; status is then
    // left as it was.
    return -1;
}

void Device::buildRequest (std::initializer_list<uint8_t> bytes)
{
    // Clearing the receive side as well drops the previous reply, so it cannot be mistaken for an
    // answer to this request.
    messageBuffer.tx.clear();
    messageBuffer.rx.clear();
    for (auto b : bytes)
        messageBuffer.tx.put (b);
    // The length counts three bytes beyond those written here: the two-byte poll request has
    // length 5, and the three-byte barcode request has length 6.
    messageBuffer.tx.length = (int) bytes.size() + 3;
}

// ---------------------------------------------------------------- status

bool Device::ownsAddress (int address) const
{
    // The range tests must stay in front of the table access, as they keep the index valid.
    return engine != nullptr && address >= vrkVNetEngine::kFirstUnitAddress
           && address <= vrkVNetEngine::kLastUnitAddress
           && (juce::int64) engine->ridTable[address].load() == deviceId;
}

void Device::updateStatus()
{
    if (model == nullptr)
        return;

    // An unplaced unit cannot be in the group, whatever set the flag before; this runs ahead of
    // the state machine, which reads it.
    if (XPos < 0)
        model->groupOn = false;

    // A model whose address now belongs to another unit loses it here.
    if (model->canSend() && (unitState == 1 || ! isSecondGenerationClass (model->className)))
        runStateMachine();

    // Done even when nothing could be sent, so the picture follows the identity of a unit that is
    // off line.
    pictureKey = pictureKeyFor (typeCode, modelString, pictureKey);
}

void Device::runStateMachine()
{
    // The flag, LED setting and state are read once for the whole pass. A branch that writes
    // placeState therefore takes effect at the next updateStatus: "normal" outside the group with
    // led false sends 7 and becomes "groupoff", and the next pass sends 5, then 7.
    const bool inGroup = model->groupOn;
    const bool led = ledOff != 0;
    const juce::String state = placeState;

    // (audible, modeBit1, modeBit2, modeBit3); the code is 1 when silent plus 2, 4, 8.
    if (state == "notplaced" || state.isEmpty())
        GroupMode (false, true, true, false, false);                          // 7
    else if (state == "layout")
        GroupMode (false, false, true, false, false);                         // 5
    else if (state == "layout_flashing")
    {
        GroupMode (false, false, true, true, false);                          // 13
        GroupMode (true, false, true, true, false);                           // 12
    }
    else if (state == "layout_flashing_mute")
        GroupMode (false, false, true, true, false);                          // 13
    else if (state == "normal")
    {
        if (! inGroup)
        {
            placeState = "groupoff";
            if (led)
                GroupMode (false, false, false, true, false);                 // 9
            else
                GroupMode (false, true, true, false, false);                  // 7
        }
        else if (led)
            GroupMode (true, false, false, true, false);                      // 8
        else
            GroupMode (true, false, true, false, false);                      // 4
    }
    else if (state == "normal_flashing")
        GroupMode (true, false, true, true, false);                           // 12
    else if (state == "muted")
    {
        // Outside the group, "muted" and "soloed" send nothing and keep their state, unlike
        // "normal" and "ingroup", which fall back to "groupoff".
        if (inGroup)
            GroupMode (false, true, false, false, false);                     // 3
    }
    else if (state == "soloed")
    {
        if (inGroup)
            GroupMode (true, false, true, false, false);                      // 4
    }
    else if (state == "ingroup")
    {
        if (inGroup)
            GroupMode (false, false, true, false, false);                     // 5
        else
        {
            placeState = "groupoff";
            GroupMode (false, true, true, false, false);                      // 7
        }
    }
    else if (state == "ingroup_flashing")
    {
        if (inGroup)
            GroupMode (false, false, true, true, false);                      // 13
        else
        {
            placeState = "groupoff_flashing";
            GroupMode (false, true, true, true, false);                       // 15
        }
    }
    else if (state == "groupoff")
    {
        if (led)
            GroupMode (false, false, false, true, false);                     // 9
        else
        {
            // Two codes go out in this order, so the unit is left in 7, the same code that
            // "notplaced" sends.
            GroupMode (false, false, true, false, false);                     // 5
            GroupMode (false, true, true, false, false);                      // 7
        }
    }
    else if (state == "groupoff_flashing")
        GroupMode (false, true, true, true, false);                           // 15
}

void Device::GroupMode (bool audible, bool modeBit1, bool modeBit2, bool modeBit3, bool)
{
    // Checks the model's own address and connection, because the request below goes out through
    // the model and not through this device's rid and engine.
    if (model == nullptr || ! model->canSend())
        return;

    // For these two only audible counts; the mode bits are dropped, so 4, 8 and 12 all restore the
    // model's own level.
    if (modelString == kKXMonitor || modelString == kKXSubwoofer)
    {
        // The passive monitor and its subwoofer have no group mode: silence is a level.
        const double level = audible ? model->getLevelSensitivity() : -120.0;
        model->setLevelSensitivity (level, true);
        return;
    }

    // For example, silent with the first two bits set gives 1 + 2 + 4 = 7, and audible with the
    // last two gives 4 + 8 = 12.
    const int code = (audible ? 0 : 1) + (modeBit1 ? 2 : 0) + (modeBit2 ? 4 : 0) + (modeBit3 ? 8 : 0);
    // The address the guard has just checked; the reply is not evaluated.
    vrkMessageBuffer b;
    // A local buffer is used so that the reply held in messageBuffer is not overwritten by a
    // status change.
    b.tx.put ((uint8_t) model->rid);
    b.tx.put (0x2B);
    b.tx.put ((uint8_t) code);
    b.tx.length = 6;
    model->engine->Send (&b);
}

void Device::setGroupAudio (int mode)
{
    if (model == nullptr)
        return;
    // Any negative coordinate counts as unplaced: the flag is cleared, but no input is selected
    // and no status is sent.
    if (XPos < 0 || YPos < 0 || ZPos < 0)
    {
        model->groupOn = false;
        return;
    }

    // Both helpers only prepare: they select the input and set placeState, and the updateStatus
    // call at the end sends the group code. "layout" sends 5 whether or not groupOn is set.
    auto leaveGroup = [this] {
        model->groupOn = false;
        model->setInput (0, false, false, false, false);
        placeState = "groupoff";
    };
    auto select = [this] (int input) {
        model->setInput (input, false, false, false, false);
        placeState = "layout";
    };

    if (mode == 4)
    {
        // These models do not take part in mode 4, so they are put on input 0 and leave the group;
        // the others select input 4.
        if (modelString == "3160A" || modelString == "3170A" || modelString == "3171A" || modelString == "5540A"
            || modelString == "5540B" || modelString == kKXSubwoofer || modelString == kKXMonitor)
            leaveGroup();
        else
        {
            model->setInput (4, false, false, false, false);
            model->setDigitalInputMode (0, false);
            placeState = "layout";
        }
    }
    else if (modelString == "6220A")
        leaveGroup();
    else if (modelString == "3160A" || modelString == "3170A" || modelString == "3171A")
    {
        // setPosition leaves groupOn off for these models unless asked to keep it, so it has to be
        // switched on here.
        select (3);
        model->groupOn = true;
    }
    else if (modelString == "5540A" || modelString == "5540B" || modelString == kKXSubwoofer)
        select (3);
    else if (modelString == kKXMonitor)
        select (defaultChannels[0]);
    else
        select (model->getDefaultAES_EBU_Channel (1));

    updateStatus();
}

bool Device::Send_Poll()
{
    // The address is read once, so the ownership test, the request and the freed slot all refer to
    // the same one.
    const int address = rid;
    if (address != 0 && ownsAddress (address))
    {
        // With no node to ask, the passive monitor counts as present for as long as its address is
        // still its own.
        if (modelString == kKXMonitor)
            return true;

        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // The exchange escapes the request in place: build it for every attempt.
            buildRequest ({ (uint8_t) address, 0x08 });
            engine->Send (&messageBuffer);
            if (messageBuffer.acknowledged())
                return true;
        }
        // After two unanswered attempts the slot is emptied and the address given up, so later
        // polls skip the exchange and fail at once until a new address is assigned.
        engine->ridTable[address] = 0;
        rid = 0;
    }

    // Runs only at the first failure after initData. unitState has to be 0 before updateStatus, so
    // that the state machine is not run for a second-generation unit that is gone.
    if (initialised)
    {
        unitState = 0;
        initialised = false;
        updateStatus();
    }
    unitState = 0;
    return false;
}

bool Device::getClipON() const
{
    // For other classes the flag is ignored and the answer is false; getProtectionON works the
    // same way.
    return isSecondGenerationClass (modelClass()) && clipOn;
}

bool Device::getProtectionON() const
{
    return isSecondGenerationClass (modelClass()) && protectionOn;
}

int Device::getDAPeak() const
{
    // -999 stands for "no reading", as the output levels are used for second-generation classes
    // only.
    if (! isSecondGenerationClass (modelClass()))
        return -999;
    const int o1 = outputLevel1, o2 = outputLevel2, o3 = outputLevel3;
    return o1 > o3 ? o1 : std::max (o2, o3);
}

juce::String Device::pictureKeyFor (const juce::String& typeCode, const juce::String& m, const juce::String& current)
{
    // The type decides first and the model text refines it. An unknown type returns the current
    // key, so a unit whose identity is still empty keeps its picture.
    if (typeCode == "9")
    {
        if (m.equalsIgnoreCase ("5540a"))
            return "D5540";
        if (m.equalsIgnoreCase ("5540b"))
            return "D5540B";
        return current;
    }
    if (typeCode == "1")
        return m.contains ("3282") ? "x3282" : "Subwoofer3900";
    if (typeCode == "2")
    {
        if (containsAny (m, { "4610", "4620", "4670", "6262" }))
            return "x4670";
        if (m.contains ("T470"))
            return "T470";
        if (m.contains ("2510"))
            return "2510";
        return "Twoway6900";
    }
    if (typeCode == "3")
    {
        // Special cases must come before the general ones: "4650CF" is caught here, "4650AC" by
        // the plain "4650" test, and "4645A" only by the "46" prefix.
        if (containsAny (m, { "4650CF", "4650DF", "4655", "4635", "4640" }))
            return "Threeway4650CF";
        if (m.contains ("4630"))
            return "Threeway4630";
        if (m.contains ("4650"))
            return "Threeway4650";
        if (m.startsWith ("46"))
            return "Threeway4600";
        if (m.contains ("6160"))
            return "Threeway6160";
        if (containsAny (m, { "6261", "6251", "6241", "6231" }))
            return "Threeway6251";
        return "Twoway6900";
    }
    // The model test catches these systems under a type not handled above; types 9, 1, 2 and 3
    // have already returned.
    if (typeCode == "4" || containsAny (m, { "R550", "R540" }))
        return "woofersystem";
    return current;
}

// ---------------------------------------------------------------- position

void Device::setPosition (int ring, int place, int layer, int keepActive, bool)
{
    // Without a model the position is not stored either, so the call has to be repeated once a
    // model exists.
    if (model == nullptr)
        return;

    XPos = ring;
    YPos = place;
    ZPos = layer;
    name = modelString;

    auto testGeneratorOff = [this] {
        model->setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
    };

    // Both must be negative to remove the unit. The name is then the bare model text, and channel
    // and calibration group stay as they were.
    if (ring < 0 && place < 0)
    {
        placeState = "notplaced";
        updateStatus();
        testGeneratorOff();
        updateStatus();
        return;
    }

    // The channel of a place is sent and kept with the model, so that the
    // digital group mode selects it later.
    juce::String label;
    int channel = 0;
    const bool labelled = RoomPlace::channelLabel (ring, place, label, channel);
    // Types 1 and 9 are left out because their channels do not follow the place. For models listed
    // further down, the channel sent here is replaced by a fixed one.
    if (labelled && typeCode != "1" && typeCode != "9" && modelString != kKXMonitor)
        model->setDefaultAES_EBU_Channel (channel, 0, 0, 0, true, false);

    // A place without a calibration group leaves the model's previous group in place.
    int group = 0;
    if (RoomPlace::calibrationGroup (ring, place, group))
        model->calibrationGroupId = group;

    const bool placed = ring >= 0 && place >= 0 && layer >= 0;
    // With keepActive set, a placed unit keeps its earlier flag, but a negative coordinate still
    // clears it. Without it, placing a unit puts it in the group, unless a model branch below
    // decides otherwise.
    model->groupOn = placed && (keepActive != 0 ? model->groupOn : true);

    const bool keep = keepActive != 0;
    if (modelString == "3250A" || modelString == "3260A" || modelString == "3270A" || modelString == "3280A"
        || modelString == "3282A")
    {
        // Replaces what the place gave: these models use group 0 and channel 3 wherever they
        // stand.
        model->calibrationGroupId = 0;
        model->setDefaultAES_EBU_Channel (3, 0, 0, 0, true, false);
        if (! keep)
            model->groupOn = true;
    }
    else if (modelString == "3160A" || modelString == "3170A" || modelString == "3171A"
             || modelString == kKXSubwoofer)
    {
        model->calibrationGroupId = 0;
        // All four selections go to channel 3, and a new placement starts outside the group.
        model->setDefaultAES_EBU_Channel (3, 3, 3, 3, true, false);
        if (! keep)
            model->groupOn = false;
    }
    else if (modelString == kKXMonitor)
    {
        // Sends no channel, since the passive monitor has no node; setGroupAudio later picks its
        // input from defaultChannels.
        if (! keep)
            model->groupOn = false;
    }
    else if (modelString == "5540A")
    {
        model->setDefaultAES_EBU_Channel (3, 3, 3, 3, true, false);
        if (! keep)
            model->groupOn = false;
    }
    else if (modelString == "5540B")
    {
        model->setDefaultAES_EBU_Channel_24 (3, 3, 3, 3, 3, 3, 3, 3, true, false);
        if (! keep)
            model->groupOn = false;
    }
    else if (modelString == "6330A")
        model->setDefaultAES_EBU_Channel (3, 0, 0, 0, true, false);

    // Rebuilt from the model text, so moving a unit does not pile up labels. Passive monitors show
    // the output suffix in place of the model when the place has a label.
    if (modelString == kKXMonitor)
        name = (labelled ? label : modelString) + kxSuffix (kxOutput);
    else
        name = (labelled ? label : juce::String()) + modelString;

    // Set after the channels and group flag, so a newly placed unit gets silent code 13 whatever
    // its group flag. updateStatus runs on both sides of the generator command, which makes the
    // group code the last thing sent.
    placeState = "layout_flashing_mute";
    updateStatus();
    testGeneratorOff();
    updateStatus();
}

bool Device::writeTo (juce::OutputStream* stream, juce::String key, juce::String value)
{
    return SetupText::writeLine (stream, key, value);
}
