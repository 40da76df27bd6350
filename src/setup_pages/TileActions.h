#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ControllerTasks;
class Device;
class HexTestComponent;
class RNXSetup;

// What a press on a device tile does, by the page that holds the grid and the
// click mode, and the network work behind it. The network work (solo, mute,
// group membership, LEDs) runs on the controller task thread under the
// controller's lock; the tile repaints when it is done.
namespace TileActions
{
enum class Page { none, mainPanel, editGroup, calibrate, subAlign, weCal, refCal, layout, store };

// The nearest ancestor that is one of the pages, by component ID or name.
Page pageOf (const juce::Component& tile);
juce::Component* pageComponent (const juce::Component& tile, Page page);

// The action a click mode of the main panel asks for.
enum class Action { none, repaint, clearSoloMutes, muteDevice, soloDevice, soloAdd, openInfo, openEditor };
Action actionFor (const juce::String& clickMode, const juce::String& placeState, bool exclusive);

// Context menu of the main panel (ids 1..7); enabled states from the place state.
juce::PopupMenu buildContextMenu (const juce::String& placeState);
void runMenuItem (HexTestComponent& tile, int itemId);

// The press handler of a tile holding a device (an empty tile clears solos
// and mutes everywhere). The press is queued on the task thread when it is
// made and reads its unit there in its turn, so presses act in the order
// made; a window, menu or message it opens follows on the message thread.
void press (HexTestComponent& tile, const juce::MouseEvent& e);

// Solo from the context menu and the reference-level page: a soloed unit is
// muted instead. soloX: from the click modes; a soloed unit clears all.
void soloDevice (HexTestComponent& tile);
void soloXDevice (HexTestComponent& tile, bool exclusive);
void openAcousticEditor (HexTestComponent& tile);
// Inverts ShowLevelMeter and shows or hides the meters of the whole grid.
void toggleLevelMeters (HexTestComponent& tile);

// Runs `work` with the setup under the controller's lock beside the message
// thread, then `then` on the message thread. `work` belongs to the setup in
// place when it is posted: once another came in, it is dropped with the log
// line `dropped` (a line of its own when empty).
void runLocked (ControllerTasks& tasks, std::function<void (RNXSetup&)> work, std::function<void()> then = {},
                const juce::String& dropped = {});

// The acoustic editor's window for a unit, titled as given. Empty until the
// editor is connected: then the menu item is disabled and "edit" does nothing.
extern std::function<void (Device&, const juce::String& title)> acousticEditorOpener;

// The title of a per-unit window: prefix, name, barcode and device id.
juce::String unitWindowTitle (const juce::String& prefix, const Device& d);
} // namespace TileActions
