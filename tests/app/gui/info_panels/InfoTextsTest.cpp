/*
 * Checks the functions that turn raw readings of a unit or the adapter into the texts of the
 * information rows, and the one that decides which mutes a device class has. A reading is a plain
 * struct filled by hand and passed in, so these tests need no controller, network or window. Most
 * tests walk a table of inputs and expected results and attach the input or a label to each
 * failure. Several rows pin edge cases: values that mean nothing was reported, codes out of range,
 * and which state wins when two apply.
 */
#include "device_panels/AdapterInfoTexts.h"
#include "device_panels/DeviceInfoTexts.h"
#include "device_panels/TestControlContainer.h"

#include <gtest/gtest.h>

namespace
{
using DeviceInfoTexts::Reading;

// Baseline of an online unit with no clip, protection or DIP set here; the cases copy it and
// change only what they are about. The stored switch row therefore reads "N/A" unless a case sets
// hasDips.
Reading secondGeneration (int temperature, int input, int peak)
{
    Reading r;
    r.secondGeneration = true;
    r.online = true;
    r.temperature = temperature;
    r.inputLevel = input;
    r.outputPeak = peak;
    r.placeState = "normal";
    return r;
}
} // namespace

// The status row names the unit's place in the user's words, never the
// internal state word.
TEST (DeviceInfoTexts, PlaceStatesInTheUsersWords)
{
    const std::pair<const char*, const char*> cases[] = {
        { "notplaced", "Not placed" }, { "", "Not placed" },          { "normal", "Normal" },
        { "soloed", "Soloed" },        { "muted", "Muted" },          { "groupoff", "Not in group" },
        { "ingroup", "In group" },     { "layout", "Placed" },        { "layout_flashing", "Identifying" },
        { "layout_flashing_mute", "Identifying" }, { "groupoff_flashing", "Identifying" },
    };
    for (auto [state, text] : cases)
    {
        auto r = secondGeneration (41, -18, -3);
        // The place reaches the status row only while neither clip nor protection is set, which
        // the baseline ensures.
        r.placeState = state;
        EXPECT_EQ (DeviceInfoTexts::refreshed (r).status, text) << state;
    }
}

