#pragma once

#include <juce_core/juce_core.h>

// Where the firmware updaters find an image by its label. The product reads
// the images embedded in the program (resources/firmware); tests install a
// store of synthetic images for the labels of the tables.
class FirmwareImages
{
public:
    virtual ~FirmwareImages() = default;

    // The bytes of the image of exactly this name, valid while the store
    // lives, or nullptr (size untouched) when there is none.
    virtual const char* find (const juce::String& name, int& size) const = 0;

    bool contains (const juce::String& name) const
    {
        int size = 0;
        return find (name, size) != nullptr;
    }

    // The program's embedded images.
    static const FirmwareImages& embedded();
    // The store the updaters use: the embedded images unless another was installed.
    static const FirmwareImages& current();
    // Installs a store (nullptr: the embedded images again); returns the one it replaces.
    static const FirmwareImages* install (const FirmwareImages* images);
};
