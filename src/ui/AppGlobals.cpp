/*
 * Defines the storage for the shell's shared globals, the pointers null until assigned.
 */
#include "AppGlobals.h"

juce::SplashScreen* splash = nullptr;
juce::File logfile;
juce::Logger* logger = nullptr;
RNXSettings* applicationProperties = nullptr;
juce::ApplicationCommandManager* commandManager = nullptr;
bool appMinimizedToTray = false;
InstanceChannel* instanceChannel = nullptr;
