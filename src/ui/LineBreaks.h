#pragma once

#include <juce_graphics/juce_graphics.h>

// Where a line of a text without spaces may break. The framework's text
// layouts (alert windows, labels) break lines only at spaces, so a Japanese
// or Chinese sentence stays one line, runs past its box and is cut there.
namespace LineBreaks
{
// True when a line may end between `before` and `after` without a space: next
// to a Chinese, Japanese or Korean character, never before the closing marks
// and small kana that must not start a line, nor after an opening bracket.
bool mayBreakBetween (juce::juce_wchar before, juce::juce_wchar after);

// The text with its lines ended wherever the next character would make a
// line wider than `width` in `font`: at the last space or the last place
// `mayBreakBetween` allows before that character. Only paragraphs that hold
// such a place without a space change (a text in spaced words is laid out by
// the framework as before); a run that cannot break stays whole.
juce::String fitted (const juce::String& text, const juce::Font& font, float width);
} // namespace LineBreaks
