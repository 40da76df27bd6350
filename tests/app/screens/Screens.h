#pragma once

#include "controller/MainController.h"
#include "SimNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The screenshot runner's registry. A page or window registers one maker of
// its component; the runner shows it in both themes, on an empty network and
// on a small room with units online, and writes one PNG per combination to
// build/screenshots/<name>-<dark|light>-<empty|full>.png.
namespace screens
{
struct Context
{
    MainController& controller;   // started, on the simulated network (also myController)
    sim::SimNetwork& network;     // the units it talks to
    bool dark;                    // the theme already applied
    bool full;                    // true: the room's units are online
};

struct Shot
{
    juce::String name;            // file name stem, e.g. "main-panel"
    int width = 900, height = 548;
    // Makes the component to draw. It may also change the controller or the
    // network first (mute, take a unit off line) to show a state.
    std::function<std::unique_ptr<juce::Component> (Context&)> make;
    // How long to let timers and the poll run before the picture is taken.
    int settleMs = 300;
};

// Registers a shot during static initialisation:
//   static screens::Register shot { { "main-panel", 900, 548, [] (screens::Context& c) { ... } } };
struct Register
{
    explicit Register (Shot shot);
};

std::vector<Shot>& all();
} // namespace screens
