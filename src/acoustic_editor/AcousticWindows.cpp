#include "AcousticWindows.h"

#include "AcousticEditorComponent.h"
#include "EditorShell.h"
#include "FilterRowRules.h"
#include "ProfilerComponent.h"
#include "controller/MainController.h"
#include "jobs/LockedRead.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace AcousticWindows
{
Device* editedUnitFor (Device& device)
{
    const auto cls = device.modelClass();
    if (device.model == nullptr || cls == "AesEbuDev" || cls == "AesEbuDevGen2")
        return nullptr;
    if (FilterRowRules::isWooferExtension (cls) || FilterRowRules::isSubwooferClass (cls) || myController == nullptr)
        return &device;
    const auto partnerSerial = device.model->getSubwooferPhaseWith();
    if (partnerSerial.isEmpty())
        return &device;
    if (myController->setup == nullptr)
        return &device;
    for (auto& unit : myController->setup->devices)
        if (auto* d = unit.get(); d->model != nullptr && d->model->groupOn && FilterRowRules::isWooferExtension (d->modelClass())
            && d->getSerialString() == partnerSerial)
            return d;
    return &device;
}

void openEditor (Device& requested)
{
    // The units and their models are the controller thread's too: the unit
    // to edit, its title and all the editor shows are read in one hold of
    // its lock, beside the message thread while it is held for longer than a
    // frame; the window opens only for a unit of the setup it was asked on.
    auto* c = myController;
    const unsigned generation = c != nullptr ? c->setupGeneration.load() : 0u;
    struct Reading
    {
        Device* device = nullptr;
        juce::String title;
        AcousticEditorComponent::Opening opening;
    };
    auto reading = std::make_shared<Reading>();
    readUnderLock (
        c != nullptr ? &c->controllerMutex : nullptr,
        [c, &requested, generation, reading, prefix = TRANS ("Acoustic Editor") + " - "] {
            if (c != nullptr && ! c->holdsDevice (&requested, generation))
                return;
            reading->device = editedUnitFor (requested);
            if (reading->device == nullptr)
                return;
            reading->title = prefix + reading->device->titleText();
            reading->opening = AcousticEditorComponent::Opening::read (reading->device);
        },
        [c, generation, reading] {
            auto* device = reading->device;
            if (device == nullptr || (c != nullptr && c->setupGeneration.load() != generation))
                return;
            if (auto* open = EditorShell::findWindow ([device] (juce::Component& comp) {
                    auto* e = dynamic_cast<AcousticEditorComponent*> (&comp);
                    return e != nullptr && e->getDevice() == device;
                }))
                return open->toFront (true);
            EditorShell::openWindow (new AcousticEditorComponent (reading->opening), reading->title, 900, 600);
        });
}

void openToneProfile()
{
    const auto findOpen = [] {
        return EditorShell::findWindow ([] (juce::Component& c) { return dynamic_cast<ProfilerComponent*> (&c) != nullptr; });
    };
    if (auto* open = findOpen())
        return open->toFront (true);
    // The group, its shelves and its active models are read in one hold of
    // the controller's lock, beside the message thread while it is held for
    // longer than a frame; the page opens for the setup it was asked on.
    auto* c = myController;
    const unsigned generation = c != nullptr ? c->setupGeneration.load() : 0u;
    auto opening = std::make_shared<ProfilerComponent::Opening>();
    readUnderLock (
        c != nullptr ? &c->controllerMutex : nullptr, [opening] { *opening = ProfilerComponent::Opening::read(); },
        [c, generation, opening, findOpen] {
            if (c != nullptr && (opening->generation != generation || c->setupGeneration.load() != generation))
                return;
            if (auto* open = findOpen())
                return open->toFront (true);
            EditorShell::openWindow (new ProfilerComponent (*opening), TRANS ("Tone Contour Shaper"), 800, 600);
        });
}
} // namespace AcousticWindows
