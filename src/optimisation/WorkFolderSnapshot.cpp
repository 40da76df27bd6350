#include "WorkFolderSnapshot.h"

#include "outside/FolderListing.h"

WorkFolderSnapshot WorkFolderSnapshot::of (const juce::File& folder)
{
    WorkFolderSnapshot s;
    // Listed by raw names: the optimisers and the user write into the work
    // folder. Only names that are text are asked about afterwards.
    const auto listing = FolderListing::of (folder);
    for (const auto kind : { FolderListing::Kind::file, FolderListing::Kind::other })
        for (const auto& f : listing.named (folder, kind))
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
