/*
 * Runs one firmware update, of a unit or of the adapter, and leaves the outcome in success and
 * step. run() picks the target, a device taking precedence over the adapter. First-generation
 * units get an Intel HEX image that is decoded here before the updater sees it; other units and
 * the adapter use an updater that is given only the image's label. When there is a poll owner, its
 * busy flag is set before the first check and cleared after the pause that follows the update.
 */
#include "FirmwareUpdateJob.h"

#include "FirmwareImages.h"
#include "jobs/JobProgress.h"
#include "FlashUpdateGen1.h"
#include "FlashUpdateGen2.h"
#include "Gen1ImageScrambler.h"
#include "IntelHexParser.h"
#include "network/Adapter.h"
#include "network/Device.h"

#include <cstring>
#include <vector>

namespace
{
// The adapter is always node 1 of the network.
const std::atomic<int> adapterAddress { Adapter::kAddress };

bool isFirstGenerationClass (const juce::String& cls)
{
    // Any class name not listed, an empty one included, takes the second-generation path.
    return cls == "TwowayGen1" || cls == "ThreewayGen1" || cls == "ThreewayGen1_1";
}
} // namespace

FirmwareUpdateJob::FirmwareUpdateJob (Device* d, Adapter* a, Adapter* owner, const juce::File& folder)
    : device (d), adapter (a), pollOwner (owner), systemFolder (folder)
{
}

juce::String FirmwareUpdateJob::nameOf (const Device& d)
{
    // A unit without a name, of model "6231A" and with id 5, becomes "6231A - 5".
    return d.name.isNotEmpty() ? d.name : d.modelString + " - " + juce::String (d.deviceId);
}

juce::String FirmwareUpdateJob::unitName() const
{
    if (device != nullptr)
        return nameOf (*device);
    return "RNX Adapter";
}

void FirmwareUpdateJob::run (JobProgress& progress)
{
    progress.setStatusMessage ("Updating firmware!");
    progress.setProgress (-1.0);
    if (pollOwner != nullptr)
        pollOwner->busy = true;

    // Cleared first, so a run with neither device nor adapter, or a repeated run, does not report
    // an earlier success.
    success = false;
    if (device != nullptr)
        success = updateDevice (progress);
    else if (adapter != nullptr)
        success = updateAdapter (progress);

    progress.wait (3000);
    progress.setStatusMessage ("Almost done...");
    if (pollOwner != nullptr)
        pollOwner->busy = false;
    progress.setProgress (-1.0);
    progress.wait (1000);
    progress.setProgress (1.0);
}

bool FirmwareUpdateJob::updateDevice (JobProgress& progress)
{
    juce::String status;
    // Only a negative result stops here; zero and positive values both go on to the update.
    if (device->getUpdateAvailable (&status) < 0)
    {
        step = "No firmware image for this unit.";
        return false;
    }
    return isFirstGenerationClass (device->modelClass()) ? updateGen1 (progress) : updateGen2 (progress);
}

bool FirmwareUpdateJob::updateGen1 (JobProgress& progress)
{
    // Made on first use and kept by the device, so the updater's state can still be read after
    // this job ends.
    if (device->flashGen1 == nullptr)
        device->flashGen1 = std::make_unique<FlashUpdateGen1>();
    FlashUpdateGen1& updater = *device->flashGen1;

    juce::String label;
    int size = 0;
    // Without a label no search is made; stored stays null and the run ends in the same "No
    // image!" branch as a failed search.
    const char* stored = FlashUpdateGen1::getFWLabel (device->infoLine, &label)
                             ? FirmwareImages::current().find (label, size)
                             : nullptr;
    // The updater gets the address of the busy flag, not its value, or null when there is no poll
    // owner.
    updater.prepare (device, device->engine, &progress, pollOwner != nullptr ? &pollOwner->busy : nullptr,
                     systemFolder);
    if (stored == nullptr || size <= 0)
    {
        updater.failed = 1;
        step = "No image!";
        return false;
    }
    // The false makes the stream read the bytes in place instead of copying them, so the image
    // store must live as long as the stream does.
    updater.imageStream = std::make_unique<juce::MemoryInputStream> (stored, (size_t) size, false);

    juce::MemoryBlock bytes;
    updater.imageStream->readIntoMemoryBlock (bytes);
    const juce::MemoryBlock text = Gen1ImageScrambler::descramble (bytes.getData(), bytes.getSize());

    // Starts as 0xFF so that addresses no record covers still have a defined value.
    std::vector<uint8_t> buffer (IntelHexParser::kBufferSize, 0xFF);
    // The updater takes the first kImageSize bytes: no record may lie beyond them.
    const auto parsed = IntelHexParser::parse (static_cast<const char*> (text.getData()), text.getSize(),
                                               buffer.data(), FlashUpdateGen1::kImageSize);
    if (parsed != IntelHexParser::ok)
    {
        updater.failed = 1;
        step = "Image damaged (" + juce::String ((int) parsed) + "): " + IntelHexParser::describe (parsed) + "!";
        juce::Logger::writeToLog ("\tFirmware image " + label + " not used: " + step);
        return false;
    }
    // Copied only once the whole text has parsed, so a damaged image does not reach the updater
    // even in part.
    std::memcpy (updater.image, buffer.data(), FlashUpdateGen1::kImageSize);

    if (! updater.setBarcode (device->barcode))
    {
        updater.failed = 1;
        step = "Barcode too long!";
        return false;
    }
    updater.monitorUpdate();
    step = updater.stepText;
    return updater.completed;
}

bool FirmwareUpdateJob::updateGen2 (JobProgress& progress)
{
    if (device->flashGen2 == nullptr)
        device->flashGen2 = std::make_unique<FlashUpdateGen2>();
    FlashUpdateGen2& updater = *device->flashGen2;

    juce::String label;
    updater.getFWLabel (device->infoLine, &label);
    if (! updater.initFlashUpdateGen2 (&device->rid, label, device->engine, &progress))
    {
        step = "No image!";
        return false;
    }
    updater.DoFlash();
    // DoFlash's outcome is read from failed: zero means success and keeps the last step's text,
    // any other value takes the failure text.
    step = updater.failed != 0 ? updater.failureText : updater.stepText;
    return updater.failed == 0;
}

bool FirmwareUpdateJob::updateAdapter (JobProgress& progress)
{
    // The adapter's updater already exists, so nothing is created here as it is for a unit.
    FlashUpdateGen2& updater = adapter->flashGen2;
    juce::String status;
    if (FlashUpdateGen2::getUpdateAvailable (adapter->getSoftwareversion(), &status) < 0)
    {
        step = "No firmware image for this unit.";
        return false;
    }
    juce::String label;
    updater.getFWLabel (adapter->getSoftwareversion(), &label);
    // The node address goes in as a pointer to an atomic, as a unit's rid does, which is why it is
    // a namespace constant and not a literal.
    if (! updater.initFlashUpdateGen2 (&adapterAddress, label, adapter->engine, &progress))
    {
        step = "No image!";
        return false;
    }
    updater.DoFlash();
    step = updater.failed != 0 ? updater.failureText : updater.stepText;
    return updater.failed == 0;
}
