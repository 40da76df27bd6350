/*
 * Checks the two ways a response curve is read, from a tab-separated text file and from a cloud
 * result's JSON, along with the fixed frequency grid and the choice between the two sources. Text
 * cases write a small file and read it back through readTextCurve; cloud cases pass the JSON
 * straight to cloudCurve. Both readers yield points of frequency and level, and both drop a point
 * whose numbers don't fit single precision.
 */
#include "calibration/ResponseCurves.h"

#include <gtest/gtest.h>

namespace
{
struct TempFile
{
    // Deletes the file when it goes out of scope, so a curve must be read while its TempFile is
    // alive.
    juce::TemporaryFile file;
    explicit TempFile (const juce::String& text) { file.getFile().replaceWithText (text); }
    juce::File get() const { return file.getFile(); }
};
} // namespace

TEST (ResponseCurves, TheGridHasItsTwoRunsAndSixDigits)
{
    const auto& g = ResponseCurves::measurePoints();
    EXPECT_DOUBLE_EQ (g[0], 9.15527);
    EXPECT_DOUBLE_EQ (g[275], 485.649);
    EXPECT_DOUBLE_EQ (g[276], 500.977);
    EXPECT_DOUBLE_EQ (g[542], 23335.9);
    EXPECT_DOUBLE_EQ (g[543], 23999.6);
    // 192 places after 500.977 lie four octaves up: 500.9765625 * 16 = 8015.625, a tie at six
    // digits.
    EXPECT_DOUBLE_EQ (g[276 + 192], 8015.63) << "8015.625 rounds away from zero";
    for (size_t i = 1; i < g.size(); ++i)
        ASSERT_LT (g[i - 1], g[i]);

    const auto flat = ResponseCurves::flatCurve();
    ASSERT_EQ (flat.size(), 544u);
    EXPECT_FLOAT_EQ (flat[543].frequency, 23999.6f);
    EXPECT_EQ (flat[100].measured, 0.0f);
}

TEST (ResponseCurves, TextCurvesKeepRisingPointsOfFourFields)
{
    // Only 20 and 40 survive: 10 falls back below 20, and the next line has three fields. "-2,5"
    // shows a decimal comma is taken, and "x" counts as 0 rather than dropping its line.
    TempFile file ("615.gtd\r\n20\t-3\t-4\t-5\r\n10\t-1\t-1\t-1\r\n1\t2\t3\r\n40\t-2,5\t0\tx\r\n");
    auto curve = ResponseCurves::readTextCurve (file.get(), false, false, true);
    EXPECT_EQ (curve.namedSerial, "615");
    ASSERT_EQ (curve.points.size(), 2u);
    EXPECT_FLOAT_EQ (curve.points[0].measured, -3.0f);
    EXPECT_FLOAT_EQ (curve.points[0].corrected, -5.0f);
    EXPECT_FLOAT_EQ (curve.points[1].frequency, 40.0f);
    EXPECT_FLOAT_EQ (curve.points[1].measured, -2.5f);
    EXPECT_FLOAT_EQ (curve.points[1].corrected, 0.0f);

    auto woofer = ResponseCurves::readTextCurve (file.get(), true, false, true);
    EXPECT_FLOAT_EQ (woofer.points[0].measured, -5.0f) << "a woofer extension's level is its fourth field";

    // Of 100, 199 and 200 Hz two points remain, whereas the cloud curve of a subwoofer keeps its
    // 200 Hz point.
    TempFile sub ("3.gtd\n100\t1\t0\t0\n199\t1\t0\t0\n200\t1\t0\t0\n");
    EXPECT_EQ (ResponseCurves::readTextCurve (sub.get(), false, true, true).points.size(), 2u);
    EXPECT_FALSE (ResponseCurves::readTextCurve (juce::File ("/nonexistent/x.tt"), false, false, true).opened);
}

