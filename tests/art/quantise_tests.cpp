// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "art/quantise.h"
#include "model/oklab.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/synthetic_images.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

using testing_support::RunProgram;
using testing_support::TempFolder;

// Pillow's median cut of the same pixels, run by Debian's Python: the first `count` colours of
// the palette it makes.
std::vector<ColorRef> PillowMedianCut(const RgbaImage& image, int count, const TempFolder& folder) {
    // The image is written to the temp folder as a binary P6 PPM, which holds no alpha, so Pillow
    // quantises every pixel, including ones QuantiseColours treats as transparent.
    const auto ppm = folder / "image.ppm";
    {
        // The inner block closes the stream, so the file is complete before Python opens it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        for (const Rgba& p : image.pixels) {
            // Each channel goes out as one raw byte, red then green then blue, matching the 255
            // maximum in the header.
            out << static_cast<char>(p.red) << static_cast<char>(p.green) << static_cast<char>(p.blue);
        }
    }
    // The script reads the PPM path from argv[1] and the count from argv[2], quantises with method
    // 0 (median cut), keeps the first 3*n palette bytes and prints each colour as six hex digits,
    // separated by spaces.
    static constexpr const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "n = int(sys.argv[2])\n"
        "q = Image.open(sys.argv[1]).quantize(colors=n, method=0)\n"
        "p = q.getpalette()[:3 * n]\n"
        "print(' '.join('%02x%02x%02x' % tuple(p[i:i + 3]) for i in range(0, len(p), 3)))\n";
    // A nonzero exit status throws with Python's stderr, so the calling test fails loudly instead
    // of comparing against an empty palette.
    const auto run = RunProgram("/usr/bin/python3", {"-c", script, ppm.string(), std::to_string(count)}, folder.Path());
    if (run.status != 0) throw std::runtime_error("Pillow failed: " + run.err);
    std::vector<ColorRef> colours;
    std::istringstream words(run.out);
    for (std::string word; words >> word;) {
        // Each word is a 24-bit hex value: "ff8000" gives 0xFF8000, and shifting by 16, by 8 and
        // by 0, each cast to a byte, splits it into red 0xFF, green 0x80 and blue 0x00.
        const unsigned long v = std::stoul(word, nullptr, 16);
        colours.push_back(MakeColorRef(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v)));
    }
    return colours;
}

// Only error is compared, not colours, so QuantiseColours may choose any palette that has no more
// than count colours and represents the image no worse than Pillow's.
TEST(QuantiseColours, RepresentsTheImageAtLeastAsWellAsPillowsMedianCut) {
    const TempFolder folder("zendrix-quantise");
    const struct {
        const char* name;
        RgbaImage image;
        std::vector<int> counts;
    } cases[] = {
        {"photograph", synthetic::Photo(128, 128, 1), {2, 4, 16, 64, 256}},
        {"another photograph", synthetic::Photo(128, 96, 7), {4, 32}},
        {"gradient", synthetic::Gradient(128, 128), {4, 16, 64}},
        {"noise", synthetic::Noise(96, 96, 3), {4, 16, 256}},
        {"sprite of seven colours", synthetic::Sprite(64, 64), {2, 4}},
    };
    for (const auto& c : cases) {
        for (int count : c.counts) {
            // The trace names the picture and the count, so a failure shows which of the fifteen
            // runs it was.
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " colours");
            const std::vector<ColorRef> ours = QuantiseColours(c.image, count);
            const std::vector<ColorRef> pillows = PillowMedianCut(c.image, count, folder);
            EXPECT_LE(ours.size(), static_cast<std::size_t>(count));
            // MeanError of an empty palette is 0 (see the MeanError cases), so an empty Pillow
            // result would make the next check fail for a reason that has nothing to do with our
            // quantiser.
            ASSERT_FALSE(pillows.empty());
            EXPECT_LE(MeanError(c.image, ours), MeanError(c.image, pillows));
        }
    }
}

