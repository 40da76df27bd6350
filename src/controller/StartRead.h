#pragma once

#include "RecentSetupFiles.h"
#include "SetupOpen.h"

#include <juce_core/juce_core.h>

// What the start reads beside the message thread (SetupFileOwner::readAtStart):
// the places the user's folders may be on a mount that does not answer.
struct StartRead
{
    juce::String lastUsed;   // the setting, read on the message thread
    juce::String setupFiles;
    // "DSP", "System" and the template's folder: made, and the version
    // and the package written, by the read.
    juce::StringArray ownFolders;
    SetupOpen open;
    RecentSetupFiles recent;   // the recent list as read beside
    // What the read looks at: "Setup Files", the program's own folders
    // and the last setup's data folder.
    juce::StringArray folders() const;
};
