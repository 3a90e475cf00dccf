// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "art/tile_map.h"
#include "tests/art/art_fixtures.h"

namespace zendrix {
namespace {

// Returns a reference to the machine MachineNamed finds for the word, so every case can hold it as
// const Machine&; each name used here must be one MachineNamed knows.
const Machine& Named(const char* word) { return *MachineNamed(word); }

// Every tile's sub-palette and every pixel's entry, found the slow way: each tile mapped to each
// sub-palette by measuring every entry, with the dither written out again here, its error summed, the
// least error winning, the lowest sub-palette of equal ones.
struct BruteForce {
    // One sub-palette per tile, in row-then-column order (row * columns + column), the same order
    // ExpectSameAsBruteForce uses to index it.
    std::vector<int> subPalettes;
    // The winning sub-palette's error for the same tile: OKLab distances summed over opaque
    // pixels, plus one per transparent pixel where colour zero is neither transparent nor the
    // backdrop.
    std::vector<double> errors;
    // One entry per pixel in the image's row-major order, starting at 0 and then filled tile by
    // tile.
    std::vector<std::uint8_t> indices;
};

// NearestEntry over OKLab values worked out once: measuring every entry of the set, the first of
// the nearest.
std::uint8_t Nearest(const std::vector<OkLab>& labs, const std::vector<std::size_t>& among, ColorRef colour) {
    // Starts from the first member and replaces it only on a strictly smaller distance, so of
    // equal distances the earliest member wins; `among` must not be empty.
    const OkLab target = ToOkLab(colour);
    std::size_t best = among.front();
    for (const std::size_t e : among) {
        if (DistanceSquared(target, labs[e]) < DistanceSquared(target, labs[best])) best = e;
    }
    // The entry number itself becomes the pixel's value, since labs is indexed by entry and not by
    // position in `among`.
    return static_cast<std::uint8_t>(best);
}

// Maps one tile, with top-left (x0, y0) and width × height already clipped to the image, to
// entries from `among`; error diffusion stays inside the tile and never crosses into a neighbour.
std::vector<std::uint8_t> TileEntries(const RgbaImage& image, const PaletteEntries& shown, const std::vector<OkLab>& labs,
                                      const std::vector<std::size_t>& among, int spread, std::uint8_t zero, Dither dither, int x0, int y0, int width, int height) {
    // Row-major within the tile, width entries per row.
    std::vector<std::uint8_t> entries(std::size_t(width) * std::size_t(height));
    const auto at = [&](int x, int y) -> std::uint8_t& { return entries[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    if (dither != Dither::FloydSteinberg) {
        // n is the Bayer matrix size; None also takes 8 here, but its offset stays 0.
        const int n = dither == Dither::Ordered4 ? 4 : 8;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba p = image.At(x0 + x, y0 + y);
                int offset = 0;
                if (dither != Dither::None) {
                    // (value + 1/2) / n² − 1/2 of the spread, halves away from zero.
                    const double exact = ((BayerValue(n, (x0 + x) % n, (y0 + y) % n) + 0.5) / (n * n) - 0.5) * spread;
                    offset = static_cast<int>(std::lround(exact));
                }
                // One offset goes to all three channels, each clamped to 0..255; only alpha 0
                // takes `zero`, so a pixel with alpha 128 is mapped like an opaque one.
                at(x, y) = p.alpha == 0 ? zero
                                        : Nearest(labs, among, MakeColorRef(clamp(p.red + offset), clamp(p.green + offset), clamp(p.blue + offset)));
            }
        }
        return entries;
    }
    // Error in sixteenths waiting at each pixel of the tile, and one row below it.
    std::vector<std::array<int, 3>> error(std::size_t(width) * std::size_t(height + 1));
    // Null off the left or right edge only; y is not checked, so callers must keep y at most
    // height.
    const auto waiting = [&](int x, int y) -> std::array<int, 3>* {
        if (x < 0 || x >= width) return nullptr;
        return &error[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    };
    for (int y = 0; y < height; ++y) {
        // A serpentine scan chosen by the image row, not the tile row: even rows run left to
        // right, odd rows right to left, so every tile on a row runs the same way.
        const bool rightward = (y0 + y) % 2 == 0;
        for (int k = 0; k < width; ++k) {
            const int x = rightward ? k : width - 1 - k;
            const Rgba p = image.At(x0 + x, y0 + y);
            // A transparent pixel takes `zero` and neither uses nor passes on error.
            if (p.alpha == 0) {
                at(x, y) = zero;
                continue;
            }
            const std::array<int, 3>& e = *waiting(x, y);
            // (e + 8) >> 4 turns sixteenths into whole levels, rounding to nearest with halves
            // going up: 24 gives 2 and −8 gives 0.
            const int wanted[3] = {std::clamp(p.red + ((e[0] + 8) >> 4), 0, 255), std::clamp(p.green + ((e[1] + 8) >> 4), 0, 255),
                                   std::clamp(p.blue + ((e[2] + 8) >> 4), 0, 255)};
            const std::uint8_t entry =
                Nearest(labs, among, MakeColorRef(std::uint8_t(wanted[0]), std::uint8_t(wanted[1]), std::uint8_t(wanted[2])));
            at(x, y) = entry;
            // The error is measured against the colour the entry shows with the backdrop applied,
            // not the raw palette.
            const int got[3] = {shown.m_red[entry], shown.m_green[entry], shown.m_blue[entry]};
            const int dx = rightward ? 1 : -1;
            for (int c = 0; c < 3; ++c) {
                // Each channel's error is capped at ±spread: with wanted 200, got 120 and spread
                // 30, q is 30.
                const int q = std::clamp(wanted[c] - got[c], -spread, spread);
                // The 7/16 share goes ahead only to a pixel inside the tile that is opaque; the
                // shares for the row below are added whatever the alpha there, and a transparent
                // pixel simply never reads them.
                if (auto* w = waiting(x + dx, y); w != nullptr && image.At(x0 + x + dx, y0 + y).alpha != 0) (*w)[c] += 7 * q;
                if (auto* w = waiting(x - dx, y + 1)) (*w)[c] += 3 * q;
                (*waiting(x, y + 1))[c] += 5 * q;
                if (auto* w = waiting(x + dx, y + 1)) (*w)[c] += q;
            }
        }
    }
    return entries;
}

// For each tile, maps it fully with every sub-palette and keeps the least summed error, the lowest
// sub-palette winning ties, as the comment on BruteForce describes.
BruteForce MapByBruteForce(const RgbaImage& image, const Machine& machine, TileSize tile, Dither dither,
                           const PaletteEntries& entries) {
    // The backdrop is applied once, so distances, diffusion and the error sums all use the colours
    // the machine shows.
    const PaletteEntries shown = machine.WithBackdrop(entries);
    // Rounded-up divisions: 21 pixels with 8-pixel tiles give 3 columns, the last one 5 wide.
    const int columns = (image.width + tile.width - 1) / tile.width, rows = (image.height + tile.height - 1) / tile.height;
    BruteForce result;
    result.indices.assign(image.pixels.size(), 0);
    std::vector<int> spreads;
    std::vector<std::vector<std::size_t>> members(std::size_t(machine.layout.count));
    for (int s = 0; s < machine.layout.count; ++s) {
        // Each sub-palette's spread comes from NearestLookup over its shown entries; members are
        // pushed in ascending entry order, which Nearest's tie rule turns into "lowest entry
        // wins".
        spreads.push_back(NearestLookup(shown, machine.ShownEntries(s)).Spread());
        for (std::size_t e = 0; e < kEntryCount; ++e) {
            if (machine.ShownEntries(s).test(e)) members[std::size_t(s)].push_back(e);
        }
    }
    std::vector<OkLab> labs;
    // OKLab values for every entry, shown or not, indexed by entry number.
    for (int e = 0; e < kEntryCount; ++e) labs.push_back(ToOkLab(shown.ColorOf(e)));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int x0 = column * tile.width, y0 = row * tile.height;
            // Clips edge tiles: with x0 = 16 on a 21-wide image, width is min(8, 5) = 5.
            const int width = std::min(tile.width, image.width - x0), height = std::min(tile.height, image.height - y0);
            int best = -1;
            double bestError = 0;
            std::vector<std::uint8_t> bestEntries;
            for (int s = 0; s < machine.layout.count; ++s) {
                // Colour 0 of sub-palette s, which transparent pixels take.
                const auto zero = static_cast<std::uint8_t>(machine.layout.FirstEntry(s));
                const std::vector<std::uint8_t> tileEntries =
                    TileEntries(image, shown, labs, members[std::size_t(s)], spreads[std::size_t(s)], zero, dither, x0, y0, width, height);
                double error = 0;
                int transparent = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const Rgba p = image.At(x0 + x, y0 + y);
                        if (p.alpha == 0) {
                            ++transparent;
                            continue;
                        }
                        const std::uint8_t e = tileEntries[std::size_t(y * width + x)];
                        // The distance is the square root of the squared OKLab distance, summed
                        // over the tile's opaque pixels.
                        error += std::sqrt(DistanceSquared(ToOkLab(p.red, p.green, p.blue), labs[e]));
                    }
                }
                // Each transparent pixel costs 1 where sub-palette s cannot show it as transparent
                // and colour zero is not the backdrop, so a sub-palette that can show it costs
                // less.
                if (!machine.ColourZeroTransparent(s) && machine.colourZero != ColourZero::Backdrop) error += transparent;
                // best < 0 takes the first sub-palette tried; the strict < then keeps the
                // lowest-numbered of equal errors.
                if (best < 0 || error < bestError) {
                    best = s;
                    bestError = error;
                    bestEntries = tileEntries;
                }
            }
            // Pushed in row-then-column order, matching k in ExpectSameAsBruteForce.
            result.subPalettes.push_back(best);
            result.errors.push_back(bestError);
            // Only the tile's own clipped pixels are written.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    result.indices[std::size_t(y0 + y) * std::size_t(image.width) + std::size_t(x0 + x)] =
                        bestEntries[std::size_t(y * width + x)];
                }
            }
        }
    }
    return result;
}

