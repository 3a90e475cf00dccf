// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "model/palette.h"

namespace zendrix {

// A colour in OKLab: L is perceived lightness (0 black .. 1 white), a and b the green-red and
// blue-yellow axes. Straight-line distance here follows perceived difference far better than
// in RGB, so every "nearest colour" and every lightness or hue order uses it.
struct OkLab {
    float L = 0;
    float a = 0;
    float b = 0;

    bool operator==(const OkLab&) const = default;
};

// From 8-bit sRGB components: the sRGB transfer function first, then the two matrices.
OkLab ToOkLab(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
inline OkLab ToOkLab(ColorRef colour) { return ToOkLab(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

// The 8-bit sRGB colour nearest to an OKLab value: back through the matrices, each component
// kept within 0..255 and rounded.
ColorRef FromOkLab(const OkLab& colour);

inline float DistanceSquared(const OkLab& p, const OkLab& q) {
    const float dL = p.L - q.L;
    const float da = p.a - q.a;
    const float db = p.b - q.b;
    return dL * dL + da * da + db * db;
}

// Chroma (distance from the grey axis) and hue angle in radians, -pi..pi.
float Chroma(const OkLab& colour);
float Hue(const OkLab& colour);

}  // namespace zendrix
