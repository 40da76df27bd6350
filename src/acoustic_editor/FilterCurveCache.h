#pragma once

#include "network/Filter.h"

#include <cstddef>
#include <vector>

// A unit's filter sum, redone only for the filters that changed: each
// filter's level curve is kept, keyed by its six coefficients and its rate,
// and the sum adds the kept curves point by point. A slider step changes one
// filter of twenty, so one curve is computed instead of twenty.
//
// Each filter's level is the guarded one of ResponseMath::filterLevelDb; the
// sum of levels differs from ResponseMath::sumCurve (one logarithm of the
// product) only in the last bits of a float.
class FilterCurveCache
{
public:
    // The summed level of all filters at each of count frequencies, into out.
    void sum (const std::vector<Filter>& filters, const float* frequencies, std::size_t count, float* out);

    // How many filter curves the last sum had to compute.
    std::size_t computedByLastSum() const { return computed; }

private:
    struct Curve
    {
        double b0, b1, b2, a0, a1, a2, rate;
        std::vector<double> levels;

        bool sameFilter (const Filter& f) const;
    };

    std::vector<float> grid;
    std::vector<Curve> curves, previous;
    std::vector<double> levels;
    std::size_t computed = 0;
};
