#include "LocalHttpServer.h"
#include "TestLogger.h"

#include "calibration/ResponseCurves.h"
#include "controller/MicCorrectionFiles.h"
#include "models/gen1/Gen1Common.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/WooferSystemResult.h"
#include "network/SetupField.h"
#include "network/SetupText.h"
#include "optimisation/LowReachProgress.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideJson.h"
#include "outside/OutsideNumber.h"
#include "outside/OutsideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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
        {
            EXPECT_TRUE (v.isVoid()) << c.what;
        }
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

// A text of exactly these bytes, as the readers of replies and files keep them.
juce::String bytesOf (const std::string& b)
{
    return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size()));
}

TEST (OutsideJson, WholeNumbersBeyondSixtyFourBitsAreRefused)
{
    // The parser gathers a number's digits in 64 bits before it looks for a
    // point or an exponent, starting from the code of the character after a
    // "-" (any character), and overflows beyond (undefined behaviour).
    const struct { const char* json; bool takes; } cases[] = {
        { "[12345678901234567890]", false },
        { R"({"sessionId":-99999999999999999999})", false },
        { "[9223372036854775808]", false },
        { "[12345678901234567890.5]", false },             // gathered before the point is seen
        { "[1, 99999999999999999999e2]", false },
        { "[-~999999999999999999]", false },                // "~" gathered as 78; eighteen nines alone fit
        { "[9223372036854775807, -9223372036854775807]", true },
        { "[00000000000000000000000000000001]", true },     // leading zeros gather nothing
        { "[1.2345678901234567890123]", true },             // digits after the point are not gathered
        { "[-/9]", true },
    };
    for (const auto& c : cases)
    {
        const auto checked = OutsideJson::check (c.json);
        EXPECT_EQ (checked.wasOk(), c.takes) << c.json << ": " << checked.getErrorMessage();
        if (! c.takes)
        {
            EXPECT_TRUE (checked.getErrorMessage().contains ("64-bit")) << checked.getErrorMessage();
        }
    }
    juce::var v;
    ASSERT_TRUE (OutsideJson::parse ("[9223372036854775807]", v).wasOk());
    EXPECT_EQ ((juce::int64) v[0], std::numeric_limits<juce::int64>::max());
}

