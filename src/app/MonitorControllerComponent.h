#pragma once

#include "jobs/ControllerTasks.h"
#include "ui/DelayedCall.h"
#include "cloud/UpdateCheck.h"
#include "ui/LinkComponent.h"
#include "MasterSlider.h"
#include "ui/MainPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CustomHexLayoutComponent;
class Device;
class GroupModel;
class RNXSetup;

// The main control panel, the page the main window normally shows: the
// master-level slider and its readout, mute, dim, two preset levels, the
// standard-SPL, bass-management and calibration bypass buttons, one button per
// group preset, the room grid, the network status, the setup's name, the
// microphone's sound-pressure level and the adapter's picture.
//
// Everything runs on the message thread. The level and the states go to the
// units through the controller; the panel follows changes made elsewhere
// through the controller's broadcasters.
class MonitorControllerComponent : public juce::Component,
                                   public MainPanel,
                                   private juce::Timer,
                                   private juce::ChangeListener,
                                   private juce::Slider::Listener,
                                   private juce::Button::Listener,
                                   private juce::ComboBox::Listener
{
public:
    MonitorControllerComponent();
    ~MonitorControllerComponent() override;

    void UpdateControlStates() override;
    // The "Level Restriction Set" note, shown or hidden by the Setup menu.
    void showRestrictionIndicator (bool visible);
    bool restrictionIndicatorShown() const;
    // True once the page shows the setup in place: its units, grid and group
    // names (a page made while the controller's lock was held reads them
    // when it is free).
    bool showsSetup() const;
    void changeGroup() override;
    void updateTooltipsAfterGroupEdit() override;
    // The tooltip of the group at that position. It reads the group's unit
    // models: the caller holds the controller's lock (or no controller runs).
    juce::String getGroupTooltipString (int index);

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The periodic refresh (run by the timer every 500 ms).
    void timerCallback() override;

    // What the newest application version check answers ("yes" when a newer
    // version exists). It runs beside the message thread; without one set
    // (tests set one) the cloud service of the running controller is asked.
    static std::function<juce::String()> updateCheck;

    static inline int updateCheckDelayMs = 10000;   // after the page is made (tests shorten it)

    // True while no controller operation the page started is still under way
    // (those run beside the message thread, see ControllerTasks).
    bool controllerIdle() const { return pendingWork == 0; }

    // The SPL readout of the microphone: raw level (full scale 2^31) and correction.
    static int microphoneSpl (int raw, double correction);

    // Children, named as the pages and the tests know them.
    std::vector<Device*> devices;
    juce::Value levelValue;
    juce::OwnedArray<juce::TextButton> groupButtons;
    std::unique_ptr<juce::Drawable> adapterPicture, microphonePicture;
    juce::Rectangle<float> adapterArea, microphoneArea;

    LinkComponent linkComponent;
    std::unique_ptr<CustomHexLayoutComponent> layoutView;
    MasterSlider masterSlider;
    juce::TextButton muteButton, dimButton, presetButton1, presetButton2, bassManagementButton;
    juce::Label setupNameLabel, splLabel, statusLabel;
    juce::ComboBox clickModeBox;
    juce::TextButton standardSplButton, playAllButton, calibrationBypassButton;
    juce::Label levelLabel, maxLevelLabel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void applyLevel (float level);
    // A wheel step or an arrow key on the slider: from the level in effect.
    void stepLevel (double step);
    // The level in effect out again, in its turn (a follow-up), the slider following it.
    void resendLevel();
    float limitedLevel (float value) const;
    float restriction() const;
    bool splMode() const;
    void handleVolumeChange();
    void checkStandardSPL();
    void updatePresetButtons();
    void initBypassTunefitButton();
    void typedLevel();
    // Creates the ten buttons on its first run, then refreshes toggles,
    // visibility, texts, enabled states and tooltips (renew: another setup's
    // groups, worth a frame's wait for the lock).
    // The names are read only when the controller's lock is free at once;
    // otherwise the buttons keep what they show and the timer tries again.
    void updateGroupButtons (bool renew = false);
    // Takes the units, grid and groups of a setup the page has not read yet
    // (another one opened, or the lock was busy when the page was made).
    void followSetup();
    // Group tooltips and the calibration state, read under the controller's
    // lock when it is free at once; false (and retried by the timer) when not.
    bool refreshGroupTexts();
    void handleGroupChange();
    void updateStatus();
    bool potentiometerHoldsLevel() const;
    void closeSecondaryWindows();
    void startUpdateCheck();
    // Runs a controller operation beside the message thread; `then` follows on
    // the message thread while the page exists.
    void runOnController (std::function<void()> task, std::function<void()> then = {});
    void afterClick();
    // Clears every single loudspeaker's solo and mute (RNXSetup::setClearSoloMutes);
    // with `unmute`, a muted system is unmuted in the same task (Play All),
    // and `then` is told whether it was.
    void clearSoloMutes (bool unmute, std::function<void (bool unmuted)> then = {});

    // What the buttons show of the active group, read as the controller
    // holds it; with `applyStored` the group's stored mute, dim and bypass
    // are first applied where they differ from the states in effect
    // (MainController::applyGroupStates). `apply` only shows.
    struct GroupStates
    {
        bool valid = false, needBassManagement = false;
    };
    void withGroupStates (std::function<void (const GroupStates&)> apply, bool applyStored = false);
    // Shows a state on its button (never acting: no notification).
    void showState (juce::Button& b, bool state);
    // The mute, dim and bypass clicks whose follow-up has not yet run.
    std::map<const juce::Button*, int> clicksOnTheirWay;

    static RNXSetup* setup();
    // What the page shows of the setup, copied in one hold of the
    // controller's lock taken only when it is free at once (a measurement or
    // an import may hold it for seconds): nothing when it was busy.
    struct SetupCopy
    {
        unsigned generation = 0;
        std::vector<Device*> devices;
        int rings = 7;
    };
    static std::optional<SetupCopy> copySetup();

    juce::Colour pictureLineColour { 0xffd7d7d7 }, pictureFillColour { 0xff3c3c3c };
    ControllerTasks& tasks = ControllerTasks::shared();
    std::unique_ptr<UpdateCheck::Pending> updatePending;
    // The page's delayed calls go with it.
    DelayedCall focusLater, updateCheckLater;
    int pendingWork = 0;
    unsigned shownSetup = 0;   // the controller's setup generation whose units `devices` holds
    bool setupShown = false;   // false until a copy of the setup was had: the timer tries again
    bool groupTextsStale = false;
    bool groupButtonsStale = false;   // the names were not read: the timer tries again
    bool calibrationModified = false;  // an active model's calibration was changed by hand
    int firstGap = 32;
    int controlHeight = 32;
};
