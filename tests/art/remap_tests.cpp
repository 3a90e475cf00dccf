// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "art/remap.h"
#include "tests/art/art_fixtures.h"

namespace zendrix {
namespace {

using test::PaletteOf;

// Maps i to 255 - i, for example 0 to 255 and 3 to 252, so every index changes.
IndexMap Reversal() {
    IndexMap map;
    for (int i = 0; i < kEntryCount; ++i) map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    return map;
}

// Starting from the identity, only a and b are exchanged; every other index maps to itself.
IndexMap Swapping(int a, int b) {
    IndexMap map = IdentityPermutation();
    std::swap(map[static_cast<std::size_t>(a)], map[static_cast<std::size_t>(b)]);
    return map;
}

// Lengths around the eight-at-a-time loop, each index checked.
TEST(RemapIndices, EveryIndexGoesThroughTheMap) {
    const struct {
        const char* name;
        IndexMap map;
    } maps[] = {{"identity", IdentityPermutation()}, {"reversal", Reversal()}, {"swap 0 and 255", Swapping(0, 255)}};
    for (const auto& m : maps) {
        // 23 is two full blocks of eight plus seven left over; 0, 7, 8, 9 and 16 are the other
        // edges around the block size.
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
            SCOPED_TRACE(std::string(m.name) + ", length " + std::to_string(length));
            std::vector<std::uint8_t> indices(length);
            // The result wraps to a byte, and odd i add 255, which is one less modulo 256: i = 1
            // gives 292, stored as 36, and i = 2 gives 74.
            for (std::size_t i = 0; i < length; ++i) indices[i] = static_cast<std::uint8_t>(i * 37 + (i % 2) * 255);
            // RemapIndices works in place, so the original values are kept to look up what each
            // one should have become.
            const std::vector<std::uint8_t> before = indices;
            RemapIndices(indices, m.map);
            for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(indices[i], m.map[before[i]]) << " When i=" << i;
        }
    }
}

TEST(RemapIndices, AnImageKeepsItsTableAndSize) {
    // A 3 by 2 image with a two-entry table and indices past it, including 255, checks that
    // remapping the image touches only its indices.
    IndexedImage image{3, 2, {0, 1, 2, 3, 4, 255}, {{1, 2, 3, 255}, {4, 5, 6, 0}}};
    const IndexedImage before = image;
    RemapIndices(image, Swapping(1, 255));
    // Swapping 1 and 255 changes position 1 from 1 to 255 and position 5 from 255 to 1; indices 0,
    // 2, 3 and 4 stay put.
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{0, 255, 2, 3, 4, 1}));
    EXPECT_EQ(image.table, before.table);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
}