// Checks each tile's sub-palette and error, then every pixel's entry; each ASSERT_EQ ends the
// check at the first mismatch.
void ExpectSameAsBruteForce(const TileMapper& mapper, const BruteForce& expected, const RgbaImage& image) {
    for (int row = 0; row < mapper.Rows(); ++row) {
        for (int column = 0; column < mapper.Columns(); ++column) {
            const std::size_t k = std::size_t(row) * std::size_t(mapper.Columns()) + std::size_t(column);
            ASSERT_EQ(mapper.SubPaletteOfTile(column, row), expected.subPalettes[k]) << " When column=" << column << " row=" << row;
            // Doubles compared exactly, so the mapper must produce the same sum in every bit.
            ASSERT_EQ(mapper.TileError(column, row), expected.errors[k]) << " When column=" << column << " row=" << row;
        }
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.width) + std::size_t(x);
            ASSERT_EQ(mapper.Result().indices[i], expected.indices[i]) << " When x=" << x << " y=" << y;
        }
    }
}

// Patches of near-flat colour, a gradient, noise and a few transparent pixels: tiles that want
// different sub-palettes, and tiles that could go either way.
RgbaImage TestArt(int width, int height, std::uint32_t seed) {
    // Seeded, so a case's art is the same on every run.
    std::mt19937 random(seed);
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
    const Rgba patches[] = {{200, 40, 40, 255}, {40, 160, 60, 255}, {30, 40, 200, 255}, {230, 220, 90, 255}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba& p = image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // Diagonal bands of 5 columns by 4 rows: regions 0–3 are patches, 4 a gradient, 5
            // noise; x = 12, y = 9 gives (2 + 2) % 6 = 4, the gradient.
            const int region = (x / 5 + y / 4) % 6;
            if (region < 4) {
                const Rgba base = patches[region];
                // A jitter from −15 to 15 shifts red and green alike; blue stays the patch's.
                const int jitter = static_cast<int>(random() % 31) - 15;
                p = {static_cast<std::uint8_t>(std::clamp(base.red + jitter, 0, 255)),
                     static_cast<std::uint8_t>(std::clamp(base.green + jitter, 0, 255)), base.blue, 255};
            } else if (region == 4) {
                // Red runs from 0 at the left edge to just under 255 at the right, green likewise
                // downwards.
                p = {static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height), 128, 255};
            } else {
                const std::uint32_t v = random();
                p = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16), 255};
            }
            // About one pixel in 9 is fully transparent; of the rest about one in 13 gets alpha
            // 128, which mapping treats as opaque.
            if (random() % 9 == 0) p.alpha = 0;
            else if (random() % 13 == 0) p.alpha = 128;
        }
    }
    return image;
}

