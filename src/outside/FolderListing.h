#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The one listing of a folder that a user or another program writes into
// (a setup's data folder, "Setup Files", the work folder of the optimisers).
//
// A name in such a folder is outside bytes: the framework's listing
// (DirectoryIterator and everything built on it: findChildFiles,
// deleteRecursively, the file browser) sizes each name by its decoded
// characters and copies the raw bytes, so a name that is not strict UTF-8
// ("Regie 100\x80.kvo" of a Windows-1252 system) writes past its buffer.
// Here each name is read as raw bytes (opendir/readdir) and checked strict
// UTF-8 (OutsideText::isStrictUtf8) before it becomes a juce::String; one that
// is not stays raw bytes, reported apart, so that a copy can carry it by its
// raw name with POSIX calls and a delete can remove it. A juce::File is never
// made from such a name (the framework's string would hold it loosely).
class FolderListing
{
public:
    enum class Kind
    {
        file,     // a regular file (a symbolic link to one included)
        folder,   // a folder (a symbolic link to one included)
        other     // a FIFO, a device, a socket, a link that leads nowhere
    };

    struct Entry
    {
        std::string raw;           // the name's bytes as the file system holds them
        juce::String name;         // the same name as text; empty when `raw` is not strict UTF-8
        Kind kind = Kind::other;   // what the name leads to
        bool link = false;         // the name itself is a symbolic link
        juce::int64 size = 0;      // bytes of what it leads to (a file's size)
        juce::int64 modifiedMs = 0; // its last change, milliseconds since 1970

        bool named() const { return name.isNotEmpty(); }
        // The name for a person to read: itself, or its bytes with every
        // malformed sequence shown as U+FFFD.
        juce::String shown() const;
    };

    // The entries of the folder at the path's raw bytes ("." and ".." left
    // out), sorted by their raw bytes; `opened` false when it is no folder or
    // cannot be read.
    static FolderListing of (const std::string& folderPath);
    static FolderListing of (const juce::File& folder);
    // The entries of a folder already open (`folderFd`, left open): a removal
    // lists each folder through the descriptor it opened without following a
    // link, never again by its path.
    static FolderListing ofOpened (int folderFd);

    bool opened = false;
    std::vector<Entry> entries;

    // The named entries of one kind whose names match the pattern ("*" any
    // run of bytes, "?" one byte; several patterns separated by ";"), as
    // files of the folder.
    juce::Array<juce::File> named (const juce::File& folder, Kind kind, const juce::String& pattern = "*") const;

    // Whether the raw name matches a pattern as above; A-Z and a-z alike
    // when asked (the choosers: "PHOTO.JPG" is a "*.jpg").
    static bool matches (const std::string& raw, const juce::String& pattern, bool ignoreAsciiCase = false);
    // The same with the patterns split once (`patternsOf`): for a whole folder.
    static std::vector<std::string> patternsOf (const juce::String& pattern);
    static bool matchesAny (const std::string& raw, const std::vector<std::string>& patterns, bool ignoreAsciiCase = false);
    // The path of a child from raw bytes: the folder's path, "/", the name.
    static std::string child (const std::string& folderPath, const std::string& raw);
    // A name joined to its folder by its bytes, as the file system reads it:
    // "~a.kvo" or "~" is that name in the folder, never a home folder (the
    // framework's getChildFile reads a leading "~" or "/" as a path). A text
    // that is no single name (empty, ".", "..", or holding "/") gives an
    // empty File: a path is read by TypedLocation, never here.
    static juce::File childFile (const juce::File& folder, const juce::String& name);
    static std::string pathOf (const juce::File& file);
};
