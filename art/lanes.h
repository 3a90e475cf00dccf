// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>

namespace zendrix::lanes {

// Four lanes at once, through the compilers' vector extensions (SSE2 on x86-64, NEON on ARM).
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

inline Float4 Load(const float* v) {
    Float4 r;
    std::memcpy(&r, v, sizeof r);
    return r;
}
inline Int4 Load(const std::int32_t* v) {
    Int4 r;
    std::memcpy(&r, v, sizeof r);
    return r;
}
inline Float4 Select(Int4 mask, Float4 yes, Float4 no) {
    return reinterpret_cast<Float4>((reinterpret_cast<Int4>(yes) & mask) | (reinterpret_cast<Int4>(no) & ~mask));
}
inline Int4 Select(Int4 mask, Int4 yes, Int4 no) { return (yes & mask) | (no & ~mask); }

}  // namespace zendrix::lanes
