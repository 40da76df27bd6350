#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainController;

// The application's 22 numbered commands: their names and default keys, and
// what the level, mute, dim, bypass and group commands (1..19) do to the
// controller. The application object registers them and runs 20..22 itself.
namespace AppCommands
{
constexpr int count = 22;
constexpr int lastControlCommand = 19;
constexpr float levelStepDB = 0.5f;

struct Row
{
    const char* shortName;
    const char* description;
    int keys[2]; // key codes taken with the command modifier; 0 for none
};

// The row of ids 1..22; nullptr for any other id.
const Row* find (int id);

// Fills name, description, category "Button", no flags and the default keys;
// leaves info unchanged for ids outside 1..22.
void fillInfo (int id, juce::ApplicationCommandInfo& info);

// Runs one of commands 1..19 on the controller and announces the change
// through its broadcasters. True for ids 1..19 (also when the command finds
// nothing to do), false for any other id.
bool performControl (int id, MainController* controller);
} // namespace AppCommands
