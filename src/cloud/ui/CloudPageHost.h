#pragma once

#include <functional>

#include <juce_core/juce_core.h>

class Alerts;
class MainController;

// What the cloud setup and support pages need of the application.
struct CloudPageHost
{
    MainController& controller;
    Alerts& alerts;
    std::function<void()> showMainPanel;                    // replaces (and deletes) the page
    std::function<bool (const juce::String& path)> openSetup; // reads a setup file as the current setup
};
