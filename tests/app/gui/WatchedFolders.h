#pragma once

#include "controller/Folders.h"

// The folders the watch for disk calls on the message thread looks under for
// a run of the program on these folders: always the user's setups ("Setup
// Files") and the journal of their data folders' copies, which every copy's
// follow-up writes; with RNX_FSWATCH_OWN_FOLDERS also everything of the program's own
// and the user's it reads or writes by itself: the settings' and the log's
// folders, the documents' "Varkelo" (the "System" and "DSP" folders, the
// recent list), the template's folder.
namespace WatchedFolders
{
inline juce::StringArray of (const Folders& folders)
{
    juce::StringArray list { folders.setupFiles().getFullPathName(), folders.copyJournal().getFullPathName() };
#if RNX_FSWATCH_OWN_FOLDERS
    for (const auto& folder : { folders.settingsFile().getParentDirectory(), folders.logFolder(),
                                folders.documents().getChildFile (Folders::kMaker),
                                folders.userTemplateFolder().getParentDirectory().getParentDirectory() })
        list.addIfNotAlreadyThere (folder.getFullPathName());
#endif
    return list;
}
} // namespace WatchedFolders
