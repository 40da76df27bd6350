#pragma once

#include <juce_core/juce_core.h>

// The user settings as the controller and the cloud client see them: text
// values by key. A value that cannot be read reads as the default.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    virtual juce::String get (const juce::String& key, const juce::String& defaultValue = {}) const = 0;
    virtual void set (const juce::String& key, const juce::String& value) = 0;
};