// A palette of distinct colours arranged by a permutation: matching finds that permutation.
TEST(MatchToPalette, FindsTheArrangementOfAPalette) {
    PaletteEntries before;
    for (int i = 0; i < kEntryCount; ++i) {
        // Red equals the entry's index, so no two entries share a colour and each one has exactly
        // one match.
        before.m_red[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        before.m_green[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7) % 256);
        before.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    IndexMap permutation = IdentityPermutation();
    std::shuffle(permutation.begin(), permutation.end(), std::mt19937(3));
    PaletteEntries after = before;
    for (int i = 0; i < kEntryCount; ++i) {
        // Entry i's colour is moved to permutation[i] in `after`, so the old-to-new index map
        // MatchToPalette should find is the permutation itself.
        const std::size_t to = permutation[static_cast<std::size_t>(i)];
        after.m_red[to] = before.m_red[static_cast<std::size_t>(i)];
        after.m_green[to] = before.m_green[static_cast<std::size_t>(i)];
        after.m_blue[to] = before.m_blue[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(MatchToPalette(before, after), permutation);
}

TEST(MatchToPalette, NamedCases) {
    constexpr ColorRef red = MakeColorRef(255, 0, 0), darkRed = MakeColorRef(120, 0, 0);
    constexpr ColorRef blue = MakeColorRef(0, 0, 255), white = MakeColorRef(255, 255, 255);
    const struct {
        const char* name;
        PaletteEntries before;
        PaletteEntries after;
        EntrySet among;
        // old index -> new index, for the indices listed
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"an unchanged palette keeps distinct colours in place", PaletteOf({red, blue}, white),
         PaletteOf({red, blue}, white), {}, {{0, 0}, {1, 1}, {2, 2}, {255, 2}}},
        {"a repeated colour goes to its first entry", PaletteOf({red, blue, red}, white),
         PaletteOf({red, blue, red}, white), {}, {{0, 0}, {2, 0}, {3, 3}}},
        {"a colour gone goes to the nearest left", PaletteOf({red, blue}, white), PaletteOf({darkRed, blue}, white),
         {}, {{0, 0}, {1, 1}}},
        {"only the set: a row takes the whole art", PaletteOf({red, blue, darkRed, blue}, white),
         PaletteOf({red, blue, darkRed, blue}, white), EntryRange(2, 3), {{0, 2}, {1, 3}, {2, 2}, {3, 3}, {200, 3}}},
    };
    // In the last case EntrySet limits the choice to entries 2 and 3, so even red at entry 0,
    // which is held at entry 0, must go to 2 (dark red), and index 200 (white) goes to 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first three cases pass an empty set and expect matches at any entry, for example 255
        // going to the first white entry, 2.
        const IndexMap map = MatchToPalette(c.before, c.after, c.among);
        for (const auto& [from, to] : c.expected) {
            EXPECT_EQ(map[static_cast<std::size_t>(from)], to) << " When index=" << from;
        }
    }
}

// Each pixel's colour and alpha, as the image's own table gives them (opaque black past it).
std::vector<Rgba> PixelColours(const IndexedImage& image) {
    std::vector<Rgba> colours;
    for (const std::uint8_t index : image.indices) {
        // An index past the table counts as opaque black, as RemapToPalette treats it in its named
        // cases.
        colours.push_back(index < image.table.size() ? image.table[index] : Rgba{0, 0, 0, 255});
    }
    return colours;
}

// A palette holding `table`'s colours at the places `permutation` gives, the rest white.
PaletteEntries Arranged(const std::vector<Rgba>& table, const IndexMap& permutation) {
    // Every entry starts white; only the entries `permutation` picks for the table's colours are
    // overwritten.
    PaletteEntries palette = PaletteOf({}, MakeColorRef(255, 255, 255));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::size_t to = permutation[i];
        palette.m_red[to] = table[i].red;
        palette.m_green[to] = table[i].green;
        palette.m_blue[to] = table[i].blue;
    }
    return palette;
}

// After any arrangement of the image's own table (a sort, a reversal, a swap), every pixel keeps
// its colour and its alpha, partly and fully transparent ones too, and a colour the table holds
// twice with two alphas keeps both.
TEST(RemapToPalette, AfterAnArrangementEveryPixelKeepsItsColourAndAlpha) {
    IndexedImage image{4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 5, 0}, {}};
    // Entries 1 and 2 share the colour 30, 60, 90 with alphas 255 and 128, entry 0 is fully
    // transparent and entry 7 has alpha 1, so colour alone can't tell pixels apart.
    image.table = {{255, 0, 255, 0},   {30, 60, 90, 255},  {30, 60, 90, 128}, {200, 10, 10, 64},
                   {250, 250, 250, 255}, {0, 0, 0, 255},   {90, 200, 30, 200}, {10, 10, 10, 1}};
    IndexMap shuffled = IdentityPermutation();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    const struct {
        const char* name;
        IndexMap permutation;
    } cases[] = {
        {"unchanged", IdentityPermutation()},
        {"reversed", Reversal()},
        {"the transparent entry swapped with an opaque one", Swapping(0, 5)},
        {"shuffled", shuffled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedImage remapped = image;
        // The palette holds only the RGB values; RemapToPalette must give back both the index map
        // and a table whose alphas reproduce each pixel, which is checked once the map and table
        // are applied to a copy.
        const PaletteRemap remap = RemapToPalette(image, Arranged(image.table, c.permutation));
        RemapIndices(remapped, remap.map);
        remapped.table = remap.table;
        EXPECT_EQ(PixelColours(remapped), PixelColours(image));
        // Colours matching isn't enough when nothing moved: the indices themselves must stay the
        // same.
        if (std::string(c.name) == "unchanged") {
            EXPECT_EQ(remapped.indices, image.indices);
        }
    }
}

