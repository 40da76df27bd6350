/*
 * Works out where a wizard button leads and takes the user there. follows only chooses, from the
 * page, the button, the setup's needs and the makers installed; go acts on that choice by ending
 * the wizard, loading the main page or making and showing a page. Since follows cannot read the
 * setup itself, readsSetup tells a caller whether readNeeds must fill the needs first. The choice
 * and the making look up the same static makers.
 */
#include "WizardRoute.h"

#include "CalibrateComponent.h"
#include "SubAlignComponent.h"
#include "TuneFitDefinition.h"
#include "WeCalComponent.h"
#include "WizardEnding.h"

#include "controller/MainController.h"
#include "ui/PageHost.h"

namespace
{
WizardRoute::Makers ownMakers()
{
    // Makers not set here stay empty until installOutside, so until then Previous on TuneFit leads
    // to nothing.
    WizardRoute::Makers m;
    m.tuneFitPage = [] { return new CalibrateComponent(); };
    m.subAlignPage = [] { return new SubAlignComponent(); };
    m.lowReachPage = [] { return new WeCalComponent(); };
    m.preparations = [] (CalibrateComponent& page) { TuneFitDefinition::open (page); };
    return m;
}

const WizardRoute::PageMaker& makerOf (WizardRoute::Leads to)
{
    using L = WizardRoute::Leads;
    auto& m = WizardRoute::makers();
    // Static because a reference to it is returned; being empty, it compares equal to nullptr,
    // which is what installed tests.
    static const WizardRoute::PageMaker none;
    switch (to)
    {
        case L::groupPage: return m.groupPage;
        case L::tuneFit: return m.tuneFitPage;
        case L::subAlign: return m.subAlignPage;
        case L::lowReach: return m.lowReachPage;
        case L::nothing:
        case L::end:
        case L::lastSetup: break;
    }
    return none;
}

bool installed (WizardRoute::Leads to)
{
    return makerOf (to) != nullptr;
}

// What the wizard's end copies: a completed TuneFit calibration's files.
// Never from SubAlign, which writes nothing to the work folder: what lies
// there is a TuneFit run's, whose completion copied it when it was kept, and
// a declined run's files must not replace the group's accepted calibration.
// Never from LowReach (its optimisation window copied the results already).
bool endCopiesFiles (WizardRoute::Page from, juce::Component& page)
{
    switch (from)
    {
        case WizardRoute::Page::tuneFit:
            if (auto* tuneFit = dynamic_cast<CalibrateComponent*> (&page))
                return tuneFit->calibrationDone;
            return false;
        case WizardRoute::Page::subAlign: return false;
        case WizardRoute::Page::lowReach: return false;
    }
    return false;
}
} // namespace

WizardRoute::Makers& WizardRoute::makers()
{
    static Makers m = ownMakers();
    return m;
}

void WizardRoute::installOutside (const Makers& outside)
{
    // Field by field: assigning the whole struct would replace the wizard's own makers with
    // whatever `outside` holds for them.
    auto& m = makers();
    m.groupPage = outside.groupPage;
    m.localOptimisation = outside.localOptimisation;
    m.cloudOptimisation = outside.cloudOptimisation;
    m.wooferSystemLocal = outside.wooferSystemLocal;
    m.wooferSystemCloud = outside.wooferSystemCloud;
}

juce::Component* WizardRoute::firstPage()
{
    return new CalibrateComponent();
}

WizardRoute::Leads WizardRoute::follows (Page from, Button button, const Needs& needs)
{
    if (button == Button::cancel)
        return Leads::lastSetup;
    if (button == Button::previous)
    {
        switch (from)
        {
            case Page::tuneFit: return installed (Leads::groupPage) ? Leads::groupPage : Leads::nothing;
            case Page::subAlign: return installed (Leads::tuneFit) ? Leads::tuneFit : Leads::nothing;
            case Page::lowReach:
                if (needs.bass && installed (Leads::subAlign))
                    return Leads::subAlign;
                return installed (Leads::tuneFit) ? Leads::tuneFit : Leads::nothing;
        }
        return Leads::nothing;
    }
    // Skip, or Confirm: on to the next step the setup needs, else the end.
    if (from == Page::tuneFit && needs.bass && installed (Leads::subAlign))
        return Leads::subAlign;
    // Skip on TuneFit with bass false and woofers true fails the test above and gives lowReach
    // here; with both false it gives end. LowReach is excluded, or its Confirm would lead back to
    // itself.
    if (from != Page::lowReach && needs.woofers && installed (Leads::lowReach))
        return Leads::lowReach;
    return Leads::end;
}

bool WizardRoute::readsSetup (Page from, Button button)
{
    // Must cover each case where follows looks at the needs: for one left out, press passes
    // default Needs, both false, and a needed step would be skipped.
    return (button == Button::skip && from != Page::lowReach) || (button == Button::previous && from == Page::lowReach);
}

void WizardRoute::readNeeds (Page from, Button button, MainController& c, Needs& needs)
{
    if (! readsSetup (from, button))
        return;
    // Needs a setup in place; readBeside calls its reader only while there is one, and otherwise
    // both needs stay false.
    if (from != Page::subAlign)
        needs.bass = c.setup->getNeedBassManagement();
    if (button == Button::skip)
        needs.woofers = c.setup->getNeedWECalibration();
}

void WizardRoute::go (juce::Component& page, Page from, Button button, const Needs& needs)
{
    const auto to = follows (from, button, needs);
    if (to == Leads::nothing)
        return;
    if (to == Leads::end)
        return WizardEnding::finish (page, endCopiesFiles (from, page));
    auto* host = PageHost::current();
    if (host == nullptr)
        return;
    if (to == Leads::lastSetup)
        return host->loadMainPage();
    // follows returns a page only when its maker is installed, so the function called here is not
    // empty.
    host->showPage (makerOf (to)());
}
