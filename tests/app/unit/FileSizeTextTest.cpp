// The size column of the file dialog: one decimal below ten of a unit, whole
// numbers from there, and never "1024" of a unit.
#include "ui/FileSizeText.h"

#include <gtest/gtest.h>

TEST (FileSizeText, BelowTenAUnitKeepsItsTenthAndNoUnitReaches1024)
{
    const juce::int64 k = 1024;
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { k, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 2 * k + 410, "2.4 KB" },
        { 10188, "9.9 KB" },          // 9.949 KB
        { 10189, "10 KB" },           // 9.950 KB: "10", not "10.0"
        { 500 * k, "500 KB" },
        { k * k - 1, "1.0 MB" },      // 1023.999 KB
        { k * k * 3 / 2, "1.5 MB" },
        { 25 * k * k, "25 MB" },
        { 7 * k * k * k + k * k * k / 3, "7.3 GB" },
        { 3 * k * k * k * k, "3.0 TB" },
        { 5000 * k * k * k * k, "5000 TB" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (FileSizeText::of (bytes), juce::String (text)) << bytes;
}
