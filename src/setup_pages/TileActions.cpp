#include "TileActions.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "jobs/ControllerTasks.h"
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

// What a press reads of the tile's unit, copied under the controller's lock
// (the controller thread gives a unit that comes back on line its model and
// reads its barcode), and only while the unit is still one of the setup the
// grid shows: a setup opened since may hold another unit at its address.
struct UnitLook
{
    juce::String modelClass;
    bool wooferSystem = false;   // a unit the woofer-system pairing accepts
    juce::String title;          // Device::titleText
};

std::optional<UnitLook> lookAt (HexTestComponent& tile)
{
    auto* d = tile.getDevice();
    auto* c = myController;
    if (d == nullptr)
        return std::nullopt;
    if (c == nullptr)
        return UnitLook { d->modelClass(), TilePairing::wooferSystemAccepts (*d), d->titleText() };
    auto* grid = tile.findParentComponentOfClass<CustomHexLayoutComponent>();
    std::lock_guard<std::mutex> lock (c->controllerMutex);
    if (grid != nullptr && grid->shownGeneration != c->setupGeneration.load())
        return std::nullopt;
    if (c->setup == nullptr || std::none_of (c->setup->devices.begin(), c->setup->devices.end(),
                                             [d] (const auto& u) { return u.get() == d; }))
        return std::nullopt;
    return UnitLook { d->modelClass(), TilePairing::wooferSystemAccepts (*d), d->titleText() };
}