TEST (DeviceInfoTexts, PollValuesBecomeTheLiveRows)
{
    struct Case
    {
        const char* what;
        Reading reading;
        const char *status, *stored, *input, *peak, *temperature;
    };
    // Both flags are set at once so that the row proves the order: clip is shown before
    // protection, and protection before the place.
    auto clipped = secondGeneration (41, -18, -3);
    clipped.clipped = clipped.protection = true;
    auto protectedUnit = secondGeneration (41, -18, -3);
    protectedUnit.protection = true;
    protectedUnit.placeState = "soloed";
    auto offline = secondGeneration (41, -18, -3);
    offline.online = false;
    // Levels and temperature are never filled in here, so those rows must read "N/A", while the
    // DIP and the place are still shown.
    Reading firstGeneration;
    firstGeneration.placeState = "muted";
    firstGeneration.hasDips = true;
    firstGeneration.storedDip = 0;
    // A temperature of 0 and levels of -130 stand for no value and become "N/A", although the unit
    // is online.
    auto dipOn = secondGeneration (0, -130, -130);   // nothing reported yet
    dipOn.hasDips = true;
    dipOn.storedDip = 1;
    // The other side of those limits: -128 is still a level and -5 still a temperature, so only
    // the zero is taken as missing, not what lies below it. A stored DIP of -1 must stay apart
    // from 0, which reads "Off".
    auto dipUnread = secondGeneration (-5, -128, -130);
    dipUnread.hasDips = true;
    dipUnread.storedDip = -1;

    const Case cases[] = {
        { "measured", secondGeneration (41, -18, -3), "Normal", "N/A", "-18", "-3", "41" },
        { "clip wins over protection", clipped, "Clipped!", "N/A", "-18", "-3", "41" },
        { "protection", protectedUnit, "Protection On!", "N/A", "-18", "-3", "41" },
        { "offline: nothing measured", offline, "Normal", "N/A", "N/A", "N/A", "N/A" },
        { "first generation", firstGeneration, "Muted", "Off", "N/A", "N/A", "N/A" },
        { "not reported yet", dipOn, "Normal", "On", "N/A", "N/A", "N/A" },
        { "a failed DIP read is not off", dipUnread, "Normal", "N/A", "-128", "N/A", "-5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t = DeviceInfoTexts::refreshed (c.reading);
        EXPECT_EQ (t.status, c.status);
        EXPECT_EQ (t.storedSwitch, c.stored);
        EXPECT_EQ (t.inputLevel, c.input);
        EXPECT_EQ (t.outputPeak, c.peak);
        EXPECT_EQ (t.temperature, c.temperature);
    }
}

TEST (DeviceInfoTexts, SettingsRows)
{
    // The index is a bit set: 1 is Dig.A, 2 is Dig.B and 4 is Analog. Code 6 is 4 + 2, hence
    // "Analog + Dig.B"; reordering the table breaks the test.
    const char* inputs[] = { "none", "Dig.A", "Dig.B", "Dig.A+B", "Analog", "Analog + Dig.A", "Analog + Dig.B",
                             "Analog + Dig.A+B" };
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ (DeviceInfoTexts::inputs (code), inputs[code]);
    EXPECT_EQ (DeviceInfoTexts::inputs (8), "");
    EXPECT_EQ (DeviceInfoTexts::inputs (-1), "");

    // 1 means full band in both functions, but 0 has a text of its own only in the first; the bass
    // extension shows it as a plain number.
    EXPECT_EQ (DeviceInfoTexts::crossover (1), "Full Band");
    EXPECT_EQ (DeviceInfoTexts::crossover (0), "85Hz / A-HP");
    EXPECT_EQ (DeviceInfoTexts::crossover (85), "85");
    EXPECT_EQ (DeviceInfoTexts::bassExtensionCrossover (1), "Full Band");
    EXPECT_EQ (DeviceInfoTexts::bassExtensionCrossover (0), "0");

    // 0 and 4 are accepted and their outer neighbours are not; a mode out of range gives "N/A",
    // where the inputs give an empty text.
    EXPECT_EQ (DeviceInfoTexts::placementMode (0), "Complementary");
    EXPECT_EQ (DeviceInfoTexts::placementMode (4), "Directivity floor");
    EXPECT_EQ (DeviceInfoTexts::placementMode (5), "N/A");
    EXPECT_EQ (DeviceInfoTexts::placementMode (-1), "N/A");

    EXPECT_EQ (DeviceInfoTexts::quality (87.5f), "87.5");
    EXPECT_EQ (DeviceInfoTexts::quality (100.0f), "100");
    EXPECT_EQ (DeviceInfoTexts::quality (93.25f), "93.25");
}

TEST (AdapterInfoTexts, PotentiometerLevelToTheNearestHalfDecibel)
{
    // Raw values are tenths of a decibel. -123 is -12.3 and goes to -12.5, while -122 is -12.2 and
    // goes to -12. A positive value is held at 0, and -2 rounds to "0" without a minus sign.
    const std::pair<int, const char*> cases[] = {
        { -125, "-12.5" }, { -123, "-12.5" }, { -122, "-12" }, { -1225, "-122.5" }, { 15, "0" },
        { -1400, "-140" }, { -1300, "-130" }, { -127, "-12.5" }, { -128, "-13" }, { 0, "0" }, { -4, "-0.5" }, { -2, "0" },
    };
    for (auto [raw, shown] : cases)
        EXPECT_EQ (AdapterInfoTexts::potentiometerLevel (raw), shown) << raw;
}

TEST (AdapterInfoTexts, MicrophoneLevelInDecibelsOfFullScale)
{
    // The level is 20 * log10 (raw / 2147483647) with the fraction dropped: 2 gives about -180.6
    // and shows -180, where rounding would give -181. Zero and negative values have no logarithm
    // and get the result of 1.
    const std::pair<int, int> cases[] = {
        { 2147483647, 0 }, { 1073741824, -6 }, { 2, -180 }, { 1, -186 }, { 0, -186 }, { -5, -186 },
    };
    for (auto [raw, dB] : cases)
        EXPECT_EQ (AdapterInfoTexts::microphoneLevel (raw), dB) << raw;
}

TEST (AdapterInfoTexts, AdapterStateBecomesTheRows)
{
    AdapterInfoTexts::Reading r;
    r.online = true;
    r.potPresent = 1;
    r.potLevel = -123;
    r.micPeak = 1073741824;
    r.micRms = 2;
    // The microphone counts as connected from a counter of 4 on; below that the levels already set
    // in the reading must not show.
    for (int count = 0; count < 4; ++count)
    {
        r.micCounter = count;
        EXPECT_EQ (AdapterInfoTexts::refreshed (r).microphone, "Disconnected") << count;
    }
    EXPECT_EQ (AdapterInfoTexts::refreshed (r).peak, "-") << "no microphone: no level";
    r.micCounter = 4;
    auto t = AdapterInfoTexts::refreshed (r);
    EXPECT_EQ (t.status, "Online");
    EXPECT_EQ (t.microphone, "Connected");
    EXPECT_EQ (t.potentiometer, "Connected");
    EXPECT_EQ (t.level, "-12.5");
    EXPECT_EQ (t.peak, "-6");
    EXPECT_EQ (t.rms, "-180");
    EXPECT_EQ (t.remote, "No key received");
    EXPECT_EQ (t.lastCommand, "-");

    r.lastCommand = "Volume (+)";
    t = AdapterInfoTexts::refreshed (r);
    EXPECT_EQ (t.remote, "Key received");
    EXPECT_EQ (t.lastCommand, "Volume (+)");

    // The reading still holds a present potentiometer, a counter of 4 and levels, so this shows
    // that busy overrides them all.
    r.busy = true;   // a firmware update: nothing is reported
    t = AdapterInfoTexts::refreshed (r);
    EXPECT_EQ (t.potentiometer, "Disconnected");
    EXPECT_EQ (t.microphone, "Disconnected");
    EXPECT_EQ (t.level, "-");
    EXPECT_EQ (t.peak, "-");

    // The remote row reads "Disconnected" here, whereas an online adapter without a command reads
    // "No key received".
    AdapterInfoTexts::Reading offline;   // as the poll leaves an offline adapter
    t = AdapterInfoTexts::refreshed (offline);
    EXPECT_EQ (t.status, "Offline");
    EXPECT_EQ (t.potentiometer, "Disconnected");
    EXPECT_EQ (t.microphone, "Disconnected");
    EXPECT_EQ (t.remote, "Disconnected");
    EXPECT_EQ (t.level, "-");
    EXPECT_EQ (t.peak, "-");
    EXPECT_EQ (t.rms, "-");
}

TEST (TestControlContainer, MuteTogglesPerClass)
{
    struct Case
    {
        const char* cls;
        bool woofer, middle, tweeter, wooferExtension;
    };
    // Names match whatever their case, and a suffix such as "_1" does no harm. "SubwooferGen2"
    // must not pass for a woofer extension, and an unknown or empty class gets no mute at all.
    const Case cases[] = {
        { "WooferExtensionGen2", true, true, false, true }, { "threewaygen1_1", true, true, true, false },
        { "ThreewayGen2", true, true, true, false },        { "TwowayGen1", true, false, true, false },
        { "twowaygen2", true, false, true, false },         { "KXSubwooferGen1", true, false, false, false },
        { "SubwooferGen2", true, false, false, false },     { "KXMonitorGen1", false, false, false, false },
        { "AesEbuDevGen2", false, false, false, false },    { "UnKnowDevice", false, false, false, false },
        { "", false, false, false, false },
    };
    for (const auto& c : cases)
    {
        const auto m = TestControlContainer::mutesFor (c.cls);
        EXPECT_EQ (m.woofer, c.woofer) << c.cls;
        EXPECT_EQ (m.middle, c.middle) << c.cls;
        EXPECT_EQ (m.tweeter, c.tweeter) << c.cls;
        EXPECT_EQ (m.wooferExtension, c.wooferExtension) << c.cls;
    }
}