TEST (ResponseCurves, CloudCurvesByUid)
{
    const juce::String json = R"({"f":[20,100,200,250],"speaker":[
        {"uid":"7","type":"sub","raw":{"Hsmdb":[1,2,3,4]}},
        {"uid":8,"type":"mon","raw":{"Hsmdb":[9,9,9,9],"Hmsmdb":[5,6,7,8]}}]})";
    auto sub = ResponseCurves::cloudCurve (json, "7");
    ASSERT_EQ (sub.size(), 3u) << "a subwoofer's curve ends after 200 Hz";
    EXPECT_FLOAT_EQ (sub[2].measured, 3.0f);
    auto monitor = ResponseCurves::cloudCurve (json, "8");
    ASSERT_EQ (monitor.size(), 4u);
    EXPECT_FLOAT_EQ (monitor[0].measured, 5.0f) << "Hmsmdb before Hsmdb";
    EXPECT_TRUE (ResponseCurves::cloudCurve (json, "9").empty());
    EXPECT_TRUE (ResponseCurves::cloudCurve ("not json", "7").empty());
    // A lone speaker may be an object instead of a list, and the shorter of the two arrays sets
    // the length.
    EXPECT_EQ (ResponseCurves::cloudCurve (R"({"f":[1,2],"speaker":{"uid":"7","raw":{"Hsmdb":[4]}}})", "7").size(), 1u);
}

TEST (ResponseCurves, TheLastCalibrationsKindChoosesTheResultFile)
{
    // A group folder keeps the older optimiser's files after a newer calibration.
    struct Case { int kind; bool cloudPresent; bool cloud; };
    // Kinds 1 and 2 refuse the cloud result even when it is present; for the others, unknown ones
    // included, its presence decides.
    const Case cases[] = { { 1, true, false }, { 2, true, false }, { 3, true, true }, { 4, true, true },
                           { -1, true, true }, { 0, true, true },  { 3, false, false }, { -1, false, false } };
    for (const auto& c : cases)
        EXPECT_EQ (ResponseCurves::fromCloudResult (c.kind, c.cloudPresent), c.cloud) << c.kind << " " << c.cloudPresent;
}

TEST (ResponseCurves, PointsThatAreNotFiniteInSinglePrecisionAreDropped)
{
    // Each bad line sits between two good ones; whichever of its four fields
    // holds the bad number, the line goes and the good ones stay.
    for (const char* bad : { "1e300", "-1e39", "nan", "inf", "-INF" })
        for (int field = 0; field < 4; ++field)
        {
            juce::StringArray fields { "30", "-1", "-2", "-3" };
            fields.set (field, bad);
            TempFile file ("615.gtd\n20\t-3\t-4\t-5\n" + fields.joinIntoString ("\t") + "\n40\t-2\t0\t0\n");
            // The level comes from a different field in each mode, yet a bad number in an unused
            // field still drops the line.
            for (const bool woofer : { false, true })
            {
                const auto points = ResponseCurves::readTextCurve (file.get(), woofer, false, true).points;
                ASSERT_EQ (points.size(), 2u) << bad << " in field " << field;
                EXPECT_EQ (points[1].frequency, 40.0f);
            }
        }

    // A character cut at a line's end would take the framework's splitting past the line.
    const juce::TemporaryFile cut;
    const char bytes[] = "615.gtd\n20\t1\t2\t3\xe5\n30\t1\t2\t3\n";
    // The size less one leaves out the literal's closing zero byte.
    cut.getFile().replaceWithData (bytes, sizeof (bytes) - 1);
    EXPECT_FALSE (ResponseCurves::readTextCurve (cut.getFile(), false, false, true).opened);

    // Only 30 and 50 have both numbers usable. The level 4 at 50 Hz shows that dropped pairs don't
    // shift the later ones.
    const juce::String json = R"({"f":["nan",30,1e300,50,"inf",70,80],"speaker":{"uid":"7","raw":{"Hsmdb":[1,2,3,4,5,"-inf",-1e39]}}})";
    const auto cloud = ResponseCurves::cloudCurve (json, "7");
    ASSERT_EQ (cloud.size(), 2u);
    EXPECT_EQ (cloud[0].frequency, 30.0f);
    EXPECT_EQ (cloud[1].frequency, 50.0f);
    EXPECT_EQ (cloud[1].measured, 4.0f);
}
