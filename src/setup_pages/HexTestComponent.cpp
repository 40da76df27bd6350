/*
 * Paints one grid cell from its own copy of a unit's state. setDevice binds a unit and drops the
 * old picture; refresh reads the unit and hands the result to showStatus, which makes or updates
 * the child picture and repaints when something visible has changed. resized derives the corner
 * points on which the outlines, the hit test and the level meter rest. A frame cell takes its open
 * outline from a table keyed by its component name, so the name must be set before its last
 * resize. Presses go to TileActions, drags and drops to the CreateLayoutComponent page.
 */
#include "HexTestComponent.h"

#include "ui/AppGlobals.h"
#include "CreateLayoutComponent.h"
#include "TileActions.h"
#include "ui/RNXSettings.h"
#include "ui/VarkeloLookAndFeel.h"
#include "network/Device.h"

namespace
{
// The main control panel's component ID: cells on it may show a level meter.
bool onMainPanel (const juce::Component& c)
{
    // The walk starts at the parent, so the cell's own ID or name does not count. Either the ID or
    // the name is enough, without regard to case.
    for (auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getComponentID().equalsIgnoreCase ("MonitorController") || p->getName().equalsIgnoreCase ("MonitorController"))
            return true;
    return false;
}

juce::Colour lookColour (juce::LookAndFeel& lf, int id)
{
    // LookAndFeel::findColour asserts in a debug build for an id nobody has set, so such an id is
    // answered with black before it is asked for.
    return lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black;
}
} // namespace

