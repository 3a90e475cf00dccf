// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "model/oklab.h"

#include <cmath>

namespace zendrix {
namespace {

// Reference values of the colour space's published conversion.
TEST(OkLabConversion, MatchesPublishedValues) {
    // Each case pairs an 8-bit colour with its expected L, a, b. The 1e-4 tolerance lets
    // single-precision results match the published figures, which are given to six decimals.
    const struct {
        const char* name;
        ColorRef colour;
        OkLab expected;
    } cases[] = {
        {"black", MakeColorRef(0, 0, 0), {0.0f, 0.0f, 0.0f}},
        {"white", MakeColorRef(255, 255, 255), {1.0f, 0.0f, 0.0f}},
        {"red", MakeColorRef(255, 0, 0), {0.627955f, 0.224863f, 0.125846f}},
        {"green", MakeColorRef(0, 255, 0), {0.866440f, -0.233888f, 0.179498f}},
        {"blue", MakeColorRef(0, 0, 255), {0.452014f, -0.032457f, -0.311528f}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the case name to every failure raised inside this iteration.
        SCOPED_TRACE(c.name);
        const OkLab got = ToOkLab(c.colour);
        EXPECT_NEAR(got.L, c.expected.L, 1e-4);
        EXPECT_NEAR(got.a, c.expected.a, 1e-4);
        EXPECT_NEAR(got.b, c.expected.b, 1e-4);
    }
}

// Every one of the 256 greys must have chroma below 1e-4, and L must rise strictly from each grey
// to the next.
TEST(OkLabConversion, GreysHaveNoChromaAndRiseInLightness) {
    // Starting at -1 lets v=0, whose L is about 0, pass the strictly-greater check.
    float previous = -1;
    for (int v = 0; v < 256; ++v) {
        const OkLab grey = ToOkLab(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                   static_cast<std::uint8_t>(v));
        EXPECT_LT(Chroma(grey), 1e-4) << " When v=" << v;
        EXPECT_GT(grey.L, previous) << " When v=" << v;
        previous = grey.L;
    }
}

// The conversion takes cube roots its own faster way; it must agree with the textbook
// formula, computed here in double precision with the library's cube root.
TEST(OkLabConversion, AgreesWithTheFormulaInDoublePrecision) {
    // This is the sRGB decoding curve. Values at or below 0.04045 use the linear segment, and the
    // rest use the 2.4 power. For example, v=255 gives c=1 and ((1+0.055)/1.055)^2.4 = 1.
    const auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red steps by 3 and green by 5, and every blue is tried: 86 × 52 × 256 = 1,144,832 colours.
    // ASSERT stops at the first mismatch so one fault does not flood the log.
    for (int red = 0; red < 256; red += 3) {
        for (int green = 0; green < 256; green += 5) {
            for (int blue = 0; blue < 256; blue += 1) {
                const double r = linear(red), g = linear(green), b = linear(blue);
                // l, m and s are cube roots of the rows of the linear-RGB-to-cone matrix. The
                // expected L, a and b below mix them with the second matrix.
                const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
                const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
                const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
                const OkLab got = ToOkLab(MakeColorRef(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                       static_cast<std::uint8_t>(blue)));
                // A 2e-7 tolerance is close to float precision for values near 1, so the faster
                // cube root must be almost exact.
                ASSERT_NEAR(got.L, 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 2e-7)
                    << " When rgb=" << red << "," << green << "," << blue;
                ASSERT_NEAR(got.a, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s, 2e-7)
                    << " When rgb=" << red << "," << green << "," << blue;
                ASSERT_NEAR(got.b, 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s, 2e-7)
                    << " When rgb=" << red << "," << green << "," << blue;
            }
        }
    }
}

// Converting to OkLab and back must return the identical 8-bit colour for each sampled colour,
// using steps of 5, 3 and 7.
TEST(OkLabConversion, BackToSrgbGivesTheColourAgain) {
    for (int red = 0; red < 256; red += 5) {
        for (int green = 0; green < 256; green += 3) {
            for (int blue = 0; blue < 256; blue += 7) {
                const ColorRef colour = MakeColorRef(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                     static_cast<std::uint8_t>(blue));
                ASSERT_EQ(FromOkLab(ToOkLab(colour)), colour) << " When rgb=" << red << "," << green << "," << blue;
            }
        }
    }
}

// In these cases each channel ends at 0 or 255, never wrapping: values beyond white, below black
// or past pure red come back as white, black and red.
TEST(OkLabConversion, BackToSrgbKeepsOutOfGamutValuesInRange) {
    const struct {
        const char* name;
        OkLab value;
        ColorRef expected;
    } cases[] = {
        {"lighter than white", {1.5f, 0, 0}, MakeColorRef(255, 255, 255)},
        {"darker than black", {-0.2f, 0, 0}, MakeColorRef(0, 0, 0)},
        {"redder than red", {0.63f, 0.4f, 0.13f}, MakeColorRef(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromOkLab(c.value), c.expected);
    }
}

}  // namespace
}  // namespace zendrix
