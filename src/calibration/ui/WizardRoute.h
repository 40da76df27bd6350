#pragma once

#include "WizardControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

class CalibrateComponent;
class CalibrationResultPage;
class MainController;

// The calibration wizard's route in one place: which page follows which, and
// where each page's Previous, Skip (Confirm once its measurement completed:
// the same button) and Cancel lead. The pages ask the route; none names
// another page.
//
//   group page -> TuneFit -> (measurement -> optimisation) -> SubAlign -> LowReach -> end
//
// | page     | Previous                       | Skip / Confirm                                    | Cancel        |
// |----------|--------------------------------|---------------------------------------------------|---------------|
// | TuneFit  | the group page                 | SubAlign if bass, else LowReach if woofers, else  | the last      |
// |          |                                | the end (copying files when its calibration done) | setup read    |
// | SubAlign | TuneFit                        | LowReach if woofers, else the end (copying files) | again         |
// | LowReach | SubAlign if bass, else TuneFit | the end (its optimisation copied the files)       | (every page)  |
//
// "bass": a subwoofer needs bass management; "woofers": a woofer system needs
// calibrating (both read from the setup beside the message thread). A
// destination with no maker installed is passed over (a page that is not
// there: the next choice, or nothing for Previous).
//
// The pages as the user and the code know them (the tiles and the acoustic
// editor find a page by its component ID, src/ui/PageIds.h):
//
// | on screen                           | class              | component ID | note                                  |
// |-------------------------------------|--------------------|--------------|---------------------------------------|
// | "TuneFit"                           | CalibrateComponent | "TuneFit"    | room calibration, the wizard's first  |
// | "Preparations for Measurements"     | TuneFitDefinition  | (dialog)     | TuneFit's Start once its checks pass  |
// | "SubAlign"                          | SubAlignComponent  | "SubAlign"   | subwoofer phase alignment             |
// | "LowReach"                          | WeCalComponent     | "LowReach"   | woofer system ("WeCal" in its files)  |
// | "Standard Loudness SPL Calibration" | RefCalComponent    | "RefCal"     | reference level (its menu item and    |
// |                                     |                    |              | alerts); off this route               |
//
// The measuring windows ("Measuring") of TuneFit (MeasurementProgressWindow)
// and LowReach (WeCalMeasurementProgressWindow) hand a completed measurement
// over through OptimisationHandOver to the optimisation windows of
// src/optimisation/ui (LowReach's: WeCalOptimizationProgressWindow), which
// the shell installs here; SubAlign's (SubAlignProgressWindow) turns its
// page's Skip into Confirm.
class WizardRoute
{
public:
    enum class Page { tuneFit, subAlign, lowReach };
    enum class Button { previous, skip, cancel };   // skip: also Confirm
    enum class Leads { nothing, groupPage, tuneFit, subAlign, lowReach, end, lastSetup };

    struct Needs
    {
        bool bass = false;      // a subwoofer needs bass management
        bool woofers = false;   // a woofer system needs calibrating
    };

    using PageMaker = std::function<juce::Component*()>;
    // A room measurement's hand-over: the page that started it, the positions
    // measured and the loudspeakers measured per position.
    using Launch = std::function<void (CalibrateComponent& page, int positions, int count)>;
    // A woofer-system measurement's hand-over: the page that started it, the
    // group's woofer-system mode and the recordings accepted.
    using WooferSystemLaunch = std::function<void (CalibrationResultPage& page, int mode, int recordings)>;

    // What the route leads to. The shell installs the pages and windows of
    // other folders once; the wizard's own are made here. A test replaces
    // any of them (empty: passed over) and restores them afterwards.
    struct Makers
    {
        // Of other folders (installed by the shell).
        PageMaker groupPage;                                // Previous from TuneFit
        Launch localOptimisation, cloudOptimisation;        // a room measurement done (optimiser 1, 0)
        WooferSystemLaunch wooferSystemLocal, wooferSystemCloud;   // a woofer-system measurement done
        // The wizard's own (made here).
        PageMaker tuneFitPage, subAlignPage, lowReachPage;
        std::function<void (CalibrateComponent&)> preparations;   // TuneFit's Start, its checks passed
    };

    // The shell, once: the makers of other folders (the wizard's own stay).
    static void installOutside (const Makers& outside);
    // The makers in use; tests replace and restore them.
    static Makers& makers();

    // The page the wizard starts on (the group page's and the menu's Calibrate).
    static juce::Component* firstPage();

    // Where `button` on `from` leads, given the setup's needs and the makers installed.
    static Leads follows (Page from, Button button, const Needs& needs);
    // Whether that depends on the setup (then its needs are read beside first).
    static bool readsSetup (Page from, Button button);
    // The needs that decide, read from the setup (task thread, controller's lock held).
    static void readNeeds (Page from, Button button, MainController& c, Needs& needs);

    // Goes where the button leads (message thread; `page` may be deleted on return).
    static void go (juce::Component& page, Page from, Button button, const Needs& needs);

    // A click on one of a wizard page's route buttons (its `previousButton`,
    // `skipButton` or `cancelButton`) followed, as `press`; false for any
    // other button.
    template <typename P>
    static bool follow (P& page, Page from, juce::Button* clicked, bool& leaving)
    {
        const std::pair<juce::Button*, Button> buttons[] { { &page.previousButton, Button::previous },
                                                          { &page.skipButton, Button::skip },
                                                          { &page.cancelButton, Button::cancel } };
        for (const auto& [b, button] : buttons)
        {
            if (clicked != b)
                continue;
            press (page, from, button, *b, leaving);
            return true;
        }
        return false;
    }

    // A button pressed on a wizard page: what decides is read beside the
    // message thread when the setup decides (`pressed` disabled and `leaving`
    // set meanwhile: the click does not wait for a poll step), then the route
    // is followed.
    template <typename P>
    static void press (P& page, Page from, Button button, juce::Button& pressed, bool& leaving)
    {
        if (! readsSetup (from, button))
            return go (page, from, button, Needs());
        WizardControls::leaveBeside<Needs> (
            page, pressed, leaving,
            [from, button] (MainController& c, Needs& needs) { readNeeds (from, button, c, needs); },
            [from, button] (P& p, PageHost&, const Needs& needs) { go (p, from, button, needs); });
    }
};
