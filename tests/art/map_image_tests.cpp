// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "art/map_image.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/synthetic_images.h"

namespace zendrix {
namespace {

using test::Grey;
using test::ImageOf;
using test::PaletteOf;

constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr Rgba kClear{0, 0, 0, 0};

PaletteEntries BlackAndWhite() { return PaletteOf({kBlack, kWhite}, kBlack); }

// Entries 0..15 hold the greys 0, 17, .., 255.
PaletteEntries SixteenGreys() {
    PaletteEntries p = PaletteOf({}, kWhite);
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(17 * i);
        p.m_red[static_cast<std::size_t>(i)] = p.m_green[static_cast<std::size_t>(i)] =
            p.m_blue[static_cast<std::size_t>(i)] = v;
    }
    return p;
}

RgbaImage Filled(int width, int height, Rgba colour) {
    return {width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height), colour)};
}

RgbaImage RandomImage(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    RgbaImage image = Filled(width, height, kClear);
    for (Rgba& p : image.pixels) {
        const std::uint32_t v = random();
        p = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>((v >> 24) < 16 ? 0 : 255)};
    }
    return image;
}

TEST(BayerMatrix, HasTheUsualValues) {
    const int four[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int eight[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
    };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (x < 4 && y < 4) {
                EXPECT_EQ(BayerValue(4, x, y), four[y][x]) << " When x=" << x << " y=" << y;
            }
            EXPECT_EQ(BayerValue(8, x, y), eight[y][x]) << " When x=" << x << " y=" << y;
        }
    }
}

struct DitherCase {
    const char* name;
    PaletteEntries entries;
    Dither dither;
    RgbaImage image;
    std::vector<std::uint8_t> expected;
};

// Mid grey 128 lies nearer white than black in OKLab: grey v goes to white from v = 100 on.
// The ordered dithers add round((2·M + 1 − n²) · spread / 2n²) to each component (spread 255
// here); the diffusion's figures follow the 7/16, 3/16, 5/16, 1/16 shares by hand.
std::vector<DitherCase> DitherCases() {
    const Rgba red{200, 50, 50, 255};
    return {
        {"none: each pixel its nearest entry, transparent pixels 0",
         PaletteOf({kBlack, kWhite, MakeColorRef(255, 0, 0), MakeColorRef(0, 0, 255)}, kBlack), Dither::None,
         ImageOf(3, 2, {{250, 10, 10, 255}, {0, 0, 200, 255}, kClear, Grey(230), Grey(40), {255, 0, 0, 1}}),
         {2, 3, 0, 1, 0, 2}},
        // Grey 128 plus the 4 × 4 offsets: white where the matrix holds 6 or more (offset −24).
        {"ordered 4 × 4 on mid grey", BlackAndWhite(), Dither::Ordered4, Filled(4, 4, Grey(128)),
         {0, 1, 0, 1,
          1, 0, 1, 1,
          0, 1, 0, 1,
          1, 1, 1, 0}},
        // Grey 64 plus the 8 × 8 offsets: white where the matrix holds 41 or more (offset 38).
        {"ordered 8 × 8 on dark grey", BlackAndWhite(), Dither::Ordered8, Filled(8, 8, Grey(64)),
         {0, 0, 0, 0, 0, 0, 0, 1,
          1, 0, 1, 0, 1, 0, 1, 0,
          0, 1, 0, 0, 0, 1, 0, 0,
          1, 0, 1, 0, 1, 0, 1, 0,
          0, 0, 0, 1, 0, 0, 0, 1,
          1, 0, 1, 0, 1, 0, 1, 0,
          0, 1, 0, 0, 0, 1, 0, 0,
          1, 0, 1, 0, 1, 0, 1, 0}},
        {"ordered keeps transparent pixels 0 and clamps white", BlackAndWhite(), Dither::Ordered4,
         ImageOf(4, 1, {Grey(255), kClear, Grey(255), Grey(0)}), {1, 0, 1, 0}},
        // Row 0 left to right: 128 → white (error −127), 72 → black, 160 → white, 86 → black.
        // Row 1 right to left with the errors left by row 0: 149, 73, 157, 59.
        {"Floyd–Steinberg, rows in alternate directions", BlackAndWhite(), Dither::FloydSteinberg,
         Filled(4, 2, Grey(128)),
         {1, 0, 1, 0,
          0, 1, 0, 1}},
        // The transparent pixel drops the error it was given: the pixel after it starts afresh.
        {"Floyd–Steinberg past a transparent pixel", BlackAndWhite(), Dither::FloydSteinberg,
         ImageOf(5, 1, {Grey(128), Grey(128), kClear, Grey(128), Grey(128)}), {1, 0, 0, 1, 0}},
        // The greys cannot show (200, 50, 50): each pixel takes grey 119, and the error, limited
        // to the spread of 17, does not pile up (unlimited, the row drifts to grey 136 from x = 2).
        {"Floyd–Steinberg limits the error to the spread", SixteenGreys(), Dither::FloydSteinberg,
         Filled(8, 1, red), {7, 7, 7, 7, 7, 7, 7, 7}},
    };
}

