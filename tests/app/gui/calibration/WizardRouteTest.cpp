/*
 * Checks WizardRoute::follows as a decision table: the page, the pressed button and the setup's
 * needs go in, a destination comes out, and no page is built. Which destinations exist is read
 * from the shared WizardRoute::makers() table. The fixture therefore fills that table before each
 * test and puts the earlier contents back afterwards, so emptying a maker in one test does not
 * reach the next.
 */
#include "calibration/ui/WizardRoute.h"

#include <gtest/gtest.h>

namespace
{
using Page = WizardRoute::Page;
using Button = WizardRoute::Button;
using Leads = WizardRoute::Leads;

// Every destination installed (placeholders: the route only asks whether a
// maker is there); the route is restored afterwards.
struct WizardRouteTable : testing::Test
{
    // A copy, not a reference, taken while the fixture is constructed and so before SetUp
    // overwrites the entries.
    WizardRoute::Makers before = WizardRoute::makers();

    void SetUp() override
    {
        auto& m = WizardRoute::makers();
        const WizardRoute::PageMaker placeholder = [] { return nullptr; };
        m.groupPage = m.tuneFitPage = m.subAlignPage = m.lowReachPage = placeholder;
    }

    void TearDown() override { WizardRoute::makers() = before; }
};

struct Row
{
    Page from;
    Button button;
    // In the rows below, bass is what calls for SubAlign and woofers is what calls for LowReach.
    bool bass, woofers;
    Leads expected;
};

std::string nameOf (Page p)
{
    return p == Page::tuneFit ? "TuneFit" : p == Page::subAlign ? "SubAlign" : "LowReach";
}

std::string nameOf (Button b)
{
    return b == Button::previous ? "Previous" : b == Button::skip ? "Skip" : "Cancel";
}
} // namespace

TEST_F (WizardRouteTable, EachPagesButtonsLeadWhereTheSetupNeeds)
{
    const Row rows[] {
        // TuneFit: back to the group page; on to SubAlign, LowReach or the end.
        { Page::tuneFit, Button::previous, true, true, Leads::groupPage },
        { Page::tuneFit, Button::skip, true, true, Leads::subAlign },
        { Page::tuneFit, Button::skip, true, false, Leads::subAlign },
        { Page::tuneFit, Button::skip, false, true, Leads::lowReach },
        { Page::tuneFit, Button::skip, false, false, Leads::end },
        { Page::tuneFit, Button::cancel, true, true, Leads::lastSetup },
        // SubAlign: back to TuneFit; on to LowReach or the end.
        { Page::subAlign, Button::previous, true, true, Leads::tuneFit },
        { Page::subAlign, Button::previous, false, false, Leads::tuneFit },
        { Page::subAlign, Button::skip, true, true, Leads::lowReach },
        { Page::subAlign, Button::skip, true, false, Leads::end },
        { Page::subAlign, Button::cancel, false, false, Leads::lastSetup },
        // LowReach: back to SubAlign or TuneFit; always the end.
        { Page::lowReach, Button::previous, true, true, Leads::subAlign },
        { Page::lowReach, Button::previous, false, true, Leads::tuneFit },
        { Page::lowReach, Button::skip, true, true, Leads::end },
        { Page::lowReach, Button::cancel, true, true, Leads::lastSetup },
    };
    // The two flags fill Needs by position, so their order must match its fields. EXPECT lets the
    // remaining rows run after a mismatch, and the message names the row.
    for (const auto& r : rows)
        EXPECT_EQ (WizardRoute::follows (r.from, r.button, { r.bass, r.woofers }), r.expected)
            << nameOf (r.from) << " " << nameOf (r.button) << " bass " << r.bass << " woofers " << r.woofers;
}

TEST_F (WizardRouteTable, APageNotInstalledIsPassedOver)
{
    auto& m = WizardRoute::makers();
    const WizardRoute::Needs both { true, true };

    // The removals add up from here on. With both needs set, Skip on TuneFit first falls through
    // to LowReach, and to the end once that maker is gone too.
    m.subAlignPage = nullptr;
    EXPECT_EQ (WizardRoute::follows (Page::tuneFit, Button::skip, both), Leads::lowReach);
    EXPECT_EQ (WizardRoute::follows (Page::lowReach, Button::previous, both), Leads::tuneFit);

    m.lowReachPage = nullptr;
    EXPECT_EQ (WizardRoute::follows (Page::tuneFit, Button::skip, both), Leads::end);
    // The page asked from has no maker itself at this point; only the destinations have to be
    // installed.
    EXPECT_EQ (WizardRoute::follows (Page::subAlign, Button::skip, both), Leads::end);

    // Previous with nowhere to go stays.
    m.tuneFitPage = nullptr;
    // All four makers are empty now, so no page has anywhere to go back to.
    m.groupPage = nullptr;
    EXPECT_EQ (WizardRoute::follows (Page::lowReach, Button::previous, both), Leads::nothing);
    EXPECT_EQ (WizardRoute::follows (Page::subAlign, Button::previous, both), Leads::nothing);
    EXPECT_EQ (WizardRoute::follows (Page::tuneFit, Button::previous, both), Leads::nothing);
}
