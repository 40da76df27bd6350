/*
 * Decisions and conversions shared by the settings pop-ups, with no state of their own. The
 * crossover functions turn codes into combo entries and back, groupCountsDigital derives the
 * digital rule from the active group and its models, and toggleSubwoofer wraps the setup's own
 * toggle with the group's crossover rule. What takes a setup reads or writes its groups and models
 * directly, so it belongs under the controller's lock.
 */
#include "SettingsRules.h"

#include "ui/AppGlobals.h"
#include "BassManagementControls.h"
#include "ui/PageHost.h"
#include "controller/RNXSetup.h"
#include "network/Device.h"

bool SettingsRules::groupCountsDigital (const RNXSetup* setup)
{
    if (setup == nullptr || setup->groups.empty())
        return false;
    // The cast only serves to call activeGroup(); this function itself writes nothing.
    auto* g = const_cast<RNXSetup*> (setup)->activeGroup();
    if (g == nullptr)
        return false;
    if (g->Group_Audio == 1)
        return true;
    if (g->Group_Audio != 4)
        return false;
    // Mode 4 depends on the units: the mask 3 keeps bits 0 (A) and 1 (B), so an analog-only code 4
    // does not count, while 5 (analog and A) does.
    for (auto& m : g->models)
        if (m != nullptr && m->groupOn && (m->getInput() & 3) != 0)
            return true;
    return false;
}

void SettingsRules::fillCrossover (juce::ComboBox& combo)
{
    combo.addItem (TRANS ("Full Band"), 1);
    const char* items[] = { "50Hz", "55Hz", "60Hz", "65Hz", "70Hz", "75Hz", "80Hz", "85Hz", "90Hz", "95Hz", "100Hz" };
    int id = 2;
    for (auto* text : items)
        combo.addItem (TRANS (text), id++);
}

int SettingsRules::crossoverCode (const juce::ComboBox& combo)
{
    const int index = combo.getSelectedItemIndex();
    if (index < 0)
        return 0;
    // Index 1 is "50Hz" (45 + 5), index 8 "85Hz" (45 + 40).
    return index == 0 ? 1 : 45 + 5 * index;
}

void SettingsRules::showCrossover (juce::ComboBox& combo, int code)
{
    // The item texts were translated when the list was filled, so the text is translated here too,
    // or it would match no item.
    if (code == 1)
        combo.setSelectedItemIndex (0, juce::dontSendNotification);
    else
        combo.setText (juce::translate (juce::String (code) + "Hz"), juce::dontSendNotification);
}

bool SettingsRules::isPhaseMonitorClass (const juce::String& c)
{
    return c == "TwowayGen2" || c == "TwowayGen1" || c == "ThreewayGen2" || c == "ThreewayGen1"
           || c == "ThreewayGen1_1" || c == "KXMonitorGen1";
}

int SettingsRules::lfeChannel (const juce::ComboBox& combo, int stored)
{
    const int index = combo.getSelectedItemIndex();
    return index >= 0 ? index : stored;
}

void SettingsRules::toggleSubwoofer (RNXSetup& setup, Device& subwoofer)
{
    auto* g = setup.activeGroup();
    if (g == nullptr || subwoofer.model == nullptr)
        return;
    const bool wasIn = subwoofer.model->groupOn;
    // Taken before the toggle, which changes the membership this asks about.
    const bool first = ! setup.getSubwoofersInGroup() && ! setup.getNeedBassManagement();
    setup.toggleInGroup (&subwoofer);
    if (wasIn || ! subwoofer.model->groupOn || ! first)
        return;

    g->Group_Crossover_GlobalMode = true;
    g->Group_Crossover = 85;
    for (auto& m : g->models)
    {
        // Only positive codes move to 85: a full-band 1 or a 60 is rewritten, a high-pass 0 stays.
        int code = 0;
        m->getSubwooferCrossover (&code);
        if (code > 0 && code != 85)
            m->setSubwooferCrossover (85, false);
    }
}

void SettingsRules::refreshBassManagementPage()
{
    auto* host = PageHost::current();
    auto* shown = host != nullptr ? host->getCurrentPage() : nullptr;
    if (shown == nullptr || ! shown->getComponentID().equalsIgnoreCase ("EditGroup"))
        return;
    if (auto* controls = dynamic_cast<BassManagementControls*> (shown))
        controls->updateBassManagementControls();
}
