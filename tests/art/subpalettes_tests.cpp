// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "art/subpalettes.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/subpalette_baseline.h"
#include "tests/support/synthetic_images.h"

namespace zendrix {
namespace {

const Machine& Named(const char* word) { return *MachineNamed(word); }

std::vector<int> FirstSubPalettes(int count) {
    std::vector<int> chosen(std::size_t(count), 0);
    std::iota(chosen.begin(), chosen.end(), 0);
    return chosen;
}

// `count` colours the machine holds, all different and none of `taken`, which gains them.
std::vector<ColorRef> HeldColours(const Machine& machine, int count, std::set<ColorRef>& taken, std::mt19937& random) {
    std::vector<ColorRef> colours;
    while (static_cast<int>(colours.size()) < count) {
        const ColorRef c = machine.colours.IsSet()
                               ? machine.colours.Colours()[random() % machine.colours.Colours().size()]
                               : machine.colours.Snap(random() & 0xFF'FFFF);
        if (taken.insert(c).second) colours.push_back(c);
    }
    return colours;
}

// Every visible pixel shows its own colour through the palette, tile by tile.
void ExpectEveryPixelShowsItsColour(const RgbaImage& image, const Machine& machine, TileSize tile, const PaletteEntries& entries) {
    TileMapper mapper(image, machine, tile, Dither::None);
    mapper.SetPalette(entries);
    mapper.MapAll();
    const PaletteEntries shown = machine.WithBackdrop(entries);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba p = image.pixels[i];
        if (p.alpha == 0) continue;
        ASSERT_EQ(shown.ColorOf(mapper.Result().indices[i]), MakeColorRef(p.red, p.green, p.blue)) << " When i=" << i;
    }
}

// Art built from tiles that fit sub-palettes exactly: N random sub-palettes of the colours a
// tile can take with them, each tile a few colours of one of them (and, on the NES, maybe the
// backdrop), some pixels transparent where the sub-palettes let them show nothing. It comes
// back exactly, in at most N sub-palettes.
TEST(MakeSubPalettes, ArtThatFitsComesBackExactlyInAtMostNSubPalettes) {
    std::mt19937 random(11);
    const TileSize sizes[] = {{8, 8}, {4, 4}, {8, 16}, {3, 5}, {16, 16}};
    for (const char* word : {"gba", "mega-drive", "pc-engine", "nes", "gbc", "master-system"}) {
        const Machine& machine = Named(word);
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(std::string(word) + " round " + std::to_string(round));
            const int n = 1 + static_cast<int>(random() % std::uint32_t(std::min(machine.layout.count, 8)));
            // The sub-palettes the art comes from: of the kinds the first n sub-palettes have.
            std::set<ColorRef> taken;
            std::optional<ColorRef> backdrop;
            if (machine.colourZero == ColourZero::Backdrop) backdrop = HeldColours(machine, 1, taken, random)[0];
            struct Source {
                std::vector<ColorRef> colours;
                bool transparent;
            };
            std::vector<Source> sources;
            std::vector<int> chosen = FirstSubPalettes(machine.layout.count);
            // On machines whose sub-palettes differ, the art is made for the kinds of the first
            // n sprite and background ones alike.
            std::shuffle(chosen.begin(), chosen.end(), random);
            for (int k = 0; k < n; ++k) {
                const int s = chosen[std::size_t(k)];
                sources.push_back({HeldColours(machine, machine.OwnColours(s), taken, random),
                                   machine.ColourZeroTransparent(s) || backdrop.has_value()});
            }
            const TileSize tile = sizes[random() % std::size(sizes)];
            const int width = 1 + static_cast<int>(random() % 60), height = 1 + static_cast<int>(random() % 60);
            RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
            const int columns = (width + tile.width - 1) / tile.width, rows = (height + tile.height - 1) / tile.height;
            for (int ty = 0; ty < rows; ++ty) {
                for (int tx = 0; tx < columns; ++tx) {
                    const Source& source = sources[random() % sources.size()];
                    std::vector<ColorRef> picked = source.colours;
                    std::shuffle(picked.begin(), picked.end(), random);
                    picked.resize(1 + random() % picked.size());
                    if (backdrop && random() % 2 == 0) picked.push_back(*backdrop);
                    for (int y = ty * tile.height; y < std::min(height, (ty + 1) * tile.height); ++y) {
                        for (int x = tx * tile.width; x < std::min(width, (tx + 1) * tile.width); ++x) {
                            const ColorRef c = picked[random() % picked.size()];
                            const bool hidden = source.transparent && random() % 8 == 0;
                            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {
                                RedOf(c), GreenOf(c), BlueOf(c), static_cast<std::uint8_t>(hidden ? 0 : 255)};
                        }
                    }
                }
            }
            const CPalette start;
            const MadeSubPalettes made = MakeSubPalettes(image, machine, tile, FirstSubPalettes(machine.layout.count), start);
            EXPECT_TRUE(made.exact);
            EXPECT_EQ(made.meanError, 0.0);
            EXPECT_LE(made.used, n);
            EXPECT_GE(made.used, 1);
            ExpectEveryPixelShowsItsColour(image, machine, tile, made.entries);
        }
    }
}

// Fewer sub-palettes than the art needs: not exact, every one of them used, every colour made
// one the machine holds, and the error what MeanTileError finds.
TEST(MakeSubPalettes, ArtThatCannotFitTakesTheLeastErrorHeldToTheMachine) {
    const RgbaImage image = synthetic::Photo(48, 40, 3);
    for (const char* word : {"gba", "nes", "mega-drive"}) {
        SCOPED_TRACE(word);
        const Machine& machine = Named(word);
        const std::vector<int> chosen = {0, 1};
        const CPalette start;
        const MadeSubPalettes made = MakeSubPalettes(image, machine, {8, 8}, chosen, start);
        EXPECT_FALSE(made.exact);
        EXPECT_EQ(made.used, 2);
        EXPECT_GT(made.meanError, 0.0);
        EXPECT_NEAR(made.meanError, MeanTileError(image, machine, {8, 8}, made.entries), 1e-9);
        for (const int s : chosen) {
            for (int c = 0; c < machine.layout.size; ++c) {
                const int e = machine.layout.FirstEntry(s) + c;
                EXPECT_TRUE(machine.colours.Holds(made.entries.ColorOf(e)) || (machine.ColourZeroTransparent(s) && c == 0))
                    << " When e=" << e;
            }
        }
        for (int e = machine.layout.FirstEntry(2) + 1; e < kEntryCount; ++e) {
            if (machine.colourZero == ColourZero::Backdrop && machine.layout.BoundaryBefore(e) && e < machine.layout.EntriesUsed()) continue;
            EXPECT_EQ(made.entries.ColorOf(e), start.ColorOf(e)) << " When e=" << e;
        }
    }
}

// The sub-palettes chosen and nothing else change; within one, the colours go darkest first from
// its first own entry, and entries it does not need keep the start palette's colours. On the NES
// entry 0 is the backdrop, in every colour 0.
TEST(MakeSubPalettes, FillsOnlyTheChosenSubPalettesDarkestFirst) {
    const ColorRef light = MakeColorRef(248, 248, 200), dark = MakeColorRef(16, 8, 40), mid = MakeColorRef(120, 128, 64);
    RgbaImage image = test::ImageOf(4, 1, {{248, 248, 200, 255}, {16, 8, 40, 255}, {120, 128, 64, 255}, {0, 0, 0, 0}});
    const CPalette start;
    const MadeSubPalettes made = MakeSubPalettes(image, Named("gba"), {8, 8}, std::vector<int>{5, 2}, start);
    EXPECT_TRUE(made.exact);
    EXPECT_EQ(made.used, 1);
    for (int e = 0; e < kEntryCount; ++e) {
        const ColorRef expected = e == 81 ? dark : e == 82 ? mid : e == 83 ? light : start.ColorOf(e);
        EXPECT_EQ(made.entries.ColorOf(e), expected) << " When e=" << e;
    }

    const Machine& nes = Named("nes");
    const ColorRef sky = nes.colours.Colours()[0x21], black = nes.colours.Colours()[0x0F], red = nes.colours.Colours()[0x16];
    RgbaImage scene{16, 8, {}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const ColorRef c = x < 8 ? (y < 4 ? sky : black) : (y < 2 ? red : sky);
            scene.pixels.push_back({RedOf(c), GreenOf(c), BlueOf(c), 255});
        }
    }
    const MadeSubPalettes nesMade = MakeSubPalettes(scene, nes, {8, 8}, FirstSubPalettes(4), start);
    EXPECT_TRUE(nesMade.exact);
    EXPECT_EQ(nesMade.used, 1);  // sky the backdrop, black and red in one sub-palette
    EXPECT_EQ(nesMade.entries.ColorOf(0), sky);
    for (int s = 1; s < 8; ++s) EXPECT_EQ(nesMade.entries.ColorOf(4 * s), sky) << " When s=" << s;
    EXPECT_EQ(nesMade.entries.ColorOf(1), black);
    EXPECT_EQ(nesMade.entries.ColorOf(2), red);
}

