#include "WorkFolderSnapshot.h"

WorkFolderSnapshot WorkFolderSnapshot::of (const juce::File& folder)
{
    WorkFolderSnapshot s;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        s.files[f.getFileName()] = { f.getSize(), f.getLastModificationTime().toMilliseconds() };
    return s;
}

bool WorkFolderSnapshot::writtenSince (const juce::File& file) const
{
    if (! file.existsAsFile())
        return false;
    const auto it = files.find (file.getFileName());
    return it == files.end() || it->second.size != file.getSize()
           || it->second.modified != file.getLastModificationTime().toMilliseconds();
}
