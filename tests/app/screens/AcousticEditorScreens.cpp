#include "Screens.h"
#include "controller/DeviceModelFactory.h"
#include "acoustic_editor/AcousticEditorComponent.h"
#include "acoustic_editor/ProfilerComponent.h"
#include "controller/GroupModel.h"
#include "controller/MainController.h"
#include "network/Device.h"
#include "network/DeviceModel.h"

namespace
{
// What the editor and the page show, read as their windows read it: under
// the controller's lock.
template <typename Read>
auto underLock (Read read)
{
    std::unique_lock<std::mutex> lock;
    if (myController != nullptr)
        lock = std::unique_lock<std::mutex> (myController->controllerMutex);
    return read();
}

Device* unitOfModel (screens::Context& c, const juce::String& modelString)
{
    for (auto* d : c.controller.getDevices())
        if (d->modelString == modelString && d->model != nullptr)
            return d;
    return nullptr;
}

// An editor of a unit that is not on the network (the empty room): the
// editor of an off-line unit of that model, which owns the unit.
class OfflineEditor : public juce::Component
{
public:
    explicit OfflineEditor (const char* modelString) : model (DeviceModelFactory::forModelString (modelString).model)
    {
        device.modelString = modelString;
        device.name = modelString;
        device.model = model.get();
        editor = std::make_unique<AcousticEditorComponent> (
            underLock ([this] { return AcousticEditorComponent::Opening::read (&device); }));
        addAndMakeVisible (*editor);
    }
    void resized() override { editor->setBounds (getLocalBounds()); }

private:
    std::unique_ptr<DeviceModel> model;
    Device device;
    std::unique_ptr<AcousticEditorComponent> editor;
};

// The editor of the room's first unit of a model, with a few filters set so
// that the sum has a shape.
screens::Shot editorShot (const char* name, const char* modelString)
{
    return { name, 900, 600, [modelString] (screens::Context& c) -> std::unique_ptr<juce::Component> {
                auto* d = unitOfModel (c, modelString);
                if (d == nullptr)
                    return std::make_unique<OfflineEditor> (modelString);
                auto& m = *d->model;
                const bool monitor = m.getFilterVector().size() > 4 && m.className.containsIgnoreCase ("way");
                float f = 120.0f, g = -6.0f, q = 3.0f;
                m.setNotch (monitor ? 0 : 0, f, g, q, false);
                f = 60.0f, g = -4.0f, q = 5.0f;
                m.setNotch (1, f, g, q, false);
                if (monitor)
                {
                    f = 8000.0f, g = -2.0f;
                    m.setHiShelve (1, f, g, false);
                }
                return std::make_unique<AcousticEditorComponent> (underLock ([d] { return AcousticEditorComponent::Opening::read (d); }));
            } };
}

screens::Register gen2Monitor { editorShot ("editor-twoway", "6240A") };
screens::Register threeway { editorShot ("editor-threeway", "6251B") };
screens::Register subwoofer { editorShot ("editor-subwoofer", "3270A") };
screens::Register gen1Monitor { editorShot ("editor-gen1-monitor", "6150A") };

// The tone-profile page with the "HF Tilt" preset on the full room.
screens::Register tone { { "tone-profile", 800, 600, [] (screens::Context& c) -> std::unique_ptr<juce::Component> {
                              if (c.full)
                                  if (auto* g = c.controller.setup->activeGroup())
                                      g->applyProfile (2);
                              return std::make_unique<ProfilerComponent> (underLock ([] { return ProfilerComponent::Opening::read(); }));
                          } } };
} // namespace
