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
    for (auto* d : myController->getDevices())
        if (d->model != nullptr && d->model->groupOn && FilterRowRules::isWooferExtension (d->modelClass())
            && d->getSerialString() == partnerSerial)
            return d;
    return &device;
}

void openEditor (Device& requested)
{
    auto* device = editedUnitFor (requested);
    if (device == nullptr)
        return;
    if (auto* open = EditorShell::findWindow ([device] (juce::Component& c) {
            auto* e = dynamic_cast<AcousticEditorComponent*> (&c);
            return e != nullptr && e->getDevice() == device;
        }))
        return open->toFront (true);

    const auto title = TRANS ("Acoustic Editor") + " - " + device->titleText();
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
