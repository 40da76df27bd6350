#include "LineBreaks.h"

#include <tuple>

namespace LineBreaks
{
namespace
{
bool isIdeographic (juce::juce_wchar c)
{
    return (c >= 0x2e80 && c <= 0x9fff)     // radicals, CJK punctuation, kana, CJK ideographs
           || (c >= 0xac00 && c <= 0xd7af)  // Hangul syllables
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

juce::String fittedParagraph (const juce::String& paragraph, const juce::Font& font, float width)
{
    const auto length = paragraph.length();
    bool breaksWithoutSpace = false;
    for (int i = 1; i < length && ! breaksWithoutSpace; ++i)
        breaksWithoutSpace = mayBreakBetween (paragraph[i - 1], paragraph[i]);
    if (! breaksWithoutSpace || font.getStringWidthFloat (paragraph) <= width)
        return paragraph;

    juce::String out;
    int lineStart = 0, breakAt = -1;
    bool breakIsSpace = false;
    for (int i = 0; i < length; ++i)
    {
        const auto c = paragraph[i];
        if (i > lineStart)
        {
            if (isSpace (c))
                std::tie (breakAt, breakIsSpace) = std::make_pair (i, true);
            else if (mayBreakBetween (paragraph[i - 1], c))
                std::tie (breakAt, breakIsSpace) = std::make_pair (i, false);
        }
        if (isSpace (c) || breakAt <= lineStart
            || font.getStringWidthFloat (paragraph.substring (lineStart, i + 1)) <= width)
            continue;
        out << paragraph.substring (lineStart, breakAt).trimEnd() << "\n";
        lineStart = breakIsSpace ? breakAt + 1 : breakAt;
        while (lineStart < i && isSpace (paragraph[lineStart]))
            ++lineStart;
        breakAt = -1;
    }
    return out + paragraph.substring (lineStart);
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
    if (width <= 0.0f)
        return text;
    juce::String out;
    for (int start = 0;;)
    {
        const auto end = text.indexOfChar (start, '\n');
        out << fittedParagraph (text.substring (start, end < 0 ? text.length() : end), font, width);
        if (end < 0)
            return out;
        out << "\n";
        start = end + 1;
    }
}
} // namespace LineBreaks
