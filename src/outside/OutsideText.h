#pragma once

#include <juce_core/juce_core.h>

// Text that came from outside (a service's reply, a file, a device name):
// whether it is UTF-8 in the strict sense, and on its way into the log one
// line of a sane length, so that a reply can neither flood the log (which
// also travels inside setup archives) nor forge lines of its own.
//
// The framework decodes malformed UTF-8 loosely: an overlong form, a cut
// sequence or a lone continuation byte reads as some other character (C1 A5
// is an "e", AD a "-"), while a check of the bytes sees no such character.
// Only text that is well-formed in the strict sense reads the same byte by
// byte and character by character, so no reader of outside text sees any
// other: JSON and text files that are not are refused, and a setup file's
// field that is not (an earlier version wrote Latin-1) is read a byte a
// character.
class OutsideText
{
public:
    // Whether the bytes, up to `size` or a first zero byte, are well-formed
    // UTF-8: no overlong form (C0, C1, E0 80-9F, F0 80-8F), no surrogate
    // (ED A0-BF), nothing beyond U+10FFFF (F4 90-BF, F5-FF), no continuation
    // byte without its lead and no sequence cut short.
    static bool isStrictUtf8 (const char* bytes, size_t size);
    static bool isStrictUtf8 (const juce::String& text);

    // The bytes up to a first zero byte as UTF-8, every malformed sequence
    // (its longest start that could have been well-formed, at least a byte)
    // replaced by U+FFFD, as a decoder of the standard does: for replies,
    // whose well-formed characters should survive a stray bad byte.
    static juce::String replacingMalformed (const char* bytes, size_t size);

    // The bytes as UTF-8 when they are well-formed (up to a first zero byte),
    // else a byte a character (Latin-1, zero bytes left out), which is
    // well-formed again. Linear in the size either way: every field of a
    // setup file and every line of a result file comes through here.
    static juce::String fromBytes (const char* bytes, size_t size);
    // The same for a text that may hold malformed UTF-8: itself when it is
    // well-formed.
    static juce::String wellFormed (const juce::String& text);

    static constexpr int kMaxLogCharacters = 200;

    // Control characters (line breaks included) escaped as "\n", "\r", "\t"
    // or "\xHH"; a text longer than `maxCharacters` is cut there and ends
    // with "... (N characters)". Linear in the length of what is kept.
    static juce::String forLog (const juce::String& text, int maxCharacters = kMaxLogCharacters);
};
