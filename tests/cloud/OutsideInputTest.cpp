#include "LocalHttpServer.h"
#include "TestLogger.h"

#include "calibration/ResponseCurves.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/WooferSystemResult.h"
#include "outside/OutsideJson.h"
#include "outside/OutsideNumber.h"
#include "outside/OutsideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The guards every reader of outside input goes through: JSON checked for
// size and depth before the framework's parser sees it, and outside text cut
// to one sane log line.
namespace
{
// Deep enough to overflow the parser's stack in a Debug build.
const juce::String kDeep = sim::LocalHttpServer::nestedJson (60000);

TEST (OutsideJson, DepthAndSizeAreCheckedBeforeParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };
    const Case cases[] = {
        { "plain object", R"({"a":[1,{"b":2}]})", true },
        { "64 levels", sim::LocalHttpServer::nestedJson (64), true },
        { "65 levels", sim::LocalHttpServer::nestedJson (65), false },
        { "brackets inside strings do not count", "[\"" + juce::String::repeatedString ("[{", 5000) + "\"]", true },
        { "an escaped quote does not end a string", "[\"\\\"" + juce::String::repeatedString ("[", 100) + "\"]", true },
        { "a million open brackets", juce::String::repeatedString ("[", 1000000), false },
        { "sixty thousand levels", kDeep, false },
        { "objects count too", juce::String::repeatedString ("{\"a\":", 100) + "1" + juce::String::repeatedString ("}", 100), false },
    };
    for (const auto& c : cases)
    {
        juce::var v { 1 };
        EXPECT_EQ (OutsideJson::parse (c.text, v).wasOk(), c.parses) << c.what;
        if (! c.parses)
            EXPECT_TRUE (v.isVoid()) << c.what;
    }

    juce::var v;
    const auto big = "[\"" + juce::String::repeatedString ("x", 2000) + "\"]";
    const auto refused = OutsideJson::parse (big, v, { 64, 1000 });
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("more than 1000")) << refused.getErrorMessage();
    EXPECT_TRUE (OutsideJson::parse (big, v, { 64, 3000 }).wasOk());

    // A stream longer than the limit is not read whole.
    juce::MemoryInputStream in (big.toRawUTF8(), big.getNumBytesAsUTF8(), false);
    EXPECT_TRUE (OutsideJson::parseStream (in, v, { 64, 1000 }).failed());
}

TEST (OutsideJson, EveryResultReaderRefusesDeepJsonWithALogLine)
{
    TestLogger logger;

    WooferSystemResult result;
    EXPECT_FALSE (WooferSystemResult::parse (kDeep, result));
    EXPECT_TRUE (ResponseCurves::cloudCurve (kDeep, "506").empty());
    ThreewayGen2 monitor;
    juce::MemoryInputStream in (kDeep.toRawUTF8(), kDeep.getNumBytesAsUTF8(), false);
    monitor.SetWooferExtensionCalValues (&in);

    EXPECT_EQ (logger.countContaining ("nested deeper than 64 levels"), 3);
}

TEST (OutsideNumber, ExponentsTooLongForTheFrameworkReadAsTheirBoundAndTheGuardRefusesThem)
{
    // The framework gathers an exponent in an int: a tenth significant digit
    // overflows it (undefined behaviour, seen by the fuzzers' checker). Read
    // bounded, such a number gives what any exponent beyond the range gives.
    const double inf = std::numeric_limits<double>::infinity();
    const struct { const char* text; double value; bool guardTakes; } cases[] = {
        { "2.5e3", 2500.0, true },
        { "1e999999999", inf, true },                 // nine digits: read as it is
        { "1e0000000000000002", 100.0, true },        // leading zeros do not count
        { "1e9999999999", inf, false },
        { "-1e+99999999999999999999", -inf, false },
        { "1e-9999999999", 0.0, false },
        { "1.5E12345678901 and more", inf, false },
    };
    for (const auto& c : cases)
    {
        const double v = OutsideNumber::readDouble (c.text);
        if (std::isinf (c.value))
            EXPECT_EQ (v, c.value) << c.text;
        else
            EXPECT_DOUBLE_EQ (v, c.value) << c.text;
        const auto json = juce::String ("{\"f\":[40,") + juce::String (c.text).upToFirstOccurrenceOf (" ", false, false) + "]}";
        EXPECT_EQ (OutsideJson::check (json).wasOk(), c.guardTakes) << json;
    }
}

TEST (OutsideText, ALogLineIsOneLineOfASaneLength)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "FileUploaded", "FileUploaded" },
        { "a\r\nb\tc", "a\\r\\nb\\tc" },
        { juce::String ("x") + juce::String::charToString (0x1b) + "[2J", "x\\x1B[2J" },
        { juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e") },
        { juce::String ("a") + juce::String::charToString (0x2028) + "b", "a\\x2028b" },
        { "", "" },
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ (OutsideText::forLog (text), line) << text;

    // A reply of 20,000 lines becomes one cut line that still says how long it was.
    const auto reply = juce::String::repeatedString ("<p>error</p>\n", 20000);
    const auto line = OutsideText::forLog (reply);
    EXPECT_FALSE (line.containsAnyOf ("\r\n"));
    EXPECT_LE (line.length(), OutsideText::kMaxLogCharacters * 2 + 40);
    EXPECT_TRUE (line.endsWith ("... (" + juce::String (reply.length()) + " characters)")) << line;
    EXPECT_EQ (OutsideText::forLog ("abcdef", 3), "abc... (6 characters)");
}
} // namespace
