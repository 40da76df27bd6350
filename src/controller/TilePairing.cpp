/*
 * Pairs two units by successive tile clicks: the setup's pairBassDevice and pairMonitorDevice
 * remember a half that is waiting, and when the other half arrives each model is given its
 * partner's serial. phaseAlign and wooferSystem take the bass half in their own ways and share
 * monitorClicked for the monitor half. Both put the waiting tiles back to "layout" before they
 * store, mark and notify. pairNumbers later reads the stored serials back and turns them into
 * captions.
 */
#include "TilePairing.h"

#include "MainController.h"
#include "network/DeviceModel.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{
// A unit without a model yields an empty serial, which pairNumbers has to keep from counting as a
// match.
juce::String serialOf (Device& d)
{
    return d.model != nullptr ? d.model->getSerialString() : juce::String();
}

void storePartner (Device& d, const juce::String& serial)
{
    if (d.model != nullptr)
        d.model->setSubwooferPhaseWith (serial, false);
}

juce::String partnerOf (Device& d)
{
    return d.model != nullptr ? d.model->getSubwooferPhaseWith() : juce::String();
}

void changed()
{
    if (myController != nullptr)
        myController->statusBroadcaster.sendChangeMessage();
}

void mark (Device* d)
{
    if (d != nullptr)
        TilePairing::setPlace (*d, "layout_flashing_mute");
}

// Every click first returns the tiles chosen before to the plain layout state.
void resetSelection (RNXSetup& s)
{
    for (auto* d : { s.pairMonitorDevice, s.pairBassDevice })
        if (d != nullptr)
            TilePairing::setPlace (*d, "layout");
}

// The monitor half of a pair, the same on both pages.
void monitorClicked (RNXSetup& s, Device& clicked)
{
    s.pairMonitorDevice = &clicked;
    mark (&clicked);
    if (s.pairBassDevice == nullptr)
    {
        changed();
        return;
    }
    storePartner (*s.pairBassDevice, serialOf (clicked));
    mark (s.pairBassDevice);
    storePartner (clicked, serialOf (*s.pairBassDevice));
    // Both marks come before this, since mark needs the pointers and ignores null. With both
    // cleared, the next click starts a new pair.
    s.pairBassDevice = s.pairMonitorDevice = nullptr;
    changed();
}
} // namespace

void TilePairing::setPlace (Device& d, const char* state)
{
    // The state stays set even when updateStatus throws, and catching the exception lets the click
    // go on to store the serials.
    d.placeState = state;
    try
    {
        d.updateStatus();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("Pair selection: status update failed: " + juce::String (e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog ("Pair selection: status update failed");
    }
}

void TilePairing::phaseAlign (RNXSetup& s, Device& clicked)
{
    resetSelection (s);
    const auto cls = clicked.modelClass();
    if (cls == "SubwooferGen1" || cls == "SubwooferGen2" || cls == "KXSubwooferGen1")
    {
        // A waiting monitor becomes the partner here, replacing the serial stored before, so that
        // the lookup below finds that monitor. With none waiting, the stored partner stays and the
        // subwoofer itself waits.
        if (s.pairBassDevice != &clicked && s.pairMonitorDevice != nullptr)
            storePartner (clicked, serialOf (*s.pairMonitorDevice));
        s.pairBassDevice = &clicked;
        const auto partner = partnerOf (clicked);
        if (! partner.equalsIgnoreCase ("0") && s.pairMonitorDevice != nullptr)
            for (auto& d : s.devices)
                if (serialOf (*d) == partner)
                {
                    s.pairMonitorDevice = d.get();
                    storePartner (*d, serialOf (clicked));
                    mark (d.get());
                    mark (s.pairBassDevice);
                    s.pairBassDevice = s.pairMonitorDevice = nullptr;
                    changed();
                    return;
                }
        mark (s.pairBassDevice);
        changed();
        return;
    }
    if (cls.equalsIgnoreCase ("WooferExtensionGen2"))
        return;
    monitorClicked (s, clicked);
}

bool TilePairing::wooferSystemAccepts (const Device& d)
{
    if (d.modelClass().equalsIgnoreCase ("WooferExtensionGen2"))
        return true;
    for (auto* m : { "6231A", "6241A", "6251B", "6261A" })
        if (d.modelString.equalsIgnoreCase (m))
            return true;
    return false;
}

bool TilePairing::wooferSystem (RNXSetup& s, Device& clicked)
{
    // Refused before resetSelection runs, so a refused click leaves the waiting tiles as they are.
    if (! wooferSystemAccepts (clicked))
        return false;
    resetSelection (s);
    if (clicked.modelClass().equalsIgnoreCase ("WooferExtensionGen2"))
    {
        if (s.pairBassDevice != &clicked && s.pairMonitorDevice != nullptr)
        {
            storePartner (clicked, serialOf (*s.pairMonitorDevice));
            storePartner (*s.pairMonitorDevice, serialOf (clicked));
        }
        s.pairBassDevice = &clicked;
        const auto partner = partnerOf (clicked);
        // Shows the stored pair by marking the partner's tile along with the extension's. Unlike
        // in phaseAlign, both pointers stay set: the next accepted click can reset both tiles, and
        // a monitor clicked then becomes the new partner.
        for (auto& d : s.devices)
            if (serialOf (*d) == partner)
            {
                s.pairMonitorDevice = d.get();
                mark (d.get());
            }
        mark (&clicked);
        changed();
        return true;
    }
    monitorClicked (s, clicked);
    return true;
}

std::map<const Device*, juce::String> TilePairing::pairNumbers (RNXSetup& s, bool wooferSystems)
{
    std::vector<std::pair<Device*, int>> numbered;
    for (auto& d : s.devices)
    {
        if (d->model == nullptr || ! d->model->groupOn)
            continue;
        const auto& cls = d->model->className;
        if (wooferSystems ? cls == "WooferExtensionGen2" : RNXSetup::isSubwooferClass (cls))
            numbered.emplace_back (d.get(), (int) numbered.size() + 1);
    }

    std::map<const Device*, juce::String> captions;
    for (auto& d : s.devices)
    {
        juce::String text;
        const auto own = std::find_if (numbered.begin(), numbered.end(), [&d] (const auto& n) { return n.first == d.get(); });
        // A numbered unit shows only its own number. For another unit the loop collects: if units
        // 1 and 2 both store its serial, the text grows from "[1" to "[1,2" and the bracket is
        // closed below. The isNotEmpty check keeps a unit with no partner from matching one with
        // no serial.
        if (own != numbered.end())
            text = "[" + juce::String (own->second);
        else
            for (const auto& [unit, number] : numbered)
                if (partnerOf (*unit).isNotEmpty() && partnerOf (*unit) == serialOf (*d))
                    text += (text.isEmpty() ? "[" : ",") + juce::String (number);
        if (text.isNotEmpty())
            captions[d.get()] = text + "]";
    }
    return captions;
}
