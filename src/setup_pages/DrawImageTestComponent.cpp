/*
 * Turns a picture key into an embedded vector drawing, recolours it to the look and paints it with
 * a badge through a cached image. The recolouring replaces one exact colour by another, so the
 * stored fill and line colours must match what the picture holds at that moment. A setter that
 * changes the appearance drops the cache, and the next paint rebuilds it.
 */
#include "DrawImageTestComponent.h"

#include "BinaryData.h"
#include "ui/VarkeloLookAndFeel.h"

namespace
{
// Gives null for a name that is not embedded, so pictures and badges are checked for null before
// use.
std::unique_ptr<juce::Drawable> fromResource (const juce::String& name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
}
} // namespace

juce::String DrawImageTestComponent::pictureResourceName (const juce::String& pictureKey)
{
    static const char* const keys[] { "d5540", "d5540b", "subwoofer3900", "x3282", "x4670", "t470",
                                      "twoway6900", "2510", "threeway4650cf", "threeway4630", "threeway4640",
                                      "threeway4650", "threeway6160", "threeway6251", "woofersystem" };
    const auto key = pictureKey.toLowerCase();
    if (key == "adapter")
        return "adapter_svg";
    // This key has no drawing of its own and borrows another's; "X3282", by contrast, is
    // lowercased, found in the list and gives "device_x3282_svg".
    if (key == "threeway4600")
        return "device_threeway4650_svg";
    for (auto* k : keys)
        if (key == k)
            return "device_" + key + "_svg";
    return "device_twoway6900_svg";
}

std::unique_ptr<juce::Drawable> DrawImageTestComponent::pictureFor (const juce::String& pictureKey)
{
    return fromResource (pictureResourceName (pictureKey));
}

std::unique_ptr<juce::Drawable> DrawImageTestComponent::badgeFor (const char* resourceName)
{
    return fromResource (resourceName);
}

DrawImageTestComponent::DrawImageTestComponent (const juce::String& pictureKey)
    : key (pictureKey), picture (pictureFor (pictureKey)), badge (badgeFor ("badge_normal_svg")), currentBadgeName ("badge_normal_svg")
{
    // Clicks pass through to the component underneath.
    setInterceptsMouseClicks (false, false);
    setSize (600, 400);
    lookAndFeelChanged();
}

void DrawImageTestComponent::setInGroup (bool g)
{
    if (g != inGroup)
    {
        inGroup = g;
        invalidate();
    }
}

void DrawImageTestComponent::setBadge (std::unique_ptr<juce::Drawable> b, const char* name)
{
    // The same name means the same badge, so the cached image survives repeated status updates.
    if (b == nullptr || currentBadgeName == name)
        return;
    badge = std::move (b);
    currentBadgeName = name;
    invalidate();
}

void DrawImageTestComponent::setFillColour (juce::Colour fill)
{
    if (fill == fillColour)
        return;
    // Searches for the previous fill, which is why fillColour is updated only afterwards.
    if (picture != nullptr)
        picture->replaceColour (fillColour, fill);
    fillColour = fill;
    invalidate();
}

void DrawImageTestComponent::lookAndFeelChanged()
{
    // A look without the icon colours gives black, as the framework's lookup does.
    auto& lf = getLookAndFeel();
    const auto line = lf.isColourSpecified (VarkeloLookAndFeel::iconLineColourId)
                          ? lf.findColour (VarkeloLookAndFeel::iconLineColourId) : juce::Colours::black;
    const auto fill = lf.isColourSpecified (VarkeloLookAndFeel::iconFillColourId)
                          ? lf.findColour (VarkeloLookAndFeel::iconFillColourId) : juce::Colours::black;

    // Lines first: a fill equal to the old line colour must not be caught twice.
    if (picture != nullptr)
        picture->replaceColour (lineColour, line);
    lineColour = line;
    // This also replaces a fill the owner had set, such as red. It returns early when the fill is
    // unchanged, so the cache is dropped once more below for the lines.
    setFillColour (fill);
    invalidate();
}

void DrawImageTestComponent::drawInto (juce::Graphics& g, int w, int h) const
{
    if (picture != nullptr)
        picture->drawWithin (g, juce::Rectangle<int> (0, 0, w, h).toFloat(), juce::RectanglePlacement::centred,
                             inGroup ? 1.0f : 0.5f);
    // With h = 100 the badge's area runs from y = 50 to 98, leaving two pixels free at the bottom.
    if (badge != nullptr)
        badge->drawWithin (g, juce::Rectangle<int> (0, h / 2, w, h / 2 - 2).toFloat(),
                           juce::RectanglePlacement::xRight | juce::RectanglePlacement::yBottom, 1.0f);
}

void DrawImageTestComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The size needs no check because resizing drops the cache. At scale 2, a 60 x 40 component
    // gets a 120 x 80 image, drawn back into 60 x 40 so it stays sharp.
    if (! cache.isValid() || cacheScale != scale)
    {
        cache = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
        juce::Graphics cg (cache);
        cg.addTransform (juce::AffineTransform::scale (scale));
        drawInto (cg, w, h);
        cacheScale = scale;
    }
    g.drawImage (cache, juce::Rectangle<int> (0, 0, w, h).toFloat());
}
