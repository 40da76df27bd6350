#include "CreateLayoutComponent.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/PageHost.h"
#include "ui/SetupSave.h"
#include "TileActions.h"
#include "controller/TileDrop.h"
#include "controller/FrameLock.h"
#include "controller/MainController.h"
#include "network/DeviceModel.h"

#include <mutex>
#include <optional>

std::function<juce::Component*()> CreateLayoutComponent::makeMainPage, CreateLayoutComponent::makeGroupPage;
std::function<void (int)> CreateLayoutComponent::settle = [] (int ms) {
    if (ms > 0)
        juce::Thread::sleep (ms);
};

const char* const CreateLayoutComponent::styleNames[18] { "Stereo", "Stereo with sub", "5.1",   "5.1.2",      "5.1.4",    "7.1",
                                                          "7.1.2",  "7.1.4",           "9.1.2", "9.1.4",      "9.1.6",    "Auro 3D",
                                                          "Sony 360RA", "NHK 22.2",    "Small", "Medium",     "Large",    "Huge" };

int CreateLayoutComponent::ringsFor (int id)
{
    static const int rings[18] { 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 3, 4, 5, 6 };
    return id >= 1 && id <= 18 ? rings[id - 1] : 0;
}

namespace
{
constexpr int kReadAgainMs = 50;

juce::Font regular (float h, float kerning = 0.0f)
{
    juce::Font f (h);
    f.setTypefaceStyle ("Regular");
    f.setExtraKerningFactor (kerning);
    return f;
}

RNXSetup* currentSetup()
{
    return myController != nullptr ? myController->setup.get() : nullptr;
}
} // namespace

