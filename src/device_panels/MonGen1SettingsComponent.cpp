/*
 * Hands the height 230 to the base constructor, which builds everything.
 */
#include "MonGen1SettingsComponent.h"

MonGen1SettingsComponent::MonGen1SettingsComponent (Device* unit, juce::Component* parent)
    : MonitorSettingsComponent (unit, parent, 230)
{
}
