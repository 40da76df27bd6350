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

#include <mutex>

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
    if (d == nullptr)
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
    if (d == nullptr || d->model == nullptr || ! acousticEditorOpener)
        return;
    const auto cls = d->modelClass();
    if (cls.equalsIgnoreCase ("AesEbuDev") || cls.equalsIgnoreCase ("AesEbuDevGen2"))
        return;
    Device* target = d;
    if (! (cls.equalsIgnoreCase ("WooferExtensionGen2") || cls.equalsIgnoreCase ("SubwooferGen2") || cls.equalsIgnoreCase ("SubwooferGen1")))
    {
        const auto partner = d->model->getSubwooferPhaseWith();
        if (partner.isNotEmpty() && myController != nullptr)
            for (auto* u : myController->getDevices())
                if (u->model != nullptr && u->modelClass().equalsIgnoreCase ("WooferExtensionGen2")
                    && u->model->getSerialString() == partner && u->model->groupOn)
                {
                    target = u;
                    break;
                }
    }
    acousticEditorOpener (*target, unitWindowTitle ("Acoustic editor", *target));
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
void groupToggle (HexTestComponent& tile)
{
    const auto cls = tile.getDevice()->modelClass();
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
    const auto cls = d->modelClass();
    switch (page)
    {
        case Page::calibrate:
            if (! cls.equalsIgnoreCase ("AesEbuDev") && ! cls.equalsIgnoreCase ("AesEbuDevGen2") && acousticEditorOpener)
                acousticEditorOpener (*d, unitWindowTitle (TRANS ("Acoustic Editor"), *d));
            return;
        case Page::subAlign:
            withUnit (tile, [] (RNXSetup& s, Device& u) { TilePairing::phaseAlign (s, u); });
            return;
        case Page::weCal:
            if (PageIds::isWooferSystemMeasured (pageComponent (tile, Page::weCal)))
                return openAcousticEditor (tile);
            if (! TilePairing::wooferSystemAccepts (*d))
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
                groupToggle (tile);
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
