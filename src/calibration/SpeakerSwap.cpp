/*
 * Changes which serial a unit goes by in two places: in memory, across two devices and the group
 * models that refer to them, and in a JSON result file, where one entry's "uid" is rewritten. The
 * functions share no state and do not call one another, so the order of the steps is the caller's.
 */
#include "SpeakerSwap.h"

#include "controller/AtomicFile.h"
#include "controller/RNXSetup.h"
#include "network/DeviceModel.h"
#include "outside/OutsideJson.h"

bool SpeakerSwap::exchangeIdentities (RNXSetup& setup, Device& target, Device& replacement)
{
    if (&target == &replacement || target.initialised.load() || target.modelString != replacement.modelString)
        return false;

    // Both ids are copied first, because the setSerial calls change the devices they come from.
    const juce::int64 a = target.deviceId, b = replacement.deviceId;
    target.setSerial (b);
    replacement.setSerial (a);
    replacement.initialised = false;
    replacement.barcode = target.barcode;

    for (auto& group : setup.groups)
        for (auto& m : group->models)
        {
            // One pass with an else branch: with a = 10 and b = 20 a model at 10 becomes 20 and is
            // left there. Two passes in a row would turn it back to 10.
            if (m->deviceId == a)
                m->deviceId = b;
            else if (m->deviceId == b)
                m->deviceId = a;
            else
                continue;
            m->serialText = juce::String (m->deviceId);
        }
    return true;
}

const juce::StringArray& SpeakerSwap::localResultSuffixes()
{
    static const juce::StringArray suffixes { ".tt",    ".gra",   ".wav",   "_1.wav", "_2.wav", "_3.wav",
                                              ".gtd",   "_1.gtd", "_2.gtd", "_3.gtd", ".txt" };
    return suffixes;
}

bool SpeakerSwap::renameInCloudResult (const juce::File& json, const juce::String& from, const juce::String& to)
{
    if (! json.existsAsFile() || json.isSymbolicLink())
        return false;
    juce::var root;
    if (const auto parsed = OutsideJson::parseFile (json, root); parsed.failed() || ! root.isObject() || root.isArray())
    {
        if (parsed.failed())
            juce::Logger::writeToLog ("Refusing the cloud result " + json.getFileName() + ": " + parsed.getErrorMessage());
        return false;
    }

    auto renamed = [&] (juce::var& entry) {
        if (auto* o = entry.getDynamicObject(); o != nullptr && o->hasProperty ("uid") && o->getProperty ("uid").toString() == from)
        {
            o->setProperty ("uid", to);
            return true;
        }
        return false;
    };
    // Copying a var shares its array or object, so an edit made through speaker shows in the text
    // made from root below.
    juce::var speaker = root["speaker"];
    if (auto* list = speaker.getArray())
    {
        for (auto& entry : *list)
            if (renamed (entry))
                break;
    }
    else
        renamed (speaker);

    // The file is written even when no entry matched, so true means written, not that an entry was
    // renamed.
    const auto text = juce::JSON::toString (root);
    return AtomicFile::write (
        json, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }, 0644,
        AtomicFile::Links::replace);
}

bool SpeakerSwap::isPlainEntryOf (const juce::File& folder, const juce::File& file)
{
    // Existence is not checked: a missing name directly inside folder passes too.
    return folder != juce::File() && file.getParentDirectory() == folder && ! file.isSymbolicLink()
           && ! file.isDirectory();
}
