#include "SettingsMenuActions.h"

#include "ui/AppGlobals.h"
#include "AppMenus.h"
#include "ui/Language.h"
#include "MainComponent.h"
#include "MonitorControllerComponent.h"
#include "ui/RNXSettings.h"
#include "calibration/ui/CalibrateComponent.h"
#include "calibration/ui/RefCalComponent.h"
#include "calibration/ui/SubAlignComponent.h"
#include "calibration/ui/WeCalComponent.h"
#include "cloud/ui/CloudPages.h"
#include "FileMenuActions.h"
#include "setup_pages/CreateLayoutComponent.h"
#include "setup_pages/EditGroupComponent.h"

namespace SettingsMenuActions
{
namespace
{
// The displayed page built again, so its texts come in the new language. A
// layout editor keeps its mode (an edit of the current layout stays one).
juce::Component* rebuilt (juce::Component* page)
{
    if (dynamic_cast<MonitorControllerComponent*> (page) != nullptr)
        return new MonitorControllerComponent();
    if (page != nullptr)
        if (auto* cloudPage = CloudPages::rebuild (*page, FileMenuActions::openDownloaded))
            return cloudPage;
    if (auto* editor = dynamic_cast<CreateLayoutComponent*> (page))
        return new CreateLayoutComponent (editor->editExisting);
    if (dynamic_cast<EditGroupComponent*> (page) != nullptr)
        return new EditGroupComponent();
    if (auto* calibration = dynamic_cast<CalibrateComponent*> (page))
        return new CalibrateComponent (calibration->state());
    if (dynamic_cast<SubAlignComponent*> (page) != nullptr)
        return new SubAlignComponent();
    if (dynamic_cast<WeCalComponent*> (page) != nullptr)
        return new WeCalComponent();
    if (dynamic_cast<RefCalComponent*> (page) != nullptr)
        return new RefCalComponent();
    return new CreateLayoutComponent (false);
}
} // namespace

bool perform (MainComponent& host, int itemId)
{
    auto* settings = applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr;
    if (settings == nullptr)
        return false;

    if (itemId == darkThemeItem || itemId == lightThemeItem)
    {
        host.applyTheme (itemId == darkThemeItem);
        return true;
    }
    if (itemId >= firstDelayItem && itemId <= lastDelayItem)
    {
        settings->setValue ("toastPanelDelay_s", itemId == firstDelayItem ? -1 : itemId - 3);
        return true;
    }
    if (itemId >= firstPositionItem && itemId <= lastPositionItem)
    {
        settings->setValue ("toastPanelLocation", itemId - firstPositionItem);
        return true;
    }
    if (itemId == tooltipsOnItem || itemId == tooltipsOffItem)
    {
        settings->setValue ("EnableTooltips", itemId == tooltipsOnItem);
        return true;
    }
    const auto languages = host.languages().getAllKeys();
    const int k = itemId - AppMenus::firstLanguageId;
    if (k >= 0 && k < languages.size())
    {
        // The language already shown: nothing changes, no window closes.
        if (Language::find (settings->getValue ("language")) == Language::find (languages[k]))
            return true;
        settings->setValue ("language", languages[k]);
        // The windows beside the page (editors, the tone profile, test
        // signals, a device's pop-up) were built with the old language's texts
        // and typeface: they close, as before a group change, putting back
        // what was not confirmed, and the user opens them again in the new one.
        host.closeSecondaryWindows();
        applyLanguage();
        host.setCurrentDisplayedComponent (rebuilt (host.getCurrentPage()));
        host.repaint();
        return true;
    }
    return false;
}
} // namespace SettingsMenuActions
