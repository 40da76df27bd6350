#include "SetupPaths.h"

#include "DataFolderCopy.h"
#include "NameRules.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideText.h"

namespace SetupPaths
{
juce::String cleanPath (const juce::String& path)
{
    const int lastSeparator = path.lastIndexOfChar ('/');
    juce::String folder = lastSeparator >= 0 ? path.substring (0, lastSeparator) : juce::String();
    const juce::String fileName = lastSeparator >= 0 ? path.substring (lastSeparator + 1) : path;

    juce::String drive;
    if (folder.length() >= 2 && folder[1] == ':')
    {
        drive = folder.substring (0, 2);
        folder = folder.substring (2);
    }
    folder = drive + folder.removeCharacters ("\"#@,;:<>*^|?").substring (0, 1024);

    const int dot = fileName.lastIndexOfChar ('.');
    const juce::String base = dot >= 0 ? fileName.substring (0, dot) : fileName;
    const juce::String extension = dot >= 0 ? fileName.substring (dot) : juce::String();
    const juce::String name = base.trim() + extension;

    return folder + (folder.endsWithChar ('/') ? "" : "/") + name;
}

juce::String dataFolderOf (const juce::String& setupPath)
{
    const int lastSeparator = setupPath.lastIndexOfChar ('/');
    const juce::String folder = lastSeparator >= 0 ? setupPath.substring (0, lastSeparator) : juce::String();
    const juce::String fileName = lastSeparator >= 0 ? setupPath.substring (lastSeparator + 1) : setupPath;
    const int dot = fileName.lastIndexOfChar ('.');
    return folder + "/" + "_" + (dot >= 0 ? fileName.substring (0, dot) : fileName);
}

juce::File groupDataFolder (const juce::String& setupPath, const juce::String& groupName)
{
    if (! juce::File::isAbsolutePath (setupPath) || ! isValidName (groupName))
        return {};
    const juce::File base (dataFolderOf (setupPath));
    const auto folder = base.getChildFile (groupName);
    if (! folder.isAChildOf (base) || folder.getParentDirectory() != base || folder.isSymbolicLink())
        return {};
    return folder;
}

bool duplicateFolder (const juce::File& from, const juce::File& to, juce::StringArray* notCarried, juce::String* reason)
{
    const auto copy = DataFolderCopy::run (from, to);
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
