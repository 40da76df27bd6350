#pragma once

#include "controller/SetupOpening.h"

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

// A page's close drops the setup in place (the last setup is read again): a
// setup the user confirmed that is in no file (its Save As failed) is asked
// about first, "Setup not saved", as the quit asks (SetupOpening::loadPrevious).
SetupOpening::NotSaved askBeforeClosingPage();

// A way out of its own (Open from Cloud, before its list or its login page
// replaces the page shown) leaves as the File menu's opens leave: the Save As
// dialogs the user left unanswered end as cancelled, a confirmed edit on its
// way and a Save As whose Save was pressed are waited for, and a page holding
// what the user has not confirmed is closed; then `then`, while the
// controller that asked is still there.
void settleThen (std::function<void()> then);

constexpr int newItem = 1, openItem = 2, saveItem = 3, saveAsItem = 4, importItem = 7;
} // namespace FileMenuActions
