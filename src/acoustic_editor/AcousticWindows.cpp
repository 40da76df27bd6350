#include "AcousticWindows.h"

#include "AcousticEditorComponent.h"
#include "EditorShell.h"
#include "FilterRowRules.h"
#include "ProfilerComponent.h"
#include "controller/MainController.h"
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
    // to edit and its title are read under its lock (the editor takes it
    // again to read the model).
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
        lock = std::unique_lock<std::mutex> (myController->controllerMutex);
    auto* device = editedUnitFor (requested);
    if (device == nullptr)
        return;
    const auto title = TRANS ("Acoustic Editor") + " - " + device->titleText();
    lock.unlock();
    if (auto* open = EditorShell::findWindow ([device] (juce::Component& c) {
            auto* e = dynamic_cast<AcousticEditorComponent*> (&c);
            return e != nullptr && e->getDevice() == device;
        }))
        return open->toFront (true);

    EditorShell::openWindow (new AcousticEditorComponent (device), title, 900, 600);
}

void openToneProfile()
{
    if (auto* open = EditorShell::findWindow ([] (juce::Component& c) {
            return dynamic_cast<ProfilerComponent*> (&c) != nullptr;
        }))
        return open->toFront (true);
    EditorShell::openWindow (new ProfilerComponent(), TRANS ("Tone Contour Shaper"), 800, 600);
}
} // namespace AcousticWindows
