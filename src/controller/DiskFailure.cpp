/*
 * Turns an errno and a raw path into a translated message; a full disk and an exhausted quota
 * share one wording, and malformed path bytes are replaced before display.
 */
#include "DiskFailure.h"

#include "outside/OutsideText.h"

#include <cerrno>
#include <cstring>

juce::String DiskFailure::text() const
{
    juce::String what;
    switch (error)
    {
        case ENOSPC:
        case EDQUOT: what = TRANS ("There is no room left on the disk"); break;
        case EACCES:
        case EPERM: what = TRANS ("There is no permission to write there"); break;
        default: what = TRANS ("The disk reported an error"); break;
    }
    return what + " (" + juce::String (std::strerror (error)) + "):\n"
           + OutsideText::replacingMalformed (path.data(), path.size());
}
