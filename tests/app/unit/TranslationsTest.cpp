/*
 * Checks the translation files built into the binary against the language table and against the
 * texts in the program's sources. The resource of a table row is parsed into
 * juce::LocalisedStrings, while a scan of the tree under RNX_SOURCE_DIR collects the literals
 * given to TRANS, so a text added there without its translations fails here. The search for keys
 * given twice reads the raw lines instead, because the parsed mapping holds one value per key. The
 * sources are read when the tests run, so the tree must be present then, and the typeface checks
 * depend on the fonts of the machine.
 */
#include "BinaryData.h"
#include "ui/Language.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
// Gives null when the binary holds no resource of the row's name, so a caller has to check before
// it uses the strings.
std::unique_ptr<juce::LocalisedStrings> load (const Language::Row& row)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (row.resource, size);
    if (data == nullptr)
        return {};
    // The false keeps the case of keys significant: a text that differs from its key only in case
    // counts as not translated.
    return std::make_unique<juce::LocalisedStrings> (juce::String::fromUTF8 (data, size), false);
}

// Every text any source file passes to TRANS as a literal (adjacent pieces
// joined, over several lines too), plus the texts the views pass through a table.
juce::StringArray textsOfTheViews()
{
    // The scan below sees literals only, so a text that reaches the lookup through a variable has
    // to be listed here by hand, or its missing translation goes unnoticed.
    juce::StringArray texts { "Chinese", "English", "Finnish", "French", "German", "Italian",
                              "Japanese", "Korean", "Portuguese", "Spanish",
                              "Left Top", "Left Center", "Left Bottom", "Center Top.", "Center Center",
                              "Center Bottom", "Right Top", "Right Center", "Right Bottom",
                              "Volume", "Volume+", "Volume-", "Mute", "Dim", "Preset Level1", "Preset Level2",
                              "BM Bypass", "Group1", "Group2", "Group3", "Group4", "Group5", "Group6", "Group7",
                              "Group8", "Group9", "Group10", "Groupx",
                              // the month of a calibrated group's stamp
                              "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
                              // the layout templates' place names drawn in empty cells
                              "Center", "Sub", "Left", "Right", "Left W", "Right W", "Front C", "Front L",
                              "Front R", "Lower C", "Lower L", "Lower R", "Upper C", "Upper L", "Upper R",
                              "Upper LR", "Upper RR", "Left R", "Right R",
                              // the reference-level page's standards and its two-line label
                              "EBU R128", "ATSC A/85 <1,499 ft3", "ATSC A/85 1,500 - 4,999 ft3",
                              "ATSC A/85 5,000 - 9,999 ft3", "ATSC A/85 10,000 - 19,000 ft3", "ATSC A/85 >20,000 ft3",
                              "User Specified", "Remove Calibration", "SPL at Standard\nLevel (dB SPL):" };

    // A literal may be split into adjacent pieces over several lines.
    const std::regex call (R"re(TRANS\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
    // Captures the inside of one literal. A backslash is taken together with the character after
    // it, so an escaped quote does not end the piece.
    const std::regex piece (R"re("((?:[^"\\]|\\.)*)")re");
    for (const auto& file : juce::File (RNX_SOURCE_DIR).getChildFile ("src")
                               .findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
    {
        const auto source = file.loadFileAsString().toStdString();
        for (std::sregex_iterator it (source.begin(), source.end(), call), end; it != end; ++it)
        {
            // The first group still holds the quotes and the space between the pieces: TRANS ("one
            // " "two") gives "one " "two" here, and the loop joins the insides to one two.
            const std::string pieces = (*it)[1].str();
            std::string text;
            for (std::sregex_iterator p (pieces.begin(), pieces.end(), piece); p != end; ++p)
                text += (*p)[1].str();
            // Only the escaped quote is turned back into a plain one; other escapes stay as they
            // are written in the source.
            texts.addIfNotAlreadyThere (juce::String::fromUTF8 (text.c_str()).replace ("\\\"", "\""));
        }
    }
    return texts;
}
} // namespace

TEST (LanguageTable, FindsRowsBySettingWithCase)
{
    // An empty setting falls back to the English row, while a name in the wrong case or an unknown
    // one gives nullptr. The check comes first because the next line dereferences the row.
    ASSERT_NE (Language::find (""), nullptr);
    EXPECT_STREQ (Language::find ("")->setting, "English");
    EXPECT_EQ (Language::find ("german"), nullptr);
    EXPECT_EQ (Language::find ("Klingon"), nullptr);
    ASSERT_NE (Language::find ("Portuguese"), nullptr);
    // The setting and the header may differ: the header is the language name that the translation
    // file itself must state, which the next test compares.
    EXPECT_STREQ (Language::find ("Portuguese")->header, "Brazilian Portuguese");
    EXPECT_STREQ (Language::find ("Japanese")->typeface, "Hiragino Sans W3");
    // Adding or removing a language means changing this count.
    EXPECT_EQ (Language::table().size(), 10u);
}

TEST (LanguageTable, EveryTranslationHasItsHeaderAndEveryTextOfTheViews)
{
    const auto texts = textsOfTheViews();
    ASSERT_GT (texts.size(), 60);
    // The scan reaches the core's texts, and joins a literal written over two lines.
    EXPECT_TRUE (texts.contains ("The setup file could not be read completely. It will not be saved over a setup "
                                 "file; save it under a new name to keep it."));

    for (auto& row : Language::table())
    {
        auto strings = load (row);
        // Ends the test at the first missing resource, since the lines below dereference strings.
        ASSERT_NE (strings, nullptr) << row.resource;
        EXPECT_EQ (strings->getLanguageName(), row.header) << row.resource;
        EXPECT_FALSE (strings->getCountryCodes().isEmpty()) << row.resource;

        // A reference into strings, which must therefore stay alive until the loops over the keys
        // are done.
        const auto& keys = strings->getMappings().getAllKeys();
        for (auto& text : texts)
            EXPECT_TRUE (keys.contains (text)) << row.resource << " lacks \"" << text << "\"";

        // The English file maps every text to itself.
        if (juce::String (row.setting) == "English")
        {
            // translate also returns its argument when it finds no entry, but these keys come from
            // the file itself, so it is their written values that are compared.
            for (auto& key : keys)
                EXPECT_EQ (strings->translate (key), key) << key;
        }
    }
}

// A key given twice would show whichever value the reader keeps: each file
// gives each key once.
TEST (LanguageTable, NoTranslationGivesAKeyTwice)
{
    // Takes the quoted key before the equals sign. Header lines such as the language name do not
    // begin with a quote and are passed over.
    const std::regex entry (R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=)re");
    for (auto& row : Language::table())
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (row.resource, size);
        ASSERT_NE (data, nullptr) << row.resource;

        // Maps each key to the line that gave it first, counted from 1 as an editor does.
        std::map<std::string, int> firstLine;
        juce::StringArray lines;
        lines.addLines (juce::String::fromUTF8 (data, size));
        for (int i = 0; i < lines.size(); ++i)
        {
            const auto line = lines[i].toStdString();
            std::smatch m;
            if (! std::regex_search (line, m, entry))
                continue;
            const auto [at, added] = firstLine.emplace (m[1].str(), i + 1);
            EXPECT_TRUE (added) << row.resource << ": \"" << m[1].str() << "\" on lines " << at->second
                                << " and " << (i + 1);
        }
        // Without this floor a pattern that no longer matched the entries would find no duplicates
        // and pass.
        EXPECT_GT (firstLine.size(), 800u) << row.resource;
    }
}

// A window's title is a text the user sees: no source file gives a window a
// literal title without the translation lookup (whose texts the test above
// finds in every file).
TEST (LanguageTable, NoWindowTitleBypassesTheTranslation)
{
    // Matches a quote directly where a title is expected: after an assignment or a
    // JobWindow::Options brace, with or without a String around it, after a comma in a call that
    // opens a window, or as the first argument of a window class. In a translated title TRANS
    // stands before the quote, so it does not match.
    const std::regex literalTitle (
        R"re(((\.title|dialogTitle)\s*=\s*|JobWindow::Options\s*\{\s*|JobWindow::Options\s+\w+\s*\(\)\s*\{\s*return\s*\{\s*)((juce::)?String\s*\(\s*)?"|(openInNewWindow|openDialogWindow)\s*\([^;]*?,\s*"|(DocumentWindow|DialogWindow|WindowWrapper)\s*\(\s*")re");
    int files = 0;
    for (const auto& file : juce::File (RNX_SOURCE_DIR).getChildFile ("src")
                               .findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
    {
        ++files;
        const auto source = file.loadFileAsString().toStdString();
        for (std::sregex_iterator it (source.begin(), source.end(), literalTitle), end; it != end; ++it)
            ADD_FAILURE() << file.getFileName() << ": a window title without TRANS: "
                          << source.substr ((size_t) it->position(), 80);
    }
    // A wrong source folder would give no files and so no failures; the count rules that out.
    EXPECT_GT (files, 100);
}

TEST (LanguageTable, TypefacesMapToInstalledFaces)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (auto* face : { "Arial", "Heiti SC", "Hiragino Sans W3", "Apple SD Gothic Neo", "Unknown Face" })
    {
        // Whatever face is asked for, even an unknown one, the answer must be installed or be the
        // default sans serif name.
        const auto chosen = Language::installedTypeface (face);
        EXPECT_TRUE (installed.contains (chosen) || chosen == juce::Font::getDefaultSansSerifFontName()) << face << " -> " << chosen;
    }
    struct Case { const char* face; const char* noto; const char* single; };
    for (auto& c : { Case { "Heiti SC", "Noto Sans CJK SC", "AR PL SungtiL GB" },
                     Case { "Hiragino Sans W3", "Noto Sans CJK JP", "IPAGothic" },
                     Case { "Apple SD Gothic Neo", "Noto Sans CJK KR", "NanumGothic" } })
    {
        // The Noto face goes before the single-language one when both are installed. With neither,
        // only the general check above applies.
        if (installed.contains (c.noto))
        {
            EXPECT_EQ (Language::installedTypeface (c.face), c.noto);
        }
        else if (installed.contains (c.single))
        {
            EXPECT_EQ (Language::installedTypeface (c.face), c.single);
        }
    }
    if (installed.contains ("Liberation Sans"))
    {
        EXPECT_EQ (Language::installedTypeface ("Arial"), "Liberation Sans");
    }
}
