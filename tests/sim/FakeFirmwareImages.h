/*
 * Answers firmware lookups from memory: it installs itself as the store in use when made and puts
 * back the one it displaced when it goes, so nested stores must end in reverse order.
 */
#pragma once

#include "firmware/FirmwareImages.h"

#include <map>
#include <vector>

// A store of synthetic firmware images, installed for the updaters while it lives.
class FakeFirmwareImages : public FirmwareImages
{
public:
    FakeFirmwareImages() { previous = FirmwareImages::install (this); }
    ~FakeFirmwareImages() override { FirmwareImages::install (previous); }

    void add (const juce::String& name, std::vector<uint8_t> bytes) { images[name] = std::move (bytes); }
    void add (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto* b = static_cast<const uint8_t*> (bytes.getData());
        images[name] = std::vector<uint8_t> (b, b + bytes.getSize());
    }

    // The pointer leads into the stored vector, so it holds until that name is added again or the
    // store goes. An unknown name gives null and leaves size untouched.
    const char* find (const juce::String& name, int& size) const override
    {
        auto it = images.find (name);
        if (it == images.end())
            return nullptr;
        size = (int) it->second.size();
        return reinterpret_cast<const char*> (it->second.data());
    }

private:
    std::map<juce::String, std::vector<uint8_t>> images;
    const FirmwareImages* previous = nullptr;
};
