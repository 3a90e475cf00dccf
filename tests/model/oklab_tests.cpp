#include <gtest/gtest.h>

#include "model/oklab.h"

namespace zendrix {
namespace {

// Reference values of the colour space's published conversion.
TEST(OkLabConversion, MatchesPublishedValues) {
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
        SCOPED_TRACE(c.name);
        const OkLab got = ToOkLab(c.colour);
        EXPECT_NEAR(got.L, c.expected.L, 1e-4);
        EXPECT_NEAR(got.a, c.expected.a, 1e-4);
        EXPECT_NEAR(got.b, c.expected.b, 1e-4);
    }
}

TEST(OkLabConversion, GreysHaveNoChromaAndRiseInLightness) {
    float previous = -1;
    for (int v = 0; v < 256; ++v) {
        const OkLab grey = ToOkLab(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                                   static_cast<std::uint8_t>(v));
        EXPECT_LT(Chroma(grey), 1e-4) << " When v=" << v;
        EXPECT_GT(grey.L, previous) << " When v=" << v;
        previous = grey.L;
    }
}

}  // namespace
}  // namespace zendrix
