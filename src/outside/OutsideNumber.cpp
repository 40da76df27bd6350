#include "OutsideNumber.h"

#include <cmath>
#include <limits>

bool OutsideNumber::toFloat (double value, float& out)
{
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return false;
    out = (float) value;
    return true;
}
