#pragma once

#include "controller/Folders.h"

// The folders the watch for disk calls on the message thread looks under for
// a run of the program on these folders: every folder of the user's and the
// program's own it reads or writes by itself. The user's setups ("Setup
// Files", their data folders beside them), the journal of their data folders'
// copies, the settings' and the log's folders, the documents' "Varkelo" (the
// "System" folder with the recent list and the version file, "DSP"), the
// template's folder. A disk under any of them may be a network mount that
// stops answering, and the message thread must never wait for it.
namespace WatchedFolders
{
inline juce::StringArray of (const Folders& folders)
{
    juce::StringArray list { folders.setupFiles().getFullPathName(), folders.copyJournal().getFullPathName() };
    for (const auto& folder : { folders.settingsFile().getParentDirectory(), folders.logFolder(),
                                folders.documents().getChildFile (Folders::kMaker),
                                folders.userTemplateFolder().getParentDirectory().getParentDirectory() })
        list.addIfNotAlreadyThere (folder.getFullPathName());
    return list;
}
} // namespace WatchedFolders
