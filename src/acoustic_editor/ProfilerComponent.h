#pragma once

#include "AcousticWorker.h"
#include "FilterContainerComponent.h"
#include "FrequencyGraphComponent.h"
#include "ui/WindowWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    ProfilerComponent();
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
    // shelves, a unit back on line joins its models): the page reads and
    // stores it under the controller's lock, and only while it is still a
    // group of the setup it was opened on (`held`, the lock taken).
    static std::unique_lock<std::mutex> lockSetup();
    bool held() const;
    unsigned generation = 0;

    enum class State
    {
        open,
        closing,
        closed
    };
    void rowEdited (FilterControlComponent& row);
    void sendShelves();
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