TEST(MapImage, EachDitherOnATinyImage) {
    for (const DitherCase& c : DitherCases()) {
        SCOPED_TRACE(c.name);
        const MappedImage mapped = MapImage(c.image, c.entries, {}, c.dither);
        ASSERT_EQ(mapped.width, c.image.width);
        ASSERT_EQ(mapped.height, c.image.height);
        EXPECT_EQ(mapped.indices, c.expected);
        std::vector<std::uint8_t> alpha;
        for (const Rgba& p : c.image.pixels) alpha.push_back(p.alpha);
        EXPECT_EQ(mapped.alpha, alpha);
    }
}

// Floyd-Steinberg as its rule reads, one pixel at a time and without the mapper's shortcuts:
// each component's error in sixteenths, 7 to the pixel ahead, 3 below behind, 5 below and 1
// below ahead, rows in alternate directions, the error each pixel passes on clamped to the
// palette's spread, and what a pixel was given rounded to the nearest whole, halves up:
// floor((sum + 8) / 16). A transparent pixel takes entry 0 and passes nothing on.
std::vector<std::uint8_t> PlainFloydSteinberg(const RgbaImage& image, const PaletteEntries& entries) {
    const int spread = NearestLookup(entries).Spread();
    const int width = image.width, height = image.height;
    std::vector<std::array<int, 3>> given(std::size_t(width) * std::size_t(height), {0, 0, 0});
    const auto give = [&](int x, int y, const std::array<int, 3>& error, int weight) {
        if (x < 0 || x >= width || y >= height) return;
        for (int c = 0; c < 3; ++c) given[std::size_t(y) * std::size_t(width) + std::size_t(x)][c] += weight * error[c];
    };
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    std::vector<std::uint8_t> indices(given.size(), 0);
    for (int y = 0; y < height; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        for (int k = 0; k < width; ++k) {
            const int x = step > 0 ? k : width - 1 - k;
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const Rgba p = image.pixels[at];
            if (p.alpha == 0) continue;
            const int components[3] = {p.red, p.green, p.blue};
            int wanted[3];
            for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(components[c] + floorDiv(given[at][c] + 8, 16), 0, 255);
            const ColorRef colour = MakeColorRef(static_cast<std::uint8_t>(wanted[0]), static_cast<std::uint8_t>(wanted[1]),
                                                 static_cast<std::uint8_t>(wanted[2]));
            indices[at] = NearestEntry(entries, colour);
            const ColorRef shown = entries.ColorOf(indices[at]);
            const std::array<int, 3> error = {std::clamp(wanted[0] - RedOf(shown), -spread, spread),
                                              std::clamp(wanted[1] - GreenOf(shown), -spread, spread),
                                              std::clamp(wanted[2] - BlueOf(shown), -spread, spread)};
            give(x + step, y, error, 7);
            give(x - step, y + 1, error, 3);
            give(x, y + 1, error, 5);
            give(x + step, y + 1, error, 1);
        }
    }
    return indices;
}

