#include "FilterCurveCache.h"

#include "ResponseMath.h"

#include <algorithm>

bool FilterCurveCache::Curve::sameFilter (const Filter& f) const
{
    return b0 == f.b0 && b1 == f.b1 && b2 == f.b2 && a0 == f.a0 && a1 == f.a1 && a2 == f.a2 && rate == f.sampleRate;
}

void FilterCurveCache::sum (const std::vector<Filter>& filters, const float* frequencies, std::size_t count, float* out)
{
    computed = 0;
    if (grid.size() != count || ! std::equal (grid.begin(), grid.end(), frequencies))
    {
        // Other frequencies: no kept curve fits them.
        grid.assign (frequencies, frequencies + count);
        curves.clear();
    }

    // The curves of this sum, in the filters' order; a kept curve is taken
    // over (first looked for where it stood, as filters rarely move), the
    // others are computed. Curves no filter asks for any more are dropped.
    std::swap (previous, curves);
    curves.clear();
    std::vector<bool> taken (previous.size(), false);
    for (const auto& f : filters)
    {
        if (f.a0 + f.a1 + f.a2 == 0.0 || ! (f.sampleRate > 0.0))
            continue;   // adds 0 dB everywhere, as in ResponseMath
        const std::size_t at = curves.size();
        std::size_t found = previous.size();
        if (at < previous.size() && ! taken[at] && previous[at].sameFilter (f))
            found = at;
        for (std::size_t k = 0; found == previous.size() && k < previous.size(); ++k)
            if (! taken[k] && previous[k].sameFilter (f))
                found = k;
        if (found < previous.size())
        {
            taken[found] = true;
            curves.push_back (std::move (previous[found]));
            continue;
        }
        Curve c { f.b0, f.b1, f.b2, f.a0, f.a1, f.a2, f.sampleRate, std::vector<double> (count) };
        for (std::size_t i = 0; i < count; ++i)
            c.levels[i] = ResponseMath::filterLevelDb (f, frequencies[i]);
        curves.push_back (std::move (c));
        ++computed;
    }
    previous.clear();

    levels.assign (count, 0.0);
    for (const auto& c : curves)
        for (std::size_t i = 0; i < count; ++i)
            levels[i] += c.levels[i];
    for (std::size_t i = 0; i < count; ++i)
        out[i] = (float) levels[i];
}
