#pragma once

// The File menu's own items: New, Open..., the recent setups, Save,
// Save As... and the import of a previous-version setup (message thread).
// The cloud items and Exit are handled elsewhere.
namespace FileMenuActions
{
// Runs the item; false when the id is none of the above. `refreshMenus` is
// cleared when the item ends without the menus being rebuilt.
bool perform (int itemId, bool& refreshMenus);

constexpr int newItem = 1, openItem = 2, saveItem = 3, saveAsItem = 4, importItem = 7;
} // namespace FileMenuActions
