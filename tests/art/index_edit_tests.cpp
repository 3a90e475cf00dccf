// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "art/index_edit.h"

namespace zendrix {
namespace {

// One row, with the width equal to the number of indices.
IndexedImage ImageOf(std::vector<std::uint8_t> indices, std::vector<Rgba> table = {}) {
    IndexedImage image;
    image.width = static_cast<int>(indices.size());
    image.height = 1;
    image.indices = std::move(indices);
    image.table = std::move(table);
    return image;
}

// Only the listed moves are set. The pairs must close their cycles, as {0,2},{2,0} does, for the
// result to stay a permutation.
Permutation Moving(std::initializer_list<std::pair<int, int>> moves) {
    Permutation moved = IdentityPermutation();
    for (const auto& [from, to] : moves) moved[static_cast<std::size_t>(from)] = static_cast<std::uint8_t>(to);
    return moved;
}

constexpr Rgba kRed{255, 0, 0, 255};
// Green with zero alpha lets the cases show that alpha travels along with its colour.
constexpr Rgba kClear{0, 255, 0, 0};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

TEST(PermutedTable, ColoursAndAlphaTravelWithTheirIndex) {
    const std::vector<Rgba> table = {kRed, kClear, kBlue};
    const struct {
        const char* name;
        Permutation moved;
        std::vector<Rgba> expected;
    } cases[] = {
        {"unmoved", IdentityPermutation(), table},
        {"exchanged within the table", Moving({{0, 2}, {2, 0}}), {kBlue, kClear, kRed}},
        {"one moved past the end grows the table, the hole opaque black", Moving({{1, 5}, {5, 1}}),
         {kRed, kBlack, kBlue, kBlack, kBlack, kClear}},
        {"entries from past the end moving in", Moving({{0, 1}, {1, 2}, {2, 3}, {3, 0}}), {kBlack, kRed, kClear, kBlue}},
        {"the last entry", Moving({{2, 255}, {255, 2}}),
         [] {
             // Moving an entry to 255 grows the table to all 256 slots.
             std::vector<Rgba> grown(256, kBlack);
             grown[0] = kRed;
             grown[1] = kClear;
             grown[255] = kBlue;
             return grown;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PermutedTable(table, c.moved), c.expected);
    }
}

// A merge is kept only when source and target have the same alpha; indices past the table count as
// opaque black. 1→0 is red onto red and is kept. 3→2 is opaque onto transparent and is reset. 6→4
// and 7→0 are opaque onto opaque and are kept. 8→2 is opaque onto transparent and is reset.
TEST(MergeMapFor, OnlyEntriesOfTheSameAlphaMerge) {
    PixelMap pixelMap = IdentityPermutation();
    pixelMap[1] = 0;  // opaque onto opaque
    pixelMap[3] = 2;  // transparent onto opaque
    pixelMap[6] = 4;  // past the table onto past the table
    pixelMap[7] = 0;  // past the table, opaque, onto opaque
    pixelMap[8] = 2;  // past the table onto transparent
    const IndexedImage image = ImageOf({0, 1, 2, 3}, {kRed, kRed, kClear, kRed});
    PixelMap expected = pixelMap;
    expected[3] = 3;
    expected[8] = 8;
    const PixelMap got = MergeMapFor(image, pixelMap);
    for (std::size_t i = 0; i < kEntryCount; ++i) EXPECT_EQ(got[i], expected[i]) << " When i=" << i;
}

// How the old indices are kept follows what costs less; undo and redo are exact either way.
TEST(IndexEdit, MapKeepsTheChangedPixelsOrTheWholeImageWhicheverIsSmaller) {
    PixelMap swap01 = IdentityPermutation();
    swap01[0] = 1;
    swap01[1] = 0;
    // `sparse` changes pixels 10..12 and 500, which is two runs. `scattered` changes 334 pixels
    // spread every third, where copying all 1000 indices costs less.
    std::vector<std::uint8_t> sparse(1000, 7);
    sparse[10] = sparse[11] = sparse[12] = 0;
    sparse[500] = 1;
    std::vector<std::uint8_t> scattered(1000, 7);
    for (std::size_t p = 0; p < scattered.size(); p += 3) scattered[p] = 0;
    const struct {
        const char* name;
        std::vector<std::uint8_t> indices;
        std::size_t mostBytes;  // beyond the edit itself
        bool nothing;
    } cases[] = {
        {"two runs of changed pixels", sparse, 2 * 8 + 4, false},
        {"every third pixel changed: the whole image is cheaper", scattered, 1000, false},
        {"no pixel uses a mapped entry", std::vector<std::uint8_t>(1000, 9), 0, true},
        {"an empty image", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-entry table, so every index from 1 up lies past it. The last assertion shows a map
        // leaves the table alone.
        IndexedImage image = ImageOf(c.indices, {kRed});
        const IndexEdit edit = IndexEdit::Map(image, swap01);
        EXPECT_EQ(edit.ChangesNothing(), c.nothing);
        EXPECT_LE(edit.Bytes(), sizeof(IndexEdit) + c.mostBytes);
        std::vector<std::uint8_t> mapped = c.indices;
        for (std::uint8_t& index : mapped) index = swap01[index];
        ASSERT_EQ(image.indices, mapped);
        edit.Undo(image);
        ASSERT_EQ(image.indices, c.indices);
        edit.Redo(image);
        ASSERT_EQ(image.indices, mapped);
        EXPECT_EQ(image.table, std::vector<Rgba>{kRed}) << "a map leaves the table";
    }
}

// Random images, tables and arrangements: each pixel keeps its palette colour, its flag, and its
// own colour and alpha; undo gives back the exact indices and table, redo the arranged ones.
TEST(IndexEdit, PermutingKeepsEveryPixelsLookAndUndoesExactly) {
    // The fixed seed makes each round reproducible; `below(n)` draws from 0..n-1.
    std::mt19937 random(41);
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PaletteEntries entries;
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            // Red takes only 0, 85, 170 or 255, so many entries share a red. About one entry in
            // eight is a node.
            entries.m_red[i] = static_cast<std::uint8_t>(below(4) * 85);
            entries.m_green[i] = static_cast<std::uint8_t>(below(256));
            entries.m_blue[i] = static_cast<std::uint8_t>(below(256));
            entries.m_node[i] = below(8) == 0;
        }
        EntrySet selection;
        // `last` is at most 255 because `below(256 - first)` is at most 255 - first. About three
        // quarters of the entries in first..last are selected.
        const int first = below(256);
        const int last = first + below(256 - first);
        for (int i = first; i <= last; ++i) selection.set(static_cast<std::size_t>(i), below(4) != 0);
        // The table holds 1 to 256 colours, with alpha 0, 127 or 254, while indices range over all
        // of 0..255. Many pixels therefore point past the table.
        std::vector<Rgba> table(static_cast<std::size_t>(1 + below(256)));
        for (Rgba& colour : table) {
            colour = {static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(256)),
                      static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(3) * 127)};
        }
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(below(300)));
        for (std::uint8_t& index : indices) index = static_cast<std::uint8_t>(below(256));
        const IndexedImage before = ImageOf(indices, table);