CreateLayoutComponent::CreateLayoutComponent (bool edit) : editExisting (edit)
{
    header = std::make_unique<TextProgressComponent> (1);
    addAndMakeVisible (*header);

    auto caption = [this] (juce::Label& l, const juce::String& text, juce::Font f, juce::Justification j) {
        l.setText (text, juce::dontSendNotification);
        l.setFont (f);
        l.setJustificationType (j);
        l.setEditable (false, false, false);
        addAndMakeVisible (l);
    };
    caption (styleCaption, TRANS ("Layout Style"), regular (15.0f), juce::Justification::centredLeft);
    caption (devicesCaption, TRANS ("Devices"), regular (15.0f), juce::Justification::centredLeft);
    caption (unplacedCaption, TRANS ("UnPlaced"), regular (10.0f, -0.07f), juce::Justification::centred);
    caption (unplacedCount, "0", regular (15.0f, -0.07f), juce::Justification::centred);
    caption (notUsedCaption, TRANS ("Not Used"), regular (10.0f, -0.07f), juce::Justification::centred);
    caption (notUsedCount, "0", regular (15.0f, -0.07f), juce::Justification::centred);

    styleBox.setTooltip (TRANS ("Change and select a placement template."));
    styleBox.setEditableText (false);
    styleBox.setJustificationType (juce::Justification::centredLeft);
    for (int i = 0; i < 18; ++i)
        styleBox.addItem (styleNames[i], i + 1);
    styleBox.addListener (this);
    addAndMakeVisible (styleBox);

    addAndMakeVisible (unplacedCell);
    addAndMakeVisible (notUsedCell);

    resetButton.setButtonText (TRANS ("Reset Layout"));
    resetButton.setTooltip (TRANS ("Clear the layout grid and send all the monitors and subwoofers back to the UnPlaced cell."));
    cancelButton.setButtonText (TRANS ("Cancel"));
    cancelButton.setTooltip (TRANS ("Cancel the system layout definition."));
    confirmButton.setButtonText (TRANS ("Confirm Layout"));
    confirmButton.setTooltip (TRANS ("Confirm the system layout and continue to the next phase."));
    for (auto* b : { &resetButton, &cancelButton, &confirmButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    // Built but never shown: the help page and the layer chips have no use yet.
    helpButton.setButtonText (TRANS ("Help"));
    addChildComponent (helpButton);
    for (auto& chip : layerChips)
        addChildComponent (chip);

    grid = std::make_unique<juce::Component>();
    addAndMakeVisible (*grid);
    setSize (600, 400);
    grid->toBack();

    readStyle();
    fillLists (true);
    if (! styleRead || ! listsRead)
        startTimer (kReadAgainMs);
    header->updateTextStatus (1);
    setName ("CreateLayout");
    if (myController != nullptr)
        myController->statusBroadcaster.addChangeListener (this);
    if (myController == nullptr || myController->currentSetupPath.isEmpty())
        cancelButton.setVisible (false);
}

void CreateLayoutComponent::readStyle()
{
    juce::String style = "Stereo";
    if (auto* s = currentSetup())
    {
        // The setup's header is written under the controller's lock, taken
        // when it comes free within a frame (a measurement holds it for a
        // whole capture); else the style is read again shortly, and until
        // then the page changes nothing.
        int rings = 7;
        {
            const auto g = lockWithinAFrame (myController->controllerMutex);
            styleRead = g.owns_lock();
            if (! styleRead)
            {
                for (juce::Component* c : { (juce::Component*) &styleBox, (juce::Component*) &resetButton,
                                            (juce::Component*) &confirmButton })
                    c->setEnabled (false);
                return;
            }
            style = s->layoutStyleName;
            rings = s->GridSize;
        }
        if (style.isEmpty())
            style = ! editExisting ? "Stereo" : rings == 3 ? "Stereo" : rings == 4 ? "Medium" : rings == 5 ? "Large" : "Huge";
    }
    styleRead = true;
    styleBox.setEnabled (true);
    // A Confirm under way keeps its buttons off until its write has ended.
    resetButton.setEnabled (! confirming);
    confirmButton.setEnabled (! confirming);
    styleBox.setText (style, juce::dontSendNotification);
    comboBoxChanged (&styleBox);
}

void CreateLayoutComponent::timerCallback()
{
    if (! styleRead)
        readStyle();
    if (! listsRead)
        fillLists (true);
    if (styleRead && listsRead)
        stopTimer();
}

CreateLayoutComponent::~CreateLayoutComponent()
{
    stopTimer();
    // A page closed mid-drag (Cancel by key, an open, quit) ends its
    // identification here: the drag's own end never reaches this page then.
    endIdentifying();
    if (myController != nullptr)
        myController->statusBroadcaster.removeChangeListener (this);
}

void CreateLayoutComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const int id = juce::ResizableWindow::backgroundColourId;
    g.fillAll (lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black);
}

void CreateLayoutComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    header->setBounds (w / 2 - 225, 0, 450, 50);
    styleCaption.setBounds (8, 50, 150, 24);
    styleBox.setBounds (8, 74, 150, 24);
    devicesCaption.setBounds (8, 106, 150, 24);
    unplacedCell.setBounds (82, 130, 97, 84);
    unplacedCaption.setBounds (82, 216, 96, 15);
    unplacedCount.setBounds (82, 235, 96, 15);
    notUsedCell.setBounds (8, 172, 97, 84);
    notUsedCaption.setBounds (8, 260, 96, 15);
    notUsedCount.setBounds (8, 279, 96, 15);
    resetButton.setBounds (0, 336, 150, 32);
    cancelButton.setBounds (0, h - 40, 150, 32);
    confirmButton.setBounds (w - 150, h - 40, 150, 32);
    for (int i = 0; i < 3; ++i)
        layerChips[i].setBounds (w - 150, 60 + 44 * i, 150, 40);

    auto area = getLocalBounds();
    area.removeFromLeft (juce::jmin (150, area.getWidth()));
    area.removeFromRight (juce::jmin (150, area.getWidth()));
    area.removeFromTop (juce::jmin (40, area.getHeight()));
    const int side = juce::jmin (area.getWidth(), area.getHeight());
    grid->setBounds (area.getX() + (area.getWidth() - side) / 2, area.getY() + (area.getHeight() - side) / 2, side, side);
}

void CreateLayoutComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &styleBox)
        return;
    const auto text = styleBox.getText();
    auto* s = currentSetup();
    for (int i = 0; i < 18; ++i)
        if (text.equalsIgnoreCase (styleNames[i]))
        {
            const int rings = ringsFor (i + 1);
            if (s != nullptr)
                // Written on the task thread, in order with the page's other
                // changes. A style only changes the grid: no unit moves and
                // no stored position changes. The grid shows each unit whose
                // position has a cell in it (the frame ring included).
                TileActions::runLocked (tasks, [name = juce::String (styleNames[i]), rings] (RNXSetup& setup) {
                    setup.layoutStyleName = name;
                    setup.GridSize = rings;
                });
            grid = std::make_unique<CustomHexLayoutComponent> (rings, true, styleNames[i]);
            addAndMakeVisible (*grid);
            resized();
            break;
        }
    if (auto* g = dynamic_cast<CustomHexLayoutComponent*> (grid.get()))
        g->setLoudspeakers (placed, false);
    grid->toBack();
}

void CreateLayoutComponent::updateLists()
{
    fillLists (false);
}

void CreateLayoutComponent::fillLists (bool wait)
{
    Lists lists;
    if (myController == nullptr)
        listsRead = true;
    else
    {
        // A status message comes after every poll step: when the controller
        // is busy (an opened setup being sent), the next one tries again
        // rather than holding up the message thread.
        // Made, or read again at the timer, it waits a frame at most (a
        // measurement holds the lock for a whole capture).
        std::unique_lock<std::mutex> g (myController->controllerMutex, std::defer_lock);
        if (wait)
            g = lockWithinAFrame (myController->controllerMutex);
        else
            g.try_lock();
        if (! g.owns_lock())
            return;
        listsRead = true;
        lists = readLists (myController->setup.get());
        lists.generation = myController->setupGeneration.load();
    }
    showLists (lists, wait);
}

CreateLayoutComponent::Lists CreateLayoutComponent::readLists (RNXSetup* s)
{
    Lists l;
    if (s != nullptr)
        for (auto& d : s->devices)
            (d->XPos == -10 ? l.notUsed : d->XPos == -1 ? l.unplaced : l.placed).push_back (d.get());
    return l;
}

void CreateLayoutComponent::showLists (const Lists& l, bool wait)
{
    // Units of a setup replaced since the lists were read may be deleted
    // already: the page reads the setup it has now instead.
    if (myController != nullptr && l.generation != myController->setupGeneration.load())
        return updateLists();
    unplaced = l.unplaced;
    notUsed = l.notUsed;
    placed = l.placed;
    if (auto* g = dynamic_cast<CustomHexLayoutComponent*> (grid.get()))
        g->setLoudspeakers (placed, false);

    unplacedCell.setDevice (unplaced.empty() ? nullptr : unplaced.front());
    notUsedCell.setDevice (notUsed.empty() ? nullptr : notUsed.front());
    if (myController != nullptr)
    {
        std::unique_lock<std::mutex> g (myController->controllerMutex, std::defer_lock);
        if (wait)
            g = lockWithinAFrame (myController->controllerMutex);
        if (g.owns_lock() || g.try_lock())
            unplacedCell.refresh(), notUsedCell.refresh();
    }
    else
        unplacedCell.refresh(), notUsedCell.refresh();
    unplacedCount.setText (juce::String ((int) unplaced.size()), juce::dontSendNotification);
    notUsedCount.setText (juce::String ((int) notUsed.size()), juce::dontSendNotification);
}

void CreateLayoutComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (myController == nullptr || source != &myController->statusBroadcaster)
        return;
    updateLists();
    header->updateTextStatus (1);
}

namespace
{
// The unit's generator off and its tile back to its place; only while the
// unit is still the setup's.
void stopIdentifying (ControllerTasks& tasks, Device* unit, std::function<void()> then)
{
    TileActions::runLocked (tasks, [unit] (RNXSetup& s) {
        for (auto& d : s.devices)
            if (d.get() == unit && unit->model != nullptr)
            {
                unit->model->setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
                unit->placeState = unit->XPos >= 0 ? "layout" : "notplaced";
                unit->updateStatus();
            }
    },
                            std::move (then));
}
} // namespace

