#include "Language.h"

#include "AppGlobals.h"
#include "BinaryData.h"
#include "RNXSettings.h"

namespace Language
{
const std::vector<Row>& table()
{
    static const std::vector<Row> rows {
        { "Chinese",    "Chinese",              "chinese_txt",    "Heiti SC" },
        { "English",    "English",              "english_txt",    "Arial" },
        { "Finnish",    "Finnish",              "finnish_txt",    "Arial" },
        { "French",     "French",               "french_txt",     "Arial" },
        { "German",     "German",               "german_txt",     "Arial" },
        { "Italian",    "Italian",              "italian_txt",    "Arial" },
        { "Japanese",   "Japanese",             "japanese_txt",   "Hiragino Sans W3" },
        { "Korean",     "Korean",               "korean_txt",     "Apple SD Gothic Neo" },
        { "Portuguese", "Brazilian Portuguese", "portuguese_txt", "Arial" },
        { "Spanish",    "Spanish",              "spanish_txt",    "Arial" },
    };
    return rows;
}

const Row* find (const juce::String& setting)
{
    const auto name = setting.isEmpty() ? juce::String ("English") : setting;
    for (auto& row : table())
        if (name == row.setting)
            return &row;
    return nullptr;
}

juce::String installedTypeface (const juce::String& tableTypeface)
{
    // The framework's Linux font list reads single-face font files only, so
    // Noto CJK, which Debian ships as font collections, is found only where a
    // single-face build is installed; otherwise a single-face font of the
    // script that also draws Latin letters (the framework has no per-letter
    // fallback) stands in.
    struct Alias { const char* wanted; const char* choices[2]; };
    static const Alias aliases[] {
        { "Arial",               { "Liberation Sans", "DejaVu Sans" } },
        { "Heiti SC",            { "Noto Sans CJK SC", "AR PL SungtiL GB" } },
        { "Hiragino Sans W3",    { "Noto Sans CJK JP", "IPAGothic" } },
        { "Apple SD Gothic Neo", { "Noto Sans CJK KR", "NanumGothic" } },
    };

    static const auto installed = juce::Font::findAllTypefaceNames();

    auto firstInstalled = [] (const Alias& a) -> juce::String
    {
        for (auto* choice : a.choices)
            if (choice != nullptr && installed.contains (choice))
                return choice;
        return {};
    };

    for (auto& a : aliases)
    {
        if (tableTypeface != a.wanted)
            continue;
        if (auto name = firstInstalled (a); name.isNotEmpty())
            return name;
        break;
    }

    // Not installed: the Latin face, else the framework's own default.
    if (auto latin = firstInstalled (aliases[0]); latin.isNotEmpty())
        return latin;
    return juce::Font::getDefaultSansSerifFontName();
}
} // namespace Language

void applyLanguage (const juce::String& setting)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    lookAndFeel.setDefaultSansSerifTypefaceName (Language::installedTypeface (Language::latinTypeface));

    const auto* row = Language::find (setting);
    if (row == nullptr)
        return;

    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (row->resource, size))
    {
        // The framework swaps the current table under its own lock and
        // deletes the previous one.
        juce::LocalisedStrings::setCurrentMappings (
            new juce::LocalisedStrings (juce::String::fromUTF8 (data, size), false));
    }

    if (juce::String (row->typeface) != Language::latinTypeface)
        lookAndFeel.setDefaultSansSerifTypefaceName (Language::installedTypeface (row->typeface));
}

void applyLanguage()
{
    juce::String setting;
    if (applicationProperties != nullptr)
        setting = applicationProperties->getUserSettings()->getValue ("language");
    applyLanguage (setting);
}
