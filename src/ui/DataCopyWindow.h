#pragma once

#include "controller/DataFolderCopy.h"

#include <juce_core/juce_core.h>

#include <functional>

// A data folder's copy the user asked for (File > Save As, a group preset
// duplicated), never on the message thread: one that may take longer than a
// moment (DataFolderCopy::mayTakeLong) runs in the job window with its
// progress ("Copying the data folder...") and, where asked, a Cancel; a short
// one runs on the task thread. `done` gets the outcome on the message thread;
// not when the shutdown or a page's close ended the window first.
namespace DataCopyWindow
{
using Done = std::function<void (const DataFolderCopy::Outcome& copy)>;

void copy (const juce::File& from, const juce::File& to, const juce::String& title, bool withCancel, Done done);
} // namespace DataCopyWindow
