/*
 * Turns the optimiser's JSON text into a checked result with its filters assigned to banks and
 * positions. read() loads a stream and passes its text to parse(), which insists on an object,
 * takes the crossover and the two quality numbers, then sends each filter of each group through
 * placeFilter(). Numbers are first taken as doubles and then narrowed with a range or finiteness
 * check. A bad filter is dropped alone, while unreadable input refuses the whole result.
 */
#include "WooferSystemResult.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideJson.h"
#include "outside/OutsideNumber.h"

#include <cmath>
#include <limits>

namespace
{
void logSkipped (const juce::String& why)
{
    juce::Logger::writeToLog ("Woofer-system result: " + why);
}

// Numbers of the result as the other calibration readers take them: a text
// with its "," read as ".", its leading number (0 when there is none), in
// double precision here; members that are missing or of another type give 0.
double numberOf (const juce::var& v)
{
    return OutsideNumber::readVar (v, true);
}

// The whole-number part, when the value has one that an int can hold.
bool toInt (double d, int& out)
{
    // The limits lie one beyond the int range because the cast drops the fraction: 2147483647.5
    // still fits as 2147483647, while 2147483648 is refused. The test comes before the cast, which
    // is undefined outside that range; on false, out is not written.
    if (! std::isfinite (d) || d <= (double) std::numeric_limits<int>::min() - 1.0
        || d >= (double) std::numeric_limits<int>::max() + 1.0)
        return false;
    out = (int) d;
    return true;
}

// Ties a group name to its bank and to the ndx values that bank accepts.
struct Placement
{
    const char* name;
    WooferSystemResult::Bank bank;
    int offset;       // position = ndx - offset
    // Inclusive. With the offset, room_trim takes ndx 4 to 21, lowallpass_trim 4 to 25 and the
    // other two 0 to 19.
    int lastPosition;
};

// The main bank's trims carry the unit's slot number (record + 4) as ndx.
const Placement kPlacements[] {
    { "bs_trim", WooferSystemResult::Bank::bs, 0, 19 },
    { "md_trim", WooferSystemResult::Bank::md, 0, 19 },
    { "room_trim", WooferSystemResult::Bank::room, 4, 17 },
    { "lowallpass_trim", WooferSystemResult::Bank::lowAllPass, 4, 21 },
};

// Appends one filter to the result or leaves it unchanged.
void placeFilter (const juce::String& groupName, const juce::var& filter, WooferSystemResult& out)
{
    const double fx = numberOf (filter["fx"]);
    const double db = numberOf (filter["db"]);
    const double q = numberOf (filter["q"]);
    const double ndx = numberOf (filter["ndx"]);
    const juce::var coeffs = filter["coeffs"];
    // Also ends the call for a value that is no object, such as the empty one parse() passes for a
    // group without "filters"; nothing is logged.
    if (! coeffs.isArray() || coeffs.size() != 5)
        return;

    const Placement* placement = nullptr;
    for (const auto& p : kPlacements)
        if (groupName.equalsIgnoreCase (p.name))
        {
            placement = &p;
            break;
        }
    if (placement == nullptr)
        return;

    // A missing ndx reads as 0 and is usable: it means position 0 in bs_trim and md_trim, but
    // gives -4 and is dropped in the two groups with an offset.
    int slot = 0;
    if (! toInt (ndx, slot))
    {
        logSkipped ("filter of " + groupName + " without a usable ndx; skipped");
        return;
    }
    // Widened first, as subtracting 4 from the lowest int would overflow. Example: room_trim with
    // ndx 16 goes to position 12.
    const long long position = (long long) slot - placement->offset;
    if (position < 0 || position > placement->lastPosition)
        return;

    WooferSystemResult::Placed p;
    p.bank = placement->bank;
    p.position = (int) position;
    bool finite = OutsideNumber::toFloat (fx, p.fx) && OutsideNumber::toFloat (db, p.db)
                  && OutsideNumber::toFloat (q, p.q);
    for (int i = 0; i < 5; ++i)
        finite = OutsideNumber::toFloat (numberOf (coeffs[i]), p.coeffs[i]) && finite;
    // One such number drops the whole filter, so the list holds no partly filled entry.
    if (! finite)
    {
        logSkipped ("filter ndx " + juce::String (slot) + " of " + groupName
                    + " holds a number that is not finite; skipped");
        return;
    }
    out.filters.push_back (p);
}
} // namespace

bool WooferSystemResult::isResult (const juce::var& json)
{
    return json.getDynamicObject() != nullptr;
}

int WooferSystemResult::crossoverOf (const juce::var& json)
{
    // "85,5" is read as 85.5 and gives 85. A missing member converts to 0 and returns without a
    // log line.
    int hz = 0;
    if (toInt (numberOf (json["XO_to_main"]), hz))
        return hz;
    logSkipped ("XO_to_main is not a usable number; 0 taken");
    return 0;
}

bool WooferSystemResult::read (juce::InputStream& in, WooferSystemResult& out)
{
    juce::MemoryBlock content;
    if (const auto read = OutsideFile::read (in, content); read.failed())
    {
        juce::Logger::writeToLog ("Refusing the woofer-system result: " + read.getErrorMessage());
        return false;
    }
    return parse (content.toString(), out);
}

bool WooferSystemResult::parse (const juce::String& text, WooferSystemResult& out)
{
    juce::var json;
    if (const auto parsed = OutsideJson::parse (text, json); parsed.failed())
    {
        // The refusal is logged only when check() fails the text too; otherwise the caller just
        // gets false.
        if (OutsideJson::check (text).failed())
            juce::Logger::writeToLog ("Refusing the woofer-system result: " + parsed.getErrorMessage());
        return false;
    }
    if (! isResult (json))
    {
        juce::Logger::writeToLog ("Refusing the woofer-system result: it is no JSON object");
        return false;
    }

    // Built apart and moved into out at the end, so a refusal leaves out alone and a success
    // replaces all of it, earlier filters included.
    WooferSystemResult r;
    // "targetuid" and "cal_mode" name the unit and the mode; the caller chose both.
    r.crossover = crossoverOf (json);
    // Unlike a filter, a quality number that fails does not cost anything else: it is set to 0 and
    // reading goes on.
    if (! OutsideNumber::toFloat (numberOf (json["RateFlatness"]), r.flatness))
    {
        logSkipped ("RateFlatness is not finite; 0 taken");
        r.flatness = 0.0f;
    }
    if (! OutsideNumber::toFloat (numberOf (json["RateCorrelated"]), r.correlation))
    {
        logSkipped ("RateCorrelated is not finite; 0 taken");
        r.correlation = 0.0f;
    }

    const juce::var groups = json["filtergroups"];
    // Without an array here the result is still accepted, with no filters.
    if (groups.isArray())
    {
        for (const auto& group : *groups.getArray())
        {
            const juce::String name = group["name"].toString();
            const juce::var filters = group["filters"];
            // "filters" may be an array or one bare filter object; both end in placeFilter().
            if (filters.isArray())
                for (const auto& f : *filters.getArray())
                    placeFilter (name, f, r);
            else
                placeFilter (name, filters, r);
        }
    }
    out = std::move (r);
    return true;
}
