// What every model of a class holds alike is held once: a large setup makes
// thousands of models, and each copy would be memory touched at start-up.
#include "controller/DeviceModelFactory.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/TwowayGen2.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <gtest/gtest.h>

namespace
{
bool sameFilter (const Filter& a, const Filter& b)
{
    return a.id == b.id && a.type == b.type && a.source == b.source && a.frequency == b.frequency && a.gain == b.gain
           && a.q == b.q && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.b0 == b.b0 && a.b1 == b.b1
           && a.b2 == b.b2 && a.sampleRate == b.sampleRate && a.enabled == b.enabled;
}
} // namespace

TEST (SharedModelData, ModelsOfAClassShareOneDisplayList)
{
    for (const char* name : { "TwowayGen1", "ThreewayGen1", "ThreewayGen1_1", "TwowayGen2", "ThreewayGen2",
                              "KXMonitorGen1", "SubwooferGen1", "KXSubwooferGen1", "SubwooferGen2", "AesEbuDev",
                              "AesEbuDevGen2", "WooferExtensionGen2", "UnKnowDevice" })
    {
        SCOPED_TRACE (name);
        const auto a = DeviceModelFactory::forClassName (name);
        const auto b = DeviceModelFactory::forClassName (name);
        ASSERT_FALSE (a->filters.empty());
        EXPECT_EQ (a->filters.begin(), b->filters.begin()) << "each model holds a list of its own";
    }
}

TEST (SharedModelData, TheTwowayListFollowsTheDefaultsOnlyInAModelOfItsOwn)
{
    // A new two-way model lists the twenty default notches, then its shelves
    // and notches; its copy for another group lists only its own entries.
    TwowayGen2 model;
    const auto& defaults = *DeviceModel::defaultFilters();
    const std::size_t own = 2 * TwowayGen2::kShelves + TwowayGen2::kNotches;
    ASSERT_EQ (model.filters.size(), defaults.size() + own);
    for (std::size_t i = 0; i < defaults.size(); ++i)
        EXPECT_TRUE (sameFilter (model.filters[i], defaults[i])) << i;
    EXPECT_EQ (model.filters[defaults.size()].type, "LPS");
    EXPECT_EQ (model.filters[defaults.size() + 2 * TwowayGen2::kShelves].type, "NOTCH");

    TwowayGen2 partial (model, false);
    ASSERT_EQ (partial.filters.size(), own);
    for (std::size_t i = 0; i < own; ++i)
        EXPECT_TRUE (sameFilter (partial.filters[i], model.filters[defaults.size() + i])) << i;

    TwowayGen2 full (model, true);
    EXPECT_EQ (full.filters.begin(), model.filters.begin());
}

TEST (SharedModelData, BankBackupsHoldWhatWasKeptAndOnlyThat)
{
    // Restored without a backup ever taken: the default banks, as a backup
    // made with the model held.
    ThreewayGen2 threeway;
    threeway.filterGroups[0].name = "trims";
    threeway.filterGroups[0].filters[5].coeffs[0] = 0.25f;
    threeway.restoreAcousticSettings();
    EXPECT_EQ (threeway.filterGroups[0].name, "");
    EXPECT_EQ (threeway.filterGroups[0].filters[5].coeffs[0], 1.0f);
    EXPECT_EQ (threeway.filterGroups[2].filters[16].rate, 0) << "the parked filters are not part of a default bank";

    // A full copy keeps its own backup: a later backup of the original does
    // not reach it.
    WooferExtensionGen2 woofer;
    woofer.mainBank.filters[3].db = -4.0f;
    woofer.backupAcousticSettings();
    WooferExtensionGen2 copy (woofer, true);
    woofer.mainBank.filters[3].db = -9.0f;
    woofer.backupAcousticSettings();
    copy.mainBank.filters[3].db = 0.0f;
    copy.restoreAcousticSettings();
    EXPECT_EQ (copy.mainBank.filters[3].db, -4.0f);
    woofer.mainBank.filters[3].db = 0.0f;
    woofer.restoreAcousticSettings();
    EXPECT_EQ (woofer.mainBank.filters[3].db, -9.0f);
}