// Random colours, with sub-palette 3 a copy of sub-palette 0 (ties between them: 0 must win) and
// a few colours taken from the art.
PaletteEntries TestPalette(const Machine& machine, std::uint32_t seed) {
    // Sub-palette 3 is copied from 0 only on machines with more than three sub-palettes.
    PaletteEntries entries = test::RandomPalette(seed);
    const int size = machine.layout.size;
    for (int c = 0; c < size && machine.layout.count > 3; ++c) {
        const auto to = std::size_t(3 * size + c), from = std::size_t(c);
        entries.m_red[to] = entries.m_red[from];
        entries.m_green[to] = entries.m_green[from];
        entries.m_blue[to] = entries.m_blue[from];
    }
    const ColorRef picked[] = {MakeColorRef(200, 40, 40), MakeColorRef(40, 160, 60), MakeColorRef(30, 40, 200)};
    for (std::size_t k = 0; k < 3; ++k) {
        // Entry 1 of sub-palettes 1, 2 and 3 takes the first three patch colours, so some tiles
        // find a near match; this runs after the copy, so its write to sub-palette 3 is the one
        // that remains.
        const auto e = std::size_t(machine.layout.FirstEntry(static_cast<int>(k + 1)) + 1);
        entries.m_red[e] = RedOf(picked[k]);
        entries.m_green[e] = GreenOf(picked[k]);
        entries.m_blue[e] = BlueOf(picked[k]);
    }
    return entries;
}

