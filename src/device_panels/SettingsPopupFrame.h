#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Device;
class DeviceModel;
class GroupModel;
class RNXSetup;

// What every per-unit settings pop-up shares: the device it edits (not
// owned), the tile that opened it (repainted after a change of membership),
// the name field, the group-status combo box, the labels and dividing lines,
// and the window-background fill. The pop-ups read the setup of the one
// controller and write every change straight back to the unit's model.
//
// The controller thread writes the units, their models and the groups too: the
// pop-ups read them under the controller's lock when it comes free within a
// frame (readWhenFree; the pop-up is disabled until it did), and never hold it
// across an exchange on the message thread. Every change, stored or sent,
// runs on the program's task thread (changeBeside), in the order asked, as a
// tile's does.
class SettingsPopupFrame : public juce::Component, private juce::Timer
{
public:
    SettingsPopupFrame (Device* device, juce::Component* tile);
    ~SettingsPopupFrame() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::TextEditor& nameEditor() { return nameField; }
    juce::ComboBox& groupStatusCombo() { return groupStatus; }

protected:
    // Runs `read` on the message thread under the controller's lock, at once
    // when the lock comes free within a frame (a measurement may hold it for
    // a whole capture), else, with the reads still waiting and in order, at
    // the first retry (every 50 ms) that finds it free; the pop-up is
    // disabled meanwhile. Nothing is read once another setup came in.
    // Every reader below needs it.
    void readWhenFree (std::function<void()> read);
    // A change that sends to the unit (most model setters wait for their
    // exchange): run on the program's task thread under the controller's
    // lock, after the changes asked before it, and only while the setup the
    // pop-up was opened on is still the controller's and the unit one of its
    // units with a model. `then` follows on the message thread while the
    // pop-up is still there (it takes the lock itself where it reads).
    void changeBeside (std::function<void (RNXSetup&, Device&, DeviceModel&)> change, std::function<void()> then = {});

    // The unit's model in the active group, or nullptr.
    DeviceModel* model() const;
    RNXSetup* setup() const;
    // The active group preset, or nullptr when the setup has none.
    GroupModel* activeGroup() const;
    // True when the pop-up can edit anything: a model in an active group.
    bool editable() const;

    // Builds the name field across the top and the group-status combo box
    // with its caption at `comboBounds`; wires the combo to this listener.
    void buildFrame (const juce::String& placeholder, const juce::String& nameTooltip,
                     const juce::String& groupTooltip, juce::Rectangle<int> comboBounds,
                     juce::ComboBox::Listener* listener);
    // The unit's name into the field; the rename callback is attached after
    // the first fill, so filling never renames.
    void showName();
    // "On" or "Off" as the model's in-group flag really is, without notification.
    void showGroupStatus();
    // The name and the group status shown; false, with all but the name
    // turned off, when there is nothing to edit: no model or no active group.
    bool showFrameRows();
    // Toggles the unit's membership of the active group through the setup's
    // class rules (beside), repaints the tile and shows the membership that
    // resulted. `between` runs after the toggle, in the same hold of the lock.
    void toggleMembership (std::function<void (RNXSetup&)> between = {});

    juce::Label& addLabel (const juce::String& text, juce::Rectangle<int> bounds, float height = 15.0f);
    // A 2-pixel line; the top one is azure, the others a dark grey with an outline.
    void addDivider (juce::Rectangle<int> bounds, bool top = false);
    juce::ToggleButton& addToggle (const juce::String& text, const juce::String& tooltip,
                                   juce::Rectangle<int> bounds, juce::Button::Listener* listener);
    juce::ComboBox& addCombo (const juce::String& tooltip, juce::Rectangle<int> bounds,
                              juce::ComboBox::Listener* listener);
    // The 0..100 id slider with its buttons and a 50 x 20 value box on the left.
    juce::Slider& addIdSlider (const juce::String& tooltip, juce::Rectangle<int> bounds,
                               juce::Slider::Listener* listener);
    // The slider shows a stored id in 0..100, else 0; nothing is written back.
    static void showId (juce::Slider& slider, int stored);

    // The input row of the monitors, the woofer system and the second-generation
    // subwoofer: "Analog Input" with "On" on the left, "Digital Input" with
    // "A" and "B" on the right, at row y.
    void buildInputRow (int y, juce::Button::Listener* listener);
    // The toggles from an input code (bit 0 A, bit 1 B, bit 2 analog), without notification.
    void showInputs (int code);
    int inputCode() const;
    // A digital group enables A and B, an analog one the analog toggle; a
    // disabled toggle keeps its state.
    void enableInputs (bool digital);
    bool isInputToggle (const juce::Button* b) const { return b != nullptr && (b == analog || b == channelA || b == channelB); }

    // Whose texts and id the header shows.
    enum class Family { monitor, subwoofer };
    // The frame with the family's texts, a vertical line of dividerHeight
    // between the columns, and the group id slider on the right: the
    // calibration group id of a monitor, the subwoofer group id of a subwoofer.
    void buildHeader (Family family, int dividerHeight, juce::ComboBox::Listener* comboListener,
                      juce::Slider::Listener* sliderListener);
    // The model's id on the slider (0 outside 0..100); nothing is written back.
    void showStoredId();
    // The slider's value as the model's id (beside); nothing is sent.
    void storeId();
    // Stores the input code of the input row, beside (and sends it when
    // `send`); in a digital group also its digital channels as the default
    // AES/EBU selection, which is a channel pair code: A and B only.
    void applyInputs (bool send);
    // The same for a code on the model (the controller's lock held).
    static void storeInputs (RNXSetup& setup, DeviceModel& model, int code, bool send);
    // "Bass Management" at row y, "Crossover" with its combo box and the
    // global-setting hint under it, and, with phaseAlignCaption, "Phase
    // Align" with its list on the right.
    void addBassManagement (int y, const juce::String& hint, bool withPhaseAlign, juce::ComboBox::Listener* listener);
    // A crossover code other than the high-pass 0 on the crossover combo box,
    // which the group's global setting disables and marks with the hint.
    void showCrossoverCode (int code);
    // "LFE Gain" at (4, y) with the "+10dB" toggle under it.
    juce::ToggleButton& addLfeGain (int y, juce::Button::Listener* listener);

    // A subwoofer's change of membership: the setup's toggle with the
    // group's global crossover rule (beside), then the group-preset page's
    // bass management, the tile and `shown` (the caller's controls again).
    void toggleSubwooferMembership (std::function<void()> shown);

    // Every child that is not the name field: enabled only while editable().
    void disableAllButName();

    Device* const device;
    // The setup the pop-up was opened on: a change asked for on it is dropped
    // once another setup came in.
    const unsigned generation;
    juce::Component::SafePointer<juce::Component> tile;
    juce::TextEditor nameField { "new text editor" };
    juce::ComboBox groupStatus { "new combo box" };

    juce::ToggleButton* analog = nullptr;
    juce::ToggleButton* channelA = nullptr;
    juce::ToggleButton* channelB = nullptr;
    juce::Label* analogLabel = nullptr;
    juce::Label* digitalLabel = nullptr;
    juce::Slider* groupId = nullptr;
    juce::ComboBox* crossover = nullptr;
    juce::Label* crossoverHint = nullptr;
    juce::ComboBox* phaseAlign = nullptr;

private:
    void readPending();
    void timerCallback() override { readPending(); }

    std::vector<std::function<void()>> pendingReads;
    std::vector<std::unique_ptr<juce::Component>> parts;
    bool renameAttached = false;
    Family family = Family::monitor;
};
