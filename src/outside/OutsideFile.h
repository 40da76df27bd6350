#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// The one way a file or stream from outside (what the optimisers and the
// cloud leave in the work folder or a group's data folder, an imported or
// downloaded setup's files) is read into memory: never more than a bound, so
// that a file of hundreds of megabytes is refused rather than read.
class OutsideFile
{
public:
    static constexpr juce::int64 kMaxBytes = 16 * 1024 * 1024;

    // The whole content of a regular file (a symbolic link to one included)
    // when it holds at most `maxBytes`: a larger one is not read at all. A
    // FIFO, a device or a folder is refused without waiting for a writer.
    // A failed Result says why; `content` is then empty.
    static juce::Result read (const juce::File& file, juce::MemoryBlock& content, juce::int64 maxBytes = kMaxBytes);

    // A regular file (a symbolic link to one included) opened for reading in
    // parts, as an archive is, without waiting: nullptr for a FIFO, a device,
    // a folder or a file that cannot be opened. Its length is the size the
    // file had when opened.
    static std::unique_ptr<juce::InputStream> open (const juce::File& file);
    // The same for a path given as raw bytes (a name from FolderListing that
    // is not UTF-8 never becomes a juce::File).
    static std::unique_ptr<juce::InputStream> openRaw (const std::string& path);

    // The rest of a stream when it holds at most `maxBytes`; one of unknown
    // length is read no further than one byte past the bound.
    static juce::Result read (juce::InputStream& in, juce::MemoryBlock& content, juce::int64 maxBytes = kMaxBytes);

    // A text file read the same way, refused unless it is well-formed UTF-8
    // in the strict sense (OutsideText::isStrictUtf8; up to a first zero
    // byte, where the text ends): the framework's text functions step over a
    // character by the length its first byte announces, so a cut character at
    // a line's end would take them past it, and they read an overlong form
    // or a lone continuation byte as a digit, a sign or an "e".
    static juce::Result readText (const juce::File& file, juce::String& text, juce::int64 maxBytes = kMaxBytes);
};