HexTestComponent::HexTestComponent (int r, int i, bool frame) : ring (r), index (i), isFrame (frame)
{
    // Runs resized() at once, so the corners and outlines exist before the first paint or hit
    // test. A frame cell has no name yet at this point; its table row is found only by a later
    // resize.
    setSize (100, 100);
    label.setName ("new label");
    label.setFont (juce::Font (12.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);
    // Hidden again at once: the label shows only when the cell has both a unit and a caption.
    label.setVisible (false);
    lookAndFeelChanged();
}

HexTestComponent::~HexTestComponent() = default;

// The left corner column is a quarter of the width, less one pixel when the width is no multiple
// of 4. For 100 x 80 the columns are x = 25 and 75 and the side corners lie at y = 40; for a width
// of 102 they are 24 and 77.
HexTestComponent::Corners HexTestComponent::cornersFor (int w, int h)
{
    const int c = w / 4 - (w % 4 != 0 ? 1 : 0);
    const int r = w - w / 4;
    return { { c, 0 }, { r, 0 }, { 0, h / 2 }, { w, h / 2 }, { c, h }, { r, h } };
}

void HexTestComponent::setDevice (Device* d)
{
    // The same unit again keeps its picture, caption and state.
    if (d == device)
        return;
    device = d;
    // Nothing of the unit is read here (a caller may not hold the
    // controller's lock): its picture comes with its state at the next
    // refresh, from the copy read under the lock.
    picture.reset();
    if (d == nullptr)
    {
        label.setText ({}, juce::dontSendNotification);
        caption.clear();
        current = {};
        setTooltip ({});
    }
    else
        label.setText (caption, juce::dontSendNotification);
    repaint();
}

void HexTestComponent::setCaption (const juce::String& text)
{
    if (text == caption)
        return;
    caption = text;
    label.setText (text, juce::dontSendNotification);
    // A caption set on an empty cell stays hidden; showStatus() shows it once a unit's state
    // arrives.
    label.setVisible (device != nullptr && text.isNotEmpty());
    label.toFront (false);
    repaint();
}

// Assigning the new picture deletes the old one, which leaves the cell as its child by itself. The
// new one has no bounds until resized() places it.
void HexTestComponent::makePicture (const juce::String& pictureKey)
{
    picture = std::make_unique<DrawImageTestComponent> (pictureKey);
    addAndMakeVisible (*picture);
    resized();
}

void HexTestComponent::refresh()
{
    if (device == nullptr)
        return;
    showStatus (TileStatus::read (*device));
}

void HexTestComponent::showStatus (const TileStatus& s)
{
    if (device == nullptr)
        return;
    // Compared before `current` is overwritten, else no difference could be found. The peak counts
    // only while the meter is shown, so that changing levels cause no repaints elsewhere; a
    // missing picture means this is the unit's first state.
    const bool changed = s.kind() != current.kind() || s.alarmed() != current.alarmed() || s.inGroup != current.inGroup
                         || (showLevelMeter && s.peak != current.peak) || picture == nullptr;
    current = s;
    label.setVisible (caption.isNotEmpty());
    // A unit read from a setup file learns its drawing when it answers.
    if (picture == nullptr || picture->getPictureKey() != s.pictureKey)
        makePicture (s.pictureKey);

    const auto kind = s.kind();
    setTooltip (TileStatus::tooltip (kind));
    if (picture != nullptr)
    {
        // The alarm colour is chosen apart from the kind, so the picture can be red whatever ring,
        // fill or badge the kind gives.
        picture->setFillColour (s.alarmed() ? juce::Colours::red : lookColour (getLookAndFeel(), VarkeloLookAndFeel::iconFillColourId));
        picture->setInGroup (s.inGroup);
        const char* badge = TileStatus::badgeResource (kind);
        if (picture->badgeName() != badge)
            picture->setBadge (DrawImageTestComponent::badgeFor (badge), badge);
    }
    // makePicture() may have just added a picture above the label, so the label is raised again.
    label.toFront (false);
    if (changed)
        repaint();
}

// Tests the full hexagon, not `outline`, which is an open line in a frame cell. The rectangles of
// neighbouring cells overlap (columns lie 3 quarters of a cell width apart), so a point outside
// the slanted sides must fall through to the neighbour.
bool HexTestComponent::hitTest (int x, int y)
{
    juce::Path full;
    const auto& v = vertices;
    full.startNewSubPath (v.topLeft.toFloat());
    for (auto p : { v.topRight, v.right, v.bottomRight, v.bottomLeft, v.left })
        full.lineTo (p.toFloat());
    full.closeSubPath();
    return full.contains ((float) x, (float) y);
}

void HexTestComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    vertices = cornersFor (w, h);
    const auto& v = vertices;
    // The picture gets the strip between the upper corners over the full height: for a width of
    // 100, x from 25 to 75.
    pictureArea = { v.topLeft.x, 0, v.topRight.x - v.topLeft.x, h };

    outline.clear();
    outline.startNewSubPath (v.topLeft.toFloat());
    for (auto p : { v.topRight, v.right, v.bottomRight, v.bottomLeft, v.left })
        outline.lineTo (p.toFloat());
    outline.closeSubPath();

    insetOutline = outline;
    // Proportions are kept, so the inset stays a hexagon of the same shape. Lying at least 3 px
    // in, it keeps the 5 px wide ring of a muted or soloed unit within the cell.
    insetOutline.scaleToFit (3.0f, 3.0f, (float) w - 6.0f, (float) h - 6.0f, true);

    if (picture != nullptr)
    {
        auto area = pictureArea;
        // The caption's strip is cut off the area first and the picture gets the rest. A cell
        // lower than 24 px gives all its height to the label.
        if (reserveLabelArea)
            label.setBounds (area.removeFromBottom (juce::jmin (24, area.getHeight())));
        picture->setBounds (area);
    }

    // Replaces the closed outline built above with the open one, so it has to run after it.
    if (isFrame)
        layoutFrameOutline (v);
}

