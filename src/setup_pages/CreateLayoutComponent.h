#pragma once

#include "CustomHexLayoutComponent.h"
#include "HexTestComponent.h"
#include "LayerSelectComponent.h"
#include "ui/TextProgressComponent.h"

#include "jobs/ControllerTasks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class RNXSetup;

class Device;

// The layout editor: a style box, the room grid of that style and the
// "UnPlaced" and "Not Used" cells. Units are dragged between them. A new
// layout continues to the group preset; an edited one is saved and the main
// panel comes back.
class CreateLayoutComponent : public juce::Component,
                              public juce::DragAndDropContainer,
                              private juce::ChangeListener,
                              private juce::ComboBox::Listener,
                              private juce::Button::Listener,
                              private juce::Timer
{
public:
    explicit CreateLayoutComponent (bool editExisting);
    ~CreateLayoutComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateLists();

    // A tile of this page starts dragging its unit: the unit identifies
    // itself (test signal, flashing LED, a model's level) until the drag ends.
    void beginDrag (HexTestComponent& tile);
    // The identification a drag runs, for a unit the page's drag started:
    // silence, the unit's generator and flashing LED, its model's level
    // (held apart from the user's: LevelOwner::holdLevel); at the end
    // (also when the page goes mid-drag) the generator off and the user's
    // level as it is then.
    void startIdentifying (Device* unit);
    void endIdentifying();
    // A unit named by its drag key dropped on a cell of this page.
    void dropOn (HexTestComponent& cell, const juce::String& key);

    // The pages Confirm leads to, made by the shell (pages never make each
    // other). Without a group page a new layout continues to the main page.
    static std::function<juce::Component*()> makeMainPage, makeGroupPage;
    // The settling pause of a dropped unit, taken on the task thread with the
    // controller's lock let go (a sleep; tests hold a drop there).
    static std::function<void (int ms)> settle;

    static const char* const styleNames[18];
    static int ringsFor (int styleId);

    const bool editExisting;
    // Where the page's network work runs, beside the message thread.
    ControllerTasks& tasks = ControllerTasks::shared();

    std::vector<Device*> unplaced, notUsed, placed;
    std::unique_ptr<TextProgressComponent> header;
    juce::Label styleCaption, devicesCaption, unplacedCaption, unplacedCount, notUsedCaption, notUsedCount;
    juce::ComboBox styleBox;
    HexTestComponent unplacedCell { -1, -1, false }, notUsedCell { -10, -10, false };
    std::unique_ptr<juce::Component> grid;
    juce::TextButton resetButton, cancelButton, confirmButton, helpButton;
    LayerSelectComponent layerChips[3] { LayerSelectComponent (1), LayerSelectComponent (2), LayerSelectComponent (3) };

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    // The style and the lists are read when the controller's lock comes
    // free within a frame, else again at the timer; until the style is read
    // the page changes nothing.
    void readStyle();
    void timerCallback() override;
    bool styleRead = false, listsRead = false, confirming = false;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    void confirmNewLayout();
    // The new layout confirmed (the question answered, or none needed).
    void layoutConfirmed();
    // Every unit back to "Unplaced", in the setup's turn.
    void resetPlacements();
    void fillLists (bool waitForLock);
    struct Lists
    {
        std::vector<Device*> unplaced, notUsed, placed;
        unsigned generation = 0;   // the setup they were read from
    };
    static Lists readLists (RNXSetup* setup);   // the caller holds the controller's lock
    // Shows lists read from the setup in place (others are read again); the
    // two special cells' states are read waiting for the lock with `wait`,
    // else only when it is free.
    void showLists (const Lists&, bool wait = false);
    void showNext (juce::Component* page);

    struct Drag
    {
        Device* unit = nullptr;
        bool dropped = false;
    } drag;
};
