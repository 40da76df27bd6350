#include "SetupMenuActions.h"

#include "ui/AlertWindowAlerts.h"
#include "MonitorControllerComponent.h"
#include "ui/PageHost.h"
#include "ui/SetupSave.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"
#include "setup_pages/CreateLayoutComponent.h"

#include <mutex>
#include <sstream>

namespace SetupMenuActions
{
namespace
{
void showRestriction (juce::Component* page, bool visible)
{
    if (auto* panel = dynamic_cast<MonitorControllerComponent*> (page))
        panel->showRestrictionIndicator (visible);
}

// Every unit's front LED follows the setup's choice, on the task thread: the
// poll adds units and moves their addresses under the controller's lock,
// which a measurement holds for a whole capture. A setup opened meanwhile
// keeps its own choice.
void setLeds (MainController& c, int off)
{
    auto* controller = &c;
    const unsigned generation = c.setupGeneration.load();
    ControllerTasks::shared().post ([controller, generation, off] {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto* s = controller->setup.get();
        if (s == nullptr || controller->setupGeneration.load() != generation)
            return;
        s->LEDOFF = off;
        for (auto& d : s->devices)
        {
            d->ledOff = off;
            d->updateStatus();
        }
    });
}
// The restriction is written beside and told once the write has ended: a
// refused write is told first, by the controller. One whose setup another
// open replaced before it was written is neither in effect nor kept: only
// the refusal is told.
void restrict (MainController& c, RNXSetup& s, float limit, const juce::String& told)
{
    s.Volume_Max_Limit = limit;
    const unsigned generation = c.setupGeneration.load();
    SetupSave::beside (c.currentSetupPath, [told, generation] (bool written) {
        if (written || (myController != nullptr && myController->setupGeneration.load() == generation))
            shellAlerts().showMessage (TRANS ("Info"), told);
    });
}
} // namespace

float restrictionFor (float level)
{
    return level > 0.0f ? 0.0f : (level < -60.0f ? -60.0f : level);
}

juce::String restrictionText (float r)
{
    std::ostringstream out;
    out.precision (6);
    out << (r == 0.0f ? 0.0f : r);
    return out.str();
}

bool perform (int itemId, juce::Component* page)
{
    auto* c = myController;
    RNXSetup* s = c != nullptr ? c->setup.get() : nullptr;
    switch (itemId)
    {
        case 1: if (s != nullptr) s->AutomaticPowerUp = ! s->AutomaticPowerUp; return true;
        case 2: if (s != nullptr) s->AutomaticShutDown = ! s->AutomaticShutDown; return true;
        case 3: if (c != nullptr) c->setShutdown (false); return true;
        case 4: if (c != nullptr) c->setShutdown (true); return true;
        case 6:
        {
            if (s == nullptr)
                return true;
            const float r = restrictionFor (MASTER_LEVEL_POSITION);
            // Shown whatever the value, as the item was picked.
            showRestriction (page, true);
            restrict (*c, *s, r, TRANS ("Max level restriction is set to ") + restrictionText (r) + TRANS (" dB."));
            return true;
        }
        case 7:
            if (s == nullptr)
                return true;
            showRestriction (page, false);
            restrict (*c, *s, 0.0f, TRANS ("Max level restriction is removed."));
            return true;
        case 8:
        case 9:
            if (s != nullptr)
                setLeds (*c, itemId == 9 ? 1 : 0);
            return true;
        case 14:
            if (auto* host = PageHost::current())
                host->showPage (new CreateLayoutComponent (true));
            return true;
        default:
            return false;
    }
}
} // namespace SetupMenuActions
