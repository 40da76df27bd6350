#pragma once

#include <juce_graphics/juce_graphics.h>

// Where a line of a text without spaces may break. The framework's text
// layouts (alert windows, labels) break lines only at spaces, so a Japanese
// or Chinese sentence stays one line, runs past its box and is cut there.
namespace LineBreaks
{
// True when a line may end between `before` and `after` without a space: next
// to a Chinese or Japanese character, never before the closing marks and
// small kana that must not start a line, nor after an opening bracket. Korean
// is written in spaced words and breaks only at its spaces.
bool mayBreakBetween (juce::juce_wchar before, juce::juce_wchar after);

// The text with its lines ended wherever the next character would make a
// line wider than `width` in `font`: at the last space or the last place
// `mayBreakBetween` allows before that character. Only paragraphs that hold
// such a place without a space change (a text in spaced words is laid out by
// the framework as before); a run that cannot break stays whole.
juce::String fitted (const juce::String& text, const juce::Font& font, float width);

// As `fitted`, and a paragraph in spaced words is ended at its spaces too,
// and a run without spaces wider than `width` (a path, a long name): after
// its last path separator that keeps the line within the width, else before
// the character that would not fit. Every line is then within the width,
// but for a single letter wider than it.
juce::String wrapped (const juce::String& text, const juce::Font& font, float width);

// As `wrapped`, but a paragraph in spaced words keeps its spaces for the
// framework to break unless a run in it is wider than `width` (for an alert
// whose box is not held to its screen: its own lines of spaced words stay
// whole there, and a break added here would be split again).
juce::String wrappedWhereNeeded (const juce::String& text, const juce::Font& font, float width);
} // namespace LineBreaks
