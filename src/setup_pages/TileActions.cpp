#include "TileActions.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "jobs/ControllerTasks.h"
#include "jobs/LockedRead.h"
#include "CustomHexLayoutComponent.h"
#include "HexTestComponent.h"
#include "ui/MainPanel.h"
#include "ui/PageIds.h"
#include "ui/RNXSettings.h"
#include "TileStatus.h"
#include "controller/TileDrop.h"
#include "controller/TilePairing.h"
#include "controller/LevelState.h"
#include "controller/MainController.h"
#include "controller/SetupChange.h"
#include "device_panels/BassManagementControls.h"
#include "device_panels/DevicePanels.h"
#include "device_panels/InfoPanels.h"
#include "network/DeviceModel.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace TileActions
{
std::function<void (Device&, const juce::String&)> acousticEditorOpener;

namespace
{
struct PageName
{
    const char* name;
    Page page;
};
const PageName pageNames[] { { "MonitorController", Page::mainPanel }, { "EditGroup", Page::editGroup },
                             { PageIds::calibration, Page::calibrate },         { PageIds::subAlign, Page::subAlign },
                             { PageIds::wooferSystem, Page::weCal },   { PageIds::referenceLevel, Page::refCal },
                             { "CreateLayout", Page::layout },         { "StoreSettings", Page::store } };

Page pageNamed (const juce::Component& c)
{
    for (auto& p : pageNames)
        if (c.getComponentID().equalsIgnoreCase (p.name) || c.getName().equalsIgnoreCase (p.name))
            return p.page;
    return Page::none;
}

bool isSubwooferClass (const juce::String& c)
{
    return c == "SubwooferGen1" || c == "KXSubwooferGen1" || c == "SubwooferGen2";
}

void repaintLater (HexTestComponent& tile)
{
    juce::Component::SafePointer<HexTestComponent> safe (&tile);
    juce::MessageManager::callAsync ([safe] {
        auto* t = safe.getComponent();
        if (t == nullptr)
            return;
        if (auto* grid = t->findParentComponentOfClass<CustomHexLayoutComponent>())
        {
            grid->refresh();
            grid->repaint();
        }
        else
        {
            t->refresh();
            t->repaint();
        }
    });
}

// The window under a closed menu is painted again at once, before a pop-up
// opens over it: otherwise the see-through edges of the pop-up keep showing
// the menu that has gone.
void repaintUnderClosedMenu (juce::Component& tile)
{
    if (auto* top = tile.getTopLevelComponent())
    {
        top->repaint();
        if (auto* peer = top->getPeer())
            peer->performAnyPendingRepaintsNow();
    }
}

// The master comes back before a solo or mute on the main panel; the panel's
// buttons follow once the work is done.
bool needsMasterUnmute (HexTestComponent& tile)
{
    return pageComponent (tile, Page::mainPanel) != nullptr && MUTED.load();
}

// The acoustic editor's target: the unit, or the woofer system its monitor is
// paired with (none for a unit without a model or a digital interface).
struct EditorTarget
{
    Device* unit = nullptr;
    juce::String title;
};

EditorTarget editorTargetOf (MainController* c, Device* d)
{
    if (d->model == nullptr)
        return {};
    const auto cls = d->modelClass();
    if (cls.equalsIgnoreCase ("AesEbuDev") || cls.equalsIgnoreCase ("AesEbuDevGen2"))
        return {};
    Device* target = d;
    if (! (cls.equalsIgnoreCase ("WooferExtensionGen2") || cls.equalsIgnoreCase ("SubwooferGen2") || cls.equalsIgnoreCase ("SubwooferGen1")))
    {
        const auto partner = d->model->getSubwooferPhaseWith();
        if (partner.isNotEmpty() && c != nullptr)
            for (auto& each : c->setup->devices)
            {
                auto* u = each.get();
                if (u->model != nullptr && u->modelClass().equalsIgnoreCase ("WooferExtensionGen2")
                    && u->model->getSerialString() == partner && u->model->groupOn)
                {
                    target = u;
                    break;
                }
            }
    }
    return { target, unitWindowTitle (TRANS ("Acoustic Editor"), *target) };
}

// What a press reads of the tile's unit, copied under the controller's lock
// (the controller thread gives a unit that comes back on line its model and
// reads its barcode), and only while the unit is still one of the setup the
// grid shows: a setup opened since may hold another unit at its address.
struct UnitLook
{
    juce::String modelClass;
    bool wooferSystem = false;   // a unit the woofer-system pairing accepts
    juce::String title;          // Device::titleText
    EditorTarget editor;         // read in the same hold: the click may open it
};

UnitLook lookOf (MainController* c, Device* d)
{
    return { d->modelClass(), TilePairing::wooferSystemAccepts (*d), d->titleText(), editorTargetOf (c, d) };
}

// The setup a click on the tile means: the one its grid's units came from.
unsigned clickedGeneration (HexTestComponent& tile, MainController& c)
{
    if (auto* grid = tile.findParentComponentOfClass<CustomHexLayoutComponent>())
        return grid->shownGeneration;
    return c.setupGeneration.load();
}

bool holdsUnit (MainController& c, unsigned generation, const Device* d)
{
    return c.setupGeneration.load() == generation && c.setup != nullptr
           && std::any_of (c.setup->devices.begin(), c.setup->devices.end(), [d] (const auto& u) { return u.get() == d; });
}

// A click's read of the tile's unit and what the click does with it. The read
// takes the controller's lock when it comes free within a frame, else it runs
// beside (a measurement holds the lock for a whole capture) and the click acts
// once it is back: once, on the tile it was made on while that tile still
// shows the unit, and only while the setup is still the one clicked on.
// `act` is given that setup's generation for the work it posts.
void lookAt (HexTestComponent& tile, std::function<void (HexTestComponent&, const UnitLook&, unsigned generation)> act)
{
    auto* d = tile.getDevice();
    auto* c = myController;
    if (d == nullptr)
        return;
    if (c == nullptr)
        return act (tile, lookOf (nullptr, d), 0);
    const unsigned generation = clickedGeneration (tile, *c);
    auto look = std::make_shared<std::optional<UnitLook>>();
    juce::Component::SafePointer<HexTestComponent> safe (&tile);
    readUnderLock (
        &c->controllerMutex,
        [c, d, generation, look] {
            if (holdsUnit (*c, generation, d))
                *look = lookOf (c, d);
        },
        [c, d, generation, look, safe, act] {
            auto* t = safe.getComponent();
            if (! look->has_value() || t == nullptr || t->getDevice() != d)
                return;
            if (c->setupGeneration.load() != generation)
                return juce::Logger::writeToLog ("A tile's click was not acted on: another setup was opened before "
                                                 "its unit could be read.");
            act (*t, **look, generation);
        });
}

// Runs `work` under the controller's lock on the task thread while the setup
// is still the one of `generation`.
void runLockedIn (ControllerTasks& tasks, unsigned generation, std::function<void (RNXSetup&)> work,
                  std::function<void()> then = {}, const juce::String& dropped = {})
{
    auto* c = myController;
    if (c == nullptr)
        return tasks.post ({}, std::move (then));
    tasks.post (SetupChange::task (*c, generation,
                                   dropped.isNotEmpty() ? dropped
                                                        : "A tile's or page's change was not applied: another setup was "
                                                          "opened since it was asked for.",
                                   work),
                std::move (then));
}

// The unit's work on the task thread, for the setup of `generation` (the one
// the click was made on).
void withUnit (HexTestComponent& tile, unsigned generation, std::function<void (RNXSetup&, Device&)> work)
{
    auto* d = tile.getDevice();
    if (d == nullptr || myController == nullptr)
        return;
    const bool unmute = needsMasterUnmute (tile);
    juce::Component::SafePointer<juce::Component> panel (pageComponent (tile, Page::mainPanel));
    juce::Component::SafePointer<HexTestComponent> safe (&tile);
    if (unmute)
    {
        // Takes the controller's locks itself; not for a setup opened meanwhile,
        // where the solo it comes with is dropped.
        auto* c = myController;
        tile.tasks.post ([c, generation] {
            if (c->setupGeneration.load() == generation)
                c->level().setMute (false, false);
        });
    }
    runLockedIn (tile.tasks, generation, [d, work] (RNXSetup& s) {
        for (auto& u : s.devices)
            if (u.get() == d)
                return work (s, *d);   // only while the unit is still the setup's
    },
               [safe, panel, unmute] {
                   if (unmute)
                       if (auto* p = dynamic_cast<MainPanel*> (panel.getComponent()))
                           p->UpdateControlStates();
                   if (auto* t = safe.getComponent())
                       repaintLater (*t);
               });
}

void soloIn (HexTestComponent& tile, unsigned generation)
{
    withUnit (tile, generation, [] (RNXSetup& s, Device& u) {
        if (u.userPlaceState() == "soloed")
            s.setDeviceMute (&u, true, false);
        else
            s.setDeviceSolo (&u, true, false);
    });
}

void soloXIn (HexTestComponent& tile, unsigned generation, bool exclusive)
{
    withUnit (tile, generation, [exclusive] (RNXSetup& s, Device& u) {
        if (u.userPlaceState() == "soloed")
            s.setClearSoloMutes();
        else
            s.setDeviceSolo (&u, true, exclusive);
    });
}

unsigned generationNow()
{
    return myController != nullptr ? myController->setupGeneration.load() : 0;
}

void openEditorFor (const UnitLook& look)
{
    if (look.editor.unit != nullptr && acousticEditorOpener)
        acousticEditorOpener (*look.editor.unit, look.editor.title);
}
} // namespace

Page pageOf (const juce::Component& tile)
{
    for (auto* p = tile.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto page = pageNamed (*p); page != Page::none)
            return page;
    return Page::none;
}

juce::Component* pageComponent (const juce::Component& tile, Page page)
{
    for (auto* p = tile.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (pageNamed (*p) == page)
            return p;
    return nullptr;
}

void runLocked (ControllerTasks& tasks, std::function<void (RNXSetup&)> work, std::function<void()> then,
                const juce::String& dropped)
{
    // The tile or page acted on the setup it shows: a unit or group it names
    // is that setup's, whatever address another setup's may take.
    auto* c = myController;
    runLockedIn (tasks, c != nullptr ? c->setupGeneration.load() : 0, std::move (work), std::move (then), dropped);
}

Action actionFor (const juce::String& mode, const juce::String& place, bool exclusive)
{
    if (mode.equalsIgnoreCase ("select"))
        return Action::repaint;
    if (mode.equalsIgnoreCase ("mute"))
        return place == "muted" ? Action::clearSoloMutes : Action::muteDevice;
    if (mode.equalsIgnoreCase ("solo") || mode.equalsIgnoreCase ("solo-x"))
        return place == "soloed" ? Action::clearSoloMutes : (exclusive ? Action::soloDevice : Action::soloAdd);
    if (mode.equalsIgnoreCase ("info"))
        return Action::openInfo;
    if (mode.equalsIgnoreCase ("edit"))
        return Action::openEditor;
    return Action::none;
}

juce::PopupMenu buildContextMenu (const juce::String& place)
{
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Solo"), place != "soloed");
    m.addItem (2, TRANS ("Mute"), place != "muted");
    m.addItem (3, TRANS ("Play All"));
    m.addSeparator();
    m.addItem (4, TRANS ("Show Info"));
    m.addItem (5, TRANS ("Show Levels"));
    m.addSeparator();
    m.addItem (6, TRANS ("Acoustic Editor"), acousticEditorOpener != nullptr);
    m.addItem (7, TRANS ("Test Controls"));
    m.addSeparator();
    return m;
}

void runMenuItem (HexTestComponent& tile, int id)
{
    // The menu was open for a while: a unit no longer in the shown setup is
    // not touched. Solo, Mute and Play All are posted as they are chosen and
    // look at the unit in their own task, so a change asked after them from
    // anywhere else never runs before them.
    if (id >= 1 && id <= 3 && myController != nullptr && tile.getDevice() != nullptr)
    {
        const unsigned generation = clickedGeneration (tile, *myController);
        switch (id)
        {
            case 1: soloIn (tile, generation); break;
            case 2:
                withUnit (tile, generation, [] (RNXSetup& s, Device& u) {
                    if (u.placeState == "muted")
                        s.setDeviceSolo (&u, true, false);
                    else
                        s.setDeviceMute (&u, true, false);
                });
                break;
            default:
                runLockedIn (tile.tasks, generation, [] (RNXSetup& s) { s.setClearSoloMutes(); });
                repaintLater (tile);
                break;
        }
        return;
    }
    lookAt (tile, [id] (HexTestComponent& t, const UnitLook& look, unsigned) {
        auto* d = t.getDevice();
        switch (id)
        {
            case 4: InfoPanels::openDeviceInfo (*d, t); break;
            case 5: toggleLevelMeters (t); break;
            case 6: openEditorFor (look); break;
            case 7: InfoPanels::openTestControls (*d); break;
            default: break;
        }
    });
}

void soloDevice (HexTestComponent& tile)
{
    soloIn (tile, generationNow());
}

void soloXDevice (HexTestComponent& tile, bool exclusive)
{
    soloXIn (tile, generationNow(), exclusive);
}

juce::String unitWindowTitle (const juce::String& prefix, const Device& d)
{
    return prefix + " - " + d.titleText();
}

void openAcousticEditor (HexTestComponent& tile)
{
    // The unit only while it is still the shown setup's.
    lookAt (tile, [] (HexTestComponent&, const UnitLook& look, unsigned) { openEditorFor (look); });
}

void toggleLevelMeters (HexTestComponent& tile)
{
    auto* grid = tile.findParentComponentOfClass<CustomHexLayoutComponent>();
    if (grid == nullptr || applicationProperties == nullptr)
        return;
    auto* s = applicationProperties->getUserSettings();
    const bool show = ! s->getBoolValue ("ShowLevelMeter", false);
    s->setValue ("ShowLevelMeter", show);
    for (auto& ring : grid->cells)
        for (auto& cell : ring)
            cell->showLevelMeter = show;
}

namespace
{
// What a press on a unit's tile leaves to the message thread once its work
// on the task thread is done.
enum class FollowUp { none, repaint, repaintNow, contextMenu, info, editor, calibrationEditor, settings,
                      wooferSystemRefused, subwooferRefused, bassManagement };

// What the press decided in its turn, for its follow-up.
struct PressOutcome
{
    std::optional<UnitLook> look;   // empty: the unit was not the shown setup's then
    juce::String place;             // the unit's place state then (the context menu)
    FollowUp follow = FollowUp::none;
    bool unmuted = false;
};

// What the press asks of the tile's page, read where the user pressed: the
// page, the click mode, the keys held and the page's own state.
struct PressAsk
{
    Page page = Page::none;
    juce::String clickMode;
    juce::ModifierKeys mods;
    bool ctrl = false;
    bool wooferSystemMeasured = false;
};

bool knownGroupClass (const juce::String& cls)
{
    return isSubwooferClass (cls) || cls == "TwowayGen1" || cls == "ThreewayGen1" || cls == "ThreewayGen1_1"
           || cls == "KXMonitorGen1" || cls == "TwowayGen2" || cls == "ThreewayGen2" || cls == "WooferExtensionGen2"
           || cls == "AesEbuDev" || cls == "AesEbuDevGen2";
}

using UnitWork = std::function<void (RNXSetup&, Device&)>;

// The press's decision from the unit as it is in its turn (the controller's
// lock held): the setup's work, whether the master comes back first (a solo
// or mute on the main panel), and the follow-up.
UnitWork decide (const PressAsk& ask, const UnitLook& look, const juce::String& place, FollowUp& follow,
                 bool& unmuteFirst)
{
    const auto& cls = look.modelClass;
    switch (ask.page)
    {
        case Page::calibrate:
            follow = FollowUp::calibrationEditor;
            return {};
        case Page::subAlign:
            follow = FollowUp::repaint;
            return [] (RNXSetup& s, Device& u) { TilePairing::phaseAlign (s, u); };
        case Page::weCal:
            if (ask.wooferSystemMeasured)
            {
                follow = FollowUp::editor;
                return {};
            }
            if (! look.wooferSystem)
            {
                follow = FollowUp::wooferSystemRefused;
                return {};
            }
            follow = FollowUp::repaint;
            return [] (RNXSetup& s, Device& u) { TilePairing::wooferSystem (s, u); };
        case Page::mainPanel:
        {
            if (ask.mods.isPopupMenu())
            {
                follow = FollowUp::contextMenu;
                return {};
            }
            const bool exclusive = ! ask.mods.isCommandDown();
            switch (actionFor (ask.clickMode, place, exclusive))
            {
                case Action::repaint: follow = FollowUp::repaintNow; return {};
                case Action::clearSoloMutes:
                case Action::muteDevice:
                    follow = FollowUp::repaint;
                    unmuteFirst = true;
                    return [exclusive] (RNXSetup& s, Device& u) {
                        if (u.placeState == "muted")
                            s.setClearSoloMutes();
                        else
                            s.setDeviceMute (&u, true, exclusive);
                    };
                case Action::soloDevice:
                case Action::soloAdd:
                    follow = FollowUp::repaint;
                    unmuteFirst = true;
                    return [exclusive] (RNXSetup& s, Device& u) {
                        if (u.userPlaceState() == "soloed")
                            s.setClearSoloMutes();
                        else
                            s.setDeviceSolo (&u, true, exclusive);
                    };
                case Action::openInfo: follow = FollowUp::info; return {};
                case Action::openEditor: follow = FollowUp::editor; return {};
                case Action::none: return {};
            }
            return {};
        }
        case Page::editGroup:
        {
            if (! ask.ctrl && ! ask.mods.isCommandDown())
            {
                follow = FollowUp::settings;
                return {};
            }
            if (! knownGroupClass (cls))
            {
                follow = FollowUp::repaintNow;
                return {};
            }
            const bool sub = isSubwooferClass (cls);
            const bool digital = cls == "AesEbuDev" || cls == "AesEbuDevGen2";
            follow = sub ? FollowUp::bassManagement : FollowUp::repaint;
            return [sub, digital] (RNXSetup& s, Device& u) {
                if (sub)
                    TileDrop::defaultCrossover (s);
                s.toggleInGroup (&u);
                if (digital)
                    s.checkNeedForMultichannelMode();
            };
        }
        case Page::refCal:
            if (cls.equalsIgnoreCase ("SubwooferGen1") || cls.equalsIgnoreCase ("SubwooferGen2")
                || cls.equalsIgnoreCase ("KXSubwooferGen1") || cls.equalsIgnoreCase ("WooferExtensionGen2"))
            {
                follow = FollowUp::subwooferRefused;
                return [] (RNXSetup& s, Device&) { s.setClearSoloMutes(); };
            }
            follow = FollowUp::repaint;
            return [] (RNXSetup& s, Device& u) {
                s.setClearSoloMutes();
                if (u.userPlaceState() == "soloed")
                    s.setDeviceMute (&u, true, false);
                else
                    s.setDeviceSolo (&u, true, false);
            };
        case Page::layout:
        case Page::store:
        case Page::none: return {};
    }
    return {};
}

// The press's own task: reads the unit in its turn (after everything asked
// before it), decides and does the setup's work, only while the unit is
// still one of the setup the press was made on.
void pressInTurn (MainController& c, Device* d, unsigned generation, const PressAsk& ask, PressOutcome& out)
{
    UnitWork work;
    bool unmuteFirst = false;
    {
        MainController::PresetsWrite hold (c);
        if (! holdsUnit (c, generation, d))
        {
            if (c.setupGeneration.load() != generation)
                juce::Logger::writeToLog ("A tile's click was not acted on: another setup was opened before its "
                                          "unit could be read.");
            return;
        }
        out.look = lookOf (&c, d);
        out.place = d->userPlaceState();
        work = decide (ask, *out.look, out.place, out.follow, unmuteFirst);
        if (work == nullptr)
            return;
        if (! unmuteFirst || ! MUTED.load())
            return work (*c.setup, *d);
    }
    // The master comes back before the solo or mute: the level's owner takes
    // the controller's locks itself.
    c.level().setMute (false, false);
    out.unmuted = true;
    MainController::PresetsWrite hold (c);
    if (holdsUnit (c, generation, d))
        work (*c.setup, *d);
}

// What the press leaves to the message thread, on the tile it was made on.
void followUp (HexTestComponent& tile, const PressOutcome& out)
{
    auto* d = tile.getDevice();
    const auto& look = *out.look;
    switch (out.follow)
    {
        case FollowUp::none: return;
        case FollowUp::repaint: return repaintLater (tile);
        case FollowUp::repaintNow: return tile.repaint();
        case FollowUp::contextMenu:
        {
            juce::Component::SafePointer<HexTestComponent> safe (&tile);
            buildContextMenu (out.place).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tile),
                                                        [safe] (int id) {
                                                            if (auto* t = safe.getComponent())
                                                            {
                                                                repaintUnderClosedMenu (*t);
                                                                runMenuItem (*t, id);
                                                            }
                                                        });
            return;
        }
        case FollowUp::info: return InfoPanels::openDeviceInfo (*d, tile);
        case FollowUp::editor: return openEditorFor (look);
        case FollowUp::calibrationEditor:
            if (! look.modelClass.equalsIgnoreCase ("AesEbuDev") && ! look.modelClass.equalsIgnoreCase ("AesEbuDevGen2")
                && acousticEditorOpener)
                acousticEditorOpener (*d, TRANS ("Acoustic Editor") + " - " + look.title);
            return;
        case FollowUp::settings: DevicePanels::openSettings (*d, tile); return;
        case FollowUp::wooferSystemRefused:
            shellAlerts().showMessage (TRANS ("Invalid loudspeaker type selected for the calibration"),
                                       TRANS ("Please select a valid monitor/R550 pair to calibrate the woofer system."));
            return;
        case FollowUp::subwooferRefused:
            shellAlerts().showMessage (TRANS ("Invalid loudspeaker type selected for the calibration"),
                                       TRANS ("Please select a monitor to calibrate the standard reference level, subwoofers not allowed."));
            return repaintLater (tile);
        case FollowUp::bassManagement:
            repaintLater (tile);
            if (auto* b = dynamic_cast<BassManagementControls*> (pageComponent (tile, Page::editGroup)))
                b->updateBassManagementControls();
            return;
    }
}
} // namespace

