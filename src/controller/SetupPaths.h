#pragma once

#include <juce_core/juce_core.h>

// Path rules of setup files: the data folder that belongs to a setup file,
// and the copy of a data folder. A setup is written under the path it was
// opened from or chosen, byte for byte: nothing here cleans a path.
namespace SetupPaths
{
// Whether a path begins at the root. Not juce::File::isAbsolutePath, which
// takes "~a.kvo" (a name beginning with "~") for one too.
bool isRooted (const juce::String& path);

// The folder beside the setup file: "_" followed by the file name without
// extension, joined by its bytes; empty for a path without a folder.
juce::String dataFolderOf (const juce::String& setupPath);

// The one rule for a group preset's data folder: the setup's data folder, then
// the group's name. A group name comes from the setup file (perhaps from the
// cloud), so it is a raw path element: the folder is empty (reaches nothing)
// when the setup path is not absolute, the name fails isValidName ("../x",
// "/abs", "a/b", "..") or the folder would not lie directly inside the setup's
// data folder, or when a symbolic link stands in its place (whatever it points
// to lies outside). Every copy, write, read and delete of group data goes
// through it.
juce::File groupDataFolder (const juce::String& setupPath, const juce::String& groupName);

// Copies the folder `from` into `to` as DataFolderCopy does, at once (the
// caller's thread waits for it), and logs what was not carried. False when
// anything was not carried; true when `from` does not exist (nothing to copy).
// `reason` takes the copy's reason for a person (DataFolderCopy::Outcome).
bool duplicateFolder (const juce::File& from, const juce::File& to, juce::StringArray* notCarried = nullptr,
                      juce::String* reason = nullptr);

// The largest setup file that is read. A network holds at most 123 units
// (addresses 2..124) and a setup at most 10 group presets; each unit has a
// section in every group, the longest a woofer extension's (about 6.6 KB:
// its banks of coefficients are written at a fixed width). 123 woofer
// extensions in 10 groups, with every name and description at the longest
// the user can type, write 8.1 MB; numbers typed with more digits add at
// most about a third. 32 MB holds that with room to spare and refuses a file
// that could only be damaged or made up before it is read into memory.
constexpr juce::int64 kMaxSetupBytes = juce::int64 (32) << 20;

// The whole content of a regular file (a symbolic link to one included) in one
// read when it holds at most kMaxSetupBytes; a failed Result for a larger file
// (not read at all), a FIFO, a device or a folder (never waits for a writer)
// and a file that cannot be read.
juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& content);
} // namespace SetupPaths
