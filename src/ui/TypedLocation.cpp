#include "TypedLocation.h"

TypedLocation TypedLocation::of (const juce::String& typedText, const juce::File& shown, const juce::File& home)
{
    TypedLocation l;
    const auto typed = typedText.trim();
    if (typed.isEmpty())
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

    juce::StringArray parts;
    parts.addTokens (base, "/", "");
    juce::StringArray path;
    auto follow = [&path] (const juce::StringArray& steps) {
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
    };
    follow (parts);
    juce::StringArray typedSteps;
    typedSteps.addTokens (rest, "/", "");
    follow (typedSteps);

    const auto last = typedSteps.isEmpty() ? juce::String() : typedSteps[typedSteps.size() - 1];
    l.folderAsked = typed.endsWithChar ('/') || typed == "~" || last == "." || last == "..";
    l.target = juce::File ("/" + path.joinIntoString ("/"));
    l.valid = true;
    return l;
}
