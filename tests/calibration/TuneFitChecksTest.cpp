/*
 * Pins the limits of the background level check, the conversion of a microphone reading to a
 * level, and which typed serials are accepted.
 */
#include "calibration/MicrophoneCheck.h"
#include "calibration/TuneFitChecks.h"

#include <gtest/gtest.h>

TEST (TuneFitChecks, BackgroundLevelLimitsAndTypedSerials)
{
    using H = TuneFitChecks::Hardware;
    struct Row
    {
        int spl;
        H expected;
    };
    for (auto r : { Row { 24, H::levelTooLow }, Row { 25, H::ok }, Row { 65, H::ok }, Row { 66, H::noisy }, Row { -72, H::levelTooLow } })
        EXPECT_EQ (TuneFitChecks::levelCheck (r.spl), r.expected) << r.spl;

    // The reading is truncated toward zero before the correction is added.
    EXPECT_EQ (MicrophoneCheck::splOf (0, 0.0), -72);
    // The correction -2.7 becomes -2, so 114 - 6 - 2 = 106 is expected; rounding it down to -3
    // would give 105.
    EXPECT_EQ (MicrophoneCheck::splOf (1 << 30, -2.7), 114 - 6 - 2);

    for (const char* ok : { "0", "1", "123456" })
        EXPECT_TRUE (TuneFitChecks::acceptsTypedSerial (ok)) << ok;
    for (const char* refused : { "", "12a456", "1234567", " 12345", "-1" })
        EXPECT_FALSE (TuneFitChecks::acceptsTypedSerial (refused)) << refused;
}