TEST (OutsideText, OnlyStrictUtf8IsTakenAsUtf8)
{
    const struct { const char* what; std::string bytes; bool strict; } cases[] = {
        { "ASCII", "1e5 [x]", true },
        { "two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF", true },
        { "up to a zero byte", std::string ("ab\0\xC1", 4), true },
        { "overlong two bytes", "\xC1\xA5", false },
        { "overlong two bytes from C0", "\xC0\xAD", false },
        { "overlong three bytes", "\xE0\x81\xA5", false },
        { "overlong four bytes", "\xF0\x80\x81\xA5", false },
        { "a surrogate", "\xED\xA0\x80", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "F5", "\xF5\x80\x80\x80", false },
        { "FF", "\xFF", false },
        { "a lone continuation byte", "\xAD", false },
        { "a cut sequence", "\xE1\xA5" "9", false },
        { "cut at the end", "\xE2\x82", false },
        { "cut by a zero byte", std::string ("\xE2\x82\0\xAC", 4), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (OutsideText::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.strict) << c.what;
        const auto read = OutsideText::fromBytes (c.bytes.data(), c.bytes.size());
        EXPECT_TRUE (OutsideText::isStrictUtf8 (read)) << c.what;
        if (! c.strict)
        {
            EXPECT_EQ (read.length(), (int) std::count_if (c.bytes.begin(), c.bytes.end(), [] (char b) { return b != 0; }))
                << c.what << ": a byte a character";
        }
    }
}

// A field of megabytes that is not UTF-8 (a setup file's description, a
// result file's line, as an earlier version wrote them in Latin-1) reads a
// byte a character, every byte the character of its code, zero bytes left
// out; reading it costs about what the same bytes in UTF-8 do (the setup
// benchmark's long text), where it once grew with the square of its length.
TEST (OutsideText, AFieldOfMegabytesInLatin1ReadsAByteACharacter)
{
    std::string bytes (3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char) ((i + 1) * 7 % 256);   // every byte, zero among them, but not first
    ASSERT_FALSE (OutsideText::isStrictUtf8 (bytes.data(), bytes.size()));
    const auto read = OutsideText::fromBytes (bytes.data(), bytes.size());
    ASSERT_TRUE (OutsideText::isStrictUtf8 (read));
    ASSERT_EQ ((size_t) read.length(), bytes.size() - (size_t) std::count (bytes.begin(), bytes.end(), '\0'));
    auto p = read.getCharPointer();
    size_t mismatches = 0;
    for (const char b : bytes)
        if (b != 0 && p.getAndAdvance() != (juce::juce_wchar) (juce::uint8) b)
            ++mismatches;
    EXPECT_EQ (mismatches, 0u);
}

// Malformed UTF-8 that the framework decodes as a character of a number: an
// overlong "e" (C1 A5) or "E" (C1 85), a cut three-byte "e" (E1 A5 before a
// digit), a lone continuation byte or an overlong form of "-", "+" or ".".
// Each would give a ten-digit exponent that the byte checks do not see, and
// the framework's int overflows gathering it. No reader reads such a
// character as part of a number: the JSON guard and the text files refuse
// the text, a setup file's field and any other text read a byte a character.
TEST (OutsideText, MalformedCharactersNeverReadAsPartsOfANumber)
{
    const struct { const char* what; std::string tail; } cases[] = {
        { "overlong e", "\xC1\xA5" "99999999999" },
        { "overlong E", "\xC1\x85" "99999999999" },
        { "cut three-byte e", "\xE1\xA5" "99999999999" },
        { "lone continuation as a minus", "e\xAD" "99999999999" },
        { "overlong minus", "e\xC0\xAD" "99999999999" },
        { "lone continuation as a plus", "e\xAB" "99999999999" },
        { "overlong plus", "e\xC0\xAB" "99999999999" },
        { "lone continuation as a point", "\xAE" "5e99999999999" },
        { "overlong point", "\xC0\xAE" "5e99999999999" },
    };
    const auto folder = juce::File::createTempFile ("outside-text");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& c : cases)
    {
        const auto number = "1" + c.tail;
        EXPECT_EQ (OutsideNumber::readDouble (bytesOf (number)), 1.0) << c.what;

        const auto json = OutsideJson::check (bytesOf ("[" + number + "]"));
        EXPECT_TRUE (json.getErrorMessage().contains ("not well-formed UTF-8")) << c.what << ": " << json.getErrorMessage();

        const auto curve = folder.getChildFile ("615.gtd");
        const auto line = "615.gtd\n1000\t" + number + "\t0\t0\n";
        ASSERT_TRUE (curve.replaceWithData (line.data(), line.size()));
        juce::String text;
        EXPECT_TRUE (OutsideFile::readText (curve, text).failed()) << c.what;
        EXPECT_FALSE (ResponseCurves::readTextCurve (curve, false, false, true).opened) << c.what;

        // Eighteen digits take the framework's path in a setup file.
        const auto decimal = "123456789012345678" + c.tail;
        EXPECT_EQ (SetupText::decimalValue (SetupField (decimal.data(), decimal.size()), true), 123456789012345678.0)
            << c.what;
    }
    folder.deleteRecursively();
}

