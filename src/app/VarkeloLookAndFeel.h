#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's drawing style: the framework's V4 look with the two
// palettes of the application (dark and light) and five colours of its own.
class VarkeloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        iconLineColourId = 254,     // lines of recoloured pictures and icons
        iconFillColourId = 255,     // fill of recoloured pictures
        alertStateColourId = 261,   // red state: mute, warnings, errors
        activeStateColourId = 262,  // green state: active group, preset, bypass
        cautionStateColourId = 263  // amber state: dim
    };

    // The framework's standard dark scheme gives the dark palette; any other
    // scheme gives the light one.
    explicit VarkeloLookAndFeel (juce::LookAndFeel_V4::ColourScheme scheme);

    static juce::LookAndFeel_V4::ColourScheme darkScheme();
    static juce::LookAndFeel_V4::ColourScheme lightScheme();
};
