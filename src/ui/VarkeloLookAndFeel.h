#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's drawing style: the framework's V4 look with the two
// palettes of the application (dark and light) and eight colours of its own.
class VarkeloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        iconLineColourId = 254,     // lines of recoloured pictures and icons
        iconFillColourId = 255,     // fill of recoloured pictures
        alertStateColourId = 261,   // red state: mute, warnings, errors
        activeStateColourId = 262,  // green state: active group, preset, bypass
        cautionStateColourId = 263, // amber state: dim
        warningIconColourId = 264,  // the warning icon of a failure's message, whole on the window
        questionIconColourId = 265, // the question's icon, whole on the window
        infoIconColourId = 266      // the information's icon, whole on the window
    };

    // The framework's standard dark scheme gives the dark palette; any other
    // scheme gives the light one.
    explicit VarkeloLookAndFeel (juce::LookAndFeel_V4::ColourScheme scheme);

    static juce::LookAndFeel_V4::ColourScheme darkScheme();
    static juce::LookAndFeel_V4::ColourScheme lightScheme();

    // The face colour of a button: half alpha when it or a parent is
    // disabled, then the contrasting colour by 0.2 when down, else by 0.05
    // when highlighted.
    static juce::Colour buttonFace (juce::Colour background, bool enabled, bool highlighted, bool down);

    int getDefaultScrollbarWidth() override { return 16; }
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    // The alert window lays its text out 80 pixels from the left when it has
    // an icon; the icon is drawn whole inside that column.
    static constexpr int kAlertIconSpace = 80, kAlertIconSize = 52, kAlertIconTop = 26;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // A question of two answers: Return presses the button with the focus
    // (the first when it opens), as its ring shows, and no other. The
    // framework's also gave the first button Return as a shortcut, which it
    // presses when the key goes up: Tab to "No" and Return answered No and
    // then Yes, and "Replace the file?" replaced the file.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return 16; }
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // A button of a question whose properties hold this (true) is drawn as if
    // it had the keyboard's focus: for pictures, where no window has it.
    static constexpr const char* focusShownProperty = "focusShownForPicture";

    // The component name that gives a linear slider the knob picture.
    static constexpr const char* masterSliderName = "MainVolumeSlider";

private:
    std::unique_ptr<juce::Drawable> sliderKnob;
};
