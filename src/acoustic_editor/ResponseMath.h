#pragma once

#include "network/Filter.h"

#include <cstddef>
#include <vector>

// The magnitude response of the display biquads, in the closed form that needs
// no complex arithmetic: with phi = sin^2(pi f / fs) and
//   P(c0, c1, c2) = (c0 + c1 + c2)^2 - 4 phi (c0 c1 + 4 c0 c2 + c1 c2) + 16 c0 c2 phi^2,
// a filter's level is 10 log10 P(b) - 10 log10 P(a) dB. A filter whose
// denominator coefficients sum to 0 (the flat display filter) adds 0 dB; a
// polynomial that reaches 0 (an infinitely deep notch) is held at -200 dB
// rather than taking the logarithm of 0.
namespace ResponseMath
{
constexpr double kFloorDb = -200.0;

// One filter's level in dB at frequency f.
double filterLevelDb (const Filter& filter, float frequency);

// The summed level of all filters at each of count frequencies, into out.
// One logarithm per point: the polynomials of all filters are multiplied.
void sumCurve (const std::vector<Filter>& filters, const float* frequencies, std::size_t count, float* out);
} // namespace ResponseMath