// The 4 x 2 case above comes out the same under other weights or rounding; pictures of some
// size, where every pixel passes on errors of many sizes, do not.
TEST(MapImage, FloydSteinbergIsTheRuleExactly) {
    RgbaImage withHoles = synthetic::Photo(48, 32, 5);
    for (std::size_t i = 0; i < withHoles.pixels.size(); i += 37) withHoles.pixels[i].alpha = 0;
    const struct {
        const char* name;
        RgbaImage image;
        PaletteEntries entries;
    } cases[] = {
        {"a gradient in sixteen greys", synthetic::Gradient(64, 24), SixteenGreys()},
        {"a photograph in black and white", synthetic::Photo(40, 40, 2), BlackAndWhite()},
        {"a photograph in a random palette, with transparent pixels", withHoles, test::RandomPalette(4)},
        {"mid grey in black and white", Filled(33, 9, Grey(128)), BlackAndWhite()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> expected = PlainFloydSteinberg(c.image, c.entries);
        const std::vector<std::uint8_t> got = MapImage(c.image, c.entries, {}, Dither::FloydSteinberg).indices;
        ASSERT_EQ(got.size(), expected.size());
        int differences = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (got[i] != expected[i] && ++differences <= 5) {
                ADD_FAILURE() << "pixel " << i % std::size_t(c.image.width) << ", " << i / std::size_t(c.image.width)
                              << ": " << int{got[i]} << " instead of " << int{expected[i]};
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(MapImage, OnlyTheSetsEntriesAreUsed) {
    const PaletteEntries entries = test::RandomPalette(11);
    const EntrySet row = EntryRange(16, 31);
    const RgbaImage image = RandomImage(32, 16, 3);
    for (Dither dither : {Dither::None, Dither::Ordered4, Dither::Ordered8, Dither::FloydSteinberg}) {
        SCOPED_TRACE(static_cast<int>(dither));
        const std::bitset<kEntryCount> used = UsedEntries(MapImage(image, entries, row, dither));
        EXPECT_TRUE(used.any());
        EXPECT_EQ((used & ~row).count(), 0u);
    }
}

// Both ways of mapping without dither: the pixels grouped by cell, and pixel by pixel (as for
// images too large to group).
TEST(MapImage, WithoutDitherEachPixelIsItsNearestEntry) {
    const PaletteEntries entries = test::RandomPalette(5);
    const RgbaImage image = RandomImage(40, 30, 9);
    for (std::size_t grouped : {ImageMapper::kGroupedPixels, std::size_t{0}}) {
        SCOPED_TRACE(grouped);
        NearestLookup lookup(entries);
        ImageMapper mapper(image, Dither::None, grouped);
        mapper.MapRows(lookup, image.height);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const Rgba p = image.pixels[i];
            const int expected = p.alpha == 0 ? 0 : NearestEntry(entries, MakeColorRef(p.red, p.green, p.blue));
            ASSERT_EQ(mapper.Result().indices[i], expected) << " When i=" << i;
        }
    }
}

TEST(MapImage, UsedEntriesCountsOnlyVisiblePixels) {
    MappedImage mapped{3, 1, {4, 9, 4}, {255, 0, 1}};
    std::bitset<kEntryCount> expected;
    expected.set(4);
    EXPECT_EQ(UsedEntries(mapped), expected);
}

// The preview maps what it shows first and the rest after: the pieces must add up to the whole.
TEST(ImageMapper, PiecesGiveTheWhole) {
    const PaletteEntries entries = test::RandomPalette(8);
    NearestLookup lookup(entries);
    const RgbaImage image = RandomImage(23, 17, 4);
    const struct {
        const char* name;
        Dither dither;
        std::size_t grouped;
    } cases[] = {
        {"none, grouped by cell", Dither::None, ImageMapper::kGroupedPixels},
        {"none, pixel by pixel", Dither::None, 0},
        {"ordered 4 × 4", Dither::Ordered4, 0},
        {"ordered 8 × 8", Dither::Ordered8, 0},
        {"Floyd–Steinberg", Dither::FloydSteinberg, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MappedImage whole = MapImage(image, lookup, c.dither);

        ImageMapper mapper(image, c.dither, c.grouped);
        mapper.MapArea(lookup, {5, 6, 7, 4});
        for (int y = 6; y < 10; ++y) {
            for (int x = 5; x < 12; ++x) {
                ASSERT_EQ(mapper.Result().indices[whole.Offset(x, y)], whole.indices[whole.Offset(x, y)])
                    << " When x=" << x << " y=" << y;
            }
        }
        mapper.MapRows(lookup, 3);
        mapper.MapRows(lookup, 11);
        mapper.MapRows(lookup, 99);
        EXPECT_EQ(mapper.RowsDone(), image.height);
        EXPECT_EQ(mapper.Result().indices, whole.indices);
    }
}

// An ordered dither maps just the area; without dither the whole (small) image is mapped, which
// PiecesGiveTheWhole covers.
TEST(ImageMapper, AnAreaWithOrderedDitherLeavesTheRestAlone) {
    const RgbaImage image = Filled(6, 5, Grey(255));
    NearestLookup lookup(BlackAndWhite());
    ImageMapper mapper(image, Dither::Ordered4);
    mapper.MapArea(lookup, {-2, 3, 4, 9});
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const int expected = x < 2 && y >= 3 ? 1 : 0;
            EXPECT_EQ(mapper.Result().indices[mapper.Result().Offset(x, y)], expected) << " When x=" << x << " y=" << y;
        }
    }
    EXPECT_EQ(mapper.RowsDone(), 0);
}

TEST(ImageMapper, RestartMapsAgainWithANewPalette) {
    const RgbaImage image = Filled(4, 2, Grey(128));
    PaletteEntries entries = BlackAndWhite();
    NearestLookup lookup(entries);
    ImageMapper mapper(image, Dither::FloydSteinberg);
    mapper.MapRows(lookup, 2);

    entries.m_red[2] = entries.m_green[2] = entries.m_blue[2] = 128;
    lookup.Rebuild(entries);
    mapper.Restart();
    mapper.MapRows(lookup, 2);
    EXPECT_EQ(mapper.Result().indices, std::vector<std::uint8_t>(8, 2));
}

// Error diffusion keeps each pixel's answer for the next mapping: whatever happened in between
// (changes kept by the lookup or not, mapping stopped half-way, another lookup), the result is
// what a fresh mapping gives.
TEST(ImageMapper, ErrorDiffusionAfterChangesEqualsAFreshMapping) {
    const RgbaImage image = synthetic::Photo(48, 40, 6);
    PaletteEntries entries;
    std::mt19937 random(5);
    for (int i = 0; i < kEntryCount; ++i) {
        const Rgba p = image.pixels[random() % image.pixels.size()];
        entries.m_red[static_cast<std::size_t>(i)] = p.red;
        entries.m_green[static_cast<std::size_t>(i)] = p.green;
        entries.m_blue[static_cast<std::size_t>(i)] = p.blue;
    }
    for (std::size_t remembered : {ImageMapper::kRememberedPixels, std::size_t{0}}) {
        SCOPED_TRACE(remembered);
        EntrySet among;
        NearestLookup lookup(entries, among);
        ImageMapper mapper(image, Dither::FloydSteinberg, ImageMapper::kGroupedPixels, remembered);
        mapper.MapRows(lookup, image.height);

        const struct {
            const char* name;
            std::function<void(PaletteEntries&, EntrySet&)> change;
            int rows;  // how far the mapping goes before the next change
        } steps[] = {
            {"an entry the art uses moves",
             [&](PaletteEntries& p, EntrySet&) { p.m_green[mapper.Result().indices[0]] ^= 0x20; }, 40},
            {"a few entries move",
             [](PaletteEntries& p, EntrySet&) {
                 p.m_red[3] += 9;
                 p.m_blue[7] -= 30;
                 p.m_green[9] ^= 1;
             },
             40},
            {"mapped half-way after a change where the rest of the art is",
             [&](PaletteEntries& p, EntrySet&) {
                 const std::vector<std::uint8_t>& indices = mapper.Result().indices;
                 for (std::size_t i : {indices.size() - 1, indices.size() - 9, indices.size() - 200}) {
                     p.m_red[indices[i]] ^= 0x40;
                 }
             },
             17},
            {"changed again before the rest", [](PaletteEntries& p, EntrySet&) { p.m_blue[12] ^= 0x40; }, 40},
            {"nothing changes", [](PaletteEntries&, EntrySet&) {}, 40},
            {"many entries move",
             [](PaletteEntries& p, EntrySet&) {
                 for (std::size_t i = 0; i < 40; ++i) p.m_red[i] += 5;
             },
             40},
            {"a row of sixteen", [](PaletteEntries&, EntrySet& a) { a = EntryRange(16, 31); }, 40},
            {"an entry of the row moves", [](PaletteEntries& p, EntrySet&) { p.m_green[20] += 40; }, 40},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.change(entries, among);
            lookup.Rebuild(entries, among);
            mapper.Restart();
            mapper.MapRows(lookup, step.rows);
            if (step.rows < image.height) continue;
            EXPECT_EQ(mapper.Result().indices, MapImage(image, entries, among, Dither::FloydSteinberg).indices);
        }
        // A mapper handed another lookup, at the same count of builds, asks it afresh.
        PaletteEntries other = entries;
        for (int i = 0; i < kEntryCount; ++i) other.m_red[static_cast<std::size_t>(i)] ^= 0x80;
        NearestLookup another(other, among);
        while (another.Generation() < lookup.Generation()) another.Rebuild(other, among);
        mapper.Restart();
        mapper.MapRows(another, image.height);
        EXPECT_EQ(mapper.Result().indices, MapImage(image, other, among, Dither::FloydSteinberg).indices);
    }
}

// A row mapped before two changes may hold answers the first change made wrong, even in cells
// the second kept: row 1 asks for C again, but C's entry has moved away in between.
TEST(ImageMapper, AnswersFromTwoChangesAgoAreAskedAgain) {
    constexpr ColorRef A = MakeColorRef(40, 40, 40), C = MakeColorRef(200, 100, 50);
    const RgbaImage image =
        test::ImageOf(2, 2, {{40, 40, 40, 255}, {40, 40, 40, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}});
    PaletteEntries entries = PaletteOf({A, C, MakeColorRef(205, 100, 50), MakeColorRef(0, 0, 255)}, A);
    NearestLookup lookup(entries);
    ImageMapper mapper(image, Dither::FloydSteinberg);
    mapper.MapRows(lookup, 2);
    ASSERT_EQ(mapper.Result().indices, (std::vector<std::uint8_t>{0, 0, 1, 1}));

    entries.m_green[1] = 255;  // C's own entry leaves; only row 0 is mapped again
    lookup.Rebuild(entries);
    mapper.Restart();
    mapper.MapRows(lookup, 1);
    entries.m_blue[3] = 250;  // far from C: its cell is kept
    lookup.Rebuild(entries);
    mapper.Restart();
    mapper.MapRows(lookup, 2);
    EXPECT_EQ(mapper.Result().indices, (std::vector<std::uint8_t>{0, 0, 2, 2}));
}

TEST(ImageMapper, PixelsThatDoNotFillTheImageAreRefused) {
    const RgbaImage tooFew{3, 2, std::vector<Rgba>(5)};
    const RgbaImage negative{-1, 0, {}};
    for (Dither dither : {Dither::None, Dither::FloydSteinberg}) {
        EXPECT_THROW(ImageMapper(tooFew, dither), std::invalid_argument);
        EXPECT_THROW(ImageMapper(negative, dither), std::invalid_argument);
    }
}

TEST(MapImage, AnEmptyImageGivesAnEmptyResult) {
    const MappedImage mapped = MapImage(RgbaImage{}, BlackAndWhite(), {}, Dither::FloydSteinberg);
    EXPECT_EQ(mapped.width, 0);
    EXPECT_TRUE(mapped.indices.empty());
}

TEST(WithPalette, TheTableIsThePaletteAndTransparentPixelsTakeTheLowestUnusedEntry) {
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        entries.m_red[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        entries.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    std::vector<std::uint8_t> every(256);
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const struct {
        const char* name;
        std::vector<std::uint8_t> indices;
        std::vector<std::uint8_t> alpha;
        int hidden;  // the entry made transparent; -1 for none
    } cases[] = {
        {"all opaque", {0, 1, 2, 0}, {255, 255, 255, 9}, -1},
        {"entry 0 free", {1, 0, 2, 0}, {255, 0, 255, 0}, 0},
        {"entries 0 and 1 used", {1, 0, 0, 0}, {255, 255, 0, 255}, 2},
        {"a transparent pixel's own index does not count", {0, 3, 1, 1}, {255, 0, 255, 255}, 2},
        {"every entry used", every, [] {
             std::vector<std::uint8_t> a(256, 255);
             return a;
         }(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MappedImage mapped;
        mapped.width = static_cast<int>(c.indices.size());
        mapped.height = 1;
        mapped.indices = c.indices;
        mapped.alpha = c.alpha;
        const IndexedImage out = WithPalette(mapped, entries);
        EXPECT_EQ(out.width, mapped.width);
        EXPECT_EQ(out.height, 1);
        ASSERT_EQ(out.table.size(), 256u);
        for (int e = 0; e < kEntryCount; ++e) {
            const Rgba want{static_cast<std::uint8_t>(e), 0, static_cast<std::uint8_t>(255 - e),
                            static_cast<std::uint8_t>(e == c.hidden ? 0 : 255)};
            EXPECT_EQ(out.table[static_cast<std::size_t>(e)], want) << e;
        }
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            const int want = c.alpha[i] == 0 && c.hidden >= 0 ? c.hidden : c.indices[i];
            EXPECT_EQ(out.indices[i], want) << " When i=" << i;
        }
    }
}

}  // namespace
}  // namespace zendrix