void CreateLayoutComponent::beginDrag (HexTestComponent& tile)
{
    auto* unit = tile.getDevice();
    if (unit == nullptr || isDragAndDropActive() || myController == nullptr)
        return;
    auto image = tile.picture != nullptr ? tile.picture->createComponentSnapshot (tile.picture->getLocalBounds(), true, 1.0f)
                                         : tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f);
    startDragging (TileDrop::keyFor (*unit), &tile, juce::ScaledImage (image.convertedToFormat (juce::Image::ARGB)), true);
    // A drag that did not start (no mouse dragging) never ends either: it
    // identifies nothing, so no held level waits for its end.
    if (isDragAndDropActive())
        startIdentifying (unit);
}

void CreateLayoutComponent::startIdentifying (Device* unit)
{
    auto* c = myController;
    if (c == nullptr || unit == nullptr)
        return;
    endIdentifying();   // one identification at a time: an earlier one ends first
    drag = { unit, false };
    // The unit's model is read with the generator's start, under the
    // controller's lock (a unit back on line gets its model on the
    // controller thread); the tasks run in turn, so the hold below finds it.
    auto level = std::make_shared<std::optional<float>>();
    // The identify level is held apart from the user's level (holdLevel):
    // the master level stays the user's for whatever reads or steps it
    // during the drag, and the end sends it as it is then. Silence first,
    // so the generator never plays at the listening level; the level lock
    // only, never under the controller's lock.
    tasks.post ([c] { c->level().holdSilence(); });
    TileActions::runLocked (tasks, [unit, level] (RNXSetup& s) {
        for (auto& d : s.devices)
            if (d.get() == unit && unit->model != nullptr)
            {
                *level = TileDrop::identifyLevel (unit->modelClass());
                unit->model->setTestSignal (true, false, false, false, false, false, false, false, false, 0, 0);
                unit->placeState = "layout_flashing";
                unit->updateStatus();
                unit->updateStatus();
            }
    });
    tasks.post ([c, level] {
        c->level().holdLevel (level->value_or (-130.0f));
        c->level().endSilence();   // sends the held level
    });
}

void CreateLayoutComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    endIdentifying();
}

void CreateLayoutComponent::endIdentifying()
{
    auto* unit = drag.unit;
    drag = {};
    if (myController == nullptr || unit == nullptr)
        return;
    // Every drag ends with the generator off, whatever the drop did (a drop
    // that moves nothing leaves it to this), and then the held level ends:
    // the units get the user's level as it is then; both after the drop's
    // own work, queued before this. The hold's end is never dropped (a
    // setup opened meanwhile turns the generators off as it links them).
    auto* c = myController;
    juce::Component::SafePointer<CreateLayoutComponent> safe (this);
    stopIdentifying (tasks, unit, [safe] {
        if (auto* p = safe.getComponent())
            p->updateLists();
    });
    tasks.post ([c] { c->level().endHeldLevel(); });
}

