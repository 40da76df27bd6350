#include "OutsideJson.h"

int OutsideJson::depthOf (const juce::String& text, int stopAbove)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    // The UTF-8 bytes: every character that matters here is ASCII, and no
    // byte of a multi-byte sequence is.
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > stopAbove)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

juce::Result OutsideJson::check (const juce::String& text, Limits limits)
{
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    if (bytes > limits.maxBytes)
        return juce::Result::fail ("JSON text of " + juce::String (bytes) + " bytes, more than "
                                   + juce::String (limits.maxBytes) + " allowed");
    if (depthOf (text, limits.maxDepth) > limits.maxDepth)
        return juce::Result::fail ("JSON nested deeper than " + juce::String (limits.maxDepth) + " levels");
    return juce::Result::ok();
}

juce::Result OutsideJson::parse (const juce::String& text, juce::var& result, Limits limits)
{
    result = juce::var();
    if (auto checked = check (text, limits); checked.failed())
        return checked;
    auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}

juce::Result OutsideJson::parseStream (juce::InputStream& in, juce::var& result, Limits limits)
{
    result = juce::var();
    const auto length = in.getTotalLength();
    if (length > limits.maxBytes)
        return juce::Result::fail ("JSON text of " + juce::String (length) + " bytes, more than "
                                   + juce::String (limits.maxBytes) + " allowed");
    // A stream of unknown length is read no further than one byte past the limit.
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, (ssize_t) (limits.maxBytes + 1));
    if ((juce::int64) block.getSize() > limits.maxBytes)
        return juce::Result::fail ("JSON text of more than " + juce::String (limits.maxBytes) + " bytes");
    return parse (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize()), result, limits);
}

juce::Result OutsideJson::parseFile (const juce::File& file, juce::var& result, Limits limits)
{
    result = juce::var();
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("cannot read " + file.getFileName());
    return parseStream (in, result, limits);
}

juce::var OutsideJson::parseOrVoid (const juce::String& text, const juce::String& what)
{
    juce::var result;
    if (auto checked = check (text, {}); checked.failed())
    {
        juce::Logger::writeToLog ("Refusing " + what + ": " + checked.getErrorMessage());
        return result;
    }
    parse (text, result);
    return result;
}
