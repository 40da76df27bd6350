#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The user-interface language: which translation the setting "language"
// selects and which typeface shows it.
namespace Language
{
struct Row
{
    const char* setting;       // the value of "language" (exact, with case)
    const char* header;        // the language name in the translation's header
    const char* resource;      // the embedded translation
    const char* typeface;      // the default sans-serif typeface of the row
};

// The ten languages in menu order.
const std::vector<Row>& table();

// The row for a setting value; the empty value means English; nullptr for
// any value that names no language.
const Row* find (const juce::String& setting);

// On Linux the typefaces of the table are replaced by installed ones with the
// same role: a Latin sans-serif face (Liberation Sans, else DejaVu Sans) for
// "Arial", and for the Chinese, Japanese and Korean faces the Noto CJK face of
// the script, else AR PL SungtiL GB, IPAGothic and NanumGothic. A face that
// is not installed falls back to the Latin face.
juce::String installedTypeface (const juce::String& tableTypeface);

constexpr const char* latinTypeface = "Arial";
} // namespace Language

// Makes the setting "language" the current translation and picks its
// typeface for the default look-and-feel. An unknown value leaves the
// current translation in place.
void applyLanguage();

// The same for a given setting value.
void applyLanguage (const juce::String& setting);
