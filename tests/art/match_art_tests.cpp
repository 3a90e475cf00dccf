// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "art/index_edit.h"
#include "art/match_art.h"
#include "tests/art/art_fixtures.h"

namespace zendrix {
namespace {

using test::PaletteOf;

// Entry 0 black, 1 white, 2 red, 3 and 5 the same green, 4 blue; the rest a grey far from all.
PaletteEntries Five() {
    // The fill grey sits far from every named colour, so no test colour lands on entries 6 to 255
    // unless a test changes one of them.
    return PaletteOf({MakeColorRef(0, 0, 0), MakeColorRef(255, 255, 255), MakeColorRef(250, 0, 0),
                      MakeColorRef(0, 200, 0), MakeColorRef(0, 0, 250), MakeColorRef(0, 200, 0)},
                     MakeColorRef(128, 128, 128));
}

// A 1 by 1 image whose single pixel uses index 0; the tests here read only how the table's colours
// are matched.
IndexedImage WithTable(std::vector<Rgba> table) { return {1, 1, {0}, std::move(table)}; }

// Tracing the first row: (10,0,0) goes to black 0 and near-white to white 1. (10,190,20) goes to
// the green, where entries 3 and 5 tie and the lower, 3, wins. (200,20,0) goes to red 2. A table
// of one colour reads indices 1 to 3 as opaque black, so they all go to entry 0.
TEST(MatchArt, EachIndexTakesTheEntryNearestToItsOwnColour) {
    const struct {
        const char* name;
        std::vector<Rgba> table;
        EntrySet among;
        // What indices 0, 1, 2 and 3 become.
        std::array<int, 4> expected;
    } cases[] = {
        {"nearest of all", {{10, 0, 0}, {240, 250, 250}, {10, 190, 20}, {200, 20, 0}}, {}, {0, 1, 3, 2}},
        {"of equal entries the lowest", {{0, 200, 0}, {0, 201, 0}, {0, 199, 0}, {0, 0, 255}}, {}, {3, 3, 3, 4}},
        {"only among the entries given", {{10, 0, 0}, {240, 250, 250}, {10, 190, 20}, {200, 20, 0}},
         EntrySet().set(0).set(1), {0, 1, 1, 1}},
        {"past the table's end: opaque black", {{240, 250, 250}}, {}, {1, 0, 0, 0}},
        {"transparent colours keep their index, opaque ones never go to them",
         {{255, 255, 255, 0}, {250, 0, 0, 128}, {255, 255, 250}, {251, 0, 0}}, {}, {0, 1, 6, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteEntries palette = Five();
        // Only the transparency row needs another near-white entry, since its table makes entries
        // 0 and 1 transparent and (255,255,250) may then not go to 1.
        if (std::string(c.name).starts_with("transparent")) {
            // Entry 6 the nearest to white after entry 1, which the table makes transparent.
            palette.m_red[6] = 250;
            palette.m_green[6] = 180;
            palette.m_blue[6] = 180;
        }
        // An empty EntrySet lets every entry compete.
        const IndexMap map = MatchArt(WithTable(c.table), palette, c.among);
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(map[i], c.expected[i]) << "index " << i;
    }
}

TEST(MatchArt, NoOpaqueEntryToGoToLeavesEveryIndex) {
    // Every table colour has alpha 0, so no entry is opaque and the map must be the identity.
    std::vector<Rgba> table(kEntryCount, Rgba{1, 2, 3, 0});
    const IndexMap map = MatchArt(WithTable(table), Five());
    for (int i = 0; i < kEntryCount; ++i) EXPECT_EQ(map[static_cast<std::size_t>(i)], i);
}

// After a match the table holds what the pixels show, and undo gives back indices and table.
TEST(MatchArt, TheMatchedTableSaysWhatThePixelsShowAndUndoGivesTheOldOneBack) {
    IndexedImage image{3, 1, {0, 1, 2}, {{10, 0, 0}, {240, 250, 250}, {0, 0, 0, 0}}};
    const IndexedImage before = image;
    PaletteEntries palette = Five();
    // Among 4 and 5 only, dark red lands on blue 4 and near-white on green 5; index 2 is
    // transparent and keeps itself.
    const IndexMap map = MatchArt(image, palette, EntrySet().set(4).set(5));
    ASSERT_EQ(map[0], 4);
    ASSERT_EQ(map[1], 5);
    ASSERT_EQ(map[2], 2) << "transparent";
    // The table grows to the highest target, 5. Old colours stay at 0 to 2, targets 4 and 5 take
    // the palette's colours, and 3, which nothing maps to, becomes opaque black.
    const std::vector<Rgba> table = MatchedTable(image, palette, map);
    EXPECT_EQ(table, (std::vector<Rgba>{{10, 0, 0}, {240, 250, 250}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 250}, {0, 200, 0}}));

    const IndexEdit edit = IndexEdit::Map(image, map, table);
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{4, 5, 2}));
    EXPECT_EQ(image.table, table);
    // Entries 4 and 5 now hold the palette's own colours, so a second match maps each to itself.
    const IndexMap again = MatchArt(image, palette, EntrySet().set(4).set(5));
    EXPECT_EQ(again[4], 4) << "matched again, nothing moves";
    EXPECT_EQ(again[5], 5) << "matched again, nothing moves";
    // Undo restores indices and table together, and Redo reapplies both.
    edit.Undo(image);
    EXPECT_EQ(image.indices, before.indices);
    EXPECT_EQ(image.table, before.table);
    edit.Redo(image);
    EXPECT_EQ(image.indices, (std::vector<std::uint8_t>{4, 5, 2}));
    EXPECT_EQ(image.table, table);
}

}  // namespace
}  // namespace zendrix
