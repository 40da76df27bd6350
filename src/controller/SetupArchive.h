#pragma once

#include "DiskFailure.h"

#include <juce_core/juce_core.h>

// One ZIP archive of a setup: the setup file, every file of its data folder
// (under "_<setup name>/...") and the application log ("rnx4.log"), all
// stored without compression, in that order.
namespace SetupArchive
{
// Writes the archive; an older archive of that name is removed first. True
// when the whole archive was written. A failure (a file that cannot be read,
// the log included, or an archive that cannot be written) leaves no archive.
// The log as it goes into the archive: every line that mentions a login, a
// password, a token, a session or a cookie is replaced by a note.
juce::String withoutSecrets (const juce::String& log);

// `failure` (when given) gets what the disk said when it refused the archive.
bool write (const juce::File& setupFile, const juce::File& logFile, const juce::File& archive,
            DiskFailure* failure = nullptr);
} // namespace SetupArchive
