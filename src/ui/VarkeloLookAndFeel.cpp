/*
 * Gives the program's widgets their dark or light colours and draws buttons, alert boxes, menu
 * bar, sliders, tooltips and title bars in a flat style. The constructor works out the palette
 * from the scheme it is given, adjusts that scheme and lays the table of colours over it; the
 * drawing methods then look colours up by id or in the scheme. Alert boxes are also changed as
 * they are created, so that the keyboard works on their buttons the way the focus ring shows. The
 * title-bar buttons made here read the same scheme back when they paint.
 */
#include "VarkeloLookAndFeel.h"

#include "BinaryData.h"
#include "Language.h"
#include "V_DocumentWindowButton.h"

namespace
{
using Scheme = juce::LookAndFeel_V4::ColourScheme;

// One colour id with its value in each palette. As 0 means "not set", fully transparent black
// cannot be given here; an id left at 0 keeps the colour the framework derived from the scheme.
struct Override
{
    int id;
    juce::uint32 dark;  // 0: not set for the dark palette
    juce::uint32 light; // 0: not set for the light palette
};

// Applied from top to bottom by the constructor, so if an id were listed twice, the later non-zero
// value would win.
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
    // The keyboard's place (a focused text box's outline, the file dialog's
    // focus ring) stands out in either theme.
    { juce::TextEditor::focusedOutlineColourId,          0xff42a2c8, 0xff2f86b4 },
    // Selected text stays readable: the framework's light palette drew it
    // white on light grey.
    { juce::TextEditor::highlightColourId,               0,          0xffa8d0ea },
    { juce::TextEditor::highlightedTextColourId,         0,          0xff000000 },
    { juce::Slider::backgroundColourId,                  0,          0xffc3c3c3 },
    { juce::Slider::thumbColourId,                       0xff808080, 0 },
    // The filled part of a track stands out from the page: light on the dark
    // page, dark on the light one.
    { juce::Slider::trackColourId,                       0xffffffff, 0xff3c3c3c },
    { VarkeloLookAndFeel::iconLineColourId,              0xffd7d7d7, 0xff3d3d3d },
    { VarkeloLookAndFeel::iconFillColourId,              0xff3c3c3c, 0xffebebeb },
    { VarkeloLookAndFeel::activeStateColourId,           0xff145f1e, 0xff62b097 },
    { VarkeloLookAndFeel::alertStateColourId,            0xff6e1e00, 0xffc34335 },
    { VarkeloLookAndFeel::cautionStateColourId,          0xffb47814, 0xffec915c },
    // The dark red state colour would sink into the dark window: the icon of
    // a failure stays plainly red on both.
    { VarkeloLookAndFeel::warningIconColourId,           0xfff05a46, 0xffc34335 },
    // So do the question's and the information's: the green state colour,
    // dark on the dark window and pale on the light one, was hard to see.
    { VarkeloLookAndFeel::questionIconColourId,          0xff5cc87a, 0xff1f7a45 },
    { VarkeloLookAndFeel::infoIconColourId,              0xff54b8e8, 0xff1e6fa8 },
    { juce::ScrollBar::thumbColourId,                    0xffbebebe, 0xffbebebe },
};
} // namespace

// The values follow the order of the framework's UIColour enum: window, widget and menu
// background, outline, default text, default fill, highlighted text, highlighted fill, menu text.
// The constructor knows the dark palette by the first one, so a change to it must be made there
// too.
Scheme VarkeloLookAndFeel::darkScheme()
{
    return { 0xff323e44, 0xff263238, 0xff323e44, 0xff8e989b, 0xffffffff,
             0xff42a2c8, 0xffffffff, 0xff181f22, 0xffffffff };
}

// Same order as the dark scheme. Its first colour only has to differ from the dark one's for the
// constructor to take the light branch.
Scheme VarkeloLookAndFeel::lightScheme()
{
    return { 0xffefefef, 0xffffffff, 0xffffffff, 0xffdddddd, 0xff000000,
             0xffa9a9a9, 0xffffffff, 0xff42a2c8, 0xff000000 };
}

// The scheme comes by value, so the adjustments below do not touch the caller's copy. A scheme
// with any window background other than the dark one's is treated as light.
VarkeloLookAndFeel::VarkeloLookAndFeel (Scheme scheme)
{
    setDefaultSansSerifTypefaceName (Language::installedTypeface (Language::latinTypeface));

    // Must be read before the window background is replaced below: afterwards it is 0xff3c3c3c or
    // 0xffebebeb and the test would fail for both palettes.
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
    // Sets the framework's own colour ids anew from the scheme. The table has to come after it, or
    // its colours would be overwritten.
    setColourScheme (scheme);

    for (auto& o : overrides)
        if (const auto argb = dark ? o.dark : o.light; argb != 0)
            setColour (o.id, juce::Colour (argb));
}

