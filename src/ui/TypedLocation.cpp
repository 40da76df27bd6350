#include "TypedLocation.h"

namespace
{
// The steps of a path after the ones in `path`: "." and empty steps stay
// where they are, ".." goes one up (never above the root).
void follow (juce::StringArray& path, const juce::String& text)
{
    juce::StringArray steps;
    steps.addTokens (text, "/", "");
    for (const auto& step : steps)
    {
        if (step.isEmpty() || step == ".")
            continue;
        if (step == "..")
        {
            if (! path.isEmpty())
                path.remove (path.size() - 1);
            continue;
        }
        path.add (step);
    }
}

// A path of steps from the root as a File, without the framework reading
// any step ("~..." among them) as anything but a name.
juce::File fileOf (const juce::StringArray& path)
{
    return juce::File::createFileWithoutCheckingPath ("/" + path.joinIntoString ("/"));
}
} // namespace

TypedLocation TypedLocation::of (const juce::String& typed, const juce::File& shown, const juce::File& home)
{
    TypedLocation l;
    if (typed.trim().isEmpty())
        return l;

    juce::String base;
    juce::String rest;
    if (typed == "~" || typed.startsWith ("~/"))
    {
        base = home.getFullPathName();
        rest = typed.substring (1);
    }
    else if (typed.startsWithChar ('/'))
    {
        base = "/";
        rest = typed;
    }
    else
    {
        base = shown.getFullPathName();
        rest = typed;
    }

    juce::StringArray path;
    follow (path, base);
    follow (path, rest);

    juce::StringArray typedSteps;
    typedSteps.addTokens (rest, "/", "");
    const auto last = typedSteps.isEmpty() ? juce::String() : typedSteps[typedSteps.size() - 1];
    l.folderAsked = typed.endsWithChar ('/') || typed == "~" || last == "." || last == "..";
    l.target = fileOf (path);
    l.valid = true;
    return l;
}

juce::String TypedLocation::canonical (const juce::String& absolutePath)
{
    if (! absolutePath.startsWithChar ('/'))
        return {};
    juce::StringArray path;
    follow (path, absolutePath);
    return fileOf (path).getFullPathName();
}
