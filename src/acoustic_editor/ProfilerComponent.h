#pragma once

#include "AcousticWorker.h"
#include "FilterContainerComponent.h"
#include "FrequencyGraphComponent.h"
#include "ui/WindowWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DeviceModel;
class GroupModel;

// The group's tone profile (Tone Contour Shaper): one preset, or two manual
// shelves, shared as low shelf 1 and high shelf 1 by every monitor active in
// the group. Each change goes to the units at once (beside the message
// thread) and the shelves' response is drawn. Confirm keeps the profile and
// writes the setup; Cancel, the close button or a forced close put the group
// and every unit backed up at opening back as they were, one unit at a time.
class ProfilerComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public SingleWindowContent,
                          public ClosingContent
{
public:
    // What the page shows and backs up, read in one hold of the controller's
    // lock (`read`, the lock held) before the page is made: the page itself
    // never takes that lock on the message thread.
    struct Opening
    {
        GroupModel* group = nullptr;   // the active group, or nullptr
        unsigned generation = 0;       // the setup it belongs to
        int preset = 0;
        Filter lowShelf, highShelf;
        std::vector<DeviceModel*> active;   // the group's models active now

        static Opening read();
    };

    explicit ProfilerComponent (const Opening& opening);
    ~ProfilerComponent() override;

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void updateProfilerFilter2();
    void paint (juce::Graphics&) override;
    void resized() override;
    bool showsSameAs (const juce::Component& other) const override;
    void closeRequested() override;

    bool sendsDone() { return worker->idle(); }
    int currentPresetIndex() const { return currentPreset; }

    bool confirmed = false;
    GroupModel* group = nullptr;
    Filter lowShelfBackup, highShelfBackup;
    std::unique_ptr<FilterContainerComponent> filterList;
    std::unique_ptr<FrequencyGraphComponent> graph;
    juce::Viewport viewport;
    juce::TextButton confirmButton, cancelButton;
    juce::ComboBox presetSelector;
    juce::Label selectorHeading, helpText1, helpText2, statusLabel;

    // The pause after each unit's settings are sent back.
    static int pacingMs;

private:
    // The group is the controller thread's too (a group push reads its
    // shelves, a unit back on line joins its models): the page writes it on
    // the acoustic worker, which runs holding the controller's lock, in the
    // order of the clicks and before the sends that read it, and only while
    // it is still a group of the setup it was opened on. The page shows its
    // own copy of the shelves, taken at opening and changed as it asks.
    // `change` writes the group; the shelves are sent when `send` and no
    // later write is queued; `then` follows on the message thread.
    // `owed` is held until the write has run (the give-back of a close).
    void writeGroup (std::function<void (GroupModel&)> change, bool send, std::function<void()> then,
                     std::shared_ptr<void> owed = {});
    unsigned generation = 0;
    Filter lowShelf, highShelf;   // as this page has asked them to be
    std::shared_ptr<std::atomic<unsigned>> lastWrite = std::make_shared<std::atomic<unsigned>> (0u);

    enum class State
    {
        open,
        closing,
        closed
    };
    void rowEdited (FilterControlComponent& row);
    void showGroupShelves();
    void revertGroup();
    void postRestore();
    void closeWindow();
    void setBusy (const juce::String& status);

    int currentPreset = 0;
    int openingPreset = 0;
    std::vector<DeviceModel*> backedUp;   // the models active at opening, restored on revert
    std::shared_ptr<AcousticWorker> worker;
    State state = State::open;
};
