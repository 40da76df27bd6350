#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class Device;
class RNXSetup;

// One point of a response curve: frequency (Hz), the measured level, the
// filter-sum level and the corrected level (dB).
struct myAData
{
    float frequency = 0.0f;
    float measured = 0.0f;
    float filterSum = 0.0f;
    float corrected = 0.0f;
};

// The optimisers' response curves: the calibration frequency grid, the flat
// curve that stands for a missing result, and the readers of the local
// optimiser's text curves and of the cloud result's curves.
namespace ResponseCurves
{
constexpr int kGridPoints = 544;

// 1/48-octave steps from 9.15527 Hz to 23999.6 Hz, each rounded to six
// significant digits (halves away from zero).
const std::array<double, kGridPoints>& measurePoints();

// 544 points on the grid, every level 0.
std::vector<myAData> flatCurve();

// The text curve of the local optimiser. Line 1 names the measurement file
// ("615.gtd"); every later line of exactly four TAB-separated numbers (decimal
// comma accepted, anything else 0) is a point, unless one of them is not
// finite in single precision (1e300, "nan"): such a line is dropped. Points
// must rise in frequency (an out-of-order line or 0 Hz is dropped); below200
// keeps only points below 200 Hz. wooferColumns takes the woofer extension's columns (1, 4, 3, 4).
// A file larger than the outside-input bound or not UTF-8 text is not read
// (not `opened`).
struct TextCurve
{
    juce::String namedSerial;     // line 1 without its trailing ".", "g", "t" and "d"
    std::vector<myAData> points;
    bool opened = false;
};
TextCurve readTextCurve (const juce::File& file, bool wooferColumns, bool below200, bool keepPoints);
juce::String serialOfMeasurementName (const juce::String& line);

// Whether a unit's curves come from the cloud result "tornx.json" rather than
// the local optimiser's files, when a folder may hold both (a group
// calibrated by one optimiser and later by the other keeps the older files).
// The kind of the unit's last calibration decides: 1 and 2 (local, edited)
// the local files, 3 and 4 the cloud result; a unit without a known kind
// takes the cloud result when there is one.
bool fromCloudResult (int calibrationKind, bool cloudResultPresent);

// The measured curve of the unit whose "uid" is serial in a "tornx.json"
// text: root "f" against the entry's "raw" "Hmsmdb" (else "Hsmdb"); a "sub"
// entry ends after 200 Hz; a point with a value that is not finite in single
// precision is dropped. Empty when there is no entry or curve.
std::vector<myAData> cloudCurve (const juce::String& jsonText, const juce::String& serial);
// The same from the file, read through the outside-input guards (a file too
// large or too deep is refused with a log line and gives no curve).
std::vector<myAData> cloudCurve (const juce::File& json, const juce::String& serial);
} // namespace ResponseCurves
