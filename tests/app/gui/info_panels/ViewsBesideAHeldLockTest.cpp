/*
 * Puts one view after another through the same trial: prepare it with the controller's mutex free,
 * open or use it while another thread holds that mutex, then let go and wait until it shows the
 * unit. A table of cases supplies the steps as callables, and one loop at the end of the test runs
 * them, times the message thread with a heartbeat and cleans up. The callables share the test's
 * locals and the controller's setup by reference, so a row can build on what an earlier one left
 * there. The table's order therefore matters, most of all for the rows that change the setup's
 * groups.
 */
#include "FakeFirmwareImages.h"
#include "Heartbeat.h"
#include "HeldLock.h"
#include "InfoPanelsFixture.h"
#include "device_panels/DeviceControlComponent.h"
#include "device_panels/InfoPanels.h"
#include "device_panels/MonitorSettingsComponent.h"
#include "device_panels/TestControlsComponent.h"
#include "controller/GroupModel.h"
#include "setup_pages/GroupPresetInfo.h"
#include "setup_pages/GroupPresetList.h"
#include "setup_pages/GroupPresetMenu.h"
#include "setup_pages/HexTestComponent.h"
#include "setup_pages/StoreSettingsComponent.h"
#include "setup_pages/TileActions.h"
#include "../tiles/TilePress.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"
#include "controller/LevelState.h"
#include "ui/PageHost.h"
#include "setup_pages/CustomHexLayoutComponent.h"
#include "acoustic_editor/AcousticEditorComponent.h"
#include "acoustic_editor/AcousticWindows.h"
#include "acoustic_editor/ProfilerComponent.h"
#include "controller/TileDrop.h"
#include "ui/ComposedName.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <memory>

namespace
{
constexpr uint32_t kTwoway = 0x624001;     // 6240A, second generation, DIP switches
constexpr uint32_t kGen1 = 0x614001;       // 6140A, first generation, an image for it
constexpr uint32_t kThreeway = 0x625101;   // 6251B, a tweeter to mute

struct ViewsBesideAHeldLock : InfoPanelsFixture
{
    // The main window's page host: keeps the page the menu shows.
    struct Pages : PageHost
    {
        // Owns the page: showPage takes over the raw pointer it is given and deletes the page
        // shown before.
        std::unique_ptr<juce::Component> page;
        // The constructor registers this host and the destructor clears the registration whoever
        // holds it. Assigning a new Pages over a live one would construct first and destroy last,
        // leaving no current host, so reset the old one before making another.
        Pages() { setCurrent (this); }
        ~Pages() override { setCurrent (nullptr); }
        void loadMainPage() override { page.reset(); }
        void showPage (juce::Component* p) override { page.reset (p); }
        void showMainPanel (bool) override { page.reset(); }
        void closeSecondaryWindows() override {}
        juce::Component* getCurrentPage() const override { return page.get(); }
        MainPanel* mainPanel() const override { return nullptr; }
    };

    FakeFirmwareImages images;
    // Stands in for the tile that the pop-ups are opened from. It is put on the desktop in SetUp
    // so that it has a place on the screen.
    juce::Component tile;

    void SetUp() override
    {
        InfoPanelsFixture::SetUp();
        // The firmware row presses the update button of the 6140A and expects the question about
        // an up-to-date image, so an image for that model must be there.
        images.add ("_6140A_2_0008_0300_0300_bin", { 1, 2, 3 });
        tile.setBounds (100, 100, 60, 60);
        tile.addToDesktop (0);
    }

    void TearDown() override
    {
        tile.removeFromDesktop();
        InfoPanelsFixture::TearDown();
    }

    // Text beside a caption in the pop-up. A missing caption gives "<no row>", which matches no
    // expected value, so a poll made too early reads as "not shown yet" and does not follow a null
    // pointer.
    static juce::String row (DeviceControlComponent& p, const char* caption)
    {
        auto* label = p.valueOf (caption);
        return label != nullptr ? label->getText() : juce::String ("<no row>");
    }

    static DeviceControlComponent* popupShown() { return contentOf<DeviceControlComponent> (openBox()); }

