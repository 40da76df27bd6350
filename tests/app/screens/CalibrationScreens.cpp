/*
 * Registers pictures of the calibration, woofer-system, subwoofer-alignment and reference-level
 * pages, together with their measuring windows, each built by a function that receives the screen
 * context. Builders for pages that depend on a group return an empty pointer when none is active.
 * Where a page shows pairings, the builder first writes them into the shared setup under
 * controllerMutex and only then constructs the component. Finished states come from calling the
 * component's own end-of-run method directly, so no measurement takes place. The measuring windows
 * are still pictures with a fixed progress value and text.
 */
#include "Screens.h"

#include "calibration/WeCalMeasurementRun.h"
#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/RefCalComponent.h"
#include "calibration/ui/SubAlignComponent.h"
#include "calibration/ui/SubAlignProgressWindow.h"
#include "calibration/ui/ReferenceLevelProgressWindow.h"
#include "calibration/ui/TuneFitDefinition.h"
#include "calibration/ui/WeCalComponent.h"
#include "network/DeviceModel.h"
#include "ui/JobWindow.h"
#include "ui/PageHost.h"

namespace
{
// The calibration page as the page host's page, so that the dialog finds it.
struct PageOnly : PageHost
{
    std::unique_ptr<CalibrateComponent> page;
    explicit PageOnly (int pointMode) : page (std::make_unique<CalibrateComponent>())
    {
        page->pointMode = pointMode;
        // Made current only after pointMode is set, so whoever asks the host for its page finds it
        // already in the wanted mode.
        setCurrent (this);
    }
    // Withdraws the pointer to this host, which lives on the stack in preparations() and would
    // otherwise be left dangling.
    ~PageOnly() override { setCurrent (nullptr); }
    void loadMainPage() override {}
    // Ownership of p passes to the host, which deletes it at once and keeps its own page; a caller
    // must not use p afterwards.
    void showPage (juce::Component* p) override { delete p; }
    void showMainPanel (bool) override {}
    void closeSecondaryWindows() override {}
    juce::Component* getCurrentPage() const override { return page.get(); }
    MainPanel* mainPanel() const override { return nullptr; }
};

std::unique_ptr<juce::Component> calibrationPage (screens::Context& c, bool completed)
{
    if (c.controller.setup->activeGroup() == nullptr)
        return {};
    auto page = std::make_unique<CalibrateComponent>();
    // Puts the page in its finished state without a run, by making the call directly on the new
    // component.
    if (completed)
        page->calibrationComplete();
    return page;
}

std::unique_ptr<juce::Component> preparations (screens::Context& c, int pointMode)
{
    if (c.controller.setup->activeGroup() == nullptr)
        return {};
    // The host lives just until this function returns. The dialog is constructed while it is
    // current, so the page can be looked up from the dialog's constructor, but once the picture is
    // drawn there is no current host any more.
    PageOnly host (pointMode);
    return std::make_unique<TuneFitDefinition>();
}

screens::Register page { { "calibration-page", 900, 548, [] (screens::Context& c) { return calibrationPage (c, false); }, 500 } };
screens::Register done { { "calibration-page-completed", 900, 548, [] (screens::Context& c) { return calibrationPage (c, true); }, 500 } };
screens::Register single { { "calibration-preparations-single", 600, 700, [] (screens::Context& c) { return preparations (c, 0); }, 300 } };
screens::Register multi { { "calibration-preparations-multi", 600, 700, [] (screens::Context& c) { return preparations (c, 1); }, 300 } };
screens::Register measuring { { "calibration-measuring", 420, 130, [] (screens::Context&) {
                                   JobWindow::Options options;
                                   options.title = TRANS ("Measuring");
                                   options.bar = JobWindow::Bar::determinate;
                                   options.withCancel = true;
                                   return JobWindow::picture (options, 0.33,
                                                              TRANS ("Measuring Primary Position:") + "Left (2/3)");
                               }, 200 } };

// The woofer-system page; with the room online its woofer extension is paired
// with the monitor of its model.
std::unique_ptr<juce::Component> lowReachPage (screens::Context& c, bool completed, int mode)
{
    if (c.controller.setup->activeGroup() == nullptr)
        return {};
    {
        // Held for the changes to the group and the devices, and released at the end of this
        // block, so the component's constructor below runs without the lock.
        std::lock_guard<std::mutex> g (c.controller.controllerMutex);
        c.controller.setup->activeGroup()->Group_BE_Mode = mode;
        // Devices without a model are skipped, as className is read through it. The partner is
        // passed as decimal text: juce::String (0x100003) gives "1048579".
        for (auto& d : c.controller.setup->devices)
            if (d->model != nullptr && d->model->className == "WooferExtensionGen2")
                d->model->setSubwooferPhaseWith (juce::String (0x100003), false);
    }
    auto component = std::make_unique<WeCalComponent>();
    if (completed)
        component->calibrationComplete();
    return component;
}

screens::Register lowReach { { "lowreach-page", 900, 548, [] (screens::Context& c) { return lowReachPage (c, false, 0); }, 500 } };
screens::Register lowReachDone { { "lowreach-page-completed", 900, 548, [] (screens::Context& c) { return lowReachPage (c, true, 1); }, 500 } };
screens::Register lowReachMeasuring { { "lowreach-measuring", 420, 130, [] (screens::Context&) {
                                           JobWindow::Options options;
                                           options.title = TRANS ("Measuring");
                                           options.bar = JobWindow::Bar::determinate;
                                           options.withCancel = true;
                                           // The bar stands at two thirds, and the text comes from
                                           // the measurement run's own statusFor, so the picture
                                           // follows any change of wording there.
                                           return JobWindow::picture (options, 2.0 / 3.0,
                                                                      WeCalMeasurementRun::statusFor (
                                                                          WeCalMeasurementRun::StepKind::pairedMonitor, "Left 6240A"));
                                       }, 200 } };

// The subwoofer phase-alignment page; `paired` pairs every subwoofer with the
// first monitor of the room.
std::unique_ptr<juce::Component> subAlignPage (screens::Context& c, bool paired, bool searched)
{
    if (c.controller.setup->activeGroup() == nullptr)
        return {};
    {
        std::lock_guard<std::mutex> g (c.controller.controllerMutex);
        juce::String monitor;
        // Takes the first device that has a model and is no subwoofer; the isEmpty test keeps
        // later monitors from replacing it. If the room has none, the string stays empty.
        for (auto& d : c.controller.setup->devices)
            if (d->model != nullptr && monitor.isEmpty() && ! RNXSetup::isSubwooferClass (d->model->className))
                monitor = d->getSerialString();
        // A second pass is needed because a subwoofer may stand before the first monitor in the
        // device list, when its partner would not be known yet. With paired false the call is
        // still made, with an empty string, so a pairing set earlier is not simply left as it was.
        for (auto& d : c.controller.setup->devices)
            if (d->model != nullptr && RNXSetup::isSubwooferClass (d->model->className))
                d->model->setSubwooferPhaseWith (paired ? monitor : juce::String(), false);
    }
    auto component = std::make_unique<SubAlignComponent>();
    // Reports a search as ended with true, straight after construction, so the page is drawn with
    // a result though no search was started.
    if (searched)
        component->searchEnded (true);
    return component;
}

screens::Register subAlign { { "subalign-page", 900, 548, [] (screens::Context& c) { return subAlignPage (c, false, false); }, 500 } };
screens::Register subAlignPaired { { "subalign-page-confirmed", 900, 548, [] (screens::Context& c) { return subAlignPage (c, true, true); }, 500 } };
screens::Register subAlignMeasuring { { "subalign-measuring", 420, 130, [] (screens::Context&) { return SubAlignProgressWindow::picture(); }, 200 } };

screens::Register referenceLevelPage { { "reference-level", 900, 548, [] (screens::Context&) {
                                            return std::unique_ptr<juce::Component> (new RefCalComponent());
                                        }, 500 } };

// The measuring window's content while the loop runs, inside a plain holder
// (no worker is started).
class MeasuringWindowShot : public juce::Component
{
public:
    // The child is made visible here but gets no size from this class; it keeps the one picture()
    // gave it.
    MeasuringWindowShot() : content (ReferenceLevelProgressWindow::picture()) { addAndMakeVisible (*content); }

    void paint (juce::Graphics& g) override
    {
        // A darker shade of the window background, so that the content's edges stand out from the
        // holder.
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f));
    }

    // Moves the content without resizing it, so a holder larger than the content shows an even
    // margin on opposite sides.
    void resized() override { content->setCentrePosition (getLocalBounds().getCentre()); }

private:
    // Owns the content, since a juce::Component does not delete its children.
    std::unique_ptr<juce::Component> content;
};

screens::Register referenceLevelMeasuring { { "reference-level-measuring", 520, 220, [] (screens::Context&) {
                                                 return std::unique_ptr<juce::Component> (new MeasuringWindowShot());
                                             } } };
} // namespace
