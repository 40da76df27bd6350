#pragma once

#include "DiskFailure.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// Files that must never be left half-written (setups, the settings file, the
// recent list, archives): the content goes to a temporary file beside the
// target, is flushed to disk, and only then renamed over the target. A crash
// or a full disk leaves the previous file as it was; a full disk leaves no
// temporary behind, a kill may (isTemporaryName tells it from any other name).
// The target's folder is never created here.
namespace AtomicFile
{
// A symbolic link at the target: written through (the file it names gets the
// new content and the link stays), or replaced by the new file itself, for
// folders whose content must never reach anywhere else.
enum class Links { follow, replace };

// Calls body with a stream to the temporary file; false from body, a failed
// write or a failed rename leaves the target untouched. `mode` is the
// permission of a new file (before the process umask). A file it replaces
// keeps the user's rules for it (ReplacedFile): one the user may not write
// is not replaced (EACCES in `failure`), a replaced one keeps its mode,
// group and, where the system lets us, owner. A private `mode` (nothing for
// group and others) keeps the replaced file's bits for its owner only.
// When the disk refused (not the body), `failure` (when given) says why, at
// the target.
bool write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& body, int mode = 0644,
            Links links = Links::follow, DiskFailure* failure = nullptr);

// Replaces `to` with a copy of `from`; false when `from` cannot be read.
bool copy (const juce::File& from, const juce::File& to, Links links = Links::follow);

// The same copy between paths given as raw bytes (names from FolderListing,
// which may not be UTF-8 and so never become a juce::File); a link at `to` is
// replaced. False when `from` is not a regular file that can be read, or the
// disk refused the copy (then `failure`, when given, says why, at `to`).
bool copyRaw (const std::string& from, const std::string& to, DiskFailure* failure = nullptr);

// The first half of a copy whose syncs are gathered (a data folder's many
// files, DataFolderCopy): the content of the regular file `from` goes to a new
// temporary file beside `to` (its name in `temporary`), which is neither
// synced nor renamed. The caller makes it durable, then renames it over `to`
// or removes it. False (and nothing left behind) when `from` is not a regular
// file that can be read or the temporary file cannot be written (then
// `failure`, when given, holds the disk's reason at `to`).
// A `mark` (see temporaryName) goes into the temporary name.
bool copyToTemporary (const std::string& from, const std::string& to, std::string& temporary,
                      DiskFailure* failure = nullptr, const std::string& mark = {});

// The name of the temporary file written beside a target of this name: it
// begins with "." and ends with ".tmp" and eight hex digits, and always fits
// the 255 bytes of a file name, however long the target's name is. A `mark`
// (hex digits of a writer's own, such as a data folder copy's) stands just
// before ".tmp", after a ".": every temporary name of that writer carries it.
std::string temporaryName (const std::string& targetName, juce::Random& random, const std::string& mark = {});

// Whether a name has exactly the form temporaryName gives: a file left by a
// write that was killed before its rename. No copy or archive carries one,
// and the next copy into its folder removes it.
bool isTemporaryName (const std::string& name);

// Whether a name is a temporary name temporaryName gave with this `mark`
// (not empty): the only names a writer may show it made.
bool carriesMark (const std::string& name, const std::string& mark);
} // namespace AtomicFile