TEST (OutsideNumber, NumbersInJsonStringsTakeTheBoundedReading)
{
    // The framework's own conversion of a string wraps the exponent around:
    // "1e4294967297" would read 10, "1e-4294967294" 100.
    const auto inf = std::numeric_limits<double>::infinity();
    const struct { juce::var value; double number; } cases[] = {
        { "1e4294967297", inf },
        { "-1e4294967297", -inf },
        { "1e-4294967294", 0.0 },
        { "2.5e3", 2500.0 },
        { 40, 40.0 },
        { juce::var(), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OutsideNumber::readVar (c.value), c.number) << c.value.toString();
    EXPECT_EQ (OutsideNumber::readVar ("2,5", true), 2.5);

    // A curve drops a point that is not finite, where it read 10 Hz before.
    const auto curve = ResponseCurves::cloudCurve (
        R"({"f":["1e4294967297","30",40],"speaker":[{"uid":"506","raw":{"Hmsmdb":[1,"1e-4294967294",3]}}]})", "506");
    ASSERT_EQ (curve.size(), 2u);
    EXPECT_EQ (curve[0].frequency, 30.0f);
    EXPECT_EQ (curve[0].measured, 0.0f);
    EXPECT_EQ (curve[1].frequency, 40.0f);

    const auto folder = juce::File::createTempFile ("outside-number");
    ASSERT_TRUE (folder.createDirectory());
    const auto progress = folder.getChildFile (LowReachProgress::kFileName);
    ASSERT_TRUE (progress.replaceWithText (R"({"CurrentStep": 2, "StepPercent": "1e-4294967294"})"));
    EXPECT_EQ (LowReachProgress::read (progress).fraction, 0.0);
    folder.deleteRecursively();
}

TEST (OutsideJson, WhiteSpaceBeyondAsciiRefusesTheTextInEveryLocale)
{
    // U+3000 is white space to the parser in a UTF-8 locale and not in the C
    // locale: the guard's verdict must not depend on which is set.
    const auto ideographicSpace = juce::String::charToString (0x3000);
    const auto deep = juce::String::repeatedString ("[", 100000);
    const struct { const char* what; juce::String text; bool takes; } cases[] = {
        { "before deep brackets", "[" + ideographicSpace + deep, false },
        { "at the start", ideographicSpace + deep, false },
        { "ending a number", "[1" + ideographicSpace + "," + deep, false },
        { "after a minus", "[-" + ideographicSpace + "1]", false },
        { "a no-break space", "[1," + juce::String::charToString (0xA0) + "2]", false },
        { "a control character", "[\x1c" + deep, false },
        { "ASCII white space", "[ 1 ,\t\r\n\v\f2 ]", true },
        { "beyond ASCII inside a string", "[\"" + ideographicSpace + "\"]", true },
    };
    const std::string saved = std::setlocale (LC_ALL, nullptr);
    for (const char* locale : { "C", "C.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;
        for (const auto& c : cases)
        {
            const auto checked = OutsideJson::check (c.text);
            EXPECT_EQ (checked.wasOk(), c.takes) << c.what << " in " << locale << ": " << checked.getErrorMessage();
            if (! c.takes)
            {
                EXPECT_TRUE (checked.getErrorMessage().contains ("between tokens")) << c.what << ": " << checked.getErrorMessage();
            }
        }
    }
    std::setlocale (LC_ALL, saved.c_str());
}

// The framework's white space is iswspace, which takes U+3000 and its kind
// for spaces in a UTF-8 locale and not in the C locale: a number after such
// a character read as itself in one and 0 in the other. Only the six ASCII
// spaces come before a number, in every locale and every reader.
TEST (OutsideNumber, OnlyAsciiSpacesComeBeforeANumberInEveryLocale)
{
    std::vector<juce::juce_wchar> spaces { 0x1680, 0x2028, 0x2029, 0x205F, 0x3000 };
    for (juce::juce_wchar c = 0x2000; c <= 0x200A; ++c)
        spaces.push_back (c);
    const auto folder = juce::File::createTempFile ("outside-spaces");
    ASSERT_TRUE (folder.createDirectory());
    const auto microphone = folder.getChildFile ("m.txt");
    const auto curve = folder.getChildFile ("615.tt");
    const std::string saved = std::setlocale (LC_ALL, nullptr);
    for (const char* locale : { "C", "C.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;
        for (const auto c : spaces)
        {
            const auto lead = juce::String::charToString (c);
            const auto what = juce::String::toHexString ((int) c) + " in " + locale;
            EXPECT_EQ (OutsideNumber::readDouble (lead + "42.5"), 0.0) << what;
            EXPECT_EQ (OutsideNumber::readDouble (lead + "1e99999999999"), 0.0) << what;
            EXPECT_EQ (OutsideNumber::readInt (lead + "42"), 0) << what;
            const auto field = (" " + lead + "42").toStdString();
            EXPECT_EQ (SetupField (field.data(), field.size()).getIntValue(), 0) << what;
            const auto decimal = (lead + "42,5").toStdString();
            EXPECT_EQ (SetupText::decimalValue (SetupField (decimal.data(), decimal.size()), true), 0.0) << what;
            const auto block = (lead + "3").toStdString();
            EXPECT_EQ (Gen1Common::blockIndex (SetupField (block.data(), block.size())), -1) << what << ": no block";

            // A microphone row beginning with it is no row of 1000 Hz; the next one is.
            juce::String rows;
            for (int i = 0; i < 10; ++i)
                rows << "header\n";
            ASSERT_TRUE (microphone.replaceWithText (rows + lead + "1000 0 0 0 -1.25\n1500 0 0 0 7\n"));
            EXPECT_EQ (MicCorrectionFiles::correctionAt1k (microphone), std::optional<double> (7.0)) << what;
            // A curve's field beginning with it reads 0.
            ASSERT_TRUE (curve.replaceWithText ("615.tt\n" + lead + "100\t1\t2\t3\n"));
            const auto points = ResponseCurves::readTextCurve (curve, false, false, true).points;
            EXPECT_TRUE (points.empty()) << what << ": no frequency above 0";
        }
        EXPECT_EQ (OutsideNumber::readDouble (" \t\r\n\v\f42.5"), 42.5) << locale;
        EXPECT_EQ (OutsideNumber::readInt (" \t\r\n\v\f-42"), -42) << locale;
        EXPECT_EQ (SetupField ("\v-42").getIntValue(), -42) << locale;
        EXPECT_EQ (Gen1Common::blockIndex (SetupField ("\t 3")), 2) << locale;
    }
    std::setlocale (LC_ALL, saved.c_str());
    folder.deleteRecursively();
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
