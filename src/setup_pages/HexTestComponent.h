#pragma once

#include "DrawImageTestComponent.h"
#include "TileStatus.h"

#include "jobs/ControllerTasks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Device;

// One hexagonal cell of the room grid. An empty cell shows its name (its
// place in a layout template); a cell with a unit shows the unit's picture
// and, by fill, ring, badge and tooltip, whether it is offline, clipping, in
// protection, muted, soloed or has a firmware update waiting. A cell of the
// outermost ring is a frame cell: it draws only its part of the room's border,
// fading.
class HexTestComponent : public juce::Component, public juce::SettableTooltipClient, public juce::DragAndDropTarget
{
public:
    HexTestComponent (int ring, int index, bool isFrame);
    ~HexTestComponent() override;

    void setDevice (Device* device);
    Device* getDevice() const { return device; }

    // Reads the unit's state into the cell's copy (the caller holds the
    // controller's lock) and brings picture, badge and tooltip up to date.
    void refresh();
    // The same with a state read elsewhere.
    void showStatus (const TileStatus& status);
    const TileStatus& status() const { return current; }
    // A short text the page writes under the unit's picture (the store page:
    // whether the unit's stored switch is on); empty hides it.
    void setCaption (const juce::String& text);
    const juce::String& getCaption() const { return caption; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void mouseExit (const juce::MouseEvent&) override;

    // A press acts by the page that holds the grid (TileActions); on the
    // layout page units are dragged instead.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The six corners of a w x h cell.
    struct Corners
    {
        juce::Point<int> topLeft, topRight, left, right, bottomLeft, bottomRight;
    };
    static Corners cornersFor (int w, int h);

    int ring, index;
    const bool isFrame;
    juce::String clickMode { "select" };
    // Where the tile's network work runs, beside the message thread.
    ControllerTasks& tasks = ControllerTasks::shared();
    bool showLevelMeter = false;
    bool dropHighlight = false;
    bool reserveLabelArea = false;
    std::unique_ptr<DrawImageTestComponent> picture;
    juce::Label label;

    juce::Rectangle<int> pictureArea;
    juce::Path outline, insetOutline;
    juce::Point<int> gradientStart, gradientEnd;
    juce::Colour outlineColour { 0xffafafaf };

private:
    juce::String caption;
    void layoutFrameOutline (const Corners&);
    void makePicture (const juce::String& pictureKey);

    Device* device = nullptr;
    TileStatus current;
    Corners vertices;
};