TEST(MakeSubPalettes, RefusesWhatItCannotMake) {
    const RgbaImage image = test::ImageOf(1, 1, {test::Grey(9)});
    const CPalette start;
    EXPECT_THROW(MakeSubPalettes(image, Named("15-bit"), {8, 8}, std::vector<int>{0}, start), std::invalid_argument);
    EXPECT_THROW(MakeSubPalettes(image, Named("gba"), {8, 0}, std::vector<int>{0}, start), std::invalid_argument);
    EXPECT_THROW(MakeSubPalettes(image, Named("gba"), {8, 8}, std::vector<int>{16}, start), std::invalid_argument);
    EXPECT_THROW(MakeSubPalettes(image, Named("gba"), {8, 8}, std::vector<int>{3, 3}, start), std::invalid_argument);
    EXPECT_THROW(MakeSubPalettes(image, Named("mega-drive"), {8, 8}, std::vector<int>{4}, start), std::invalid_argument);
    // Nothing shows: nothing to make.
    const RgbaImage clear = test::ImageOf(2, 1, {{1, 2, 3, 0}, {4, 5, 6, 0}});
    const MadeSubPalettes made = MakeSubPalettes(clear, Named("gba"), {8, 8}, std::vector<int>{0}, start);
    EXPECT_EQ(made.entries, start.Entries());
    EXPECT_EQ(made.used, 0);
    EXPECT_EQ(made.meanError, 0.0);
}