        Arranged arranged;
        // The round number cycles through the five arrangements.
        switch (round % 5) {
            case 0: arranged = MoveBefore(entries, selection, below(257)); break;
            case 1: arranged = MoveBy(entries, selection, std::array{-16, -1, 1, 16}[static_cast<std::size_t>(below(4))]); break;
            case 2: arranged = Reverse(entries, selection); break;
            case 3: arranged = Sort(entries, selection, SortKey::Hue); break;
            default: arranged = GatherUnused(entries, selection, CountUses(before)); break;
        }
        IndexedImage image = before;
        const IndexEdit edit = IndexEdit::Permute(image, arranged.permutation);
        // Besides itself, the edit may keep at most a full 256-entry table.
        EXPECT_LE(edit.Bytes(), sizeof(IndexEdit) + 256 * sizeof(Rgba));
        // This is the colour an index shows. Past the table it is opaque black, as `PermutedTable`
        // fills it.
        const auto own = [](const IndexedImage& in, std::uint8_t index) {
            return index < in.table.size() ? in.table[index] : Rgba{0, 0, 0, 255};
        };
        for (std::size_t p = 0; p < indices.size(); ++p) {
            ASSERT_EQ(arranged.entries.ColorOf(image.indices[p]), entries.ColorOf(indices[p])) << " When p=" << p;
            ASSERT_EQ(arranged.entries.m_node[image.indices[p]], entries.m_node[indices[p]]) << " When p=" << p;
            // A pixel's own colour can only be compared where its old index lay inside the old
            // table.
            if (indices[p] < table.size()) {
                ASSERT_EQ(own(image, image.indices[p]), table[indices[p]]) << " When p=" << p;
            }
        }
        const IndexedImage arrangedImage = image;
        edit.Undo(image);
        ASSERT_EQ(image.indices, before.indices);
        ASSERT_EQ(image.table, before.table);
        edit.Redo(image);
        ASSERT_EQ(image.indices, arrangedImage.indices);
        ASSERT_EQ(image.table, arrangedImage.table);
    }
}

// Lengths from 0 to 1001 are tried. Index 255 goes to each i that is a multiple of 7, and i mod 5
// to the rest, so the counts land on 0..4 and 255.
TEST(CountUses, CountsEveryPixelWhateverTheImagesLength) {
    for (const std::size_t length : {0u, 1u, 3u, 4u, 7u, 1001u}) {
        SCOPED_TRACE(length);
        IndexedImage image{static_cast<int>(length), 1, {}, {}};
        UseCounts expected{};
        for (std::size_t i = 0; i < length; ++i) {
            const auto index = static_cast<std::uint8_t>((i * i) % 7 == 0 ? 255 : i % 5);
            image.indices.push_back(index);
            ++expected[index];
        }
        EXPECT_EQ(CountUses(image), expected);
    }
}

}  // namespace
}  // namespace zendrix