void withUnit (HexTestComponent& tile, std::function<void (RNXSetup&, Device&)> work)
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
        const unsigned generation = c->setupGeneration.load();
        tile.tasks.post ([c, generation] {
            if (c->setupGeneration.load() == generation)
                c->level().setMute (false, false);
        });
    }
    runLocked (tile.tasks, [d, work] (RNXSetup& s) {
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
    auto* c = myController;
    if (c == nullptr)
        return tasks.post ({}, std::move (then));
    // The tile or page acted on the setup it shows: a unit or group it names
    // is that setup's, whatever address another setup's may take.
    tasks.post (SetupChange::task (*c, c->setupGeneration.load(),
                                   dropped.isNotEmpty() ? dropped
                                                        : "A tile's or page's change was not applied: another setup was "
                                                          "opened since it was asked for.",
                                   work),
                std::move (then));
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
    auto* d = tile.getDevice();
    // The menu was open for a while: a unit no longer in the shown setup is not touched.
    if (d == nullptr || ! lookAt (tile).has_value())
        return;
    switch (id)
    {
        case 1: soloDevice (tile); break;
        case 2:
            withUnit (tile, [] (RNXSetup& s, Device& u) {
                if (u.placeState == "muted")
                    s.setDeviceSolo (&u, true, false);
                else
                    s.setDeviceMute (&u, true, false);
            });
            break;
        case 3:
            runLocked (tile.tasks, [] (RNXSetup& s) { s.setClearSoloMutes(); });
            repaintLater (tile);
            break;
        case 4: InfoPanels::openDeviceInfo (*d, tile); break;
        case 5: toggleLevelMeters (tile); break;
        case 6: openAcousticEditor (tile); break;
        case 7: InfoPanels::openTestControls (*d); break;
        default: break;
    }
}

void soloDevice (HexTestComponent& tile)
{
    withUnit (tile, [] (RNXSetup& s, Device& u) {
        if (u.userPlaceState() == "soloed")
            s.setDeviceMute (&u, true, false);
        else
            s.setDeviceSolo (&u, true, false);
    });
}

void soloXDevice (HexTestComponent& tile, bool exclusive)
{
    withUnit (tile, [exclusive] (RNXSetup& s, Device& u) {
        if (u.userPlaceState() == "soloed")
            s.setClearSoloMutes();
        else
            s.setDeviceSolo (&u, true, exclusive);
    });
}

juce::String unitWindowTitle (const juce::String& prefix, const Device& d)
{
    return prefix + " - " + d.titleText();
}

void openAcousticEditor (HexTestComponent& tile)
{
    auto* d = tile.getDevice();
    if (d == nullptr || ! acousticEditorOpener)
        return;
    // The unit, its partner and their models are read under the controller's
    // lock, the unit only while it is still the shown setup's; the window
    // opens after the lock was let go.
    auto* c = myController;
    auto* grid = tile.findParentComponentOfClass<CustomHexLayoutComponent>();
    Device* target = nullptr;
    juce::String title;
    {
        std::unique_lock<std::mutex> lock;
        if (c != nullptr)
        {
            lock = std::unique_lock<std::mutex> (c->controllerMutex);
            if ((grid != nullptr && grid->shownGeneration != c->setupGeneration.load()) || c->setup == nullptr
                || std::none_of (c->setup->devices.begin(), c->setup->devices.end(),
                                 [d] (const auto& u) { return u.get() == d; }))
                return;
        }
        if (d->model == nullptr)
            return;
        const auto cls = d->modelClass();
        if (cls.equalsIgnoreCase ("AesEbuDev") || cls.equalsIgnoreCase ("AesEbuDevGen2"))
            return;
        target = d;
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
        title = unitWindowTitle ("Acoustic editor", *target);
    }
    acousticEditorOpener (*target, title);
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
void groupToggle (HexTestComponent& tile, const juce::String& cls)
{
    const bool sub = isSubwooferClass (cls);
    const bool known = sub || cls == "TwowayGen1" || cls == "ThreewayGen1" || cls == "ThreewayGen1_1" || cls == "KXMonitorGen1"
                       || cls == "TwowayGen2" || cls == "ThreewayGen2" || cls == "WooferExtensionGen2" || cls == "AesEbuDev"
                       || cls == "AesEbuDevGen2";
    if (! known)
        return tile.repaint();
    const bool digital = cls == "AesEbuDev" || cls == "AesEbuDevGen2";
    juce::Component::SafePointer<juce::Component> page (pageComponent (tile, Page::editGroup));
    withUnit (tile, [sub, digital] (RNXSetup& s, Device& u) {
        if (sub)
            TileDrop::defaultCrossover (s);
        s.toggleInGroup (&u);
        if (digital)
            s.checkNeedForMultichannelMode();
    });
    if (sub)
        runLocked (tile.tasks, [] (RNXSetup&) {}, [page] {
            if (auto* b = dynamic_cast<BassManagementControls*> (page.getComponent()))
                b->updateBassManagementControls();
        });
}
} // namespace

void press (HexTestComponent& tile, const juce::MouseEvent& e)
{
    auto* d = tile.getDevice();
    const auto page = pageOf (tile);
    if (d == nullptr)
    {
        runLocked (tile.tasks, [] (RNXSetup& s) { s.setClearSoloMutes(); });
        repaintLater (tile);
        return;
    }
    // A unit no longer in the shown setup (another setup came in before the
    // page took its units) is not touched: its tile does nothing.
    const auto unit = lookAt (tile);
    if (! unit.has_value())
        return;
    const auto& cls = unit->modelClass;
    switch (page)
    {
        case Page::calibrate:
            if (! cls.equalsIgnoreCase ("AesEbuDev") && ! cls.equalsIgnoreCase ("AesEbuDevGen2") && acousticEditorOpener)
                acousticEditorOpener (*d, TRANS ("Acoustic Editor") + " - " + unit->title);
            return;
        case Page::subAlign:
            withUnit (tile, [] (RNXSetup& s, Device& u) { TilePairing::phaseAlign (s, u); });
            return;
        case Page::weCal:
            if (PageIds::isWooferSystemMeasured (pageComponent (tile, Page::weCal)))
                return openAcousticEditor (tile);
            if (! unit->wooferSystem)
            {
                shellAlerts().showMessage (TRANS ("Invalid loudspeaker type selected for the calibration"),
                                           TRANS ("Please select a valid monitor/R550 pair to calibrate the woofer system."));
                return;
            }
            withUnit (tile, [] (RNXSetup& s, Device& u) { TilePairing::wooferSystem (s, u); });
            return;
        case Page::mainPanel:
            if (e.mods.isPopupMenu())
            {
                juce::Component::SafePointer<HexTestComponent> safe (&tile);
                buildContextMenu (d->userPlaceState()).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tile),
                                                                [safe] (int id) {
                                                                    if (auto* t = safe.getComponent())
                                                                    {
                                                                        repaintUnderClosedMenu (*t);
                                                                        runMenuItem (*t, id);
                                                                    }
                                                                });
                return;
            }
            switch (actionFor (tile.clickMode, d->userPlaceState(), ! e.mods.isCommandDown()))
            {
                case Action::repaint: tile.repaint(); break;
                case Action::clearSoloMutes:
                case Action::muteDevice:
                {
                    const bool exclusive = ! e.mods.isCommandDown();
                    withUnit (tile, [exclusive] (RNXSetup& s, Device& u) {
                        if (u.placeState == "muted")
                            s.setClearSoloMutes();
                        else
                            s.setDeviceMute (&u, true, exclusive);
                    });
                    break;
                }
                case Action::soloDevice:
                case Action::soloAdd: soloXDevice (tile, ! e.mods.isCommandDown()); break;
                case Action::openInfo: InfoPanels::openDeviceInfo (*d, tile); break;
                case Action::openEditor: openAcousticEditor (tile); break;
                case Action::none: break;
            }
            return;
        case Page::editGroup:
            if (juce::ModifierKeys::currentModifiers.isCtrlDown() || e.mods.isCommandDown())
                groupToggle (tile, cls);
            else
                DevicePanels::openSettings (*d, tile);
            return;
        case Page::refCal:
        {
            if (cls.equalsIgnoreCase ("SubwooferGen1") || cls.equalsIgnoreCase ("SubwooferGen2")
                || cls.equalsIgnoreCase ("KXSubwooferGen1") || cls.equalsIgnoreCase ("WooferExtensionGen2"))
            {
                runLocked (tile.tasks, [] (RNXSetup& s) { s.setClearSoloMutes(); });
                shellAlerts().showMessage (TRANS ("Invalid loudspeaker type selected for the calibration"),
                                           TRANS ("Please select a monitor to calibrate the standard reference level, subwoofers not allowed."));
                repaintLater (tile);
                return;
            }
            withUnit (tile, [] (RNXSetup& s, Device& u) {
                s.setClearSoloMutes();
                if (u.userPlaceState() == "soloed")
                    s.setDeviceMute (&u, true, false);
                else
                    s.setDeviceSolo (&u, true, false);
            });
            return;
        }
        case Page::layout:
        case Page::store:
        case Page::none: return;
    }
}
} // namespace TileActions
