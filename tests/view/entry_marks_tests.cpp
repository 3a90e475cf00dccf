// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "view/entry_marks.h"

namespace zendrix {
namespace {

// The face colour is unlike black, white and the grey colour squares, so a pixel that keeps the
// face is told apart from one the marks or the cells wrote.
constexpr ColorRef kFace = MakeColorRef(0x12, 0x34, 0x56);
constexpr ColorRef kBlack = 0;
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);

// Entry 17 of 25-pixel cells has its colour square on columns and rows 27..48: the mark's
// corner is (48, 27); its black edge runs from (42, 27) to (48, 33).
TEST(EntryMarks, AWhiteCornerTriangleWithABlackEdgeInsideTheColourSquareAndNothingElse) {
    // Each case names the cell size and the set of entries to mark. The cases cover two cell
    // sizes, the first and last entry, two entries either side of a row break, and an empty set
    // that must change nothing.
    const struct {
        const char* name;
        int cell;
        std::bitset<kEntryCount> entries;
    } cases[] = {
        {"entry 17, 25-pixel cells", 25, std::bitset<kEntryCount>().set(17)},
        {"entry 17, 27-pixel cells", 27, std::bitset<kEntryCount>().set(17)},
        {"first and last entry", 25, std::bitset<kEntryCount>().set(0).set(255)},
        {"a row's last and the next row's first", 27, std::bitset<kEntryCount>().set(15).set(16)},
        {"none", 25, {}},
    };
    CPalette palette;
    // Nodes and a selection give the picture red and white rings. The marks must still change only
    // pixels inside the colour squares.
    palette.m_node[17] = palette.m_node[255] = 1;
    palette.m_selected = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No gap, and square cells of c.cell pixels, as CellGeometry::ForDpi builds them.
        const CellGeometry geometry{0, c.cell, c.cell};
        CImage before;
        CreateImage(before, geometry, kFace);
        DrawAll(before, palette, geometry, kFace);
        // A copy of the unmarked picture, so that every pixel can be checked against what it was
        // before marking.
        CImage marked = before;
        DrawEntryMarks(marked, geometry, c.entries);

        std::vector<int> entries;
        for (int e = 0; e < kEntryCount; ++e) {
            if (c.entries[static_cast<std::size_t>(e)]) entries.push_back(e);
        }
        int differences = 0;
        for (int y = 0; y < marked.Height(); ++y) {
            for (int x = 0; x < marked.Width(); ++x) {
                ColorRef expected = before.Pixel(x, y);
                for (const int e : entries) {
                    // dx counts columns leftward from the square's right column, (e % 16) * cell +
                    // cell - 2. dy counts rows down from its top row, (e / 16) * cell + 2. For
                    // entry 17 at 25 pixels that gives 1 * 25 + 23 = 48 and 1 * 25 + 2 = 27.
                    const int dx = (e % 16) * c.cell + c.cell - 2 - x;
                    const int dy = y - ((e / 16) * c.cell + 2);
                    // dx + dy < 7 is a triangle of 1 + 2 + ... + 7 = 28 pixels. The 7 pixels on
                    // the diagonal dx + dy == 6 are black and the other 21 are white.
                    if (dx >= 0 && dy >= 0 && dx + dy < 7) expected = dx + dy == 6 ? kBlack : kWhite;
                }
                // Every difference is counted, but only the first five are printed, to keep the
                // output short.
                if (marked.Pixel(x, y) != expected && ++differences <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << marked.Pixel(x, y)
                                  << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(EntryMarks, Entry17PinnedPixels) {
    const CellGeometry geometry{0, 25, 25};
    CImage image;
    CreateImage(image, geometry, kFace);
    // In the default palette entry 17's colour is (17, 17, 17). The pixels just past the
    // triangle's edge show that grey.
    DrawAll(image, CPalette(), geometry, kFace);
    DrawEntryMark(image, geometry, 17);
    // From the corner (48, 27): (43, 27) has dx 5 and is white, (42, 27) has dx 6 and is black,
    // and (41, 27) has dx 7 and lies outside. Down the column, (48, 33) has dy 6. On the diagonal,
    // (45, 30) has 3 + 3 = 6, while (44, 30) has 4 + 3 = 7.
    EXPECT_EQ(image.Pixel(48, 27), kWhite);
    EXPECT_EQ(image.Pixel(43, 27), kWhite);
    EXPECT_EQ(image.Pixel(42, 27), kBlack);
    EXPECT_EQ(image.Pixel(41, 27), MakeColorRef(17, 17, 17));
    EXPECT_EQ(image.Pixel(48, 33), kBlack);
    EXPECT_EQ(image.Pixel(48, 34), MakeColorRef(17, 17, 17));
    EXPECT_EQ(image.Pixel(45, 30), kBlack);
    EXPECT_EQ(image.Pixel(44, 30), MakeColorRef(17, 17, 17));
    // One pixel right of and one above the colour square's corner, in the cell's inner ring. The
    // mark must not reach them.
    EXPECT_EQ(image.Pixel(49, 27), kFace) << "the inner ring";
    EXPECT_EQ(image.Pixel(48, 26), kFace) << "the inner ring";
}

// Entry 17 of 25-pixel cells: the colour square's bottom-left pixel is (27, 48).
TEST(ClearMarks, ACheckeredCornerTriangleWithABlackEdgeInsideTheColourSquareAndNothingElse) {
    const CellGeometry geometry{0, 25, 25};
    CImage before;
    CreateImage(before, geometry, kFace);
    DrawAll(before, CPalette(), geometry, kFace);
    CImage image = before;
    // Entry 200 gets a second triangle. The pixel count at the end shows that it too stays inside
    // its own colour square.
    DrawClearMarks(image, geometry, std::bitset<kEntryCount>().set(17).set(200));
    const ColorRef grey17 = MakeColorRef(17, 17, 17);
    const struct {
        int x, y;
        ColorRef colour;
    } pinned[] = {
        {27, 48, kClearMarkLight}, {28, 47, kClearMarkLight}, {29, 48, kClearMarkDark}, {27, 46, kClearMarkDark},
        {29, 46, kClearMarkLight}, {29, 47, kClearMarkDark},  {33, 48, kBlack},         {27, 42, kBlack},
        {30, 45, kBlack},          {34, 48, grey17},          {27, 41, grey17},         {30, 44, grey17},
        {26, 48, kFace},           {27, 49, kFace},
    };
    for (const auto& p : pinned) EXPECT_EQ(image.Pixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
    int changed = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) changed += image.Pixel(x, y) != before.Pixel(x, y);
    }
    // Each triangle covers 28 pixels, so any write outside the two triangles would raise the
    // count.
    EXPECT_EQ(changed, 2 * 28) << "two triangles of 28 pixels";
}

}  // namespace
}  // namespace zendrix