// Lossy art of four kinds: the sub-palettes made show it with less mean error than the plain
// baseline's (tiles grouped by mean colour, median cut) on every one.
TEST(MakeSubPalettes, LowerErrorThanThePlainBaselineOnFourKindsOfPicture) {
    const struct {
        const char* name;
        RgbaImage image;
    } pictures[] = {
        {"photograph", synthetic::Photo(96, 96, 5)},
        {"tiled game scene", synthetic::TiledScene(96, 96, 5)},
        {"gradient", synthetic::Gradient(96, 96)},
        {"noise", synthetic::Noise(96, 96, 5)},
    };
    const struct {
        const char* machine;
        int count;
    } machines[] = {{"gba", 4}, {"nes", 4}};
    for (const auto& m : machines) {
        const Machine& machine = Named(m.machine);
        const std::vector<int> chosen = FirstSubPalettes(m.count);
        for (const auto& picture : pictures) {
            SCOPED_TRACE(std::string(m.machine) + " " + picture.name);
            const CPalette start;
            const MadeSubPalettes made = MakeSubPalettes(picture.image, machine, {8, 8}, chosen, start);
            const double baseline =
                MeanTileError(picture.image, machine, {8, 8}, baseline::SubPalettes(picture.image, machine, {8, 8}, chosen, start));
            EXPECT_FALSE(made.exact);
            EXPECT_LT(made.meanError, baseline);
        }
    }
}

}  // namespace
}  // namespace zendrix
