#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Files that must never be left half-written (setups, the settings file, the
// recent list, archives): the content goes to a temporary file beside the
// target, is flushed to disk, and only then renamed over the target. A crash
// or a full disk leaves the previous file as it was and no temporary behind.
// The target's folder is never created here.
namespace AtomicFile
{
// A symbolic link at the target: written through (the file it names gets the
// new content and the link stays), or replaced by the new file itself, for
// folders whose content must never reach anywhere else.
enum class Links { follow, replace };

// Calls body with a stream to the temporary file; false from body, a failed
// write or a failed rename leaves the target untouched. `mode` is the
// permission of a new file (before the process umask).
bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& body, int mode = 0644,
            Links links = Links::follow);

// Replaces `to` with a copy of `from`; false when `from` cannot be read.
bool copy (const juce::File& from, const juce::File& to, Links links = Links::follow);
} // namespace AtomicFile
