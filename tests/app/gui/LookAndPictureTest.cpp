/*
 * Draws controls, device pictures and alert boxes off screen and checks their pixels and colours
 * in the dark and the light theme. The fixture holds one look of each theme; a test attaches one
 * to a component or its parent, takes a snapshot and counts or locates pixels of an expected
 * colour. A component only refers to its look and does not own it, so an attached look is detached
 * with setLookAndFeel (nullptr) when the test is done with it.
 */
#include "setup_pages/DrawImageTestComponent.h"
#include "GuiFixture.h"
#include "ui/VarkeloLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
struct LookAndPictureTest : GuiFixture
{
    VarkeloLookAndFeel dark { VarkeloLookAndFeel::darkScheme() };
    VarkeloLookAndFeel light { VarkeloLookAndFeel::lightScheme() };

    static juce::Image snapshot (juce::Component& c)
    {
        // At scale 1 one image pixel is one component pixel, so positions found in the image can
        // be compared with layout sizes.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    static int count (const juce::Image& image, std::function<bool (juce::Colour)> match)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += match (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (LookAndPictureTest, ButtonFacesHalveForDisabledAndContrastWhenPressed)
{
    const juce::Colour face (0xff323232);
    EXPECT_EQ (VarkeloLookAndFeel::buttonFace (face, false, false, false).getAlpha(), 128);
    EXPECT_EQ (VarkeloLookAndFeel::buttonFace (face, true, false, false), face);
    EXPECT_EQ (VarkeloLookAndFeel::buttonFace (face, true, true, true), face.contrasting (0.2f));
    // The last flag alone lifts the contrast from 0.05 to 0.2. For a dark face such as this one,
    // contrasting moves towards white.
    EXPECT_EQ (VarkeloLookAndFeel::buttonFace (face, true, true, false), face.contrasting (0.05f));
}

TEST_F (LookAndPictureTest, TitleButtonsTooltipAndTheLevelSliderKnob)
{
    for (auto [type, name] : { std::pair<int, const char*> { 4, "close" }, { 1, "minimise" }, { 2, "maximise" } })
    {
        std::unique_ptr<juce::Button> b (dark.createDocumentWindowButton (type));
        ASSERT_NE (b, nullptr) << type;
        EXPECT_EQ (b->getName(), name);
    }
    // The types are JUCE's title bar bit flags: 3 is minimise (1) plus maximise (2), which names
    // no single button, so the result is null.
    EXPECT_EQ (dark.createDocumentWindowButton (3), nullptr);
    EXPECT_EQ (dark.getDefaultScrollbarWidth(), 16);

    // The tooltip is a plain square in the window background.
    juce::Image tip (juce::Image::ARGB, 120, 24, true);
    {
        // The Graphics object ends with this block, so the drawing is complete before the pixels
        // are read.
        juce::Graphics g (tip);
        light.drawTooltip (g, "Toggles system mute.", 120, 24);
    }
    EXPECT_EQ (tip.getPixelAt (0, 0), juce::Colour (0xffebebeb));
    EXPECT_EQ (tip.getPixelAt (119, 23), juce::Colour (0xffebebeb));

    // The level slider shows the knob picture, and no thumb at all while disabled.
    juce::Slider slider;
    slider.setName (VarkeloLookAndFeel::masterSliderName);
    slider.setLookAndFeel (&dark);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (-130.0, 0.0, 0.5);
    // Halfway between -130 and 0, so the knob sits mid-track, clear of both ends.
    slider.setValue (-65.0);
    slider.setSize (60, 300);
    const auto knobGrey = [] (juce::Colour c) { return c == juce::Colour (0xff505050); };
    EXPECT_GT (count (snapshot (slider), knobGrey), 100);
    slider.setEnabled (false);
    EXPECT_EQ (count (snapshot (slider), knobGrey), 0);
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndPictureTest, PicturesFollowTheThemeAndTheGroup)
{
    juce::Component parent;
    // Only the parent is given a look. The picture has none of its own and finds its colours
    // through the parent, so each later switch there must reach it.
    parent.setLookAndFeel (&dark);
    DrawImageTestComponent picture ("X4670");
    parent.addAndMakeVisible (picture);
    parent.setSize (56, 46);
    picture.setBounds (parent.getLocalBounds());
    EXPECT_EQ (picture.getFillColour(), juce::Colour (0xff3c3c3c)) << "the dark palette keeps the drawn colours";
    EXPECT_EQ (picture.getLineColour(), juce::Colour (0xffd7d7d7));

    parent.setLookAndFeel (&light);
    EXPECT_EQ (picture.getLineColour(), juce::Colour (0xff3d3d3d));
    EXPECT_EQ (picture.getFillColour(), juce::Colour (0xffebebeb));
    picture.setInGroup (true);
    const auto lightLines = count (snapshot (picture), [] (juce::Colour c) { return c == juce::Colour (0xff3d3d3d); });
    EXPECT_GT (lightLines, 20);

    parent.setLookAndFeel (&dark);
    EXPECT_EQ (picture.getLineColour(), juce::Colour (0xffd7d7d7));
    EXPECT_EQ (picture.getFillColour(), juce::Colour (0xff3c3c3c));

    // Out of the group the picture is drawn at half strength.
    const auto full = count (snapshot (picture), [] (juce::Colour c) { return c.getAlpha() == 255; });
    picture.setInGroup (false);
    const auto half = count (snapshot (picture), [] (juce::Colour c) { return c.getAlpha() == 255; });
    // Without this check the zero below would also pass for a picture that drew nothing.
    EXPECT_GT (full, 0);
    EXPECT_EQ (half, 0);

    // A look without the icon colours gives black lines; keys ignore case, unknown keys fall back.
    EXPECT_EQ (DrawImageTestComponent::pictureResourceName ("THREEWAY4640"), "device_threeway4640_svg");
    EXPECT_EQ (DrawImageTestComponent::pictureResourceName ("threeway4600"), "device_threeway4650_svg");
    EXPECT_EQ (DrawImageTestComponent::pictureResourceName ("nothing"), "device_twoway6900_svg");
    juce::LookAndFeel_V4 plain;
    parent.setLookAndFeel (&plain);
    EXPECT_EQ (picture.getLineColour(), juce::Colours::black);
    // plain is declared after parent and so destroyed first; the parent must let go of it before
    // that.
    parent.setLookAndFeel (nullptr);
}

// The icon of every alert and question box lies whole inside the column the
// window keeps for it: not cut by the box's edge, not under the text. Each
// kind is drawn whole in a colour of its own that stands out from the window
// (a contrast of 3 or more) in both themes.
TEST_F (LookAndPictureTest, AlertIconsStayInsideTheirColumn)
{
    // Relative luminance as in the WCAG contrast formula: each sRGB channel is made linear, then
    // weighted. Black gives 0 and white 1, a contrast of 1.05 / 0.05 = 21.
    const auto luminance = [] (juce::Colour c) {
        const auto lin = [] (float v) { return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin (c.getFloatRed()) + 0.7152f * lin (c.getFloatGreen()) + 0.0722f * lin (c.getFloatBlue());
    };
    struct Kind
    {
        juce::MessageBoxIconType type;
        int colourId;
        const char* name;
    };
    const Kind kinds[] = { { juce::MessageBoxIconType::InfoIcon, VarkeloLookAndFeel::infoIconColourId, "information" },
                           { juce::MessageBoxIconType::QuestionIcon, VarkeloLookAndFeel::questionIconColourId, "question" },
                           { juce::MessageBoxIconType::WarningIcon, VarkeloLookAndFeel::warningIconColourId, "warning" } };
    for (auto* look : { &dark, &light })
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (kind.name) + (look == &dark ? ", dark" : ", light"));
            juce::AlertWindow alert ("Login failed", "The server did not answer. Please try again later.", kind.type);
            alert.setLookAndFeel (look);
            alert.addButton ("OK", 1);
            const auto image = snapshot (alert);
            const auto bg = alert.findColour (juce::AlertWindow::backgroundColourId);
            const auto icon = look->findColour (kind.colourId);
            // Luminance ignores alpha, so the contrast below only holds for an opaque icon colour.
            EXPECT_TRUE (icon.isOpaque());
            const float a = luminance (icon), b = luminance (bg);
            const float low = std::min (a, b), high = std::max (a, b);
            EXPECT_GE ((high + 0.05f) / (low + 0.05f), 3.0f) << "the icon sinks into the window";
            // The icon is drawn in that colour, whole: its pixels are found in the picture.
            juce::Rectangle<int> box;
            int n = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    // The three channel differences are summed: 1 + 2 + 2 = 5 still counts as the
                    // icon, 2 + 2 + 2 = 6 does not. Edge pixels blended further into the window
                    // are left out.
                    if (std::abs (p.getRed() - icon.getRed()) + std::abs (p.getGreen() - icon.getGreen())
                            + std::abs (p.getBlue() - icon.getBlue()) < 6)
                    {
                        // The post-increment counts the match and also tells the first one, which
                        // starts the box; later ones widen it. Matches at (10, 12) and (14, 20)
                        // give a box at (10, 12), 5 wide and 9 high.
                        box = n++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
                    }
                }
            EXPECT_GT (n, 300);
            EXPECT_GE (box.getX(), 4);
            EXPECT_GE (box.getY(), 4);
            // getRight is one past the last column, so equality still means the icon is inside.
            EXPECT_LE (box.getRight(), VarkeloLookAndFeel::kAlertIconSpace);
            alert.setLookAndFeel (nullptr);
        }
}

// The filled part of a level track stands out from the page in both themes.
TEST_F (LookAndPictureTest, SliderTracksStandOutFromThePage)
{
    for (auto* look : { &dark, &light })
    {
        const auto page = look->findColour (juce::ResizableWindow::backgroundColourId);
        const auto filled = look->findColour (juce::Slider::trackColourId);
        // Perceived brightness runs from 0 to 1. The dark page, 0x3c, is about 0.24, so the fill
        // must be above 0.74; the light page, 0xeb, is about 0.92, so it must be below 0.42.
        EXPECT_GT (std::abs (filled.getPerceivedBrightness() - page.getPerceivedBrightness()), 0.5f)
            << (look == &dark ? "dark" : "light");
    }
}

