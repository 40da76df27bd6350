/*
 * Keeps the optimiser's request file as a JSON document that is read, changed in memory and
 * written back whole for each measurement. speaker builds a unit's entry from the device, and add
 * merges it: it takes the existing document or makes one from the header, updates the position
 * count, appends the entry at position 0, sorts the list and writes the result through AtomicFile.
 * No state is kept between calls, so the file itself carries the run from one position to the
 * next.
 */
#include "TuneFitRequest.h"

#include "controller/AtomicFile.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideJson.h"

namespace TuneFitRequest
{
namespace
{
juce::String typeName (const juce::String& code)
{
    // Codes 2 and 3 share one type name; a code outside 1 to 4 becomes "unknown" rather than an
    // error.
    if (code.equalsIgnoreCase ("1"))
        return "sub";
    if (code.equalsIgnoreCase ("2") || code.equalsIgnoreCase ("3"))
        return "mon";
    if (code.equalsIgnoreCase ("4"))
        return "ws";
    return "unknown";
}

juce::var newDocument (const Header& h, int position)
{
    // The var returned at the end takes shared ownership of the object, which is reference
    // counted, so nothing here deletes it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("setupname", h.setupName);
    o->setProperty ("groupname", h.groupName);
    o->setProperty ("groupdescription", h.groupDescription);
    o->setProperty ("roomdimensions", juce::Array<juce::var> { h.roomLength, h.roomWidth, h.roomHeight });
    o->setProperty ("micsn", h.micSerial);
    o->setProperty ("rnxversion", h.version);
    // juce::Time counts months from 0, hence the + 1. The numbers are not padded: a time of
    // 09:05:07 is written as 9:5:7.
    o->setProperty ("date", juce::String (h.time.getYear()) + "-" + juce::String (h.time.getMonth() + 1) + "-"
                                + juce::String (h.time.getDayOfMonth()));
    o->setProperty ("time", juce::String (h.time.getHours()) + ":" + juce::String (h.time.getMinutes()) + ":"
                                + juce::String (h.time.getSeconds()));
    o->setProperty ("nmultipoint", position);
    return juce::var (o);
}

// The file's document, or nothing when it is missing, unreadable or no object.
juce::var readDocument (const juce::File& file)
{
    juce::MemoryBlock content;
    // A link at the name is no request of ours: not read, and replaced by the write.
    if (! file.existsAsFile() || file.isSymbolicLink() || OutsideFile::read (file, content).failed())
        return {};
    juce::var parsed;
    // Valid JSON that is an array or a plain value is refused too, since add sets properties on
    // the top object.
    if (OutsideJson::parse (content.toString(), parsed).failed() || parsed.getDynamicObject() == nullptr)
        return {};
    return parsed;
}
} // namespace

juce::var speaker (Device& device, double level)
{
    auto* model = device.model;
    auto modelText = device.modelString;
    if (modelText == "2510R" || modelText == "2510")
        modelText = "2510B";
    const bool subwoofer = device.typeCode == "1";
    // Stays 0 in the entry when the device has no model to ask.
    int delayCode = 0;
    if (model != nullptr)
        model->getGroupDelayCompensation (&delayCode);

    auto* o = new juce::DynamicObject();
    o->setProperty ("uid", device.getSerialString());
    o->setProperty ("name", device.name);
    o->setProperty ("model", modelText);
    o->setProperty ("type", typeName (device.typeCode));
    o->setProperty ("generation", model != nullptr ? model->className : juce::String());
    o->setProperty ("splcategory", juce::String());
    o->setProperty ("firmwareversion", device.microVersion);
    o->setProperty ("sn", device.barcode);
    o->setProperty ("levelsweep", level);
    // A subwoofer gets class 0 whatever its model says, which sortBySympair leaves behind the
    // classes from 1 up.
    o->setProperty ("sympair", subwoofer || model == nullptr ? 0 : model->calibrationGroupId);
    o->setProperty ("subpair", 0);
    o->setProperty ("groupdelaycompensation", delayCode);
    return juce::var (o);
}

void sortBySympair (juce::Array<juce::var>& speakers)
{
    // Entries before `write` are in their final place. Each match moves to `write` and pushes the
    // ones between back by one, which keeps their order: classes 2, 0, 1, 2 become 1, 2, 0, 2
    // after n = 1 and 1, 2, 2, 0 after n = 2.
    int write = 0;
    for (int n = 1; n <= 100; ++n)
    {
        const juce::String wanted (n);
        for (int i = write; i < speakers.size(); ++i)
        {
            // Compared as text, so a class stored as the number 3 and one stored as "3" both
            // match; an absent one reads as 0 and is never moved forward.
            const auto& pair = speakers.getReference (i).getProperty ("sympair", 0);
            if (pair.toString() == wanted)
                speakers.move (i, write++);
        }
    }
}

bool add (const juce::File& file, const Header& header, const juce::var& entry, int position)
{
    auto document = readDocument (file);
    // Points into `document`, so it has to be fetched again after a new document is assigned.
    auto* top = document.getDynamicObject();
    if (top == nullptr)
    {
        document = newDocument (header, position);
        top = document.getDynamicObject();
    }
    else if (position > 0)
    {
        top->setProperty ("nmultipoint", position);
    }

    // Optional positions leave the list alone, so a unit is not entered again for each of them.
    if (position == 0 && entry.getDynamicObject() != nullptr)
    {
        if (auto* list = top->getProperty ("speakers").getArray())
            list->add (entry);
        else
            top->setProperty ("speakers", juce::Array<juce::var> { entry });
    }
    if (auto* list = top->getProperty ("speakers").getArray())
        sortBySympair (*list);

    const auto text = juce::JSON::toString (document, false);
    // The text goes out as UTF-8 without a byte order mark, with its line endings unchanged.
    return AtomicFile::write (
        file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }, 0644,
        AtomicFile::Links::replace);
}
} // namespace TuneFitRequest
