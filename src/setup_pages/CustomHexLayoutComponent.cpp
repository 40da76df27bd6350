#include "CustomHexLayoutComponent.h"

#include "TileActions.h"
#include "controller/TilePairing.h"

#include "HexGeometry.h"
#include "LayoutTemplates.h"
#include "controller/MainController.h"
#include "network/DeviceModel.h"

#include <mutex>

namespace
{
int boundedRings (int n)
{
    const int bounded = juce::jlimit (RNXSetup::kMinGridSize, RNXSetup::kMaxGridSize, n);
    if (bounded != n)
        juce::Logger::writeToLog ("Room grid of " + juce::String (n) + " rings built with " + juce::String (bounded));
    return bounded;
}
} // namespace

CustomHexLayoutComponent::CustomHexLayoutComponent (int n, bool applyTemplate, const juce::String& style)
    : rings (boundedRings (n))
{
    if (myController != nullptr)
        shownGeneration = myController->setupGeneration.load();
    for (int r = 0; r <= rings; ++r)
    {
        cells.emplace_back();
        const int count = r == 0 ? 1 : 6 * r;
        for (int i = 0; i < count; ++i)
        {
            auto cell = std::make_shared<HexTestComponent> (r, i, r == rings);
            if (r == rings)
                cell->setEnabled (false);
            addAndMakeVisible (*cell);
            cells.back().push_back (cell);
            applyLayout (cell.get(), r, i, applyTemplate, style);
        }
    }
    setSize (600, 400);
}

CustomHexLayoutComponent::~CustomHexLayoutComponent() = default;

void CustomHexLayoutComponent::applyLayout (HexTestComponent* cell, int r, int i, bool applyTemplate, const juce::String& style)
{
    cell->setName (LayoutTemplates::cellName (rings, r, i, applyTemplate, style));
}

HexTestComponent* CustomHexLayoutComponent::cellAt (int r, int i) const
{
    if (r < 0 || r >= (int) cells.size() || i < 0 || i >= (int) cells[(size_t) r].size())
        return nullptr;
    return cells[(size_t) r][(size_t) i].get();
}

void CustomHexLayoutComponent::setLoudspeakers (std::vector<Device*> list, bool active, std::optional<unsigned> generation)
{
    devices = std::move (list);
    onlyActive = active;
    if (generation.has_value())
        shownGeneration = *generation;
    else if (myController != nullptr)
        shownGeneration = myController->setupGeneration.load();
    matchPending = true;
    refresh();
    repaint();
}

bool CustomHexLayoutComponent::matchDevicesToCells()
{
    bool changed = matchPending;
    for (auto& ring : cells)
        for (auto& cell : ring)
        {
            Device* shown = nullptr;
            for (auto* d : devices)
                if (d != nullptr && (unsigned) d->XPos == (unsigned) cell->ring && (unsigned) d->YPos == (unsigned) cell->index)
                {
                    shown = d;
                    break;
                }
            if (shown != nullptr && onlyActive && (shown->model == nullptr || ! shown->model->groupOn))
                shown = nullptr;
            changed = changed || cell->getDevice() != shown;
            cell->setDevice (shown);
            cell->setVisible (true);
        }
    matchPending = false;
    return changed;
}

bool CustomHexLayoutComponent::refresh()
{
    // The units' places, group membership and state are written by the
    // controller thread under its lock: they are read only while that lock
    // can be had at once; otherwise the cells keep what they show until the
    // lock is free: the timer tries again.
    // The units kept belong to the setup they came from: once it was
    // replaced (the message thread swaps it, so this reading holds), they may
    // already be deleted. Neither a retry nor a page's own call reads them;
    // the page gives the grid the new setup's units.
    if (myController != nullptr && myController->setupGeneration.load() != shownGeneration)
    {
        stopTimer();
        return false;
    }
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
    {
        lock = std::unique_lock<std::mutex> (myController->controllerMutex, std::try_to_lock);
        if (! lock.owns_lock())
        {
            if (! isTimerRunning())
                startTimer (50);
            return false;
        }
    }
    stopTimer();
    // A grid of the group's units takes them again at each refresh: a unit
    // that joined or left the group (a push under way when the grid was
    // filled, a unit that came on line) is shown as it is now.
    const bool matched = (matchPending || onlyActive) && matchDevicesToCells();
    for (auto& ring : cells)
        for (auto& cell : ring)
            cell->refresh();
    markPairs();
    lock = {};
    if (matched && onCellsMatched != nullptr)
        onCellsMatched();
    return true;
}

void CustomHexLayoutComponent::timerCallback()
{
    refresh();   // dropped there once the setup was replaced
}

void CustomHexLayoutComponent::markPairs()
{
    // The pages that pair units mark each pair with its number under both tiles.
    const auto page = TileActions::pageOf (*this);
    if ((page != TileActions::Page::subAlign && page != TileActions::Page::weCal) || myController == nullptr
        || myController->setup == nullptr)
        return;
    const auto numbers = TilePairing::pairNumbers (*myController->setup, page == TileActions::Page::weCal);
    for (auto& ring : cells)
        for (auto& cell : ring)
        {
            const auto found = numbers.find (cell->getDevice());
            cell->setCaption (found != numbers.end() ? found->second : juce::String());
        }
}

void CustomHexLayoutComponent::setClickMode (juce::String mode)
{
    for (auto& ring : cells)
        for (auto& cell : ring)
            cell->clickMode = mode;
}

void CustomHexLayoutComponent::resized()
{
    const HexGeometry geometry (getWidth(), getHeight(), rings);
    cellHeight = geometry.cellHeight;
    for (auto& ring : cells)
        for (auto& cell : ring)
            cell->setBounds (geometry.cellBounds (cell->ring, cell->index));
}
