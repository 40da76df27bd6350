#pragma once

#include <juce_core/juce_core.h>

// The one way JSON from outside (cloud replies, downloaded files, what the
// optimisers write, the geolocation service) is read. The framework's parser
// descends once per nesting level on the stack, so a text of a few tens of
// thousands of "[" would overflow it: the text's size is checked first, then
// that it is well-formed UTF-8 (the parser decodes malformed sequences as
// other characters), then one flat walk that follows the parser's own grammar
// exactly (its '...' strings, its loose numbers) finds how deep the parser
// would go, and only a text within both limits is parsed. A text on which the
// parser would read past its end or overflow reading a number (a whole number
// beyond 64 bits, an exponent beyond nine digits) is refused as well, and so
// is one whose reading would depend on the locale (a character other than
// ASCII white space where the parser skips white space).
struct OutsideJsonLimits
{
    int maxDepth = 64;                        // objects and arrays inside each other
    juce::int64 maxBytes = 16 * 1024 * 1024;  // UTF-8 bytes of the text
};

class OutsideJson
{
public:
    using Limits = OutsideJsonLimits;

    // Whether the text is within the limits; a failed Result says why not.
    // The readers log a refusal (a text that merely fails to parse is theirs
    // to judge).
    static juce::Result check (const juce::String& text, Limits limits = {});

    // Parses `text` into `result` when it is within the limits. A refusal or
    // a parse error is a failed Result whose message says why; `result` is
    // then void.
    static juce::Result parse (const juce::String& text, juce::var& result, Limits limits = {});

    // The same for a whole file or stream; a file larger than the limit is not read.
    static juce::Result parseFile (const juce::File& file, juce::var& result, Limits limits = {});
    static juce::Result parseStream (juce::InputStream& in, juce::var& result, Limits limits = {});

    // The value of `text`, void when it is refused (the refusal is logged
    // with `what` naming the text) or does not parse.
    static juce::var parseOrVoid (const juce::String& text, const juce::String& what);
};