TEST(RemapToPalette, NamedCases) {
    constexpr ColorRef red = MakeColorRef(255, 0, 0), blue = MakeColorRef(0, 0, 255);
    constexpr ColorRef white = MakeColorRef(255, 255, 255), darkRed = MakeColorRef(120, 0, 0);
    const Rgba opaqueRed{255, 0, 0, 255}, halfRed{255, 0, 0, 128}, hidden{255, 0, 255, 0};
    const struct {
        const char* name;
        std::vector<Rgba> table;
        std::vector<std::uint8_t> indices;
        PaletteEntries palette;
        std::vector<std::uint8_t> expected;
        // entry -> alpha, for the entries listed
        std::vector<std::pair<int, int>> alphas;
    } cases[] = {
        {"a colour the palette holds keeps its alpha there", {halfRed}, {0}, PaletteOf({blue, red}, white), {1},
         {{0, 255}, {1, 128}}},
        {"one red, two alphas, two entries: the one whose entry still holds it stays", {opaqueRed, halfRed}, {0, 1},
         PaletteOf({blue, red, red}, white), {2, 1}, {{1, 128}, {2, 255}}},
        {"one red, two alphas, one entry: the more used keeps it, the other the nearest free entry",
         {opaqueRed, halfRed}, {1, 1, 0}, PaletteOf({darkRed, red}, white), {1, 1, 0}, {{0, 255}, {1, 128}}},
        {"an opaque colour not held goes to the nearest entry no other alpha took", {{250, 10, 10, 255}, halfRed},
         {0, 1, 1}, PaletteOf({red, darkRed}, white), {1, 0, 0}, {{0, 128}, {1, 255}}},
        {"a transparent pixel gives up its entry to a colour that is there, and takes its own colour's",
         {hidden, opaqueRed}, {0, 1}, PaletteOf({red, MakeColorRef(255, 0, 255)}, white), {1, 0}, {{0, 255}, {1, 0}}},
        {"a transparent pixel whose colour is gone keeps its entry when it is free", {hidden, opaqueRed}, {0, 1},
         PaletteOf({blue, red}, white), {0, 1}, {{0, 0}, {1, 255}}},
        {"else the lowest entry no pixel uses", {hidden, opaqueRed}, {0, 1}, PaletteOf({red, blue}, white), {1, 0},
         {{0, 255}, {1, 0}, {2, 255}}},
        {"an index past the table is opaque black", {opaqueRed}, {0, 7}, PaletteOf({red, blue, 0}, white), {0, 2},
         {{2, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one row, one pixel wide per index, using the case's own table.
        const IndexedImage image{static_cast<int>(c.indices.size()), 1, c.indices, c.table};
        const PaletteRemap remap = RemapToPalette(image, c.palette);
        IndexedImage remapped = image;
        // The check below reads indices after the map, so it tests RemapToPalette's map, not
        // RemapIndices.
        RemapIndices(remapped, remap.map);
        EXPECT_EQ(remapped.indices, c.expected);
        // The table must have all 256 entries before it is indexed by entry up to 255 below.
        ASSERT_EQ(remap.table.size(), 256u);
        for (const auto& [entry, alpha] : c.alphas) {
            EXPECT_EQ(remap.table[static_cast<std::size_t>(entry)].alpha, alpha) << " When entry=" << entry;
        }
        // Every entry's RGB must equal the palette's colour, so RemapToPalette chooses only alpha
        // and leaves colours to the palette.
        for (std::size_t entry = 0; entry < 256; ++entry) {
            const Rgba& got = remap.table[entry];
            EXPECT_EQ(MakeColorRef(got.red, got.green, got.blue), c.palette.ColorOf(static_cast<int>(entry)));
        }
    }
}

}  // namespace
}  // namespace zendrix
