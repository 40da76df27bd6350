#pragma once

#include <juce_core/juce_core.h>

class Device;
class RNXSetup;

// A replacement unit takes over the place, the settings and the calibration
// of an offline unit of the same model: the two devices exchange their ids,
// every group preset's models follow, and the calibration files kept under
// the old serial in the group data folders are copied to the new one. The
// files under the old serial stay.
namespace SpeakerSwap
{
// The exchange of identities (ids, the replacement's barcode and initialised
// flag, every group's models). False, nothing changed, when the target is
// identified on the network, the models differ or both are the same device.
bool exchangeIdentities (RNXSetup& setup, Device& target, Device& replacement);

// The suffixes of one unit's files of the local optimiser, in copy order.
const juce::StringArray& localResultSuffixes();

// The cloud result's entry for serial `from` ("uid", the first such entry
// of "speaker") now names `to`; the file is written again whole (a
// temporary and a rename) with every other member as it was. False, the
// file untouched, when it cannot be read, is refused as outside JSON (too
// large or too deep) or is not a JSON object.
bool renameInCloudResult (const juce::File& json, const juce::String& from, const juce::String& to);

// A file the swap may copy from: directly inside folder and no symbolic link
// (which could lead out of the setup's data folder). Targets are safe by the
// copy itself, which replaces a link rather than writing through it.
bool isPlainEntryOf (const juce::File& folder, const juce::File& file);
} // namespace SpeakerSwap
