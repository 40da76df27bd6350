/*
 * Finds firmware images by name in the program's binary resources, behind a store that can be
 * swapped through an atomic pointer.
 */
#include "FirmwareImages.h"

#include "BinaryData.h"

#include <atomic>

namespace
{
class EmbeddedImages : public FirmwareImages
{
public:
    const char* find (const juce::String& name, int& size) const override
    {
        int found = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), found);
        if (data != nullptr)
            size = found;
        return data;
    }
};

std::atomic<const FirmwareImages*> installed { nullptr };
} // namespace

const FirmwareImages& FirmwareImages::embedded()
{
    static const EmbeddedImages images;
    return images;
}

const FirmwareImages& FirmwareImages::current()
{
    const FirmwareImages* images = installed.load();
    return images != nullptr ? *images : embedded();
}

const FirmwareImages* FirmwareImages::install (const FirmwareImages* images)
{
    // Swaps and returns the old pointer in one step. Nothing is copied or owned, so an installed
    // store must outlive its use.
    return installed.exchange (images);
}
