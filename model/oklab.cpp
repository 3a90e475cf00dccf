#include "model/oklab.h"

#include <array>
#include <cmath>

namespace zendrix {

namespace {

// The sRGB transfer function undone, once per component value.
std::array<float, 256> MakeLinearTable() {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double c = v / 255.0;
        table[static_cast<std::size_t>(v)] =
            static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return table;
}

const std::array<float, 256> kLinear = MakeLinearTable();

}  // namespace

OkLab ToOkLab(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const double r = kLinear[red];
    const double g = kLinear[green];
    const double b = kLinear[blue];
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

float Chroma(const OkLab& colour) { return std::hypot(colour.a, colour.b); }

float Hue(const OkLab& colour) { return std::atan2(colour.b, colour.a); }

}  // namespace zendrix