// One combination of machine, tile size, dither and image size.
struct Case {
    const char* machine;
    TileSize tile;
    Dither dither;
    int width, height;
};

// Label for SCOPED_TRACE; the dither appears as its integer value.
std::string Name(const Case& c) {
    return std::string(c.machine) + " " + std::to_string(c.tile.width) + "x" + std::to_string(c.tile.height) + " dither " +
           std::to_string(static_cast<int>(c.dither)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
}

// Image sizes that are not multiples of the tile size give clipped edge tiles; 1×1 tiles and 64×1
// strips test the extremes.
const Case kCases[] = {
    {"gba", {8, 8}, Dither::None, 21, 13},
    {"gba", {8, 8}, Dither::FloydSteinberg, 21, 13},
    {"gba", {8, 8}, Dither::Ordered4, 21, 13},
    {"gba", {4, 4}, Dither::Ordered8, 18, 11},
    {"gba", {16, 16}, Dither::FloydSteinberg, 35, 20},
    {"mega-drive", {8, 16}, Dither::None, 20, 33},
    {"mega-drive", {3, 5}, Dither::FloydSteinberg, 20, 17},
    {"nes", {8, 8}, Dither::None, 24, 17},
    {"nes", {16, 16}, Dither::FloydSteinberg, 33, 18},
    {"gbc", {8, 8}, Dither::None, 24, 16},
    {"gbc", {8, 8}, Dither::FloydSteinberg, 24, 16},
    {"master-system", {1, 1}, Dither::None, 9, 7},
    {"snes", {64, 1}, Dither::FloydSteinberg, 70, 3},
};

TEST(TileMapper, EveryTileAndPixelAsABruteForceSearchGivesThem) {
    // Rises by one per case, so cases differ, while a case's art and palette share one seed.
    std::uint32_t seed = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c));
        const Machine& machine = Named(c.machine);
        const RgbaImage image = TestArt(c.width, c.height, seed);
        const PaletteEntries entries = TestPalette(machine, seed++);
        // Every other case works its OKLab values out each time, as for a large image.
        TileMapper mapper(image, machine, c.tile, c.dither, seed % 2 == 0 ? 0 : TileMapper::kCachedPixels);
        // Not done before any palette is set.
        EXPECT_FALSE(mapper.Done());
        mapper.SetPalette(entries);
        mapper.MapAll();
        EXPECT_TRUE(mapper.Done());
        ExpectSameAsBruteForce(mapper, MapByBruteForce(image, machine, c.tile, c.dither, entries), image);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const std::uint8_t e = mapper.Result().indices[i];
            // SubPaletteAt takes pixel coordinates, unlike SubPaletteOfTile, which takes tile
            // coordinates.
            const int s = mapper.SubPaletteAt(static_cast<int>(i % std::size_t(c.width)), static_cast<int>(i / std::size_t(c.width)));
            // Every pixel's entry lies in its tile's sub-palette.
            ASSERT_EQ(machine.layout.SubPaletteOf(e), s) << " When i=" << i;
            if (image.pixels[i].alpha == 0) {
                ASSERT_EQ(e, machine.layout.FirstEntry(s)) << " When i=" << i;  // colour 0 of its tile's sub-palette
            } else {
                // An opaque pixel only takes entries its sub-palette shows.
                ASSERT_TRUE(machine.ShownEntries(s).test(e)) << " When i=" << i;
            }
        }
    }
}

