#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class Adapter;
class Device;
class JobProgress;

// One firmware update of one loudspeaker or of the adapter: the work of the
// update window's worker. It checks availability again, pauses the
// controller's poll (the adapter's busy flag), prepares the image and runs
// the updater of the unit's generation, then lets the poll resume.
//
// Nothing is erased, written or uploaded unless an image was found and, for
// the first generation, its text parsed without error. `succeeded` is true
// only when every step of the transfer succeeded.
class FirmwareUpdateJob
{
public:
    // Exactly one of device and adapter is set. pollOwner is the controller's
    // adapter, whose busy flag pauses the poll; systemFolder receives the
    // first generation's stored-settings backups.
    FirmwareUpdateJob (Device* device, Adapter* adapter, Adapter* pollOwner, const juce::File& systemFolder);

    void run (JobProgress& progress);

    bool succeeded() const { return success; }
    // The unit as the user knows it: the device's name, or the adapter.
    juce::String unitName() const;
    // A unit's name as the report gives it (the controller's lock held).
    static juce::String nameOf (const Device& device);
    // The last step the updater showed (its failure when it failed).
    juce::String lastStep() const { return step; }

private:
    bool updateDevice (JobProgress& progress);
    bool updateGen1 (JobProgress& progress);
    bool updateGen2 (JobProgress& progress);
    bool updateAdapter (JobProgress& progress);

    Device* device;
    Adapter* adapter;
    Adapter* pollOwner;
    juce::File systemFolder;
    bool success = false;
    juce::String step;
};