// The fill of a button in its present state. Pressed is tested before highlighted, because a
// pressed button usually has the mouse over it as well and should show the stronger change.
juce::Colour VarkeloLookAndFeel::buttonFace (juce::Colour background, bool enabled, bool highlighted, bool down)
{
    // A disabled button keeps its colour at half the opacity: an opaque 255 becomes 128.
    const int alpha = juce::jmin (255, juce::roundToInt (background.getAlpha() * (enabled ? 1.0 : 0.5)));
    auto face = background.withAlpha ((juce::uint8) alpha);
    // contrasting() mixes in white on a dark colour and black on a light one, so the same amount
    // works in both palettes: 20% pressed, 5% under the mouse.
    if (down)
        return face.contrasting (0.2f);
    if (highlighted)
        return face.contrasting (0.05f);
    return face;
}

void VarkeloLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                               bool highlighted, bool down)
{
    // The jmax keeps the size at zero or above for a button that has not been laid out yet.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                                juce::jmax (0.0f, (float) button.getHeight() - 1.0f));
    const auto face = buttonFace (background, button.isEnabled(), highlighted, down);

    const bool connected = button.isConnectedOnLeft() || button.isConnectedOnRight()
                           || button.isConnectedOnTop() || button.isConnectedOnBottom();
    g.setColour (face);
    g.fillRect (bounds);
    // A button joined to a neighbour gets its border in the face colour, so that no line is drawn
    // between the two.
    g.setColour (connected ? face : button.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (bounds, 1.0f);

    // In a question the button with the keyboard's focus is the one Return
    // (and Space) presses: a ring inside it says which.
    const bool focused = button.hasKeyboardFocus (false) || (bool) button.getProperties()[focusShownProperty];
    // The property lets a button show the ring without holding the real focus. Outside an alert
    // box neither of the two draws it.
    if (focused && button.findParentComponentOfClass<juce::AlertWindow>() != nullptr)
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        // Moved in by 1.5 pixels so that the ring lies inside the border drawn above and does not
        // cover it.
        g.drawRect (bounds.reduced (1.5f), 2.0f);
    }
}

// Paints from back to front: rim, background, icon, text. The text layout comes ready wrapped from
// the alert window and is only placed here.
void VarkeloLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& layout)
{
    // The outline goes first: the fill below starts one pixel further in and covers the rest of
    // it, which leaves a thin rim.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 4.0f, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 4.0f);

    // The window keeps a column of kAlertIconSpace pixels left of the text
    // for the icon: the icon sits whole inside it, level with the title, so
    // it is neither cut by the box's edge nor drawn over the text.
    const int iconSize = juce::jlimit (16, kAlertIconSize, bounds.getHeight() - 2 * kAlertIconTop);
    // Centred across the icon column. In a low box the icon shrinks to keep the top margin below
    // it too, but not under 16 pixels.
    const juce::Rectangle<int> iconRect ((kAlertIconSpace - iconSize) / 2, kAlertIconTop, iconSize, iconSize);
    juce::ignoreUnused (textArea);

    // Stays 0 for a box without an icon, whose text then starts at the left edge.
    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character;
        juce::Colour colour;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = findColour (warningIconColourId);
        }
        else
        {
            // Whatever is neither a warning nor information is drawn as a question.
            const bool info = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon;
            character = info ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
            colour = findColour (info ? infoIconColourId : questionIconColourId);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(), (float) iconRect.getWidth(),
                              (float) iconRect.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);
        // With the even-odd rule the character, which lies inside the triangle or circle, becomes
        // a hole in it, and the box's background shows through as the letter. With non-zero
        // winding it could vanish into the filled shape.
        icon.setUsingNonZeroWinding (false);
        // Every icon is drawn whole in a colour of its own that stands out
        // from the window in both themes.
        g.setColour (colour);
        g.fillPath (icon);
        iconSpace = kAlertIconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The 1 is the left edge of the reduced bounds. The height leaves out the row of buttons at
    // the bottom.
    layout.draw (g, juce::Rectangle<int> (1 + iconSpace, 30, bounds.getWidth(),
                                          bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

namespace
{
// Space presses the focused button of a question, as Return does.
struct SpacePressesFocusedButton : juce::KeyListener
{
    // Returning false passes the key on to whoever handles it next; true ends it here, so that one
    // press gives one click.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        // The button is found from the event, so the listener holds no state and one instance can
        // serve several boxes.
        auto* button = dynamic_cast<juce::Button*> (origin);
        if (button == nullptr || ! key.isKeyCode (juce::KeyPress::spaceKey) || key.getModifiers().isAnyModifierKeyDown()
            || ! button->isEnabled() || ! button->hasKeyboardFocus (false))
            return false;
        // The click is posted and not run at once, so the box cannot be closed and deleted while
        // its key press is still being handled.
        button->triggerClick();
        return true;
    }
};
} // namespace

// The framework builds the box with its buttons; this only changes how those buttons answer keys.
// Buttons added to the box later keep the framework's behaviour.
juce::AlertWindow* VarkeloLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                     associatedComponent);
    if (alert == nullptr)
        return alert;
    // No button keeps a shortcut of its own: the framework's were the first
    // character of a button's text, which answered "Quit without saving" at
    // a bare letter, or, for a character no keyboard types, at whatever key
    // came next. The box itself answers Escape with its safe answer (result
    // 0) and, with one button, Return with it.
    static SpacePressesFocusedButton space;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->clearShortcuts();
            // The button keeps a pointer and does not own the listener, which is why the listener
            // is static and not a local object.
            button->addKeyListener (&space);
        }
    return alert;
}

void VarkeloLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    // This id is not in the table, so it follows the scheme's window background and the bar blends
    // into the window.
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void VarkeloLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& text,
                                          bool overItem, bool menuOpen, bool, juce::MenuBarComponent& bar)
{
    // Tested first, so a disabled bar shows no highlight even with the mouse over it.
    if (! bar.isEnabled())
        g.setColour (bar.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (0.5f));
    else if (overItem || menuOpen)
    {
        g.fillAll (bar.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.setColour (bar.findColour (juce::TextButton::textColourOnId));
    }
    else
        g.setColour (bar.findColour (juce::TextButton::textColourOffId));

    g.setFont (getMenuBarFont (bar, 0, text));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

// Bar styles are one filled rectangle and end early. The others get a full-length track, the
// filled part over it, then a thumb or, for the level slider, the knob picture. Positions arrive
// in pixels, already converted from the slider's values.
void VarkeloLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // A horizontal bar fills from the left edge to the position, a vertical one from the
        // position down to the bottom: with y 0, height 100 and position 30 it covers 30 to 100.
        g.fillRect (slider.isHorizontal()
                        ? juce::Rectangle<float> ((float) x, (float) y + 0.5f, sliderPos - (float) x, (float) height - 1.0f)
                        : juce::Rectangle<float> ((float) x + 0.5f, sliderPos, (float) width - 1.0f, (float) y + (float) height - sliderPos));
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const bool twoValue = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    const bool threeValue = style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;
    // A quarter of the slider's thickness, 6 pixels at most: 16 high gives a track of 4, and from
    // 24 on it stays at 6.
    const float trackWidth = juce::jmin (6.0f, horizontal ? (float) height * 0.25f : (float) width * 0.25f);

    // A vertical track begins at the bottom, so the filled part of a single-value slider grows
    // upwards.
    const juce::Point<float> start (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                    horizontal ? (float) y + (float) height * 0.5f : (float) (y + height));
    const juce::Point<float> end (horizontal ? (float) (x + width) : start.x, horizontal ? start.y : (float) y);

    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    auto along = [&] (float pos) {
        return horizontal ? juce::Point<float> (pos, (float) height * 0.5f) : juce::Point<float> ((float) width * 0.5f, pos);
    };
    const juce::Point<float> valuePoint = horizontal ? juce::Point<float> (sliderPos, (float) y + (float) height * 0.5f)
                                                     : juce::Point<float> ((float) x + (float) width * 0.5f, sliderPos);
    juce::Path value;
    // A two-value slider is filled between its two ends, a three-value one from its minimum to the
    // current value, and any other from the start of the track.
    if (twoValue || threeValue)
    {
        value.startNewSubPath (along (minSliderPos));
        value.lineTo (threeValue ? along (sliderPos) : along (maxSliderPos));
    }
    else
    {
        value.startNewSubPath (start);
        value.lineTo (valuePoint);
    }
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);

    if (twoValue)
        return;

    // The level slider is recognised by its component name alone, so renaming it would give it the
    // plain round thumb.
    if (slider.getName() == masterSliderName)
    {
        // The level slider shows a knob picture, and no thumb at all while the
        // adapter's potentiometer holds the level.
        if (! slider.isEnabled())
            return;
        // The SVG is parsed at the first paint that needs it and kept. Should that fail, the
        // pointer stays null, no knob is drawn and the next paint tries again.
        if (sliderKnob == nullptr)
            sliderKnob = juce::Drawable::createFromImageData (BinaryData::SliderKnob_svg, BinaryData::SliderKnob_svgSize);
        if (sliderKnob != nullptr)
        {
            // The picture is a square as wide as the slider, centred on the position, which suits
            // a vertical slider only: width 40 at position 100 covers 80 to 120.
            const int side = slider.getWidth();
            sliderKnob->drawWithin (g, juce::Rectangle<int> (0, (int) sliderPos - side / 2, side, side).toFloat(),
                                    juce::RectanglePlacement::centred, 1.0f);
        }
        return;
    }

    const float d = (float) getSliderThumbRadius (slider);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The value named a radius is used as the diameter here: 12 gives a circle 12 pixels across.
    g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (valuePoint));
}

void VarkeloLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Filled from the scheme and not from TooltipWindow::backgroundColourId, so changing that
    // table entry alone does not change this box.
    g.fillAll (getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    // One pixel smaller than the font set in the context; the limit keeps the height above zero.
    s.append (text, juce::Font (juce::jlimit (0.1f, 10000.0f, g.getCurrentFont().getHeight() - 1.0f)),
              findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, (float) width);
    layout.createLayout (s, (float) width, 10000000.0f);
    layout.draw (g, juce::Rectangle<float> (3.0f, 1.0f, (float) width, (float) height));
}

void VarkeloLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                     bool drawTitleTextOnLeft)
{
    // A bar without area has nothing to draw, and the font height below is derived from h.
    if (w * h == 0)
        return;
    const auto& scheme = getCurrentColourScheme();
    g.fillAll (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));

    const juce::Font font (juce::jlimit (0.1f, 10000.0f, (float) h * 0.65f), juce::Font::plain);
    g.setFont (font);

    int textW = (int) std::ceil (font.getStringWidthFloat (window.getName()));
    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->isValid())
    {
        iconH = (int) font.getHeight();
        // The icon is scaled to the font's height with its proportions kept, plus a gap of 10: a
        // 64 by 64 icon at height 20 takes 30.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 10;
    }
    // From here until the icon is drawn, textW is the width of icon and name together, cut to the
    // space between the buttons.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Centred on the whole bar, then pushed back into the title space. With w 400, a space of 280
    // from x 10 and a width of 250, the start is 75; that would end at 325, past 290, so it moves
    // to 40.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr && iconW > 0)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        // xLeft puts the picture at the left of its box, which leaves the gap between it and the
        // name.
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::xLeft);
        textX += iconW;
        textW -= iconW;
    }

    // The scheme's default text colour serves only when neither the window nor this look and feel
    // has a title colour set.
    g.setColour (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId)
                     ? window.findColour (juce::DocumentWindow::textColourId)
                     : scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText));
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// Returns a new button that the caller owns, or null for a type not handled here.
juce::Button* VarkeloLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Copied into the button, so a later change of this colour reaches only buttons created after
    // it.
    const auto colour = findColour (juce::Label::textColourId);
    // Builds a symbol from strokes in a unit square. The button scales its shape to fit when
    // painting, so only the proportions count, and the larger units used further down work as
    // well.
    auto lines = [&] (std::initializer_list<juce::Line<float>> segments) {
        juce::Path p;
        for (auto& l : segments)
            p.addLineSegment (l, 0.15f);
        return p;
    };

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        auto shape = lines ({ { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } });
        // The same shape goes in twice because this symbol does not change with the toggle state.
        return new V_DocumentWindowButton ("close", colour, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        auto shape = lines ({ { 0.0f, 0.5f, 1.0f, 0.5f } });
        return new V_DocumentWindowButton ("minimise", colour, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        auto shape = lines ({ { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } });
        juce::Path outline;
        // Two overlapping windows: the open path is the visible corner of the rear one and stops
        // at 45 on both sides, where the front square begins.
        outline.startNewSubPath (45.0f, 100.0f);
        outline.lineTo (0.0f, 100.0f);
        outline.lineTo (0.0f, 0.0f);
        outline.lineTo (100.0f, 0.0f);
        outline.lineTo (100.0f, 45.0f);
        outline.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::Path fullScreen;
        juce::PathStrokeType (30.0f).createStrokedPath (fullScreen, outline);
        // The plus is shown normally, the two windows while the button is toggled on, which the
        // framework's DocumentWindow does in full screen.
        return new V_DocumentWindowButton ("maximise", colour, shape, fullScreen);
    }
    return nullptr;
}
