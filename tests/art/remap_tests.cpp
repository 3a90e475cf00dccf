// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "art/remap.h"
#include "tests/art/art_fixtures.h"

namespace zendrix {
namespace {

using test::PaletteOf;

IndexMap Reversal() {
    IndexMap map;
    for (int i = 0; i < kEntryCount; ++i) map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    return map;
}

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
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
            SCOPED_TRACE(std::string(m.name) + ", length " + std::to_string(length));
            std::vector<std::uint8_t> indices(length);
            for (std::size_t i = 0; i < length; ++i) indices[i] = static_cast<std::uint8_t>(i * 37 + (i % 2) * 255);
            const std::vector<std::uint8_t> before = indices;
            RemapIndices(indices, m.map);
            for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(indices[i], m.map[before[i]]) << " When i=" << i;
        }
    }
}

TEST(RemapIndices, AnImageKeepsItsTableAndSize) {
    IndexedImage image{3, 2, {0, 1, 2, 3, 4, 255}, {{1, 2, 3, 255}, {4, 5, 6, 0}}};
    const IndexedImage before = image;
    RemapIndices(image, Swapping(1, 255));
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{0, 255, 2, 3, 4, 1}));
    EXPECT_EQ(image.table, before.table);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
}

// A palette of distinct colours arranged by a permutation: matching finds that permutation.
TEST(MatchToPalette, FindsTheArrangementOfAPalette) {
    PaletteEntries before;
    for (int i = 0; i < kEntryCount; ++i) {
        before.m_red[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        before.m_green[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7) % 256);
        before.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    IndexMap permutation = IdentityPermutation();
    std::shuffle(permutation.begin(), permutation.end(), std::mt19937(3));
    PaletteEntries after = before;
    for (int i = 0; i < kEntryCount; ++i) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexMap map = MatchToPalette(c.before, c.after, c.among);
        for (const auto& [from, to] : c.expected) {
            EXPECT_EQ(map[static_cast<std::size_t>(from)], to) << " When index=" << from;
        }
    }
}

}  // namespace
}  // namespace zendrix
