#pragma once

#include "AcousticWorker.h"
#include "FilterContainerComponent.h"
#include "FrequencyGraphComponent.h"
#include "ui/WindowWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Device;
class DeviceModel;

// The acoustic editor of one loudspeaker in the active group preset: its
// measured response with the sum of its filters, level, delay, optional gain
// and (subwoofers) phase, and one row per filter. Every edit goes to the unit
// at once, beside the message thread (AcousticWorker); level, delay, gain and
// phase are only sent, filters are sent and stored. "Confirm" stores the
// values and writes the setup; "Cancel" or the close button asks first when
// something changed; "No" sends everything back as it was at opening. A
// woofer extension is edited together with the monitor it is paired with.
//
// When the window is deleted without that decision (a group change, a setup
// being replaced, shutdown), the editor restores without asking.
class AcousticEditorComponent : public juce::Component,
                                public juce::Slider::Listener,
                                public juce::ChangeListener,
                                public juce::Button::Listener,
                                public SingleWindowContent,
                                public ClosingContent
{
public:
    // What the editor shows and restores, read in one hold of the controller's
    // lock (`read`, the lock held) before the editor is made: the editor never
    // takes that lock on the message thread.
    struct Opening
    {
        Device* device = nullptr;
        unsigned generation = 0;   // the setup the unit came with
        DeviceModel* model = nullptr;
        juce::String className;
        std::vector<Filter> filters;
        // A woofer extension's partner with a model for this group.
        Device* partner = nullptr;
        DeviceModel* partnerModel = nullptr;
        juce::String partnerClassName;
        std::vector<Filter> partnerFilters;
        double level = 0.0, delay = 0.0;
        bool withGain = false;
        float gain = 0.0f;
        int phase = 0, crossover = 0;
        bool shelvesControlled = false;   // the group's tone profile holds the shared shelves

        // device must have a model.
        static Opening read (Device* device);
    };

    explicit AcousticEditorComponent (const Opening& opening);
    ~AcousticEditorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    bool showsSameAs (const juce::Component& other) const override;
    void closeRequested() override;

    Device* getDevice() const { return device; }
    Device* getPartner() const { return partner; }
    // True once an edit, a store or a restore has nothing left to send.
    bool sendsDone() { return worker->idle(); }

    bool confirmed = false;
    juce::Label levelCaption, delayCaption, gainCaption, phaseCaption;
    juce::Slider levelSlider, delaySlider, gainSlider, phaseSlider;
    std::unique_ptr<FrequencyGraphComponent> graph;
    std::unique_ptr<FilterContainerComponent> filterList;
    juce::Viewport filterViewport;
    juce::TextButton confirmButton, cancelButton;
    juce::Label statusLabel;   // "Saving..." / "Restoring..." while the units are written

private:
    enum class State
    {
        open,
        storing,
        restoring,
        closed
    };
    struct Values
    {
        double level = 0.0, delay = 0.0;
        double gain = 0.0;
        int phase = 0;
        bool withGain = false, withPhase = false;
    };

    // The unit, its model, its partner and the group are the controller
    // thread's too (a unit back on line gets its model there): they are read
    // at opening (Opening) and afterwards on the acoustic worker, which holds
    // the controller's lock, never on the message thread. A worker's job
    // takes the units from this copy, and reaches a model only while its unit
    // is still one of the setup the editor opened on and has that model (a
    // job may run after a swap, or after the editor).
    struct Units
    {
        Device* device = nullptr;
        Device* partner = nullptr;
        DeviceModel* model = nullptr;
        DeviceModel* partnerModel = nullptr;
        juce::String className, partnerClassName;
        std::vector<Filter> filters, partnerFilters;   // as at opening
        unsigned generation = 0;

        // The model, or nullptr once the unit is no longer the setup's (the
        // controller's lock held).
        DeviceModel* heldModel() const;
        DeviceModel* heldPartnerModel() const;
    };
    // The measured curve, read beside the message thread and drawn when it
    // is back; "Calibration data not found!" when there is none.
    void loadResponse();
    void rowEdited (FilterControlComponent& row);
    // Shows the shared shelves as controlled or not, with the model's values.
    void refreshTonedShelves (bool controlled, const std::vector<Filter>& modelFilters);
    Values shownValues() const;
    void store();
    void restore();
    static void storeJob (const Units& u, const Values& v);
    static void restoreJob (const Units& u, const Values& v);
    // Writes the setup beside; `then` on the message thread once it has ended.
    void finishStore (std::function<void()> then = {});
    void closeWindow();
    void setBusy (const juce::String& status);

    Device* device;
    unsigned openedGeneration = 0;   // the setup the unit came with
    Device* partner = nullptr;
    DeviceModel* model = nullptr;
    juce::String className;
    std::vector<Filter> filtersAtOpening;
    std::vector<Filter> currentFilters;   // what the graph sums: the rows' values
    std::shared_ptr<const Units> units;
    std::shared_ptr<AcousticWorker> worker;
    State state = State::open;
};