// After each change of one or a few entries (colour 0 too, which on the NES is every
// sub-palette's), what the mapper gives is what mapping afresh gives; partly mapped areas and
// changes that come before the rest was mapped included.
TEST(TileMapper, AfterChangesTheSameAsMappingAfresh) {
    // Seeds start at 40, so this test's art and palettes differ from the first test's.
    std::uint32_t seed = 40;
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c));
        const Machine& machine = Named(c.machine);
        const RgbaImage image = TestArt(c.width, c.height, seed);
        PaletteEntries entries = TestPalette(machine, seed++);
        std::mt19937 random(seed);
        TileMapper mapper(image, machine, c.tile, c.dither);
        mapper.SetPalette(entries);
        mapper.MapAll();
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // Every fourth step changes three entries, the others one.
            const int changes = step % 4 == 3 ? 3 : 1;
            for (int k = 0; k < changes; ++k) {
                // Step 5 always changes entry 0; the rest pick among the entries the layout uses.
                const auto e = std::size_t(step == 5 ? 0 : random() % std::uint32_t(machine.layout.EntriesUsed()));
                // Half of them towards a pixel's colour, so that tiles move.
                const Rgba p = image.pixels[random() % image.pixels.size()];
                // Every step draws from `random` in a fixed order, so the whole sequence of
                // changes repeats from run to run.
                const bool toArt = random() % 2 == 0;
                entries.m_red[e] = toArt ? p.red : static_cast<std::uint8_t>(random());
                entries.m_green[e] = toArt ? p.green : static_cast<std::uint8_t>(random());
                entries.m_blue[e] = toArt ? p.blue : static_cast<std::uint8_t>(random());
            }
            mapper.SetPalette(entries);
            // Steps 1, 4, 7 and 10 first map only a small area; step 4 then skips the full map, so
            // step 5's change arrives while most tiles are still unmapped.
            if (step % 3 == 1) {
                mapper.MapArea({c.width / 3, c.height / 3, c.width / 3 + 1, 2});
                if (step == 4) continue;  // a change before the rest is mapped
            }
            mapper.MapAll();
            ExpectSameAsBruteForce(mapper, MapByBruteForce(image, machine, c.tile, c.dither, entries), image);
        }
    }
}

