/*
 * Decides what a drop does from whether the cell shows a unit, where that unit stands and whether
 * an existing setup is edited. apply then moves, swaps, replaces or places, and placing on an
 * empty cell also adjusts the active group's crossover or its audio mode. The drag key is the
 * unit's address as text, so it names a unit only while that unit lives.
 */
#include "TileDrop.h"

#include "ControllerHooks.h"
#include "MainController.h"
#include "network/DeviceModel.h"

std::function<void (Device&, Device&)> TileDrop::swapSpeakers = [] (Device& offline, Device& replacement) {
    if (myController != nullptr && myController->getHooks() != nullptr)
        myController->getHooks()->swapSpeakers (&offline, &replacement);
};

juce::String TileDrop::keyFor (const Device& d)
{
    return "unit:" + juce::String::toHexString ((juce::pointer_sized_int) &d);
}

Device* TileDrop::find (const std::vector<Device*>& devices, const juce::String& key)
{
    // Compares keys instead of turning the text back into a pointer, so a key of no listed unit
    // gives nullptr.
    for (auto* d : devices)
        if (d != nullptr && keyFor (*d) == key)
            return d;
    return nullptr;
}

std::optional<float> TileDrop::identifyLevel (const juce::String& c)
{
    if (c == "SubwooferGen1" || c == "KXSubwooferGen1")
        return -20.0f;
    if (c == "SubwooferGen2")
        return -10.0f;
    if (c == "TwowayGen1" || c == "ThreewayGen1" || c == "ThreewayGen1_1")
        return -50.0f;
    if (c == "KXMonitorGen1")
        return -30.0f;
    if (c == "TwowayGen2" || c == "ThreewayGen2" || c == "WooferExtensionGen2")
        return -18.0f;
    return std::nullopt;
}

void TileDrop::defaultCrossover (RNXSetup& s)
{
    if (s.getSubwoofersInGroup() || s.getNeedBassManagement())
        return;
    auto* g = s.activeGroup();
    if (g == nullptr)
        return;
    g->Group_Crossover_GlobalMode = true;
    g->Group_Crossover = 85;
    for (auto& m : g->models)
    {
        // Starts at 0, so a model whose call leaves it untouched is skipped.
        int hz = 0;
        m->getSubwooferCrossover (&hz);
        if (hz > 0)
            m->setSubwooferCrossover (85, false);
    }
}

TileDrop::Result TileDrop::apply (RNXSetup& s, Device* P, Device& D, int& ring, int& index, bool editExisting)
{
    if (P != nullptr)
    {
        if (P->XPos == -1 || P->XPos == -10)
        {
            // D takes the shown unit's coordinates, Z included, while P stays where it is and ring
            // and index keep the caller's values.
            D.setPosition (P->XPos, P->YPos, P->ZPos, 0, false);
            s.updateBassManagements();
        }
        else if (! editExisting)
        {
            // P's place is saved first because the next call overwrites it: with P at (1, 4) and D
            // at (2, 7), P goes to (2, 7), D to (1, 4), and the caller gets ring 1, index 4.
            ring = P->XPos;
            index = P->YPos;
            P->setPosition (D.XPos, D.YPos, 0, 0, false);
            D.setPosition (ring, index, 0, 0, false);
        }
        else
        {
            // Only a unit that is not initialised or has a zero rid can be replaced, and only by
            // another unit with the same modelString.
            const bool online = P->initialised.load() && P->rid.load() != 0;
            if (P == &D || online || P->modelString != D.modelString)
                return Result::refused;
            if (! swapSpeakers)
            {
                juce::Logger::writeToLog ("Replacing an offline unit is not available in this version");
                return Result::refused;
            }
            swapSpeakers (*P, D);
            if (myController != nullptr)
                myController->devicesChanged = true;
            return Result::replaced;
        }
        return Result::moved;
    }

    if (! editExisting)
    {
        D.setPosition (ring, index, 0, 0, false);
        defaultCrossover (s);
        return Result::moved;
    }

    D.setPosition (ring, index, 0, 1, false);
    if (auto* g = s.activeGroup(); g != nullptr && s.Groups > 0)
    {
        int mode = g->Group_Audio;
        // Mode 4 becomes 1 once a model with groupOn has either low input bit set: input 2 gives 2
        // & 3 = 2 and changes it, input 4 gives 0 and does not.
        if (mode == 4)
            for (auto& m : g->models)
                if (m->groupOn && (m->getInput() & 3) != 0)
                    mode = 1;
        g->Group_Audio = mode;
        for (auto& d : s.devices)
            d->setGroupAudio (mode);
        if (mode == 1)
            s.checkNeedForMultichannelMode();
        s.updateBassManagements();
    }
    s.updateBassManagements();
    return Result::moved;
}