// Draws only the sides that face the room, fading away from it. For "top" at 100 x 80 the line
// follows the lower three sides and the gradient runs from (50, 80) to (50, 60), halfway to the
// middle; for "1/6" it runs from the lower left corner to the middle itself.
void HexTestComponent::layoutFrameOutline (const Corners& v)
{
    const int w = getWidth(), h = getHeight();
    const juce::Point<int> middle (w / 2, h / 2);
    auto mid = [] (juce::Point<int> a, juce::Point<int> b) { return juce::Point<int> ((a.x + b.x) / 2, (a.y + b.y) / 2); };
    auto halfwayIn = [&] (juce::Point<int> p) {
        return juce::Point<int> ((int) ((middle.x + p.x) * 0.5), (int) ((middle.y + p.y) * 0.5));
    };

    struct Row
    {
        const char* name;
        std::vector<juce::Point<int>> line;
        juce::Point<int> start;
        bool towardsMiddle; // the end is the cell's middle, else halfway in from the start
    };
    // The names are those LayoutTemplates::frameName() gives and have to match them exactly. A
    // corner cell of the frame touches the room with three sides (four points), a cell between
    // corners with four (five points).
    const Row rows[] {
        { "top", { v.right, v.bottomRight, v.bottomLeft, v.left }, { middle.x, h }, false },
        { "1/6", { v.right, v.bottomRight, v.bottomLeft, v.left, v.topLeft }, v.bottomLeft, true },
        { "topright", { v.bottomRight, v.bottomLeft, v.left, v.topLeft }, mid (v.left, v.bottomLeft), false },
        { "2/6", { v.bottomRight, v.bottomLeft, v.left, v.topLeft, v.topRight }, v.left, true },
        { "bottomright", { v.bottomLeft, v.left, v.topLeft, v.topRight }, mid (v.left, v.topLeft), false },
        { "3/6", { v.bottomLeft, v.left, v.topLeft, v.topRight, v.right }, v.topLeft, true },
        { "bottom", { v.left, v.topLeft, v.topRight, v.right }, { middle.x, 0 }, false },
        { "4/6", { v.left, v.topLeft, v.topRight, v.right, v.bottomRight }, v.topRight, true },
        { "bottomleft", { v.topLeft, v.topRight, v.right, v.bottomRight }, mid (v.topRight, v.right), false },
        { "5/6", { v.topLeft, v.topRight, v.right, v.bottomRight, v.bottomLeft }, v.right, true },
        { "topleft", { v.topRight, v.right, v.bottomRight, v.bottomLeft }, mid (v.right, v.bottomRight), false },
        { "6/6", { v.topRight, v.right, v.bottomRight, v.bottomLeft, v.left }, v.bottomRight, true },
    };

    // A name without a row leaves both gradient points at the origin and the closed hexagon from
    // resized() in place.
    gradientStart = gradientEnd = {};
    for (auto& row : rows)
        if (getName() == row.name)
        {
            outline.clear();
            outline.startNewSubPath (row.line.front().toFloat());
            for (size_t k = 1; k < row.line.size(); ++k)
                outline.lineTo (row.line[k].toFloat());
            gradientStart = row.start;
            gradientEnd = row.towardsMiddle ? middle : halfwayIn (row.start);
            return;
        }
}

void HexTestComponent::parentHierarchyChanged()
{
    // A new parent can bring another look, so the colours are fetched again.
    lookAndFeelChanged();
    // The pages that write under the pictures keep a strip for the caption.
    const auto page = TileActions::pageOf (*this);
    const bool captioned = page == TileActions::Page::store || page == TileActions::Page::subAlign
                           || page == TileActions::Page::weCal;
    // Laid out again only when the strip comes or goes.
    if (captioned != reserveLabelArea)
    {
        reserveLabelArea = captioned;
        resized();
    }
    // The setting is read here, when the cell's place in the component tree changes, and not at
    // each state or paint.
    showLevelMeter = false;
    if (onMainPanel (*this) && applicationProperties != nullptr)
        if (auto* s = applicationProperties->getUserSettings())
            showLevelMeter = s->getBoolValue ("ShowLevelMeter", false);
}

void HexTestComponent::lookAndFeelChanged()
{
    outlineColour = lookColour (getLookAndFeel(), VarkeloLookAndFeel::iconLineColourId);
    // The caption is written on the page's background, in the theme's line colour.
    label.setColour (juce::Label::textColourId, outlineColour);
    // A picture in alarm keeps its red through a change of theme; showStatus() gives it the
    // theme's colour when the alarm ends.
    if (picture != nullptr && ! current.alarmed())
        picture->setFillColour (lookColour (getLookAndFeel(), VarkeloLookAndFeel::iconFillColourId));
}

void HexTestComponent::mouseExit (const juce::MouseEvent& e)
{
    // An exit that leaves the pointer inside the hexagon, as when it moves onto a child, needs no
    // repaint.
    if (onMainPanel (*this) && ! contains (e.getPosition()))
        repaint();
}

