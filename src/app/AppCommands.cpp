#include "AppCommands.h"

#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"

#include <mutex>

namespace AppCommands
{
namespace
{
// Cmd is the command modifier: Ctrl on Linux.
const Row rows[count] {
    { "Toggle Mute", "Toggle mute state", { ' ', 'M' } },
    { "Toggle Dim", "Toggle Dim state", { 'D', 0 } },
    { "Set Preset 1", "Set Preset 1 state", { 'P', 0 } },
    { "Set Preset 2", "Set Preset 2 state", { 'L', 0 } },
    { "Toggle BM Bypass", "Toggle BM Bypass state", { 'B', 0 } },
    { "Volume up", "Step volume up", { juce::KeyPress::upKey, 0 } },
    { "Group up", "Step group up", { juce::KeyPress::rightKey, 0 } },
    { "Volume down", "Step volume down", { juce::KeyPress::downKey, 0 } },
    { "Group down", "Step group down", { juce::KeyPress::leftKey, 0 } },
    { "Activate group 1", "Activate group 1", { '1', 0 } },
    { "Activate group 2", "Activate group 2", { '2', 0 } },
    { "Activate group 3", "Activate group 3", { '3', 0 } },
    { "Activate group 4", "Activate group 4", { '4', 0 } },
    { "Activate group 5", "Activate group 5", { '5', 0 } },
    { "Activate group 6", "Activate group 6", { '6', 0 } },
    { "Activate group 7", "Activate group 7", { '7', 0 } },
    { "Activate group 8", "Activate group 8", { '8', 0 } },
    { "Activate group 9", "Activate group 9", { '9', 0 } },
    { "Activate group 10", "Activate group 10", { '0', 0 } },
    { "Hide UI", "Hide UI", { 0, 0 } },
    { "Resume UI", "Resume UI", { 0, 0 } },
    { "Keypress enable disable", "Keypress enable disable", { 0, 0 } },
};

// A measurement microphone plugged into a running adapter holds the level:
// a level step must not spoil a measurement.
bool microphoneHoldsLevel (const MainController& c)
{
    return c.adapter != nullptr && ! c.adapter->busy && c.adapter->micCounter == Adapter::kMicConnectedCount;
}

void stepLevel (MainController& c, float stepDB)
{
    // Also kept as the setup's level, as a knob step is; worked out in the
    // level's turn, so a level set meanwhile is the one stepped from.
    c.level().stepBy (stepDB, false);
    c.level().volumeBroadcaster.sendChangeMessage();
}

void activateGroup (MainController& c, int group)
{
    // An id outside the setup's groups is refused by the controller; the
    // change runs beside the message thread and announces itself.
    c.changeGroupBeside (group, false, false);
}
} // namespace

const Row* find (int id)
{
    return id >= 1 && id <= count ? &rows[id - 1] : nullptr;
}

void fillInfo (int id, juce::ApplicationCommandInfo& info)
{
    const auto* row = find (id);
    if (row == nullptr)
        return;
    info.setInfo (row->shortName, row->description, "Button", 0);
    for (auto key : row->keys)
        if (key != 0)
            info.addDefaultKeypress (key, juce::ModifierKeys::commandModifier);
}

bool performControl (int id, MainController* controller)
{
    if (id < 1 || id > lastControlCommand)
        return false;
    if (controller == nullptr)
        return true;

    auto& c = *controller;
    auto* setup = c.setup.get();

    switch (id)
    {
        // The state in effect at the press's turn turned over, on the task
        // thread like the main panel's click: the store into the group takes
        // the controller's lock, which a measurement holds for a capture.
        case 1:
            ControllerTasks::shared().post ([controller] { controller->level().toggleMute (false); });
            break;
        case 2:
            ControllerTasks::shared().post ([controller] { controller->level().toggleDim(); });
            break;
        case 3:
        case 4:
            // In its turn on the task thread, after what was asked before it
            // (the Group Preset menu's store, a group change): the preset of
            // the group active then, read under the controller's lock.
            c.presetBeside (id == 3 ? 1 : 2, c.setupGeneration.load());
            break;
        case 5:
            // For the setup in place now and the group active at its turn;
            // its pauses, its turn and the units' need of bass management
            // (read under the controller's lock) beside the message thread.
            c.bypassBeside (std::nullopt, c.bypassOrigin(), true);
            break;
        case 6:
            if (! microphoneHoldsLevel (c))
                stepLevel (c, levelStepDB);
            break;
        case 8:
            if (! microphoneHoldsLevel (c))
                stepLevel (c, -levelStepDB);
            break;
        case 7:
        case 9:
            if (setup != nullptr)
                c.stepGroupBeside (id == 7 ? 1 : -1);
            break;
        default: // 10..19: group presets 1..10
            activateGroup (c, id - 9);
            break;
    }
    return true;
}
} // namespace AppCommands
