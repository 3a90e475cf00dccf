// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/oklab.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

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

// The first matrix's products with every linear component value, so that a conversion adds
// three table values per cone response instead of multiplying.
struct ConeTables {
    std::array<std::array<double, 256>, 9> product{};
};

ConeTables MakeConeTables() {
    static constexpr std::array<double, 9> kToCones = {
        0.4122214708, 0.5363325363, 0.0514459929,
        0.2119034982, 0.6806995451, 0.1073969566,
        0.0883024619, 0.2817188376, 0.6299787005,
    };
    const std::array<float, 256> linear = MakeLinearTable();
    ConeTables tables;
    for (std::size_t k = 0; k < kToCones.size(); ++k) {
        for (std::size_t v = 0; v < 256; ++v) tables.product[k][v] = kToCones[k] * double{linear[v]};
    }
    return tables;
}

// The cone responses of 8-bit colours lie in [2^-17, 1] (or are 0 for black). A starting
// value for each power of two in [2^-18, 2) and each run of 1/256 of it, taken at the run's
// middle, is within 0.07 % of the cube root; one Halley step then brings it within 3e-10 (the
// float results differ from std::cbrt's by at most one unit in the last place, in about 3 % of
// colours) at a quarter of std::cbrt's cost, which matters when every pixel is converted.
constexpr int kLowestExponent = -18;
constexpr int kExponents = 19;
constexpr int kMantissaBits = 8;
constexpr std::uint64_t kFirstSeedKey = std::uint64_t(1023 + kLowestExponent) << kMantissaBits;

std::array<double, kExponents << kMantissaBits> MakeCubeRootSeeds() {
    std::array<double, kExponents << kMantissaBits> seeds{};
    for (int e = 0; e < kExponents; ++e) {
        for (int m = 0; m < (1 << kMantissaBits); ++m) {
            const double middle = std::ldexp(1.0 + (m + 0.5) / (1 << kMantissaBits), e + kLowestExponent);
            seeds[static_cast<std::size_t>((e << kMantissaBits) + m)] = std::cbrt(middle);
        }
    }
    return seeds;
}

const ConeTables kCones = MakeConeTables();
const std::array<double, kExponents << kMantissaBits> kCubeRootSeeds = MakeCubeRootSeeds();

double CubeRoot(double x) {
    if (!(x > 0)) return 0;
    const std::uint64_t key = (std::bit_cast<std::uint64_t>(x) >> (52 - kMantissaBits)) - kFirstSeedKey;
    if (key >= kCubeRootSeeds.size()) return std::cbrt(x);
    const double y = kCubeRootSeeds[key];
    const double y3 = y * y * y;
    return y * (y3 + 2 * x) / (2 * y3 + x);
}

}  // namespace

OkLab ToOkLab(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const auto& p = kCones.product;
    const double l = CubeRoot(p[0][red] + p[1][green] + p[2][blue]);
    const double m = CubeRoot(p[3][red] + p[4][green] + p[5][blue]);
    const double s = CubeRoot(p[6][red] + p[7][green] + p[8][blue]);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

ColorRef FromOkLab(const OkLab& colour) {
    const double l_ = colour.L + 0.3963377774 * colour.a + 0.2158037573 * colour.b;
    const double m_ = colour.L - 0.1055613458 * colour.a - 0.0638541728 * colour.b;
    const double s_ = colour.L - 0.0894841775 * colour.a - 1.2914855480 * colour.b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const auto encode = [](double linear) {
        const double c = std::clamp(linear, 0.0, 1.0);
        const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        return static_cast<std::uint8_t>(std::lround(v * 255));
    };
    return MakeColorRef(encode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                        encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                        encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s));
}

float Chroma(const OkLab& colour) { return std::hypot(colour.a, colour.b); }

float Hue(const OkLab& colour) { return std::atan2(colour.b, colour.a); }

}  // namespace zendrix
