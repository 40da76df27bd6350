#pragma once

#include "MonitorSettingsComponent.h"

// Settings of a first-generation monitor: the same controls and behaviour as
// the second-generation monitor pop-up, on a 300 x 230 panel.
class MonGen1SettingsComponent : public MonitorSettingsComponent
{
public:
    MonGen1SettingsComponent (Device* device, juce::Component* parent);
};
