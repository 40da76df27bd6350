/*
 * Derives the folders of a setup's data from its path as plain text, and leaves copying and
 * reading to DataFolderCopy and OutsideFile. groupDataFolder builds on dataFolderOf and then
 * checks the result step by step, giving an empty juce::File at the first check that fails. A
 * caller therefore has to test for that before using the folder.
 */
#include "SetupPaths.h"

#include "DataFolderCopy.h"
#include "NameRules.h"
#include "outside/FolderListing.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

namespace SetupPaths
{
bool isRooted (const juce::String& path)
{
    return path.startsWithChar ('/');
}

juce::String dataFolderOf (const juce::String& setupPath)
{
    const int lastSeparator = setupPath.lastIndexOfChar ('/');
    if (lastSeparator < 0)
        return {};
    const juce::String folder = setupPath.substring (0, lastSeparator);
    const juce::String fileName = setupPath.substring (lastSeparator + 1);
    // Only the last dot ends the name: "/a/b.c.kvo" gives "/a/_b.c", and "/a/b", without a dot,
    // gives "/a/_b".
    const int dot = fileName.lastIndexOfChar ('.');
    return folder + "/" + "_" + (dot >= 0 ? fileName.substring (0, dot) : fileName);
}

juce::File groupDataFolder (const juce::String& setupPath, const juce::String& groupName)
{
    if (! isRooted (setupPath) || ! isValidName (groupName))
        return {};
    const juce::File base (dataFolderOf (setupPath));
    // By the name's bytes: a group named "~studio" is that folder here.
    const auto folder = FolderListing::childFile (base, groupName);
    if (folder == juce::File())
        return {};
    // Being somewhere below base is not enough: the parent must be base itself, so a deeper folder
    // is refused too.
    if (! folder.isAChildOf (base) || folder.getParentDirectory() != base)
        return {};
    DataFolderCopy::disk()->touching (FolderListing::pathOf (folder));
    if (folder.isSymbolicLink())
        return {};
    return folder;
}

bool duplicateFolder (const juce::File& from, const juce::File& to, juce::StringArray* notCarried, juce::String* reason)
{
    const auto copy = DataFolderCopy::run (from, to);
    // The caller's list keeps what it already held, while `reason` is overwritten, after a full
    // copy too.
    if (notCarried != nullptr)
        notCarried->addArray (copy.notCarried);
    if (reason != nullptr)
        *reason = copy.reason;
    if (! copy.all)
        juce::Logger::writeToLog ("Cannot doublicate " + to.getFullPathName() + " directory"
                                  + (copy.notCarried.isEmpty()
                                         ? juce::String()
                                         : ": " + OutsideText::forLog (copy.notCarried.joinIntoString (", "))));
    return copy.all;
}

juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& content)
{
    return OutsideFile::read (file, content, kMaxSetupBytes);
}
} // namespace SetupPaths
