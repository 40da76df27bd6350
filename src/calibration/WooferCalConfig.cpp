/*
 * Turns the setup's units into the optimiser's JSON document and puts it on disk. build walks the
 * unit list once, takes the initialised WooferExtensionGen2 units that have groupOn set, and lets
 * addPairs join them to their main units by serial. The caller's pairWritten table links the turns
 * of that walk: a partner listed early is marked there and passed over when its own turn comes.
 * write then replaces the file with the finished document.
 */
#include "WooferCalConfig.h"

#include "MirroredPartner.h"
#include "controller/AtomicFile.h"
#include "controller/GroupModel.h"
#include "controller/MicCorrectionFiles.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace WooferCalConfig
{
namespace
{
juce::var pair (const juce::String& weName, juce::int64 weId, const juce::String& weModel, const juce::String& mainName,
                juce::int64 mainId, const juce::String& mainModel, int gain)
{
    // The returned var holds the object by reference count, so nobody has to delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("WE_description", weName);
    o->setProperty ("WE_UID", weId);
    o->setProperty ("WE_model", weModel);
    o->setProperty ("Main_description", mainName);
    o->setProperty ("Main_UID", mainId);
    o->setProperty ("Main_model", mainModel);
    o->setProperty ("Gain", gain);
    return juce::var (o);
}

// One pair for each unit whose serial is the woofer extension's main serial.
void addPairs (juce::Array<juce::var>& pairs, const std::vector<Device*>& devices, int we,
               const UnitTable<int>& sweepLevels)
{
    Device& w = *devices[(size_t) we];
    // An extension without a model or a main serial adds no row, and neither does one whose main
    // unit is not in the list.
    const auto mainSerial = w.model != nullptr ? w.model->getSubwooferPhaseWith() : juce::String();
    if (mainSerial.isEmpty())
        return;
    for (auto* main : devices)
        if (main != nullptr && main->getSerialString() == mainSerial)
            pairs.add (pair (w.name, w.deviceId, w.modelString, main->name, main->deviceId, main->modelString,
                             sweepLevels.get (we)));
}
} // namespace

juce::var build (const std::vector<Device*>& devices, const GroupModel& group, const juce::String& micSerial,
                 UnitTable<bool>& pairWritten, const UnitTable<int>& sweepLevels)
{
    juce::Array<juce::var> pairs;
    for (int i = 0; i < (int) devices.size(); ++i)
    {
        Device* d = devices[(size_t) i];
        // pairWritten is read here but not cleared first, so marks the caller passes in keep units
        // out as well.
        if (d == nullptr || d->model == nullptr || d->model->className != "WooferExtensionGen2" || ! d->initialised
            || ! d->model->groupOn || pairWritten.get (i))
            continue;
        addPairs (pairs, devices, i, sweepLevels);

        const bool alone = d->XPos < 1 || d->YPos < 0 || d->typeCode == "1";
        const int partner = alone ? -1 : MirroredPartner::find (devices, *d);
        if (partner >= 0)
        {
            pairWritten.set (partner, true);
            addPairs (pairs, devices, partner, sweepLevels);
        }
        else
        {
            // Without a partner the same extension is listed again, so it fills as many rows as a
            // couple: with one main unit found, two identical rows.
            addPairs (pairs, devices, i, sweepLevels);
        }
    }
    // Added even when no unit qualified, so Pairs holds at least this one element.
    pairs.add (pair ("-", 0, "-", "-", 0, "-", 0));

    const auto microphone = MicCorrectionFiles::serialNumber (micSerial);

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("Positions", 1);
    entry->setProperty ("Microphone", microphone);
    entry->setProperty ("Cal_mode", group.Group_BE_Mode);
    entry->setProperty ("BassExtensionXOMIN", group.Group_BE_XOMin);
    entry->setProperty ("BassExtensionXOMAX", group.Group_BE_XOMax);
    // Takes the upper limit as well: limits of 50 and 100 give a BassExtensionXO of 100.
    entry->setProperty ("BassExtensionXO", group.Group_BE_XOMax);
    entry->setProperty ("Pairs", pairs);

    auto* placeholder = new juce::DynamicObject();
    placeholder->setProperty ("Positions", 1);
    placeholder->setProperty ("Microphone", microphone);
    placeholder->setProperty ("Cal_mode", group.Group_BE_Mode);
    // This is the text "null", written in quotes, not JSON's null value.
    placeholder->setProperty ("Pairs", "null");

    auto* top = new juce::DynamicObject();
    top->setProperty ("FileVersion", 1);
    top->setProperty ("Measurement", juce::Array<juce::var> { juce::var (entry), juce::var (placeholder) });
    return juce::var (top);
}

bool write (const juce::File& file, const juce::var& document)
{
    const auto text = juce::JSON::toString (document, false);
    // The text goes out as UTF-8 without a byte order mark, its line ends unchanged.
    return AtomicFile::write (
        file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }, 0644,
        AtomicFile::Links::replace);
}
} // namespace WooferCalConfig