    // Finds the group summary among the desktop's top-level windows by the type of its content,
    // not by its title. Returns null when none is open. The pointer is the live window, which a
    // caller may delete.
    static juce::DialogWindow* summaryWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dynamic_cast<GroupPresetInfo*> (w->getContentComponent()) != nullptr)
                    return w;
        return nullptr;
    }

    static GroupPresetInfo* summaryShown()
    {
        auto* w = summaryWindow();
        return w != nullptr ? dynamic_cast<GroupPresetInfo*> (w->getContentComponent()) : nullptr;
    }
};
} // namespace

// A measurement holds the controller's lock for a whole capture. A view
// opened or used meanwhile never waits for it on the message thread: it
// shows nothing it did not read (or asks nothing yet), reads again when the
// lock is free, and then shows what the units hold.
TEST_F (ViewsBesideAHeldLock, AViewOpenedWhileTheLockIsHeldKeepsTheMessageThreadGoingAndShowsTheUnitAfter)
{
    auto& twoway = network.addUnit (kTwoway, "6240A");
    // The 38 is the temperature that the wait after start() looks for and that the information
    // pop-up has to show later.
    twoway.pollRecords = { 0x41, 38 };
    twoway.state["dip.0"] = 0x80;
    network.addUnit (kGen1, "6140A");
    network.addUnit (kThreeway, "6251B");
    start();
    // Waits until a poll has brought the temperature into the controller's device. The unit itself
    // must have been found by start() already, as the condition dereferences it unchecked.
    ASSERT_TRUE (dispatchUntil ([&] { return device (kTwoway)->temperature == 38; }));
    // Found now: the list is copied under the lock.
    Device& monitor = *device (kTwoway);
    Device& gen1 = *device (kGen1);
    Device& threeway = *device (kThreeway);

    // The loop calls shows once with the lock still held, where it must return false, and then
    // again and again after the release. So it must not wait for the controller's mutex, and it
    // has to cope with a view that does not exist yet.
    struct Case
    {
        const char* view;
        std::function<void()> before;   // with the lock free
        std::function<void()> use;      // while another thread holds the lock
        std::function<bool()> shows;    // after it let go: the view shows the unit
    };
    // Views that a row creates directly are kept here, outside the callables, so that they outlive
    // use and can be looked at by shows. The loop resets them after the row.
    std::unique_ptr<MonitorSettingsComponent> settings;
    juce::String groupName;
    std::unique_ptr<CreateLayoutComponent> layout;
    int unplacedUnits = 0;
    // Changes the setup under the controller's mutex, waiting for it if need be. Use it with the
    // lock free only: in a row's use step it would stop the message thread. The mutex is not
    // recursive, so the change passed in must not take it again either.
    const auto withSetup = [&] (std::function<void (RNXSetup&)> change) {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        change (*controller->setup);
    };
    // The main panel's grid, its units placed on ring 1.
    juce::Component mainPanel;
    mainPanel.setComponentID ("MonitorController");
    mainPanel.setSize (600, 600);
    std::unique_ptr<CustomHexLayoutComponent> grid;
    // Finds a unit's tile by the device's address. The grid must have been built by showGrid
    // before, since it is dereferenced unchecked. A reference cannot be null, so a unit without a
    // tile ends in an exception.
    const auto tileOf = [&] (Device& d) -> HexTestComponent& {
        for (auto& ring : grid->cells)
            for (auto& cell : ring)
                if (cell->getDevice() == &d)
                    return *cell;
        throw std::runtime_error ("no tile for the unit");
    };
    // Builds a fresh grid whose tiles all act in the given click mode. The units get their
    // positions first, so that the grid finds them placed when it is handed the devices.
    const auto showGrid = [&] (const juce::String& clickMode) {
        withSetup ([&] (RNXSetup&) {
            monitor.setPosition (1, 0, 0, 0, false);
            threeway.setPosition (1, 1, 0, 0, false);
        });
        grid = std::make_unique<CustomHexLayoutComponent> (3, false);
        grid->setBounds (mainPanel.getLocalBounds());
        mainPanel.addAndMakeVisible (*grid);
        // Has to stay outside withSetup: the device list is copied under the same mutex, and
        // taking that twice on one thread would hang.
        grid->setLoudspeakers (controller->getDevices(), false);
        for (auto& ring : grid->cells)
            for (auto& cell : ring)
                cell->clickMode = clickMode;
    };
    // What the replaced editor opener was called with. A row compares the device by address, so an
    // equal unit elsewhere would not pass.
    Device* editorFor = nullptr;
    juce::String editorTitle;
    std::unique_ptr<Pages> pages;
    // Null both while no page host exists and while the host shows something other than the group
    // page.
    const auto groupPage = [&] { return pages != nullptr ? dynamic_cast<EditGroupComponent*> (pages->page.get()) : nullptr; };
    float levelAtClick = 0.0f;
    // The setup's group count, when the lock is free (else none).
    const auto groupsWhenFree = [&] {
        // Only tries the lock, because shows also runs while it is held. The -1 equals no group
        // count that a row expects, so a busy lock counts as "not shown yet" and the next poll
        // asks again.
        std::unique_lock<std::mutex> g (controller->controllerMutex, std::try_to_lock);
        return g.owns_lock() ? (int) controller->setup->groups.size() : -1;
    };
    double levelSensitivity = 0.0;
    float toneGain = 0.0f;
    const Case cases[] = {
        { "the information pop-up, opened from its tile", [] {},
          [&] { InfoPanels::openDeviceInfo (monitor, tile); },
          [&] {
              auto* p = popupShown();
              return p != nullptr && p->titleLabel().getText() == monitor.name
                     && row (*p, "Model:") == "6240A" && row (*p, "Temp. (deg C):") == "38"
                     && row (*p, "Stored Switch:") == "On";
          } },
        { "the test-signal window", [] {}, [&] { InfoPanels::openTestControls (threeway); },
          [&] {
              auto* content = openWindowContent<TestControlsComponent>();
              if (content == nullptr)
                  return false;
              // The title belongs to the window around the content, so it is looked up from the
              // content towards its parents.
              auto* window = content->findParentComponentOfClass<WindowWrapper>();
              return window != nullptr && window->getName() == "Test Controls - " + threeway.titleText()
                     && content->panel().tweeterToggle().isEnabled();
          } },
        { "a unit's settings pop-up", [] {},
          [&] { settings = std::make_unique<MonitorSettingsComponent> (&monitor, &tile); },
          [&] {
              return settings != nullptr && settings->isEnabled()
                     && settings->nameEditor().getText() == monitor.name
                     && settings->groupStatusCombo().getText() == "Off";
          } },
        { "the firmware question, from the pop-up's update button",
          [&] {
              InfoPanels::openDeviceInfo (gen1, tile);
              // Queued before the click, so that the question is answered with No as soon as it
              // comes up.
              alerts.answers.push_back (Alerts::Answer::no);
          },
          [&] {
              auto* p = popupShown();
              // A failed ASSERT in a callable leaves only that callable, not the test: the loop
              // goes on with the row, and its later checks fail as well.
              ASSERT_NE (p, nullptr);
              p->updateButton().triggerClick();
          },
          [&] {
              // An alert from an earlier row may still be listed, so the text is compared and not
              // just the presence of an alert.
              return ! alerts.shown().empty()
                     && alerts.last().message == "Firmware already UP-TO-DATE, it will be redone, are you sure?";
          } },
        { "the store settings page, from the Group Preset menu",
          [&] {
              withSetup ([&] (RNXSetup& s) {
                  // -12.5 has an exact binary form, so the float stored here and the slider's
                  // double can be compared with == further down.
                  s.StartupLevel = -12.5f;
                  s.LEDDisable = 1;
                  monitor.XPos = 1;   // placed on the grid
                  monitor.YPos = 0;
                  if (monitor.model != nullptr)
                      monitor.model->groupOn = true;   // in the group
                  groupName = s.activeGroup()->Group_Name;
              });
          },
          [&] { GroupPresetMenu::handle (7); },
          [&] {
              auto* page = openWindowContent<StoreSettingsComponent>();
              if (page == nullptr || ! page->storeButton.isEnabled())
                  return false;
              bool tiled = false;
              for (auto& ring : page->grid->cells)
                  for (auto& cell : ring)
                      tiled = tiled || cell->getDevice() == &monitor;
              return tiled && page->startupLevelSlider.getValue() == -12.5 && page->ledBox.getSelectedItemIndex() == 1
                     && page->groupNameLabel.getText() == ComposedName::of (groupName);
          } },
        { "the layout page",
          [&] {
              withSetup ([&] (RNXSetup& s) {
                  s.layoutStyleName = "Medium";
                  // The count is taken afresh from the setup, not written down as a number,
                  // because earlier rows move units: the store settings row has put one at XPos 1,
                  // so it no longer counts.
                  unplacedUnits = 0;
                  for (auto& d : s.devices)
                      unplacedUnits += d->XPos == -1 ? 1 : 0;
              });
          },
          [&] { layout = std::make_unique<CreateLayoutComponent> (true); },
          [&] {
              return layout != nullptr && layout->styleBox.isEnabled() && layout->confirmButton.isEnabled()
                     && layout->styleBox.getText() == "Medium"
                     && layout->unplacedCount.getText() == juce::String (unplacedUnits);
          } },
        { "a drop on the layout page",
          [&] {
              // Earlier rows have placed this unit. It is taken off the grid so that the drop has
              // to move it from the unplaced list to the placed one.
              withSetup ([&] (RNXSetup&) { monitor.setPosition (-1, -1, -1, 0, false); });
              layout = std::make_unique<CreateLayoutComponent> (false);
              // Its lists and its style are read apart, each again at the
              // page's timer when the lock was busy: the grid to drop on
              // comes with the style.
              ASSERT_TRUE (dispatchUntil ([&] {
                  return layout->unplacedCount.getText().getIntValue() > 0
                         && dynamic_cast<CustomHexLayoutComponent*> (layout->grid.get()) != nullptr;
              }));
          },
          [&] {
              auto* cells = dynamic_cast<CustomHexLayoutComponent*> (layout->grid.get());
              ASSERT_NE (cells, nullptr);
              layout->dropOn (*cells->cellAt (1, 2), TileDrop::keyFor (monitor));
          },
          [&] {
              // Looked up again, not kept from the drop, so that a grid replaced in the meantime
              // leaves no dangling pointer here.
              auto* cells = dynamic_cast<CustomHexLayoutComponent*> (layout->grid.get());
              // Checks the cell and both lists: a unit entered twice, or left in the unplaced list
              // after the drop, fails even though its tile looks right.
              return cells != nullptr && cells->cellAt (1, 2)->getDevice() == &monitor
                     && std::count (layout->placed.begin(), layout->placed.end(), &monitor) == 1
                     && std::count (layout->unplaced.begin(), layout->unplaced.end(), &monitor) == 0;
          } },
        { "the group summary's Edit",
          [&] {
              withSetup ([] (RNXSetup& s) { s.activeGroup()->Calibration_Description = "Mix room, near field"; });
              GroupPresetMenu::handle (96);
              // The summary must have finished its own first read before the lock is taken.
              // Otherwise the row would test the opening of the window and not its Edit button.
              ASSERT_TRUE (dispatchUntil ([&] {
                  auto* summary = summaryShown();
                  return summary != nullptr && summary->summaryEditor.getText().isNotEmpty();
              }));
          },
          [&] {
              auto* summary = summaryShown();
              ASSERT_NE (summary, nullptr);
              summary->editSaveButton.triggerClick();
          },
          [&] {
              auto* summary = summaryShown();
              return summary != nullptr && summary->descriptionEditor.isVisible()
                     && summary->descriptionEditor.getText() == "Mix room, near field";
          } },
        { "the Group Preset menu's tone profile, warning of the group's shelves",
          [&] {
              // Starts without a summary window. With none open this deletes a null pointer, which
              // does nothing.
              delete summaryWindow();
              // An empty callable takes the place of the real window, so this row is about the
              // warning alone.
              GroupPresetMenu::openToneProfileWindow = [] {};
              withSetup ([] (RNXSetup& s) { s.activeGroup()->Group_RoomProfile = 1; });
          },
          [&] { GroupPresetMenu::handle (6); },
          [&] { return ! alerts.shown().empty() && alerts.last().title == "Tone Contur Shaper Version Warning"; } },
        { "the Group Preset menu's Add, with no room for another group",
          [&] {
              GroupPresetMenu::openToneProfileWindow = nullptr;
              withSetup ([] (RNXSetup& s) {
                  while ((int) s.groups.size() < GroupPresetList::maxGroups)
                      s.groups.push_back (std::make_unique<GroupModel>());
                  // Groups repeats the length of the vector, so the two are changed together here
                  // and in the Duplicate row.
                  s.Groups = (int) s.groups.size();
              });
          },
          [&] { GroupPresetMenu::handle (1); },
          [&] { return ! alerts.shown().empty() && alerts.last().message == "No more group presets allowed."; } },
        { "a tile's press on the main panel, muting its unit", [&] { showGrid ("mute"); },
          [&] {
              auto& t = tileOf (monitor);
              // The press is handed straight to the tile, on this thread, so whatever it waits for
              // shows up as a gap in the heartbeat.
              t.mouseDown (pressOn (t, {}));
          },
          [&] { return monitor.placeState.get() == "muted"; } },
        { "the acoustic editor, from a tile's press in the edit mode",
          [&] {
              showGrid ("edit");
              TileActions::acousticEditorOpener = [&] (Device& d, const juce::String& title) {
                  editorFor = &d;
                  editorTitle = title;
              };
          },
          [&] {
              auto& t = tileOf (threeway);
              t.mouseDown (pressOn (t, {}));
          },
          [&] { return editorFor == &threeway && editorTitle == "Acoustic Editor - " + threeway.titleText(); } },
        { "the group page, from the Group Preset menu's Edit",
          [&] {
              // The group page is shown through the current page host, so one has to exist before
              // the menu is used. The loop does not reset it: host and page live on until the next
              // row drops them.
              pages = std::make_unique<Pages>();
              withSetup ([&] (RNXSetup& s) {
                  auto& g = *s.activeGroup();
                  g.Group_Name = "Front Row";
                  g.Group_Sensitivity = -12.5f;
                  groupName = g.Group_Name;
              });
          },
          [&] { GroupPresetMenu::handle (3); },
          [&] {
              auto* page = groupPage();
              if (page == nullptr || ! page->confirmButton.isEnabled())
                  return false;
              bool tiled = false;
              for (auto& ring : page->grid->cells)
                  for (auto& cell : ring)
                      tiled = tiled || cell->getDevice() == &monitor;
              return tiled && page->nameEditor.getText() == groupName && page->sensitivitySlider.getValue() == -12.5;
          } },
        { "Set Current Level to Preset1, from the Group Preset menu",
          [&] {
              pages.reset();
              controller->level().set (-27.5f, false);
              // Starts the preset at a value that neither level has. With -40 stored, -27.5 at the
              // click and -33 set afterwards, only a preset of -27.5 passes: -40 means nothing was
              // stored, -33 that the level was read too late.
              withSetup ([] (RNXSetup& s) { s.activeGroup()->VolumePreset1 = -40.0f; });
          },
          [&] {
              // Read before the menu is used, so that it is the level at the moment of the click.
              // The check after the loop uses it again.
              levelAtClick = MASTER_LEVEL_POSITION.load();
              GroupPresetMenu::handle (12);
              // A level set after the click is not the one stored.
              controller->level().set (-33.0f, false);
          },
          [&] {
              const auto presets = controller->levelPresets();
              return levelAtClick == -27.5f && presets.has_value() && presets->preset1 == levelAtClick;
          } },
        { "the Group Preset menu's Duplicate",
          [&] {
              withSetup ([] (RNXSetup& s) {
                  // Back to the one group the setup had before the Add's row.
                  s.groups.resize (1);
                  // Count and active group follow the shortened vector, so that neither refers to
                  // a group just removed. From this one group the Duplicate row must reach two,
                  // and the Delete row after it must come back to one, so these two rows belong
                  // together in this order.
                  s.Groups = 1;
                  s.Active_Group = 1;
              });
          },
          [&] { GroupPresetMenu::handle (2); },
          [&] { return groupsWhenFree() == 2; } },
        { "the Group Preset menu's Delete, answered Yes",
          [&] { alerts.answers.push_back (Alerts::Answer::yes); },
          [&] { GroupPresetMenu::handle (5); },
          [&] { return groupsWhenFree() == 1; } },
        { "the acoustic editor itself, from a tile's press as the shell connects it",
          [&] {
              showGrid ("edit");
              // The earlier edit-mode row only recorded the call. Here the press opens the real
              // editor window, which then has to read the unit itself.
              TileActions::acousticEditorOpener = [] (Device& d, const juce::String&) { AcousticWindows::openEditor (d); };
              withSetup ([&] (RNXSetup&) {
                  ASSERT_NE (threeway.model, nullptr);
                  threeway.model->setLevelSensitivity (-7.5, false);
                  // Reads the level back and does not reuse -7.5, so the slider is compared with
                  // what the model really holds, whatever the setter made of the number.
                  levelSensitivity = threeway.model->getLevelSensitivity();
              });
          },
          [&] {
              auto& t = tileOf (threeway);
              t.mouseDown (pressOn (t, {}));
          },
          [&] {
              auto* editor = openWindowContent<AcousticEditorComponent>();
              return editor != nullptr && editor->getDevice() == &threeway
                     && editor->levelSlider.getValue() == levelSensitivity;
          } },
        { "the tone-profile page, from the Group Preset menu",
          [&] {
              GroupPresetMenu::openToneProfileWindow = [] { AcousticWindows::openToneProfile(); };
              withSetup ([&] (RNXSetup& s) {
                  auto& g = *s.activeGroup();
                  g.applyProfile (2);
                  // The expected gain comes from the group after the profile was applied, so the
                  // row does not depend on the figures of that profile.
                  toneGain = (float) g.Group_HP_Shelve.gain;
              });
          },
          [&] { GroupPresetMenu::handle (6); },
          [&] {
              auto* page = openWindowContent<ProfilerComponent>();
              // The number of filter rows is checked before the second one is used, so a list
              // still empty gives false and not an access past its end.
              return page != nullptr && page->presetSelector.getSelectedItemIndex() == 2
                     && page->filterList->rows.size() == 2 && page->filterList->rows[1]->gainSlider.getValue() == toneGain;
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        c.before();
        // Messages posted by the preparation are delivered before the heartbeat starts, so that
        // their work is not counted as a standstill of the view.
        ASSERT_TRUE (deliverPosted());
        // New for each row, so longest covers this row alone. It is declared outside the block
        // below because it is read after the lock has gone.
        Heartbeat beat;
        {
            // Held for the holder's bound at most: a message thread that
            // waits for the lock stands still until then (far past the
            // longest gap allowed), and the holder says so. Twenty beats on
            // a busy race-checked runner can take seconds, so the bound is
            // far above what the beats need.
            HeldLock measurement (controller->controllerMutex);
            c.use();
            // Counted after use has returned, so the 20 beats must all come with the view in use
            // and the lock still held: with 3 beats so far, the wait ends at 23.
            const int before = beat.beats;
            ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
            EXPECT_FALSE (c.shows()) << "shown before the lock was free";
            // Released by hand and not left to the end of the block, because the result tells
            // whether the lock was held right up to this point.
            EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        }
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
        // An EXPECT, so that a view that fails still gets the clean-up below and the remaining
        // rows run.
        EXPECT_TRUE (dispatchUntil (c.shows)) << "the view never showed the unit";
        closeAllSecondaryWindows();
        settings.reset();
        layout.reset();
        // These hooks outlive the test, while the callables in them refer to its locals. Left set,
        // they would point at dead variables and also reach into the next row.
        TileActions::acousticEditorOpener = nullptr;
        GroupPresetMenu::openToneProfileWindow = nullptr;
        ASSERT_TRUE (settleTasks());
        // The grid goes only after the tasks have settled, so its tiles are still there for work
        // that a press has started.
        grid.reset();
        // The next row must not find this row's pop-up and take it for its own.
        ASSERT_TRUE (dispatchUntil ([] { return openBox() == nullptr; }));
    }
    pages.reset();
    ASSERT_TRUE (settleTasks());
    // Stored once, the level at the click, and what the controller's copy shows.
    withSetup ([&] (RNXSetup& s) { EXPECT_EQ (s.activeGroup()->VolumePreset1, levelAtClick); });
}
