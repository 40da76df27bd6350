/*
 * Checks the rows of the acoustic editor's filter list, and the list itself, on device models
 * built by class name. Model class, filter id and filter type together decide a row's caption,
 * slider limits and Q slider. A list is built from a filter vector and has its rows after
 * createFilterControls(), so that call comes before the checks. A list on a GroupModel passes a
 * user's edits to onRowEdit.
 */
#include "../GuiFixture.h"
#include "acoustic_editor/FilterContainerComponent.h"
#include "acoustic_editor/FilterRowRules.h"
#include "controller/DeviceModelFactory.h"
#include "controller/GroupModel.h"
#include "network/Device.h"

namespace
{
// A unit with a model of the given class, off line.
struct Unit
{
    explicit Unit (const char* className) : model (DeviceModelFactory::forClassName (className))
    {
        device.model = model.get();
    }
    // Declared before device, and so destroyed after it: device.model points at this object
    // without owning it.
    std::unique_ptr<DeviceModel> model;
    Device device;
};

Filter filterWithId (int id, const char* type = "NOTCH")
{
    Filter f;
    f.id = id;
    f.type = type;
    return f;
}

struct FilterRowsTest : GuiFixture
{
};
} // namespace

TEST_F (FilterRowsTest, EachClassLabelsAndLimitsItsRows)
{
    // In this table a caption ending in "+" goes with a gain maximum above 0 dB, 3 for the shelves
    // and 6 for the TwowayGen2 notch. An id without a caption, such as 10 on ThreewayGen1, still
    // gets its slider limits.
    struct Case
    {
        const char* className;
        int id;
        const char* type;
        const char* label;
        double fMax, gMax, qMin;
        bool q;
    } cases[] {
        { "TwowayGen1", 0, "LOWSHELF", "Low Shelf 1", 21000, 0, 0.1, false },
        { "TwowayGen1", 2, "HISHELF", "High Shelf 1+", 21000, 3, 0.1, false },
        { "ThreewayGen1_1", 6, "NOTCH", "HF Notch 2", 21000, 0, 0.1, true },
        { "ThreewayGen1", 8, "NOTCH", "LF Notch 3", 1000, 0, 0.1, true },
        { "ThreewayGen1", 10, "NOTCH", "", 1000, 0, 0.1, true },
        { "TwowayGen2", 0, "LOWSHELF", "Low Shelf 1+", 21000, 3, 0.1, false },
        { "TwowayGen2", 4, "NOTCH", "Notch 1+", 1000, 6, 0.5, true },
        { "ThreewayGen2", 7, "NOTCH", "Notch 4", 21000, 0, 0.1, true },
        { "WooferExtensionGen2", 4, "NOTCH", "Notch 1", 21000, 0, 0.1, true },
        { "SubwooferGen1", 0, "NOTCH", "Notch 1", 120, 0, 0.1, true },
        { "KXMonitorGen1", 1, "NOTCH", "Notch 2", 18000, 0, 0.1, true },
        { "AesEbuDev", 0, "NOTCH", "", 24000, 0, 0.1, true },
    };
    for (const auto& c : cases)
    {
        Unit unit (c.className);
        FilterControlComponent row (&unit.device, nullptr, filterWithId (c.id, c.type));
        SCOPED_TRACE (juce::String (c.className) + " " + juce::String (c.id));
        EXPECT_EQ (row.label.getText(), c.label);
        EXPECT_DOUBLE_EQ (row.frequencySlider.getMaximum(), c.fMax);
        EXPECT_DOUBLE_EQ (row.gainSlider.getMaximum(), c.gMax);
        EXPECT_DOUBLE_EQ (row.qSlider.getMinimum(), c.qMin);
        EXPECT_EQ (row.qSlider.isVisible(), c.q);
        EXPECT_EQ (row.getWidth(), 350);
    }
}

TEST_F (FilterRowsTest, TheListOrdersRowsAndSizesItself)
{
    Unit gen1 ("TwowayGen1");
    FilterContainerComponent list (&gen1.device, nullptr, gen1.model->getFilterVector());
    list.createFilterControls();
    std::vector<int> ids;
    for (auto& r : list.rows)
        ids.push_back (r->filter.id);
    EXPECT_EQ (ids, (std::vector<int> { 0, 1, 2, 3, 5, 7, 4, 6 })) << "the high-frequency notches end the list";
    // 24 pixels without rows plus 35 for each of the eight rows: 304.
    EXPECT_EQ (list.getHeight(), 24 + 35 * 8);

    Unit none ("AesEbuDev");
    FilterContainerComponent empty (&none.device, nullptr, none.model->getFilterVector());
    empty.createFilterControls();
    EXPECT_EQ (empty.getHeight(), 24);

    // At 300 pixels the gain caption still has its 60 and nothing is left for the Q caption.
    empty.setSize (300, 24);
    EXPECT_EQ (empty.qCaption.getWidth(), 0) << "a narrow list squeezes captions from the right";
    EXPECT_EQ (empty.gainColumnCaption.getWidth(), 60);
}

TEST_F (FilterRowsTest, AGroupListHasTheTwoSharedShelvesAndReportsEdits)
{
    GroupModel group;
    FilterContainerComponent list (&group, group.getFilterVector());
    list.createFilterControls();
    ASSERT_EQ (list.rows.size(), 2u);
    EXPECT_EQ (list.rows[0]->label.getText(), "Low Shelf 1+");
    EXPECT_EQ (list.rows[1]->label.getText(), "High Shelf 1+");
    EXPECT_FALSE (list.rows[0]->qSlider.isVisible());
    EXPECT_DOUBLE_EQ (list.rows[0]->gainSlider.getMaximum(), 3.0);
    // A row built from a filter alone, without a device, is 650 wide instead of 350.
    EXPECT_EQ (FilterControlComponent (group.getFilterVector()[1]).getWidth(), 650);

    int edits = 0;
    double gain = 0;
    // Called inside setValue because the notification is synchronous; the row's filter already
    // holds the new gain by then.
    list.onRowEdit = [&] (FilterControlComponent& r) { ++edits, gain = r.filter.gain; };
    list.rows[1]->gainSlider.setValue (-2.5, juce::sendNotificationSync);
    EXPECT_EQ (edits, 1);
    EXPECT_DOUBLE_EQ (gain, -2.5);
    list.rows[1]->showValues (8000, -14);
    EXPECT_EQ (edits, 1) << "values shown from the group are not edits";
}
