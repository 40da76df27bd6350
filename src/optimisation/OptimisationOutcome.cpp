/*
 * Judges an ended run by comparing the work folder with the snapshot taken before it. A newly
 * written error file outranks result files, and a single new result file is enough for success.
 */
#include "OptimisationOutcome.h"

#include "WorkFolderSnapshot.h"
#include "calibration/CalibrationFileOps.h"

OptimisationOutcome OptimisationOutcome::read (const juce::File& workFolder, const WorkFolderSnapshot& before,
                                               const juce::StringArray& resultFiles)
{
    const auto error = workFolder.getChildFile (kErrorFile);
    if (before.writtenSince (error))
        return { Kind::failed, CalibrationFileOps::readTextFileLine (error) };
    for (const auto& name : resultFiles)
        if (before.writtenSince (workFolder.getChildFile (name)))
            return { Kind::results, {} };
    return { Kind::noResult, {} };
}
