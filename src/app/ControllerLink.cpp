#include "ControllerLink.h"

// The controller is not part of this build yet: until it is, the shell runs
// without one. No setup is loaded, no template exists, and the shutdown
// steps that act on a controller do nothing.
namespace ControllerLink
{
void create() {}
void createMidiHandler() {}
void initialize (const juce::String&) {}
void syncMidi() {}

void writeCurrentSetup() {}
void logoutIfNotStaying() {}
void standbyIfAutomaticShutDown() {}
void stopControllerThread() {}
void deleteMidiHandler() {}
void destroy() {}

bool setupLoaded() { return false; }
bool templateExists() { return false; }
bool importTemplate() { return false; }
void loadPrevious() {}
bool hasSetupFile() { return false; }
juce::String setupName() { return {}; }
float masterLevel() { return -130.0f; }
void fillMenuState (MenuBarState&) {}
} // namespace ControllerLink
