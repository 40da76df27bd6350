#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One unit's drawing inside a cell of the room grid: the picture of its model
// family recoloured to the current look, at full strength while the unit takes
// part in the active group and at half strength otherwise, with a status badge
// in the lower right corner. The owning cell tells it the group membership and
// hands it the badge; it never reads the unit itself while painting.
class DrawImageTestComponent : public juce::Component
{
public:
    // The picture of a picture key (compared ignoring case); unknown keys get
    // the two-way monitor.
    explicit DrawImageTestComponent (const juce::String& pictureKey);

    static std::unique_ptr<juce::Drawable> pictureFor (const juce::String& pictureKey);
    static std::unique_ptr<juce::Drawable> badgeFor (const char* resourceName);
    // The embedded resource name of a picture key's drawing.
    static juce::String pictureResourceName (const juce::String& pictureKey);

    const juce::String& getPictureKey() const { return key; }

    void setInGroup (bool inGroup);
    bool isInGroup() const { return inGroup; }
    // Replaces the badge; a null badge keeps the previous one.
    void setBadge (std::unique_ptr<juce::Drawable> badge, const char* name);
    juce::String badgeName() const { return currentBadgeName; }
    // Replaces the picture's current fill colour (red for clip or protection).
    void setFillColour (juce::Colour fill);

    juce::Colour getFillColour() const { return fillColour; }
    juce::Colour getLineColour() const { return lineColour; }

    void lookAndFeelChanged() override;
    // A new parent may draw with another look: its colours are taken over.
    void parentHierarchyChanged() override { lookAndFeelChanged(); }
    void paint (juce::Graphics&) override;
    void resized() override { invalidate(); }

    // The colours the embedded drawings are made with.
    static constexpr juce::uint32 drawnFill = 0xff3c3c3c;
    static constexpr juce::uint32 drawnLine = 0xffd7d7d7;

private:
    // The picture and badge as last drawn, kept as an image: a grid of a
    // hundred units repaints often, and vector drawings are slow to redraw.
    void invalidate() { cache = {}; repaint(); }
    void drawInto (juce::Graphics&, int w, int h) const;

    juce::String key;
    juce::Image cache;
    float cacheScale = 0.0f;
    juce::Colour fillColour { drawnFill };
    juce::Colour lineColour { drawnLine };
    std::unique_ptr<juce::Drawable> picture;
    std::unique_ptr<juce::Drawable> badge;
    juce::String currentBadgeName;
    bool inGroup = false;
};
