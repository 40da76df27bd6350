#pragma once

#include "ui/PageSettling.h"
#include "ui/TextProgressComponent.h"
#include "device_panels/BassManagementControls.h"
#include "jobs/ControllerTasks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CustomHexLayoutComponent;
class Device;
class GroupModel;
class MainController;
class RNXSetup;

// The page on which the user defines the active group preset: its name, the
// system delay and group sensitivity, the bass-management mode and
// crossover, the input mode and the extended phase linearity. Every change
// is stored in the group at once and sent to its units; the sends run one
// after another beside the message thread (ControllerTasks), each under the
// controller's lock and only while the group the page was built for still exists.
class EditGroupComponent : public juce::Component,
                           public juce::ChangeListener,
                           public juce::Button::Listener,
                           public juce::Slider::Listener,
                           public juce::ComboBox::Listener,
                           public BassManagementControls
{
public:
    EditGroupComponent();
    ~EditGroupComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void updateBassManagementControls() override;
    // Checks the typed name (rules, uniqueness among the setup's groups) and
    // copies the group's data folder to the new name beside the message
    // thread (DataCopyWindow: the job window when it may take long), then
    // writes the setup, which still names the group as before. `then` hears
    // on the message thread whether the name may be used (the caller stores
    // it): at once when refused or when nothing is copied, when the copy has
    // ended otherwise (also when the page has gone meanwhile), and not at all
    // when another setup was opened (then nothing is written). A copy that
    // failed, or whose setup was left, is removed again when it made the
    // folder. While a copy runs, another rename is ignored and the page's
    // buttons are disabled.
    void renameGroup (std::function<void (bool accepted)> then = {});

    // The crossover the selector shows: 1 full band, else 50..100 Hz.
    int selectedCrossover() const;

    // Runs when all sends queued so far have ended (tests wait for it).
    void whenSent (std::function<void()> then);

    juce::Label nameCaption;
    juce::TextEditor nameEditor;
    juce::Label delayCaption;
    juce::Slider delaySlider;
    juce::Label bassCaption;
    juce::ComboBox modeSelector;
    juce::Label individualNote;
    juce::ComboBox crossoverSelector;
    juce::Label inputCaption;
    juce::ComboBox inputSelector;
    juce::Label sensitivityCaption;
    juce::Slider sensitivitySlider;
    juce::Label phaseCaption;
    juce::ComboBox phaseSelector;
    juce::Label hint;
    std::unique_ptr<CustomHexLayoutComponent> grid;
    std::unique_ptr<TextProgressComponent> header;   // the wizard's step header, step 2
    juce::TextButton previousButton, cancelButton, confirmButton;

private:
    // Queues `change` (controller lock held, group alive) beside the message thread.
    void send (std::function<void (GroupModel&)> change, std::function<void()> then = {});
    void setGlobalCrossover (int hz);
    // The active group's bass management as read under the controller's lock.
    struct BassManagement
    {
        bool read = false;
        int crossover = 1;
        bool global = true;
    };
    void showBassManagement (const BassManagement&);
    // What the page shows of the setup and its active group, read in one
    // hold of the controller's lock.
    struct Shown
    {
        bool read = false;   // false: not yet, or another setup came in first
        GroupModel* group = nullptr;
        std::vector<Device*> devices;
        int rings = 7;
        bool inputChoice = false, linearModel = false;
        int inputIndex = 0, delayCompensation = 0, maximumDelay = 0, videoDelay = 0;
        float sensitivity = 0.0f;
        juce::String name;
        BassManagement bass;
    };
    // Reads what the page shows when the lock comes free within a frame,
    // else beside the message thread, and shows it when back.
    void readShown();
    void showRead (const Shown&);
    void enableControls();
    void confirm();
    // Confirm once the full-band state was read: the question, then the rename.
    void confirmAsked (bool fullBand, std::shared_ptr<PageSettling::Hold> clicked);
    // The question answered (or none asked): the rename.
    void renameConfirmed();
    // The rename accepted: the name stored, then the save or the next page.
    void confirmed (const juce::String& typed);
    // The setup written under the name chosen in the Save As, for the setup
    // of `madeIn` only.
    void saveChosen (const juce::File& file, unsigned madeIn);
    // `name` given to `group` while the setup is still the one of `madeIn`
    // and holds it, on the task thread in its turn; `then (stored)` follows
    // on the message thread.
    static void storeName (MainController& c, unsigned madeIn, GroupModel* group, const juce::String& name,
                           std::function<void (bool stored)> then = {});
    void afterSaved();
    // A subwoofer of the group plays full band with nothing else managing
    // the bass (controller's lock held).
    static bool playsFullBand (RNXSetup& s);
    // The rename's steps after the names were read on the task thread;
    // `settling` holds a page's close until the rename is settled (written,
    // or carried by its copy).
    void renameChecked (const juce::String& newName, const juce::String& currentName, bool taken,
                        std::function<void (bool accepted)> answer, std::shared_ptr<PageSettling::Hold> settling);
    // Disables the page's buttons while a rename (or Confirm's read) runs.
    void setRenaming (bool running);
    // The name in the box: the group's own name, byte for byte, while the box
    // shows it as it was put there (composed, see ComposedName).
    juce::String typedName() const;

    GroupModel* group = nullptr;   // the active group when the page was built
    juce::String nameAsRead;       // the group's name when the box was filled
    unsigned groupSetup = 0;       // the generation of the setup it belongs to
    bool renaming = false;         // a rename runs (its look at the folders, its copy)
    bool setupRead = false;        // what the page shows has been read
    bool inputChoice = false;      // a unit of the setup takes a digital input
    bool linearPhase = false;      // the group has a unit of extended phase linearity
    ControllerTasks& tasks = ControllerTasks::shared();
    JUCE_DECLARE_WEAK_REFERENCEABLE (EditGroupComponent)
};