// Taking the vector by value and sorting the copy lets palettes be compared as sets of colours,
// whatever order QuantiseColours returns them in.
std::vector<ColorRef> Sorted(std::vector<ColorRef> colours) {
    std::sort(colours.begin(), colours.end());
    return colours;
}

TEST(QuantiseColours, AnImageOfFewerColoursKeepsThemAll) {
    const RgbaImage sprite = synthetic::Sprite(64, 64);
    std::vector<ColorRef> expected;
    // Sorting and erasing the duplicates that std::unique moves to the end leaves each distinct
    // pixel colour once; the assertion guards the fixture's seven colours.
    for (const Rgba& p : sprite.pixels) expected.push_back(MakeColorRef(p.red, p.green, p.blue));
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_EQ(expected.size(), 7u);
    // Counts equal to, above and far above seven must all give exactly the seven, with none merged
    // and none added.
    for (int count : {7, 16, 256}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Sorted(QuantiseColours(sprite, count)), expected);
    }
}

// An image of exactly N colours gives those N, whatever libimagequant would make of them: close
// colours, rare ones and ones of every sort.
TEST(QuantiseColours, AnImageOfExactlyNColoursGivesThoseColours) {
    // Each colour takes its red, green and blue from the low three bytes of one mt19937 draw, and
    // its alpha is always 255; the seed makes each case the same on every run.
    const auto colourful = [](int count, std::uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<Rgba> colours;
        for (int k = 0; k < count; ++k) {
            const std::uint32_t v = random();
            colours.push_back({std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), 255});
        }
        return colours;
    };
    const auto nearGreys = [](int count) {
        std::vector<Rgba> colours;
        // k % 7 steps red and k / 7 steps green, so sixteen greys cover red 100 to 106 and green
        // 100 to 102; k = 15, for example, gives (101, 102, 100).
        for (int k = 0; k < count; ++k) colours.push_back({std::uint8_t(100 + k % 7), std::uint8_t(100 + k / 7), 100, 255});
        return colours;
    };
    const struct {
        const char* name;
        std::vector<Rgba> colours;
    } cases[] = {
        {"two near greys", {{100, 100, 100, 255}, {101, 100, 100, 255}}},
        {"sixteen near greys", nearGreys(16)},
        {"sixteen colours of every sort", colourful(16, 1)},
        {"256 colours of every sort", colourful(256, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each colour once, the first one over most of the picture.
        RgbaImage image{64, 64, std::vector<Rgba>(64 * 64, c.colours[0])};
        // Colour k goes at pixel k * 3; with 256 colours the last one lands at pixel 765, well
        // inside the 4096 pixels.
        for (std::size_t k = 0; k < c.colours.size(); ++k) image.pixels[k * 3] = c.colours[k];
        std::vector<ColorRef> expected;
        for (const Rgba& p : c.colours) expected.push_back(MakeColorRef(p.red, p.green, p.blue));
        EXPECT_EQ(Sorted(QuantiseColours(image, static_cast<int>(c.colours.size()))), Sorted(expected));
    }
}

// Made palettes come darkest first, by OKLab L, whether libimagequant chose the colours or the
// image had no more than were asked for: zendrix-pal quantize and "Make palette from image"
// give one order.
TEST(QuantiseColours, DarkestFirst) {
    const struct {
        const char* name;
        RgbaImage image;
        int count;
    } cases[] = {
        {"photograph, 16 colours", synthetic::Photo(64, 48, 3), 16},
        {"noise, 256 colours", synthetic::Noise(64, 64, 4), 256},
        {"sprite of seven colours, all kept", synthetic::Sprite(32, 32), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ColorRef> colours = QuantiseColours(c.image, c.count);
        // More than two colours means the loop below checks at least two neighbouring pairs.
        ASSERT_GT(colours.size(), 2u);
        for (std::size_t k = 1; k < colours.size(); ++k) {
            EXPECT_LE(ToOkLab(colours[k - 1]).L, ToOkLab(colours[k]).L) << " When k=" << k;
        }
        // Reversing puts the palette in the wrong order, so this checks that SortDarkestFirst
        // reorders it back, keeping the same colours and leaving L non-decreasing.
        std::vector<ColorRef> again = colours;
        std::reverse(again.begin(), again.end());
        SortDarkestFirst(again);
        EXPECT_EQ(Sorted(again), Sorted(colours));
        for (std::size_t k = 1; k < again.size(); ++k) EXPECT_LE(ToOkLab(again[k - 1]).L, ToOkLab(again[k]).L);
    }
}

TEST(QuantiseColours, TransparentPixelsTakeNoColour) {
    RgbaImage image = synthetic::Photo(32, 32, 2);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Even pixels are fully transparent magenta, pixels with i % 4 == 1 are opaque dark and
        // the rest have alpha 7, so only alpha 0 should be left out, not faint alpha.
        const Rgba hidden{255, 0, 255, 0}, dark{10, 20, 30, 255}, faint{200, 180, 160, 7};
        image.pixels[i] = i % 2 == 0 ? hidden : (i % 4 == 1 ? dark : faint);
    }
    EXPECT_EQ(Sorted(QuantiseColours(image, 2)), Sorted({MakeColorRef(10, 20, 30), MakeColorRef(200, 180, 160)}));

    // When every pixel has alpha 0, and when the image is empty, the result is an empty palette,
    // not an exception.
    for (Rgba& p : image.pixels) p.alpha = 0;
    EXPECT_TRUE(QuantiseColours(image, 16).empty());
    EXPECT_TRUE(QuantiseColours(RgbaImage{}, 16).empty());
}

TEST(QuantiseColours, CountsOutsideTwoTo256AndShortPixelsAreRefused) {
    const RgbaImage image = synthetic::Gradient(16, 16);
    EXPECT_THROW(QuantiseColours(image, 1), std::invalid_argument);
    EXPECT_THROW(QuantiseColours(image, 257), std::invalid_argument);
    // A 4 by 4 image needs 16 pixels, so 15 pixels is refused just as counts of 1 and 257 are; the
    // two counts at the bounds, 2 and 256, are accepted.
    EXPECT_THROW(QuantiseColours(RgbaImage{4, 4, std::vector<Rgba>(15)}, 2), std::invalid_argument);
    EXPECT_EQ(QuantiseColours(image, 2).size(), 2u);
    EXPECT_EQ(QuantiseColours(image, 256).size(), 256u);
}

TEST(MeanError, NamedCases) {
    // Three pixels are visible (two black, one white); the fourth has alpha 0, so its colour 9, 9,
    // 9 should not count.
    const RgbaImage twoGreys = test::ImageOf(2, 2, {test::Grey(0), test::Grey(0), test::Grey(255), {9, 9, 9, 0}});
    // DistanceSquared is taken in OKLab, so its square root is the OKLab distance from black to
    // white.
    const double blackToWhite = std::sqrt(double{DistanceSquared(ToOkLab(MakeColorRef(0, 0, 0)),
                                                                 ToOkLab(MakeColorRef(255, 255, 255)))});
    // With black alone, the two black pixels are off by 0 and the white one by blackToWhite, so
    // the mean over the three visible pixels is blackToWhite / 3.
    const struct {
        const char* name;
        RgbaImage image;
        std::vector<ColorRef> colours;
        double expected;
    } cases[] = {
        {"the image's own colours", twoGreys, {MakeColorRef(0, 0, 0), MakeColorRef(255, 255, 255)}, 0},
        {"only black: the white third is off by black to white", twoGreys, {MakeColorRef(0, 0, 0)}, blackToWhite / 3},
        {"no colours", twoGreys, {}, 0},
        {"no visible pixel", test::ImageOf(1, 1, {{1, 2, 3, 0}}), {MakeColorRef(0, 0, 0)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MeanError(c.image, c.colours), c.expected, 1e-6);
    }
}

}  // namespace
}  // namespace zendrix
