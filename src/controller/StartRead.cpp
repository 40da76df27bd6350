/*
 * Joins the start's folders into one list, the last setup's only for a rooted path.
 */
#include "StartRead.h"

#include "SetupPaths.h"

juce::StringArray StartRead::folders() const
{
    juce::StringArray list (setupFiles);
    list.addArray (ownFolders);
    if (SetupPaths::isRooted (lastUsed))
        list.addIfNotAlreadyThere (SetupPaths::dataFolderOf (lastUsed));
    return list;
}
