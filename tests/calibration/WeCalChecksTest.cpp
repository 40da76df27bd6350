/*
 * Checks two rules of the woofer calibration: the two crossover limits stay at least 50 apart, and
 * the woofer extensions in the group each have a grouped, on-line monitor of their own. The first
 * rule is driven with plain numbers and a bare GroupModel. The second needs a started room, whose
 * device models are rearranged under the controller's lock for each row and reset before the next
 * one.
 */
#include "MeasurementFixture.h"

#include "calibration/WeCalChecks.h"
#include "controller/GroupModel.h"

// The woofer-system page's rules: the crossover window's gap and the pairs.
TEST (WeCalCrossover, TheLimitThatMovedGivesWayToTheGap)
{
    struct Row
    {
        int low, high;                   // the sliders after one move
        WeCalChecks::Limits stored;      // before
        WeCalChecks::Limits expected;    // stored and shown after
    };
    // The moved slider is the one that differs from the stored limits. In the first row low went
    // from 150 to 225 while high stayed at 250, so low is pulled back to 250 - 50 = 200; in the
    // third high went from 250 to 225, so it returns to 200 + 50 = 250.
    const Row rows[] {
        { 225, 250, { 150, 250 }, { 200, 250 } },   // the low limit moved up to the high one
        { 200, 250, { 150, 250 }, { 200, 250 } },   // exactly the gap
        { 200, 225, { 200, 250 }, { 200, 250 } },   // the high limit moved down: it keeps the gap
        { 175, 300, { 175, 250 }, { 175, 300 } },
        { 150, 250, { 100, 400 }, { 150, 250 } },   // stored limits outside the ranges are replaced
        { 150, 250, { 150, 250 }, { 150, 250 } },   // nothing moved
    };
    for (const auto& r : rows)
    {
        const auto out = WeCalChecks::keepGap (r.low, r.high, r.stored);
        EXPECT_EQ (out.low, r.expected.low) << r.low << "-" << r.high;
        EXPECT_EQ (out.high, r.expected.high) << r.low << "-" << r.high;
    }

    GroupModel group;
    group.Group_BE_Mode = 7;
    // Mode 7 is shown as 0, and storing the limits writes that shown mode into the group as well.
    const auto stored = WeCalChecks::storeLimits (group, 225, 250, WeCalChecks::shownMode (group.Group_BE_Mode));
    EXPECT_EQ (stored.low, 200);
    EXPECT_EQ (group.Group_BE_XOMin, 200);
    EXPECT_EQ (group.Group_BE_XOMax, 250);
    EXPECT_EQ (group.Group_BE_Mode, 0);
    EXPECT_EQ (WeCalChecks::shownMode (-1), 0);
    EXPECT_EQ (WeCalChecks::shownMode (4), 4);
}

class WeCalPairs : public MeasurementFixture
{
protected:
    static constexpr uint32_t kLeft = 0x300001, kRight = 0x300002, kWoofer = 0x300003, kWoofer2 = 0x300004;

    // Must hold a serial before pair() is called with it: operator[] would otherwise insert a null
    // pointer, which pair() dereferences.
    std::map<uint32_t, Device*> units;

    // The caller holds the controller's lock.
    void pair (uint32_t woofer, const juce::String& serial) { units[woofer]->model->setSubwooferPhaseWith (serial, false); }
};

TEST_F (WeCalPairs, EveryWooferExtensionNeedsAMonitorOfItsOwnOnLineAndInTheGroup)
{
    startRoom ({ { kLeft, "6251B" }, { kRight, "6251B" }, { kWoofer, "R550A" }, { kWoofer2, "R550A" } });
    for (auto id : { kLeft, kRight, kWoofer, kWoofer2 })
        units[id] = device (id);
    const auto left = juce::String (kLeft), right = juce::String (kRight);
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        bool complete;
    };
    const Row rows[] {
        { "both paired", [] {}, true },
        { "one not paired", [&] { pair (kWoofer2, {}); }, false },
        { "both with the same monitor", [&] { pair (kWoofer2, left); }, false },
        { "a serial of no unit", [&] { pair (kWoofer2, "12345"); }, false },
        { "its monitor off line", [&] { units[kRight]->initialised = false; }, false },
        { "its monitor outside the group", [&] { units[kRight]->model->groupOn = false; }, false },
        { "the woofer extension off line", [&] { units[kWoofer2]->rid = 0; }, false },
        { "an unpaired woofer extension outside the group", [&] { pair (kWoofer2, {}); units[kWoofer2]->model->groupOn = false; }, true },
    };
    for (const auto& r : rows)
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        // Rows change shared devices, so each row starts from units that are on line and grouped.
        for (auto& d : controller->setup->devices)
        {
            d->initialised = true;
            d->model->groupOn = true;
        }
        // Read before arrange(), because one row sets this rid to 0; the loop end puts it back for
        // the rows that follow.
        const int rid2 = units[kWoofer2]->rid;
        pair (kWoofer, left);
        pair (kWoofer2, right);
        r.arrange();
        EXPECT_EQ (WeCalChecks::pairsComplete (*controller->setup), r.complete) << r.name;
        units[kWoofer2]->rid = rid2 != 0 ? rid2 : 1;
    }

    // A setup without units has nothing to calibrate.
    RNXSetup empty;
    EXPECT_FALSE (WeCalChecks::pairsComplete (empty));
}