// The order sets the layers: drop highlight, meter, outline, then the state's fill or ring. The
// child picture is painted after this method and so lies over them all.
void HexTestComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (isFrame)
    {
        g.setGradientFill (juce::ColourGradient (outlineColour, gradientStart.toFloat(), outlineColour.withAlpha ((juce::uint8) 0),
                                                 gradientEnd.toFloat(), false));
        g.strokePath (outline, juce::PathStrokeType (1.0f));
        return;
    }

    if (dropHighlight)
    {
        // The cast picks the overload of withAlpha that counts from 0 to 255; 0x7f is about half
        // opaque.
        g.setColour (juce::Colours::yellow.withAlpha ((juce::uint8) 0x7f));
        g.fillPath (outline);
    }

    if (showLevelMeter && device != nullptr)
    {
        // A peak of 0 or above is taken as -1, so the meter is then all but full. At -80 and below
        // nothing is drawn.
        const int level = current.peak < 0 ? current.peak : -1;
        if (level > -80)
        {
            // The meter fills the cell from the bottom up to the level's height.
            const float y = (float) h * ((float) -level / 80.0f);
            juce::Path meter;
            const auto& v = vertices;
            // The x at which the left side crosses height y; the right side mirrors it. In a 100 x
            // 80 cell a level of -20 gives y = 20 and 25 * (1 - 20/40) = 12.5; a level of -60
            // gives y = 60 and 25 * (20/40) = 12.5.
            const float slopeX = y <= (float) v.left.y ? (float) v.topLeft.x * (1.0f - y / (float) v.left.y)
                                                       : (float) v.topLeft.x * ((y - (float) v.left.y) / (float) (h - v.left.y));
            meter.startNewSubPath (slopeX, y);
            meter.lineTo ((float) w - slopeX, y);
            // From -39 up the meter's top lies above the side corners, so they belong to its
            // shape. At -40 the top line itself runs from one side corner to the other.
            if (level >= -39)
                meter.lineTo (v.right.toFloat());
            meter.lineTo (v.bottomRight.toFloat());
            meter.lineTo (v.bottomLeft.toFloat());
            if (level >= -39)
                meter.lineTo (v.left.toFloat());
            meter.closeSubPath();
            g.setColour (outlineColour.withAlpha ((juce::uint8) 0x66));
            g.fillPath (meter);
        }
    }

    g.setColour (outlineColour);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    if (device == nullptr)
    {
        g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
        g.setFont (juce::Font (12.0f));
        // A template's place name ("Left", "Front C") in the user's language;
        // the setup keeps the English name.
        g.drawText (TRANS (getName()), 0, 0, w, h, juce::Justification::centred, true);
        return;
    }

    auto& lf = getLookAndFeel();
    // Offline, clip and protection cover the whole cell; muted and soloed draw a ring and leave
    // the inside open. The other two kinds add nothing here.
    switch (current.kind())
    {
        case TileStatus::Kind::offline:
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
            g.fillPath (outline);
            break;
        case TileStatus::Kind::clip:
            g.setColour (lookColour (lf, VarkeloLookAndFeel::alertStateColourId));
            g.fillPath (outline);
            break;
        case TileStatus::Kind::protection:
            g.setColour (juce::Colours::orange);
            g.fillPath (outline);
            break;
        case TileStatus::Kind::muted:
        case TileStatus::Kind::soloed:
        {
            const int id = current.kind() == TileStatus::Kind::muted ? VarkeloLookAndFeel::alertStateColourId
                                                                     : VarkeloLookAndFeel::activeStateColourId;
            g.setColour (lookColour (lf, id).withAlpha ((juce::uint8) 0xd9));
            g.strokePath (insetOutline, juce::PathStrokeType (5.0f));
            break;
        }
        case TileStatus::Kind::update:
        case TileStatus::Kind::normal:
            break;
    }
}

void HexTestComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isFrame)
        TileActions::press (*this, e);
}

void HexTestComponent::mouseDrag (const juce::MouseEvent&)
{
    if (device == nullptr)
        return;
    // Only a layout page that is itself the drag container starts a drag; on other pages the
    // gesture does nothing.
    if (auto* page = dynamic_cast<CreateLayoutComponent*> (juce::DragAndDropContainer::findParentDragContainerFor (this)))
        page->beginDrag (*this);
}

// A disabled cell or ancestor refuses the drop. The source is not examined: what the drag carries
// is left to the page's dropOn().
bool HexTestComponent::isInterestedInDragSource (const SourceDetails&)
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isEnabled())
            return false;
    return true;
}

void HexTestComponent::itemDragEnter (const SourceDetails&)
{
    dropHighlight = true;
    repaint();
}

void HexTestComponent::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

// A drag that ends in a drop need not send itemDragExit() as well, so the highlight is cleared
// here too.
void HexTestComponent::itemDropped (const SourceDetails& details)
{
    // The highlight goes at once, not at the next mouse move: the drag
    // picture has just left this place too.
    dropHighlight = false;
    repaint();
    // There is no peer while the cell is in no window on the screen.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    // Called last, with the highlight already gone from the screen. The page gets the drag's text,
    // for a layer chip its number.
    if (auto* page = findParentComponentOfClass<CreateLayoutComponent>())
        page->dropOn (*this, details.description.toString());
}
