#pragma once

#include "SimFrameCodec.h"

#include <cstdint>
#include <cstring>

// Numbers as the decoded frames carry them. The callers check the frame's
// length first; these read the bytes they are told to.
namespace sim
{
// n bytes (1..4) from `at` on, most significant first.
inline uint32_t bigEndian (const Bytes& f, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | f[at + (size_t) i];
    return v;
}

// A 24-bit two's-complement value.
inline int32_t signed24 (uint32_t v) { return (v & 0x800000) != 0 ? (int32_t) v - 0x1000000 : (int32_t) v; }
// The 24-bit two's-complement value of bytes at..at+2.
inline int32_t signed24 (const Bytes& f, size_t at) { return signed24 (bigEndian (f, at, 3)); }

// A single-precision float, least significant byte first.
inline float littleEndianFloat (const Bytes& f, size_t at)
{
    const uint32_t bits = (uint32_t) f[at] | ((uint32_t) f[at + 1] << 8) | ((uint32_t) f[at + 2] << 16)
                          | ((uint32_t) f[at + 3] << 24);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}
} // namespace sim
