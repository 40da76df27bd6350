/*
 * Turns a colour scheme into one of the application's two palettes. The constructor tells dark
 * from light by the window background, adjusts a few scheme colours, hands the scheme to the
 * framework and then lays the table's colours on top. That order is needed: setColourScheme sets
 * the widget colours from the scheme and would overwrite entries made before it.
 */
#include "VarkeloLookAndFeel.h"

#include "Language.h"

namespace
{
using Scheme = juce::LookAndFeel_V4::ColourScheme;

struct Override
{
    int id;
    juce::uint32 dark;  // 0: not set for the dark palette
    juce::uint32 light; // 0: not set for the light palette
};

// Entries that are set are fully opaque, so 0 is free to mean "not set"; a fully transparent black
// could not be given here. An id without a value for a palette keeps the colour the framework
// derived from the scheme.
const Override overrides[] {
    { juce::TextButton::buttonColourId,                  0xff323232, 0xffc8c8c8 },
    { juce::Label::textColourId,                         0xffd7d7d7, 0xff3c3c3c },
    { juce::TextButton::textColourOffId,                 0xffd7d7d7, 0xff3c3c3c },
    { juce::TextButton::textColourOnId,                  0xffd7d7d7, 0xff3c3c3c },
    { juce::PopupMenu::textColourId,                     0xffd7d7d7, 0xff3c3c3c },
    { juce::ComboBox::textColourId,                      0xffd7d7d7, 0xff3c3c3c },
    { juce::ComboBox::outlineColourId,                   0xff323232, 0xffc8c8c8 },
    { juce::ComboBox::backgroundColourId,                0xff323232, 0xffc8c8c8 },
    { juce::PopupMenu::backgroundColourId,               0xff323232, 0xffebebeb },
    { juce::PopupMenu::highlightedBackgroundColourId,    0xff4b4b4b, 0xffc3c3c3 },
    { juce::AlertWindow::backgroundColourId,             0xff3c3c3c, 0xffebebeb },
    { juce::TooltipWindow::backgroundColourId,           0xff3c3c3c, 0xffebebeb },
    { juce::TooltipWindow::textColourId,                 0xffd7d7d7, 0xff3c3c3c },
    { juce::ListBox::outlineColourId,                    0xff323232, 0 },
    { juce::ListBox::backgroundColourId,                 0xff323232, 0 },
    { juce::TextEditor::outlineColourId,                 0xff323232, 0xffffffff },
    { juce::TextEditor::backgroundColourId,              0xff323232, 0xffffffff },
    { juce::TextEditor::textColourId,                    0xffd7d7d7, 0xff3c3c3c },
    { juce::Slider::backgroundColourId,                  0,          0xff3c3c3c },
    { juce::Slider::thumbColourId,                       0xff808080, 0 },
    { juce::Slider::trackColourId,                       0xffffffff, 0xffffffff },
    { VarkeloLookAndFeel::iconLineColourId,              0xffd7d7d7, 0xff3d3d3d },
    { VarkeloLookAndFeel::iconFillColourId,              0xff3c3c3c, 0xffebebeb },
    { VarkeloLookAndFeel::activeStateColourId,           0xff145f1e, 0xff62b097 },
    { VarkeloLookAndFeel::alertStateColourId,            0xff6e1e00, 0xffc34335 },
    { VarkeloLookAndFeel::cautionStateColourId,          0xffb47814, 0xffec915c },
    { juce::ScrollBar::thumbColourId,                    0xffbebebe, 0xffbebebe },
};
} // namespace

// The first value is the window background the constructor tests: changed here alone, this scheme
// would get the light palette.
Scheme VarkeloLookAndFeel::darkScheme()
{
    return { 0xff323e44, 0xff263238, 0xff323e44, 0xff8e989b, 0xffffffff,
             0xff42a2c8, 0xffffffff, 0xff181f22, 0xffffffff };
}

Scheme VarkeloLookAndFeel::lightScheme()
{
    return { 0xffefefef, 0xffffffff, 0xffffffff, 0xffdddddd, 0xff000000,
             0xffa9a9a9, 0xffffffff, 0xff42a2c8, 0xff000000 };
}

VarkeloLookAndFeel::VarkeloLookAndFeel (Scheme scheme)
{
    setDefaultSansSerifTypefaceName (Language::installedTypeface (Language::latinTypeface));

    // Read before the branches below replace the background, and kept for the table. A scheme
    // already adjusted, with 0xff3c3c3c as its background, would count as light.
    const bool dark = scheme.getUIColour (Scheme::windowBackground) == juce::Colour (0xff323e44);
    if (dark)
    {
        scheme.setUIColour (Scheme::windowBackground, juce::Colour (0xff3c3c3c));
        scheme.setUIColour (Scheme::outline, juce::Colour (0xffafafaf));
    }
    else
    {
        scheme.setUIColour (Scheme::windowBackground, juce::Colour (0xffebebeb));
        scheme.setUIColour (Scheme::outline, juce::Colour (0xff969696));
        scheme.setUIColour (Scheme::highlightedFill, juce::Colour (0xff62b097));
    }
    setColourScheme (scheme);

    // The slider's thumb, for example, is set to 0xff808080 in the dark palette, while its light
    // value of 0 skips the call.
    for (auto& o : overrides)
        if (const auto argb = dark ? o.dark : o.light; argb != 0)
            setColour (o.id, juce::Colour (argb));
}
