#include "LineBreaks.h"

#include <tuple>
#include <vector>

namespace LineBreaks
{
namespace
{
// Korean is written in words with spaces between them: its lines end at
// the spaces, as in a Latin text, never between two of its syllables.
bool isHangul (juce::juce_wchar c)
{
    return (c >= 0x1100 && c <= 0x11ff)     // jamo
           || (c >= 0x3130 && c <= 0x318f)  // compatibility jamo
           || (c >= 0xa960 && c <= 0xa97f)  // jamo extended A
           || (c >= 0xac00 && c <= 0xd7ff)  // syllables, jamo extended B
           || (c >= 0xffa0 && c <= 0xffdc); // half-width jamo
}

bool isIdeographic (juce::juce_wchar c)
{
    if (isHangul (c))
        return false;
    return (c >= 0x2e80 && c <= 0x9fff)     // radicals, CJK punctuation, kana, CJK ideographs
           || (c >= 0xf900 && c <= 0xfaff)  // compatibility ideographs
           || (c >= 0xff00 && c <= 0xffef)  // full-width and half-width forms
           || (c >= 0x20000 && c <= 0x3134f);
}

// Never at the start of a line: closing marks, punctuation, the iteration and
// prolonged-sound marks and the small kana.
bool mustNotStartALine (juce::juce_wchar c)
{
    static const juce::String marks = juce::CharPointer_UTF8 (
        "\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xe3\x83\xbb\xef\xbc\x9a\xef\xbc\x9b\xef\xbc\x9f\xef\xbc\x81"   // 、。，．・：；？！
        "\xe3\x83\xbc\xef\xbd\x9e\xe3\x80\x8d\xe3\x80\x8f\xef\xbc\x89\xef\xbc\xbd\xef\xbd\x9d\xe3\x80\x95\xe3\x80\x89"   // ー～」』）］｝〕〉
        "\xe3\x80\x8b\xe3\x80\x91\xe3\x80\x99\xe3\x80\x97\xe3\x80\x9f\xe2\x80\x99\xe2\x80\x9d\xc2\xbb\xe2\x80\xa6\xe2\x80\xa5"   // 》】〙〗〟’”»…‥
        "\xe3\x82\x9d\xe3\x82\x9e\xe3\x83\xbd\xe3\x83\xbe\xe3\x80\x85\xe3\x80\xbb"                                       // ゝゞヽヾ々〻
        "\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3\xe3\x82\x83\xe3\x82\x85\xe3\x82\x87\xe3\x82\x8e\xe3\x82\x95\xe3\x82\x96"   // ぁぃぅぇぉっゃゅょゎゕゖ
        "\xe3\x82\xa1\xe3\x82\xa3\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83\xe3\x83\xa3\xe3\x83\xa5\xe3\x83\xa7\xe3\x83\xae\xe3\x83\xb5\xe3\x83\xb6"   // ァィゥェォッャュョヮヵヶ
        ",.!?:;)]}%");
    return marks.containsChar (c);
}

// Never at the end of a line: opening brackets and quotes.
bool mustNotEndALine (juce::juce_wchar c)
{
    static const juce::String marks = juce::CharPointer_UTF8 (
        "\xe3\x80\x8c\xe3\x80\x8e\xef\xbc\x88\xef\xbc\xbb\xef\xbd\x9b\xe3\x80\x94\xe3\x80\x88\xe3\x80\x8a\xe3\x80\x90"   // 「『（［｛〔〈《【
        "\xe3\x80\x98\xe3\x80\x96\xe3\x80\x9d\xe2\x80\x98\xe2\x80\x9c\xc2\xab"                                           // 〘〖〝‘“«
        "([{");
    return marks.containsChar (c);
}

bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t'; }
bool isPathSeparator (juce::juce_wchar c) { return c == '/' || c == '\\'; }
// A combining mark belongs to the letter before it: no line starts with one.
bool isCombiningMark (juce::juce_wchar c) { return c >= 0x300 && c < 0x370; }

enum class LongRuns
{
    keepWhole,
    wrap,
    wrapOnlyWhereNeeded   // spaced words left to the framework unless a run needs ending
};

juce::String fittedParagraph (const juce::String& paragraph, const juce::Font& font, float width, LongRuns longRuns)
{
    if (font.getStringWidthFloat (paragraph) <= width)
        return paragraph;
    // Code points, for indexing in constant time.
    std::vector<juce::juce_wchar> chars;
    for (auto p = paragraph.getCharPointer(); ! p.isEmpty(); ++p)
        chars.push_back (*p);
    const auto length = (int) chars.size();
    const auto widthOf = [&] (int from, int to) {
        return font.getStringWidthFloat (juce::String (juce::CharPointer_UTF32 (chars.data() + from),
                                                       juce::CharPointer_UTF32 (chars.data() + to)));
    };

    // Fitted, a text in spaced words is the framework's to lay out. Wrapped
    // (an alert), every line is ended here: the framework would lay spaced
    // words out at a width that does not leave out the icon's column, and
    // the box, held to its screen, would cut the line's last words.
    bool ours = longRuns == LongRuns::wrap;
    for (int i = 1; i < length && ! ours; ++i)
        ours = mayBreakBetween (chars[(size_t) i - 1], chars[(size_t) i]);
    // Where the framework's own lines stay whole (its box is not held to the
    // screen), a paragraph in spaced words is ended here only when a run in
    // it is wider than the line: every break added here is a hard one, which
    // the framework, narrowing its lines to even out the last two, splits
    // again and leaves a lone word in the middle of the text.
    for (int start = 0; start < length && ! ours && longRuns == LongRuns::wrapOnlyWhereNeeded;)
    {
        int end = start;
        while (end < length && ! isSpace (chars[(size_t) end]))
            ++end;
        ours = end > start && widthOf (start, end) > width;
        start = end + 1;
    }
    if (! ours)
        return paragraph;

    juce::String out;
    int lineStart = 0;
    int wordBreak = -1, separatorBreak = -1;   // where the next line would start
    bool wordBreakIsSpace = false;
    for (int i = 0; i < length; ++i)
    {
        const auto c = chars[(size_t) i];
        if (i > lineStart)
        {
            const auto before = chars[(size_t) i - 1];
            if (isSpace (c))
                std::tie (wordBreak, wordBreakIsSpace) = std::make_pair (i, true);
            else if (mayBreakBetween (before, c))
                std::tie (wordBreak, wordBreakIsSpace) = std::make_pair (i, false);
            else if (isPathSeparator (before) && ! isCombiningMark (c))
                separatorBreak = i;
        }
        if (isSpace (c) || widthOf (lineStart, i + 1) <= width)
            continue;

        // The line is too wide with this character: it ends at the last
        // space or place the language allows, else (a run wider than the
        // line) after its last separator, else before this character.
        int at = -1;
        bool atSpace = false;
        if (wordBreak > lineStart)
            std::tie (at, atSpace) = std::make_pair (wordBreak, wordBreakIsSpace);
        else if (longRuns != LongRuns::keepWhole && separatorBreak > lineStart)
            at = separatorBreak;
        else if (longRuns != LongRuns::keepWhole)
        {
            at = i;
            while (at > lineStart + 1 && isCombiningMark (chars[(size_t) at]))
                --at;
            if (at == lineStart + 1 && isCombiningMark (chars[(size_t) at]))
                at = -1;   // one letter and its marks wider than the line: it stays whole
        }
        if (at <= lineStart)
            continue;   // a run that cannot break stays whole
        out << juce::String (juce::CharPointer_UTF32 (chars.data() + lineStart),
                             juce::CharPointer_UTF32 (chars.data() + at)).trimEnd()
            << "\n";
        lineStart = atSpace ? at + 1 : at;
        while (lineStart < length && isSpace (chars[(size_t) lineStart]))
            ++lineStart;
        wordBreak = separatorBreak = -1;
        // What went over to the new line is looked at again: it may itself
        // be wider than the line.
        i = lineStart - 1;
    }
    return out + juce::String (juce::CharPointer_UTF32 (chars.data() + lineStart),
                               juce::CharPointer_UTF32 (chars.data() + length));
}

juce::String fittedText (const juce::String& text, const juce::Font& font, float width, LongRuns longRuns)
{
    if (width <= 0.0f)
        return text;
    juce::String out;
    for (int start = 0;;)
    {
        const auto end = text.indexOfChar (start, '\n');
        out << fittedParagraph (text.substring (start, end < 0 ? text.length() : end), font, width, longRuns);
        if (end < 0)
            return out;
        out << "\n";
        start = end + 1;
    }
}
} // namespace

bool mayBreakBetween (juce::juce_wchar before, juce::juce_wchar after)
{
    if (isSpace (before) || isSpace (after) || before == '\n' || after == '\n')
        return false;
    if (! isIdeographic (before) && ! isIdeographic (after))
        return false;
    return ! mustNotStartALine (after) && ! mustNotEndALine (before);
}

juce::String fitted (const juce::String& text, const juce::Font& font, float width)
{
    return fittedText (text, font, width, LongRuns::keepWhole);
}

juce::String wrapped (const juce::String& text, const juce::Font& font, float width)
{
    return fittedText (text, font, width, LongRuns::wrap);
}
juce::String wrappedWhereNeeded (const juce::String& text, const juce::Font& font, float width)
{
    return fittedText (text, font, width, LongRuns::wrapOnlyWhereNeeded);
}
} // namespace LineBreaks