// Tiles of flat colours, each a colour of its own sub-palette: a change of one entry that no
// tile shows measures a handful of tiles, and only the tiles whose pixels change are reported.
TEST(TileMapper, TheWorkFollowsWhatTheChangeReaches) {
    // Each 8×8 tile gets (tile column + 8 · tile row) % 16 as its sub-palette, so 64 tiles use
    // each of the 16 sub-palettes four times.
    const Machine& gba = Named("gba");
    PaletteEntries entries = test::RandomPalette(5);
    RgbaImage image{64, 64, std::vector<Rgba>(64 * 64)};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int s = (x / 8 + 8 * (y / 8)) % 16;
            // Pixels cycle diagonally through entries 1 to 3 of their tile's sub-palette; entry 0
            // never appears.
            const auto e = std::size_t(s * 16 + 1 + (x + y) % 3);
            image.pixels[std::size_t(y * 64 + x)] = {entries.m_red[e], entries.m_green[e], entries.m_blue[e], 255};
        }
    }
    TileMapper mapper(image, gba, {8, 8}, Dither::None);
    mapper.SetPalette(entries);
    mapper.MapAll();
    // The first full map reports all 64 tiles as changed.
    EXPECT_EQ(mapper.TakeChangedTiles().size(), 64u);
    for (int tile = 0; tile < 64; ++tile) EXPECT_EQ(mapper.SubPaletteOfTile(tile % 8, tile / 8), (tile % 8 + 8 * (tile / 8)) % 16);

    const std::uint64_t before = mapper.Measured();
    // Entry 9 of sub-palette 5; pixels use only entries 1 to 3.
    entries.m_red[5 * 16 + 9] ^= 0x40;  // an entry no pixel shows
    mapper.SetPalette(entries);
    mapper.MapAll();
    // Measured counts measurement work, and the change may cost no more than 8 more.
    EXPECT_LE(mapper.Measured() - before, 8u);  // the four tiles of sub-palette 5, and a few more
    EXPECT_TRUE(mapper.TakeChangedTiles().empty());

    // An entry that a tile shows, moved far: that sub-palette's four tiles change, nothing else.
    entries.m_green[7 * 16 + 2] ^= 0x80;
    mapper.SetPalette(entries);
    mapper.MapAll();
    std::vector<int> changed = mapper.TakeChangedTiles();
    // Every reported tile belongs to sub-palette 7.
    for (int tile : changed) EXPECT_EQ((tile % 8 + 8 * (tile / 8)) % 16, 7) << " When tile=" << tile;
    EXPECT_FALSE(changed.empty());
}

TEST(TileMapper, RefusesWhatItCannotMap) {
    const RgbaImage image = test::ImageOf(2, 1, {test::Grey(1), test::Grey(2)});
    // The 15-bit machine is refused.
    EXPECT_THROW(TileMapper(image, Named("15-bit"), {8, 8}, Dither::None), std::invalid_argument);
    // A zero tile width is refused.
    EXPECT_THROW(TileMapper(image, Named("gba"), {0, 8}, Dither::None), std::invalid_argument);
    // A tile height of 65 is refused.
    EXPECT_THROW(TileMapper(image, Named("gba"), {8, 65}, Dither::None), std::invalid_argument);
    const RgbaImage broken{3, 3, std::vector<Rgba>(4)};
    // Four pixels for a 3×3 image is refused.
    EXPECT_THROW(TileMapper(broken, Named("gba"), {8, 8}, Dither::None), std::invalid_argument);
    // A 64×64 tile on a 2×1 image is accepted.
    TileMapper mapper(image, Named("gba"), {64, 64}, Dither::None);
    // With no palette set, MapAll leaves the mapper not done.
    mapper.MapAll();  // nothing to map to yet
    EXPECT_FALSE(mapper.Done());
}

TEST(TiledWithPalette, TheMachinesViewOfThePaletteWithColourZeroTransparentWhereItShowsNothing) {
    const MappedImage mapped{2, 1, {0, 5}, {0, 255}};
    // A default-constructed palette.
    CPalette grey;
    const struct {
        const char* machine;
        std::vector<int> transparent;
        ColorRef entry4;
    } cases[] = {
        {"gba", {0, 16, 240}, MakeColorRef(4, 4, 4)},
        {"gbc", {32, 60}, MakeColorRef(4, 4, 4)},
        {"nes", {}, MakeColorRef(0, 0, 0)},  // the backdrop mirrored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const Machine& m = Named(c.machine);
        const IndexedImage out = TiledWithPalette(mapped, grey, m);
        EXPECT_EQ(out.indices, mapped.indices);
        ASSERT_EQ(out.table.size(), 256u);
        // Entry 4 as each machine shows it; on the NES the backdrop is mirrored there.
        EXPECT_EQ(MakeColorRef(out.table[4].red, out.table[4].green, out.table[4].blue), c.entry4);
        std::size_t transparent = 0;
        for (const Rgba& e : out.table) transparent += e.alpha == 0 ? 1 : 0;
        // The table has exactly as many transparent entries as the machine marks transparent.
        EXPECT_EQ(transparent, m.TransparentEntries().count());
        for (int e : c.transparent) EXPECT_EQ(out.table[std::size_t(e)].alpha, 0) << " When e=" << e;
    }
}

}  // namespace
}  // namespace zendrix
