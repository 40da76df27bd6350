#pragma once

#include <functional>

#include "MenuBarState.h"

#include <juce_core/juce_core.h>

// Everything the shell asks of the controller, the MIDI handler and the
// current setup, in one place: the start-up and shutdown steps, the first-page
// choice and what the menus show.
class HidBackend;
class MidiPorts;

namespace ControllerLink
{
// The HID seam the controller is made with: the hidapi backend unless a
// tests-only build of the program hands in another before start-up.
void useHidBackend (HidBackend& backend);
// The MIDI devices' seam, likewise: the framework's ports unless one is
// handed in before the MIDI handler is made.
void useMidiPorts (MidiPorts& ports);

// ---- start-up, in order ----
void create();                                   // the controller, not yet started
void createMidiHandler();                        // the MIDI handler, listening to the settings
void initialize (const juce::String& version);   // engine, adapter link, setup, cloud identity; starts the thread
void syncMidi();                                 // the whole control state to the MIDI output

// ---- shutdown, in order ----
void endCopyClearing();                          // the start's clearing cut short, never waited for
bool prepareForQuit (bool save = true, const juce::String& whyNotSaved = {});          // setup written (false: it could not be), local logout, standby
void stopControllerThread();                     // before anything the thread may call is deleted
void waitForStartupWork();                       // before the settings it reads are deleted
void deleteMidiHandler();
void destroy();                                  // the controller (closes the adapter link)

// Before a quit: the setup written beside the message thread; `then` with
// the reason when its file could not be written, empty otherwise
// (MainController::saveBeforeQuitBeside).
void saveBeforeQuitBeside (std::function<void (const juce::String& reason)> then);
// A quit from its ask to its end or until given up: a Save As that ends
// unwritten meanwhile keeps the quit from writing in place
// (SetupFileOwner::watchSaveAsForQuit).
void watchSaveAsForQuit (bool watching);
// A quit with nobody to ask: that Save As is told at the next start.
bool noteSaveAsNotWrittenForNextStart();
bool noteFailedSaveAsForNextStart();
// The shutdown met a page's Confirm still on its way, whose follow-up the
// message loop will never deliver: a setup in no file is kept as confirmed
// (SetupFileOwner::confirmedInNoFile), so the shutdown tells it next start.
void confirmOnItsWayAtShutdown();
// The shutdown, its message loop gone: a Save As written whose follow-up
// never ran becomes the setup's file, recorded as the last used and in the
// recent list (SetupFileOwner::followUpSaveAsAtQuit); with `settingsLate`
// the setup's file recorded this run is noted until the settings land.
bool followUpSaveAsAtQuit (const std::function<bool()>& settingsWritten, bool settingsLate);
bool noteSetupNotSavedForNextStart();

// ---- pages and menus ----
bool setupLoaded();                              // the last used setup was read
bool templateExists();                           // the shared template setup file was there at the start
// The template setup copied into the setup files and read beside the
// message thread; `then (loaded)` follows on the message thread (at once,
// false, without a controller; never when the controller went meanwhile).
void importTemplate (std::function<void (bool loaded)> then);
// Reads the last used setup again beside the message thread; `then` follows
// on the message thread (not when the controller went meanwhile). A setup
// the user confirmed that is in no file is asked about first (`leaving`, see
// SetupOpening::loadPrevious): nothing is read when the answer keeps it.
void loadPrevious (std::function<void()> then,
                   std::function<void (const juce::String& reason, std::function<void (bool goOn)> answered)> leaving = {});
// The data folder of a last used setup of the previous version, which the
// start-up read, copied beside (the job window over the main window), then
// its converted file written (SetupOpening::convertAtStart).
void convertAtStart();
// True while a setup is being opened, read again or made new beside the
// message thread (its follow-up has not run yet).
bool openingSetup();
// True while an opened setup's group is being sent to the units (beside the
// message thread); done and total count the units.
bool groupPushProgress (int& done, int& total);
juce::String setupName();
float masterLevel();
// Settings > "MIDI Settings" and Setup > "Enable USB Controller"; false for any other item.
bool externalControlMenuItem (int menuIndex, int itemId);
void fillMenuState (MenuBarState& state);        // all but panelShown
} // namespace ControllerLink
