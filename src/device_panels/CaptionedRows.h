#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

// The rows of an information panel: each caption label with the label that
// shows its value, found by the caption's text (tests and screenshots).
class CaptionedRows
{
public:
    void add (juce::Label& caption, juce::Label& value) { rows.emplace_back (&caption, &value); }

    juce::Label* valueOf (const juce::String& caption) const
    {
        for (auto& [c, v] : rows)
            if (c->getText() == caption)
                return v;
        return nullptr;
    }

    juce::Label& lastCaption() const { return *rows.back().first; }

private:
    std::vector<std::pair<juce::Label*, juce::Label*>> rows;
};