void CreateLayoutComponent::dropOn (HexTestComponent& cell, const juce::String& key)
{
    if (myController == nullptr)
        return;
    // The key names the unit by its address: the drag's own unit is told
    // without the setup; any other is looked up in the task that moves it,
    // under the controller's lock (a measurement may hold it for a whole
    // capture).
    if (drag.unit != nullptr && TileDrop::keyFor (*drag.unit) == key)
        drag.dropped = true;

    Device* shown = cell.getDevice();
    const bool edit = editExisting;
    const int pauseMs = 200;
    juce::Component::SafePointer<CreateLayoutComponent> safe (this);
    juce::Component::SafePointer<HexTestComponent> safeCell (&cell);
    auto ring = std::make_shared<int> (cell.ring), index = std::make_shared<int> (cell.index);
    const auto cellName = cell.getName();
    auto* c = myController;
    // The drop was made on the setup of this generation; a unit of a later
    // setup may sit at the same address, so the key alone proves nothing.
    const unsigned generation = c->setupGeneration;
    auto sameSetup = [c, generation] { return c->setupGeneration == generation && c->setup != nullptr; };
    // False when the setup was replaced before or during the drop: then
    // nothing of it may be touched any more (the controller thread deletes
    // a replaced setup), and the drop is given up.
    auto move = [=] (RNXSetup& s) {
            if (! sameSetup())
                return false;
            std::vector<Device*> units;
            for (auto& d : s.devices)
                units.push_back (d.get());
            auto* unit = TileDrop::find (units, key);
            if (unit == nullptr)
                return true;   // not a unit of this setup: nothing moves
            bool shownKnown = false;
            for (auto& d : s.devices)
                shownKnown |= d.get() == shown;
            const auto result = TileDrop::apply (s, shownKnown ? shown : nullptr, *unit, *ring, *index, edit);
            if (result != TileDrop::Result::moved)
                return true;
            unit->placeState = *ring >= 0 ? "layout" : "notplaced";
            try
            {
                unit->updateStatus();
            }
            catch (...)
            {
                juce::Logger::writeToLog ("Layout: status update after a drop failed");
            }
            // The unit settles before its generator is switched off; this
            // runs beside the message thread, with the lock let go. Cancel
            // or Open may replace the setup meanwhile: the unit is used
            // again only while it is still in the same setup.
            const int pause = (int) (pauseMs * s.pauseScale);
            c->controllerMutex.unlock();
            settle (pause);
            c->controllerMutex.lock();
            if (! sameSetup())
                return false;
            bool stillKnown = false;
            for (auto& d : s.devices)
                stillKnown |= d.get() == unit;
            if (! stillKnown)
                return true;
            if (unit->model != nullptr)
                unit->model->setTestSignal (false, false, false, false, false, true, false, false, false, 0, 0);
            unit->updateStatus();
            if (cellName.isNotEmpty() && *ring >= 0)
                unit->name = cellName;
            return true;
        };
    // The lists are read with the move, under the same lock, and shown when it
    // is done: the counts and cells never wait for the controller to be free.
    auto lists = std::make_shared<std::optional<Lists>>();
    const juce::String givenUp = "Layout: another setup was opened while the dropped unit settled; the drop was given up";
    TileActions::runLocked (tasks,
        [move, lists, givenUp, generation] (RNXSetup& s) {
            if (move (s))
            {
                *lists = readLists (&s);
                (*lists)->generation = generation;
            }
            else
                juce::Logger::writeToLog (givenUp);
        },
        [safe, safeCell, ring, index, lists] {
            auto* p = safe.getComponent();
            if (! lists->has_value())
            {
                // The page shows the setup it has now, read afresh.
                if (p != nullptr)
                    p->updateLists();
                return;
            }
            if (auto* cl = safeCell.getComponent())
                cl->ring = *ring, cl->index = *index;
            if (p != nullptr)
            {
                p->showLists (**lists);
                p->repaint();
            }
        },
        givenUp);
}

void CreateLayoutComponent::showNext (juce::Component* page)
{
    if (auto* host = PageHost::current())
    {
        if (page != nullptr)
            host->showPage (page);
        else
            host->loadMainPage();
    }
    else
        delete page;
}

