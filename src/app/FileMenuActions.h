#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The File menu's own items: New, Open..., the recent setups, Save,
// Save As... and the import of a previous-version setup (message thread).
// The cloud items and Exit are handled elsewhere.
namespace FileMenuActions
{
// Runs the item; false when the id is none of the above. `refreshMenus` is
// cleared when the item ends without the menus being rebuilt.
bool perform (int itemId, bool& refreshMenus);

// The cloud's open once its download has put the setup picked at `path`, as
// File > Open leaves a setup: the pages settled, the setup left saved at that
// moment in the open's turn (a failure asked about: "Setup not saved"), then
// the open; `read` with whether it was read whole (not at all when the user
// chose to stay on the setup left).
void openDownloaded (const juce::String& path, std::function<void (bool read)> read);

constexpr int newItem = 1, openItem = 2, saveItem = 3, saveAsItem = 4, importItem = 7;
} // namespace FileMenuActions
