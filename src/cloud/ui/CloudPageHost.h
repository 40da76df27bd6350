#pragma once

#include <functional>

#include <juce_core/juce_core.h>

class Alerts;
class CloudClient;
class MainController;

// What the cloud setup and support pages need of the application.
struct CloudPageHost
{
    MainController& controller;
    CloudClient& cloud;
    Alerts& alerts;
    std::function<void()> showMainPanel;                    // replaces (and deletes) the page
    // Opens a setup file as the current one beside the message thread;
    // `read` follows on the message thread with whether it was read whole.
    std::function<void (const juce::String& path, std::function<void (bool read)> read)> openSetup;
};
