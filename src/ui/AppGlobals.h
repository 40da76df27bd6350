#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class InstanceChannel;
class RNXSettings;

// Process-wide objects of the application shell. They are created and deleted
// by the application object on the message thread, in the order of its
// start-up and shutdown, and read by every view.
extern juce::SplashScreen* splash;                   // deletes itself after start-up
extern juce::File logfile;                           // "rnx4.log"
extern juce::Logger* logger;                         // the framework's current logger (BesideLog)
extern RNXSettings* applicationProperties;           // the settings file
extern juce::ApplicationCommandManager* commandManager; // the application's commands and keys
extern bool appMinimizedToTray;                      // true while the user interface is hidden
extern InstanceChannel* instanceChannel;              // this copy's single-instance channel, or nullptr
