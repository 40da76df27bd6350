#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The small file operations the calibration shares: folders, copying and
// deleting the files of one folder by wildcard pattern, one file's copy, the
// first line of a text file, the copy of a run's results into a group's data
// folder, the work folder's clean-ups and the local optimiser's presence.
//
// Only the files directly inside a folder take part: subfolders (such as the
// work folder's "Microphones") are never entered. None of these shows a
// message; failures are logged and reported by the result.
namespace CalibrationFileOps
{
// The results of a run that are kept beside the setup, in copy order.
const juce::StringArray& resultPatterns();
// What the clean-up before a new run deletes from the work folder: for the
// local optimiser (with the "*.mat" of its runs and the "*.json" requests) and
// for the cloud (with the "*.zip" packages). A run calls both.
const juce::StringArray& localCleanPatterns();
const juce::StringArray& cloudCleanPatterns();

// Creates the folder with any missing parents unless something exists there
// already. True when a folder stands at the path afterwards.
bool createFolder (const juce::File& folder);

// Replaces `to` with a copy of `from`. The copy goes to a temporary file
// beside `to` first and is renamed over it only once complete, so a failed
// copy leaves the old target whole, and a symbolic link at `to` is replaced,
// never written through. False when `from` is not a readable file or the copy
// failed.
bool copyFile (const juce::File& from, const juce::File& to);

// Copies every file directly inside `from` whose name matches the pattern
// ("*" any run of characters) into `to` under the same name. A file that fails
// is logged and the others are still copied; false when any failed.
bool copyFilesWithExtension (const juce::File& from, const juce::File& to, const juce::String& pattern);

// Deletes every file directly inside the folder whose name matches the
// pattern (a symbolic link is removed as a link). A missing folder deletes
// nothing; files that cannot be deleted stay.
void deleteFilesWithExtension (const juce::File& folder, const juce::String& pattern);

// The first line of the file without its line end (LF, CR or CR LF); empty
// for a missing file, a folder, one that cannot be read, one larger than the
// outside-input bound and one that is not UTF-8 text.
juce::String readTextFileLine (const juce::File& file);

// What a copy of results ended with, beyond its result.
struct ResultsCopy
{
    bool placed = false;
    // The path that kept the copy from being whole (a file or folder of the
    // group's folder or of the work folder that could not be read or
    // carried, or the folder that could not be made or put in place); empty
    // when placed.
    juce::String stoppedAt;
    // Why, when the disk refused a write (no room, no permission): said for
    // a person with the path in the group's folder, which is then `stoppedAt`.
    juce::String reason;
    // The old group folder, put aside once the new one took its place, when
    // it could not be deleted entirely (what stayed of it is logged): the
    // new folder holds everything, this is a second copy that takes room.
    juce::String leftBehind;
    // Old group folders that earlier copies put aside and that could not be
    // put back (their group's folder is there, or no group is named): never
    // removed unasked, the user is told where they are.
    juce::StringArray previousKept;

    explicit operator bool() const { return placed; }
};

// The steps of a copy between its folders, in order, for tests that stop it at one.
enum class ResultsStep
{
    filled,       // the new folder holds everything
    oldAside,     // the group's folder is put aside
    newPlaced     // the new folder took its place
};

// Creates the group data folder (and the setup's data folder above it) and
// copies the run's results from the work folder into it, pattern by pattern,
// replacing files of the same name; what the folder held besides stays.
// Whole or not at all: the new folder is made beside the old one and takes
// its place; not placed, the old folder as it was, when any entry of the old
// folder (a subfolder that cannot be read included) or any result could not
// be carried, the work folder could not be read, or the new folder could not
// be put in place. A staged folder an earlier copy left behind is removed
// first.
// Old folders that earlier copies left aside are put right first
// (`recoverPrevious`).
ResultsCopy copyResults (const juce::File& workFolder, const juce::File& setupDataFolder, const juce::File& groupFolder,
                         const std::function<void (ResultsStep)>& reached = {});
// The names of the new folder being filled and of the old one put aside,
// beside the group folders in the setup's data folder: "#" is no character of
// a group name, so neither is ever a group's folder, not even one an
// interrupted run left behind. The old folder goes aside as
// "#previous#" + the group folder's name ("#" + a number after it when that
// is taken), so a copy that ended between its two renames says whose folder
// it was. A "#previous" left behind may be the only copy of a group's folder
// (one that could not be put back), so it is never removed unasked.
constexpr const char* kStagedResultsName = "#results";
constexpr const char* kPreviousResultsName = "#previous";

// What an earlier copy left aside in a setup's data folder: an old folder
// whose group's folder is missing (a copy that ended between its two
// renames) is put back in its place; any other ("#previous" of an earlier
// version names no group) stays and is reported, with its full path.
struct PreviousFolders
{
    juce::StringArray restored, kept;
};
PreviousFolders recoverPrevious (const juce::File& setupDataFolder);

// Empties the work folder before a new run with the patterns above.
void cleanWorkFolder (const juce::File& workFolder, bool cloud);

// The local optimiser package is there: its "run_stereo.sh" exists as a file.
bool isLocalOptimiserInstalled (const juce::File& optimiserFolder);
} // namespace CalibrationFileOps
