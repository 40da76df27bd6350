/*
 * Answers what a grid cell is called, from constant tables keyed by ring and clockwise index.
 * cellName starts with the frame name on the outer ring and lets a template's name replace it;
 * templateName looks through the fixed layouts first and then through the table the surround
 * formats share.
 */
#include "LayoutTemplates.h"

#include <map>
#include <utility>
#include <vector>

namespace LayoutTemplates
{
namespace
{
using Cell = std::pair<int, int>;
using Template = std::map<Cell, const char*>;

// The surround formats share one table: a cell belongs to a format when the
// format's letter is in its list.
struct SurroundCell
{
    Cell cell;
    const char* name;
    const char* formats; // characters: a 5.1, b 5.1.2, c 5.1.4, d 7.1, e 7.1.2, f 7.1.4, g 9.1.2, h 9.1.4, i 9.1.6
};

// One row serves several formats: "TMR" with "begi" belongs to 5.1.2, 7.1.2, 9.1.2 and 9.1.6. No
// cell appears in two rows, so the first match is the only one.
const SurroundCell surround[] {
    { { 2, 0 }, "Center", "abcdefghi" },  { { 2, 11 }, "Sub", "abcdefghi" },
    { { 3, 2 }, "Right", "abcdefghi" },   { { 3, 16 }, "Left", "abcdefghi" },
    { { 3, 5 }, "SR", "abcdefghi" },      { { 3, 13 }, "SL", "abcdefghi" },
    { { 3, 7 }, "SRR", "defghi" },        { { 3, 11 }, "SRL", "defghi" },
    { { 3, 3 }, "Right W", "ghi" },       { { 3, 15 }, "Left W", "ghi" },
    { { 2, 3 }, "TMR", "begi" },         { { 2, 9 }, "TML", "begi" },
    { { 2, 2 }, "TFR", "cfhi" },          { { 2, 4 }, "TRR", "cfhi" },
    { { 2, 8 }, "TRL", "cfhi" },          { { 2, 10 }, "TFL", "cfhi" },
};

// The position gives the letter used in the table above: index 0 is 'a', index 4 ("7.1.2") is 'e'.
// A format inserted in the middle would shift the letters of those after it.
const char* const surroundFormats[] { "5.1", "5.1.2", "5.1.4", "7.1", "7.1.2", "7.1.4", "9.1.2", "9.1.4", "9.1.6" };

// Built at the first call and kept for the life of the program.
const std::map<juce::String, Template>& fixedTemplates()
{
    static const std::map<juce::String, Template> t {
        { "Stereo", { { { 1, 1 }, "Right" }, { { 1, 5 }, "Left" } } },
        { "Stereo with sub", { { { 1, 1 }, "Right" }, { { 1, 5 }, "Left" }, { { 2, 11 }, "Sub" } } },
        { "Auro 3D", { { { 1, 0 }, "Center" }, { { 1, 3 }, "VOG" }, { { 2, 0 }, "HC" }, { { 2, 2 }, "Right" },
                       { { 2, 4 }, "SR" }, { { 2, 8 }, "SL" }, { { 2, 10 }, "Left" }, { { 3, 3 }, "HR" },
                       { { 3, 6 }, "HSR" }, { { 3, 8 }, "RR" }, { { 3, 10 }, "RL" }, { { 3, 12 }, "HSL" },
                       { { 3, 15 }, "HL" }, { { 3, 17 }, "Sub" } } },
        { "Sony 360RA", { { { 1, 0 }, "Lower C" }, { { 2, 0 }, "Front C" }, { { 2, 4 }, "Right R" },
                          { { 2, 8 }, "Left R" }, { { 2, 10 }, "Sub" }, { { 3, 0 }, "Upper C" },
                          { { 3, 2 }, "Front R" }, { { 3, 3 }, "Lower R" }, { { 3, 6 }, "Upper RR" },
                          { { 3, 12 }, "Upper LR" }, { { 3, 15 }, "Lower L" }, { { 3, 16 }, "Front L" },
                          { { 4, 3 }, "Upper R" }, { { 4, 21 }, "Upper L" } } },
        { "NHK 22.2", { { { 1, 0 }, "BtFc" }, { { 1, 3 }, "TpC" }, { { 2, 0 }, "FC" }, { { 3, 0 }, "TpFc" },
                        { { 3, 2 }, "FRc" }, { { 3, 3 }, "BtFR" }, { { 3, 5 }, "TpSiR" }, { { 3, 7 }, "TpBR" },
                        { { 3, 9 }, "TpBC" }, { { 3, 11 }, "TpBL" }, { { 3, 13 }, "TpSiL" }, { { 3, 15 }, "BtFL" },
                        { { 3, 16 }, "FLc" }, { { 4, 1 }, "LFE2" }, { { 4, 3 }, "TpFR" }, { { 4, 4 }, "FR" },
                        { { 4, 7 }, "SiR" }, { { 4, 9 }, "BR" }, { { 4, 12 }, "BC" }, { { 4, 15 }, "BL" },
                        { { 4, 17 }, "SiL" }, { { 4, 20 }, "FL" }, { { 4, 21 }, "TpFL" }, { { 4, 23 }, "LFE1" } } },
    };
    return t;
}
} // namespace

juce::String frameName (int n, int i)
{
    static const char* const corners[] { "top", "topright", "bottomright", "bottom", "bottomleft", "topleft" };
    static const char* const sides[] { "1/6", "2/6", "3/6", "4/6", "5/6", "6/6" };
    // Keeps the modulo below from dividing by zero and i / n within the six names.
    if (n <= 0 || i < 0 || i >= 6 * n)
        return {};
    // Each of the six sides has n cells and begins with its corner. With n = 4, index 4 is
    // "topright", index 3 is "1/6" and index 5 is "2/6".
    return i % n == 0 ? corners[i / n] : sides[i / n];
}

juce::String templateName (const juce::String& styleName, int ring, int index)
{
    const juce::String style = styleName == "2.1" ? juce::String ("Stereo with sub") : styleName;
    const Cell cell { ring, index };

    const auto& fixed = fixedTemplates();
    if (auto t = fixed.find (style); t != fixed.end())
    {
        // A fixed style answers here even when it does not name the cell; the surround table is
        // not asked then.
        auto c = t->second.find (cell);
        return c != t->second.end() ? juce::String (c->second) : juce::String();
    }

    for (int f = 0; f < (int) std::size (surroundFormats); ++f)
        if (style == surroundFormats[f])
        {
            // For "7.1.2", f is 4 and the letter 'e': cell (3, 7) gives "SRR", while (2, 2) with
            // "cfhi" gives no name.
            const char letter = (char) ('a' + f);
            for (auto& s : surround)
                if (s.cell == cell && juce::String (s.formats).containsChar (letter))
                    return s.name;
            return {};
        }
    return {};
}

// With 3 rings and "Sony 360RA", cell (3, 0) starts as "top" and becomes "Upper C"; (3, 1) has no
// template name and stays "1/6". An inner cell without a template name is empty.
juce::String cellName (int rings, int ring, int index, bool applyTemplate, const juce::String& style)
{
    juce::String name = ring == rings ? frameName (rings, index) : juce::String();
    if (applyTemplate)
        if (auto t = templateName (style, ring, index); t.isNotEmpty())
            name = t;
    return name;
}
} // namespace LayoutTemplates