void CreateLayoutComponent::buttonClicked (juce::Button* b)
{
    if (b == &cancelButton)
    {
        // The page host deletes this page: nothing may follow.
        if (auto* host = PageHost::current())
            host->loadMainPage();
        return;
    }

    if (b == &resetButton)
    {
        // Answered while the page and its setup are still there.
        juce::Component::SafePointer<CreateLayoutComponent> page (this);
        const unsigned madeIn = myController != nullptr ? myController->setupGeneration.load() : 0u;
        shellAlerts().askYesNo (TRANS ("Notification"),
                                TRANS ("Placements of all devices will be cleared and moved to the 'Unplaced' cell, are you sure you want to proceed?"),
                                [page, madeIn] (bool yes) {
                                    if (yes && page != nullptr && myController != nullptr
                                        && myController->setupGeneration.load() == madeIn)
                                        page->resetPlacements();
                                });
        return;
    }

    if (b == &confirmButton)
    {
        if (! editExisting)
            return confirmNewLayout();
        if (myController != nullptr)
        {
            // The units are sorted on the task thread after the page's other
            // changes, the buttons off meanwhile; then the setup is written
            // beside (a network mount can stall) and the main panel follows
            // once the write has ended (a failure is told by the controller).
            confirming = true;
            for (auto* button : { &resetButton, &cancelButton, &confirmButton })
                button->setEnabled (false);
            juce::Component::SafePointer<CreateLayoutComponent> page (this);
            const unsigned generation = myController->setupGeneration.load();
            TileActions::runLocked (tasks, [] (RNXSetup& s) { s.organizeDevices(); }, [page, generation] {
                if (page == nullptr || myController == nullptr)
                    return;
                if (myController->setupGeneration.load() != generation)
                {
                    // Another setup came in before the sort (which was
                    // dropped, with a log line): the page stays on it, as at
                    // any setup change, and can be confirmed again.
                    page->confirming = false;
                    page->cancelButton.setEnabled (true);
                    page->resetButton.setEnabled (page->styleRead);
                    page->confirmButton.setEnabled (page->styleRead);
                    return;
                }
                if (myController->currentSetupPath.isEmpty())
                    return page->showNext (page->makeMainPage ? page->makeMainPage() : nullptr);
                SetupSave::beside (myController->currentSetupPath, [page] (bool) {
                    if (page != nullptr)
                        page->showNext (page->makeMainPage ? page->makeMainPage() : nullptr);
                });
            });
            return;
        }
        showNext (makeMainPage ? makeMainPage() : nullptr);
    }
}

void CreateLayoutComponent::resetPlacements()
{
    TileActions::runLocked (tasks, [] (RNXSetup& s) {
        for (auto& d : s.devices)
            d->setPosition (-1, -1, -1, 0, false);
    },
                            [] {
                                if (myController != nullptr)
                                    myController->statusBroadcaster.sendChangeMessage();
                            });
}

void CreateLayoutComponent::confirmNewLayout()
{
    if (! unplaced.empty())
    {
        if (placed.empty())
        {
            shellAlerts().showMessage (TRANS ("Monitors need to be placed!"),
                                       TRANS ("Monitors on the left side need to be placed in the grid before continuing. Drag the monitor icon to the grid cell that matches its location in the room, then drop it."));
            return;
        }
        juce::Component::SafePointer<CreateLayoutComponent> page (this);
        const unsigned madeIn = myController != nullptr ? myController->setupGeneration.load() : 0u;
        shellAlerts().askYesNo (TRANS ("Notification"), TRANS ("There are unplaced devices, are you sure you want to proceed?"),
                                [page, madeIn] (bool yes) {
                                    if (yes && page != nullptr && myController != nullptr
                                        && myController->setupGeneration.load() == madeIn)
                                        page->layoutConfirmed();
                                });
        return;
    }
    layoutConfirmed();
}

void CreateLayoutComponent::layoutConfirmed()
{
    if (myController == nullptr || myController->setup == nullptr)
        return;
    // The crossovers go to the units beside the message thread; the next page
    // comes once they are sent.
    juce::Component::SafePointer<CreateLayoutComponent> safe (this);
    confirmButton.setEnabled (false);
    TileActions::runLocked (tasks, [] (RNXSetup& s) {
        if (auto* group = s.activeGroup())
        {
            group->Group_Crossover_GlobalMode = true;
            group->Group_Crossover = s.getSubwoofersInGroup() ? 85 : 1;
            for (auto& m : group->models)
            {
                int hz = 0;
                m->getSubwooferCrossover (&hz);
                if (hz > 0)
                    m->setSubwooferCrossover (group->Group_Crossover, false);
            }
        }
        s.updateBassManagements();
        s.organizeDevices();
    },
                            [safe] {
                                if (auto* p = safe.getComponent())
                                {
                                    p->confirmButton.setEnabled (true);
                                    p->showNext (makeGroupPage ? makeGroupPage() : makeMainPage ? makeMainPage() : nullptr);
                                }
                            });
}
