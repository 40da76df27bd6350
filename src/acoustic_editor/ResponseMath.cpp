#include "ResponseMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ResponseMath
{
namespace
{
constexpr float kPi = 3.1415927f;
// 10^(kFloorDb / 10): the smallest polynomial value taken into a logarithm.
constexpr double kFloorPower = 1e-20;

inline double polynomial (double c0, double c1, double c2, double phi)
{
    const double s = c0 + c1 + c2;
    return s * s - 4.0 * phi * (c0 * c1 + 4.0 * c0 * c2 + c1 * c2) + 16.0 * c0 * c2 * phi * phi;
}

inline bool flat (const Filter& f) { return f.a0 + f.a1 + f.a2 == 0.0; }

// A filter's response repeats beyond half its rate (a subwoofer's 12 kHz
// filters would draw the mirror of a 1 kHz notch at 11 kHz). A unit passes
// nothing of its own above that point, so the curve holds the value there.
inline double phiAt (float frequency, double sampleRate)
{
    const double f = std::min ((double) frequency, 0.5 * sampleRate);
    const double s = std::sin ((double) kPi * f / sampleRate);
    return s * s;
}

inline double guardedDb (double power)
{
    if (! (power > kFloorPower))   // also catches NaN
        return kFloorDb;
    if (! std::isfinite (power))
        return -kFloorDb;
    return 10.0 * std::log10 (power);
}
} // namespace

double filterLevelDb (const Filter& f, float frequency)
{
    if (flat (f) || ! (f.sampleRate > 0.0))
        return 0.0;
    const double phi = phiAt (frequency, f.sampleRate);
    return guardedDb (polynomial (f.b0, f.b1, f.b2, phi)) - guardedDb (polynomial (f.a0, f.a1, f.a2, phi));
}

void sumCurve (const std::vector<Filter>& filters, const float* frequencies, std::size_t count, float* out)
{
    // Units run their filters at one or two rates: phi is computed once per
    // rate and point, not once per filter.
    struct Active
    {
        double b0, b1, b2, a0, a1, a2;
        std::size_t rate;
    };
    std::vector<double> rates;
    std::vector<Active> active;
    active.reserve (filters.size());
    for (const auto& f : filters)
    {
        if (flat (f) || ! (f.sampleRate > 0.0))
            continue;
        std::size_t r = 0;
        while (r < rates.size() && rates[r] != f.sampleRate)
            ++r;
        if (r == rates.size())
            rates.push_back (f.sampleRate);
        active.push_back ({ f.b0, f.b1, f.b2, f.a0, f.a1, f.a2, r });
    }

    std::vector<double> phis (rates.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const float frequency = frequencies[i];
        for (std::size_t r = 0; r < rates.size(); ++r)
            phis[r] = phiAt (frequency, rates[r]);

        double numerator = 1.0, denominator = 1.0;
        bool safe = true;
        for (const auto& a : active)
        {
            const double phi = phis[a.rate];
            const double pb = polynomial (a.b0, a.b1, a.b2, phi);
            const double pa = polynomial (a.a0, a.a1, a.a2, phi);
            numerator *= pb;
            denominator *= pa;
            safe = safe && pb > kFloorPower && pa > kFloorPower;
        }
        const double ratio = numerator / denominator;
        if (safe && std::isnormal (numerator) && std::isnormal (denominator) && std::isnormal (ratio))
        {
            out[i] = (float) (10.0 * std::log10 (ratio));
            continue;
        }
        // A product left the range of doubles, or a filter reaches 0: sum the
        // guarded levels one by one.
        double sum = 0.0;
        for (const auto& a : active)
        {
            const double phi = phis[a.rate];
            sum += guardedDb (polynomial (a.b0, a.b1, a.b2, phi)) - guardedDb (polynomial (a.a0, a.a1, a.a2, phi));
        }
        out[i] = (float) sum;
    }
}
} // namespace ResponseMath