void press (HexTestComponent& tile, const juce::MouseEvent& e)
{
    auto* d = tile.getDevice();
    if (d == nullptr)
    {
        runLocked (tile.tasks, [] (RNXSetup& s) { s.setClearSoloMutes(); });
        repaintLater (tile);
        return;
    }
    PressAsk ask;
    ask.page = pageOf (tile);
    if (ask.page == Page::layout || ask.page == Page::store || ask.page == Page::none)
        return;
    ask.clickMode = tile.clickMode;
    ask.mods = e.mods;   // the keys held when the user pressed
    ask.ctrl = juce::ModifierKeys::currentModifiers.isCtrlDown();
    ask.wooferSystemMeasured = PageIds::isWooferSystemMeasured (pageComponent (tile, Page::weCal));

    auto* c = myController;
    auto out = std::make_shared<PressOutcome>();
    if (c == nullptr)
    {
        out->look = lookOf (nullptr, d);
        out->place = d->userPlaceState();
        bool unmuteFirst = false;
        decide (ask, *out->look, out->place, out->follow, unmuteFirst);
        return followUp (tile, *out);
    }
    // The press is queued when it is made and reads its unit in its own turn
    // beside the message thread (a measurement may hold the lock for a whole
    // capture): a press asked after it, from anywhere, never runs before it.
    // A unit no longer in the shown setup (another setup came in before the
    // page took its units) is not touched. A window, menu or message the
    // press opens follows on the message thread, only on the tile it was
    // made on while it still shows the unit and the setup is still the one
    // pressed on.
    const unsigned generation = clickedGeneration (tile, *c);
    juce::Component::SafePointer<HexTestComponent> safe (&tile);
    juce::Component::SafePointer<juce::Component> panel (pageComponent (tile, Page::mainPanel));
    tile.tasks.post ([c, d, generation, ask, out] { pressInTurn (*c, d, generation, ask, *out); },
                     [d, generation, safe, panel, out] {
                         if (out->unmuted)
                             if (auto* p = dynamic_cast<MainPanel*> (panel.getComponent()))
                                 p->UpdateControlStates();
                         auto* t = safe.getComponent();
                         auto* now = myController;
                         if (! out->look.has_value() || t == nullptr || t->getDevice() != d || now == nullptr
                             || now->setupGeneration.load() != generation)
                             return;
                         followUp (*t, *out);
                     });
}
} // namespace TileActions
