#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Device;
class GroupModel;
class RNXSetup;

// The dialog with a read-only summary of the active group preset and its
// editable free-text description. The description is saved into the group
// that was summarised, and only while that group still exists: a group change
// (MIDI, the knob) while the dialog is open never sends the text elsewhere.
//
// The summary follows the group: at each group broadcast (a push's end,
// another group) or status broadcast (a unit placed, on line, gone) it is
// built again from the setup in place, so a summary made while the group was
// in flux never stays shown. While the description is edited the summary and
// the group it belongs to stay as they were.
class GroupPresetInfo : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeListener,
                        private juce::Timer
{
public:
    GroupPresetInfo();
    ~GroupPresetInfo() override;

    // The summary of the active group, read when the controller's lock comes
    // free within a frame, else again shortly (false then).
    bool fillOverView();
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    // The summary of `group` of `setup`; `devices` is a copy of the device
    // list. Numbers never depend on the locale.
    static juce::String summaryText (const RNXSetup& setup, const GroupModel& group, const juce::String& setupName,
                                     const std::vector<Device*>& devices);

    juce::TextEditor summaryEditor;
    juce::TextButton closeButton;
    juce::Label headerLabel;
    juce::TextEditor descriptionEditor;
    juce::TextButton editSaveButton;
    juce::TextButton cancelButton;

private:
    void timerCallback() override;
    // Edit: the active group's description in the editor, once it was read.
    void startEditing();
    // The summarised group's description while it is still the active group
    // of the setup it was summarised from (read under the controller's lock).
    // busy: the lock was not free within a frame.
    enum class Described { found, notActive, busy };
    Described activeDescription (juce::String& description) const;
    void backToViewing();

    GroupModel* group = nullptr;   // the group last summarised
    unsigned groupSetup = 0;       // the generation of the setup it belongs to
    bool editWanted = false;       // Edit clicked while the summary could not be read
};
