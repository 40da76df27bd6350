/*
 * Computes a fixed frequency grid and reads response curves from two kinds of input, tab-separated
 * text and JSON, into vectors of myAData. Both readers drop a bad point and keep the rest, and an
 * unusable input gives an empty vector rather than an error code. The two cloudCurve overloads
 * differ only in how they parse; curveOf picks the entry and pairs the values for both.
 */
#include "ResponseCurves.h"

#include "outside/OutsideFile.h"
#include "outside/OutsideJson.h"
#include "outside/OutsideNumber.h"

#include <cmath>

namespace ResponseCurves
{
namespace
{
// The value must be above zero, since its logarithm picks the decimal place. For 500.9765625 the
// exponent is 2 and the scale 1000, so 500976.5625 rounds to 500977 and the result is 500.977.
double roundToSixDigits (double v)
{
    const int exponent = (int) std::floor (std::log10 (v));
    const double scale = std::pow (10.0, 5 - exponent);
    return std::round (v * scale) / scale;
}

std::array<double, kGridPoints> makeGrid()
{
    std::array<double, kGridPoints> grid {};
    for (int i = 0; i < 276; ++i)
        grid[(size_t) i] = roundToSixDigits (9.1552734375 * std::pow (2.0, i / 48.0));
    // The second run starts afresh at 500.977 Hz instead of continuing the first, whose last point
    // (i = 275) lies just under 486 Hz, so the step across the seam is about two regular ones. It
    // fills the indices 276 to 542.
    for (int j = 0; j < 267; ++j)
        grid[(size_t) (276 + j)] = roundToSixDigits (500.9765625 * std::pow (2.0, j / 48.0));
    grid[543] = 23999.6;
    return grid;
}

// A field's number (0 for one that holds none, blanks included); false when
// it is not finite in single precision. The reading skips the ASCII blanks
// itself: the framework's trim takes other spaces too, in some locales only.
bool numberField (const juce::String& field, float& out)
{
    out = 0.0f;
    return OutsideNumber::toFloat (OutsideNumber::readDouble (field.replaceCharacter (',', '.')), out);
}
} // namespace

const std::array<double, kGridPoints>& measurePoints()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const auto grid = makeGrid();
    return grid;
}

std::vector<myAData> flatCurve()
{
    std::vector<myAData> points ((size_t) kGridPoints);
    const auto& grid = measurePoints();
    for (size_t k = 0; k < points.size(); ++k)
        points[k].frequency = (float) grid[k];
    return points;
}

juce::String serialOfMeasurementName (const juce::String& line)
{
    auto s = line.trimEnd();
    // Strips single characters, not the suffix as a word: "615.gtd" gives "615", and a name that
    // itself ends in one of these letters loses that letter too.
    while (s.isNotEmpty() && juce::String (".gtd").containsChar (s.getLastCharacter()))
        s = s.dropLastCharacters (1);
    return s;
}

TextCurve readTextCurve (const juce::File& file, bool wooferColumns, bool below200, bool keepPoints)
{
    TextCurve curve;
    juce::String content;
    if (! file.existsAsFile())
        return curve;
    if (const auto read = OutsideFile::readText (file, content); read.failed())
    {
        juce::Logger::writeToLog ("Refusing the response curve " + file.getFileName() + ": " + read.getErrorMessage());
        return curve;
    }
    // Set before the content is looked at, so an empty file counts as opened, with no serial and
    // no points.
    curve.opened = true;

    juce::StringArray lines;
    lines.addLines (content);
    if (lines.isEmpty())
        return curve;
    curve.namedSerial = serialOfMeasurementName (lines[0]);
    if (! keepPoints)
        return curve;

    float last = 0.0f;
    for (int i = 1; i < lines.size(); ++i)
    {
        juce::StringArray fields;
        fields.addTokens (lines[i], "\t", "");
        if (fields.size() != 4)
            continue;
        float v[4];
        bool finite = true;
        for (int k = 0; k < 4; ++k)
            finite = numberField (fields[k], v[k]) && finite;
        if (! finite)
            continue;
        myAData p;
        p.frequency = v[0];
        p.measured = wooferColumns ? v[3] : v[1];
        p.filterSum = v[2];
        p.corrected = v[3];
        // The comparison is with the last point kept: 100, 90, 95, 120 keeps 100 and 120. A
        // repeated frequency is dropped as well. With below200 exactly 200 Hz is out, whereas
        // curveOf keeps it for a subwoofer.
        if (! (p.frequency > last) || (below200 && ! (p.frequency < 200.0f)))
            continue;
        last = p.frequency;
        curve.points.push_back (p);
    }
    return curve;
}

namespace
{
std::vector<myAData> curveOf (const juce::var& root, const juce::String& serial)
{
    std::vector<myAData> points;
    const auto speakers = root["speaker"];

    juce::var entry;
    if (auto* list = speakers.getArray())
    {
        for (const auto& s : *list)
            if (s["uid"].toString() == serial)
            {
                entry = s;
                break;
            }
    }
    else if (speakers.isObject() && speakers["uid"].toString() == serial)
    {
        entry = speakers;
    }
    if (! entry.isObject())
        return points;

    const auto raw = entry["raw"];
    juce::var values;
    // Presence decides, not content: an "Hmsmdb" that is there but is no array gives an empty
    // curve, and "Hsmdb" is not tried.
    if (raw.isObject() && raw.hasProperty ("Hmsmdb"))
        values = raw["Hmsmdb"];
    else if (raw.isObject() && raw.hasProperty ("Hsmdb"))
        values = raw["Hsmdb"];
    const bool subwoofer = entry["type"].toString() == "sub";

    auto* f = root["f"].getArray();
    auto* v = values.getArray();
    if (f == nullptr || v == nullptr)
        return points;

    for (int i = 0; i < juce::jmin (f->size(), v->size()); ++i)
    {
        myAData p;
        if (! OutsideNumber::toFloat (OutsideNumber::readVar ((*f)[i]), p.frequency)
            || ! OutsideNumber::toFloat (OutsideNumber::readVar ((*v)[i]), p.measured))
            continue;
        // Ends the curve at the first frequency above 200 instead of skipping the point, so this
        // relies on "f" rising.
        if (subwoofer && p.frequency > 200.0f)
            break;
        points.push_back (p);
    }
    return points;
}
} // namespace

std::vector<myAData> cloudCurve (const juce::String& jsonText, const juce::String& serial)
{
    return curveOf (OutsideJson::parseOrVoid (jsonText, "the optimiser's result"), serial);
}

std::vector<myAData> cloudCurve (const juce::File& json, const juce::String& serial)
{
    juce::var root;
    if (const auto parsed = OutsideJson::parseFile (json, root); parsed.failed())
        juce::Logger::writeToLog ("Refusing the optimiser's result " + json.getFileName() + ": " + parsed.getErrorMessage());
    return curveOf (root, serial);
}

bool fromCloudResult (int calibrationKind, bool cloudResultPresent)
{
    return cloudResultPresent && calibrationKind != 1 && calibrationKind != 2;
}
} // namespace ResponseCurves
