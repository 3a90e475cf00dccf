// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view/palette_view.h"

namespace zendrix {
namespace {

constexpr ColorRef kFace = MakeColorRef(0x12, 0x34, 0x56);
constexpr ColorRef kRed = MakeColorRef(255, 0, 0);
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
// Fills images that should be written only in places, so that any pixel still holding it was never
// drawn.
constexpr ColorRef kSentinel = MakeColorRef(1, 2, 3);

struct Span {
    int first;
    // Both ends belong to the span.
    int last;  // inclusive
};

// One parameter set per cell size. It holds the dpi that selects the cell, the expected image
// size, the first row of the strip and the selection box.
struct Geometry {
    const char* name;
    int dpi;
    int cell;
    int width;
    int height;
    int stripTop;
    Box selection;
    // Entry 17's outer ring, inner ring and colour square, on both axes alike.
    Span outer17;
    Span inner17;
    Span colour17;
};

const Geometry kGeometries[] = {
    {"cell25", 0, 25, 400, 430, 410, {10, 10, 435, 465}, {25, 50}, {26, 49}, {27, 48}},
    {"cell27", 100, 27, 432, 462, 442, {10, 10, 469, 499}, {27, 54}, {28, 53}, {29, 52}},
};

// Prints the red, green and blue in decimal for failure messages.
std::string PixelText(ColorRef c) {
    return "(" + std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," + std::to_string(BlueOf(c)) + ")";
}

// Compares every pixel and names the first few that differ.
void ExpectImage(const CImage& image, const std::function<ColorRef(int, int)>& expected) {
    // Every mismatch is counted, but only the first eight are reported.
    int mismatches = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const ColorRef want = expected(x, y);
            if (image.Pixel(x, y) == want) continue;
            if (++mismatches <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << PixelText(image.Pixel(x, y))
                              << ", expected " << PixelText(want);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<ColorRef> Snapshot(const CImage& image) {
    std::vector<ColorRef> pixels;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) pixels.push_back(image.Pixel(x, y));
    return pixels;
}

// Snapshot lays out pixels row by row, so (x, y) sits at y * width + x.
ColorRef At(const std::vector<ColorRef>& pixels, const CImage& image, int x, int y) {
    return pixels[static_cast<std::size_t>(y * image.Width() + x)];
}

bool In(int v, int first, int last) { return v >= first && v <= last; }

// The selection click as the window performs it: select, redraw the old cell, then the new.
void Click(CImage& image, CPalette& palette, const CellGeometry& geometry, CellPos& previous, int index) {
    // Select first, so that both redraws see the new selection. Redrawing the old cell takes away
    // its white ring. Drawing the new cell last lets it own the edges the two cells share.
    palette.SelectEntry(static_cast<std::uint8_t>(index));
    DrawCell(image, palette, geometry, previous.col, previous.row, kFace);
    // The cell's column is index % 16 and its row is index / 16. previous then holds the new cell
    // for the next click.
    previous = {index % 16, index / 16};
    DrawCell(image, palette, geometry, previous.col, previous.row, kFace);
}

TEST(CellGeometryForDpi, CellSizeFollowsHorizontalDpi) {
    const struct {
        int dpi;
        int cell;
    } cases[] = {{0, 25}, {96, 25}, {99, 25}, {100, 27}, {120, 27}, {-1, 25}};
    for (const auto& c : cases) {
        EXPECT_EQ(CellGeometry::ForDpi(c.dpi), (CellGeometry{0, c.cell, c.cell})) << " When dpi=" << c.dpi;
    }
}

TEST(ImagePixels, WordsAreOpaqueRgbAndPixelGivesRedInTheLowByte) {
    CImage image;
    EXPECT_FALSE(image.IsCreated());
    image.Create(3, 2, MakeColorRef(0x12, 0x34, 0x56));
    ASSERT_TRUE(image.IsCreated());
    image.SetPixel(2, 1, MakeColorRef(0xAB, 0xCD, 0xEF));
    // The words read 0xFFRRGGBB. ColorRef instead keeps red in its low byte, so (0xAB, 0xCD, 0xEF)
    // is 0xEFCDAB. Word 5 is (2, 1) in a 3-wide image, since 1 * 3 + 2 = 5.
    EXPECT_EQ(image.Bits()[0], 0xFF123456u);
    EXPECT_EQ(image.Bits()[5], 0xFFABCDEFu);
    EXPECT_EQ(image.Pixel(2, 1), MakeColorRef(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(image.Pixel(2, 1), 0xEFCDABu);
    image.Release();
    EXPECT_FALSE(image.IsCreated());
    EXPECT_EQ(image.Width(), 0);
}

TEST(ImagePixels, CopyRowKeepsToTheImage) {
    CImage image;
    image.Create(4, 2, kFace);
    const std::uint32_t words[] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu};
    // Three words are copied at each place. At x = -1, 0xAA falls off the left edge, so 0xBB and
    // 0xCC land in columns 0 and 1.
    image.CopyRow(-1, 0, words);
    // At x = 3, only 0xAA fits in row 1. The other two fall past the right edge.
    image.CopyRow(3, 1, words);
    // Rows 2 and -1 lie outside the 2-row image, and at x = -3 all three words fall off the left
    // edge. None of these calls writes anything.
    image.CopyRow(0, 2, words);
    image.CopyRow(0, -1, words);
    image.CopyRow(-3, 1, words);
    const std::uint32_t face = 0xFF123456u;
    const std::vector<std::uint32_t> expected = {0xFF0000BBu, 0xFF0000CCu, face, face,
                                                 face,        face,        face, 0xFF0000AAu};
    EXPECT_EQ(std::vector<std::uint32_t>(image.Bits(), image.Bits() + 8), expected);
}

// '.' untouched, 'P' pen, 'F' fill; the drawing hangs over the top-left edge to show clipping.
TEST(ImagePrimitives, FrameAndStripLineHitExactlyTheirPixels) {
    const ColorRef pen = MakeColorRef(200, 0, 0);
    const ColorRef fill = MakeColorRef(0, 200, 0);
    CImage image;
    image.Create(8, 7, kFace);
    // The frame includes its right and bottom edges: {1, 1, 4, 3} draws pen on columns 1..4 and
    // rows 1..3, with fill only at (2..3, 2).
    DrawFrame(image, {1, 1, 4, 3}, pen, fill);
    // It spans columns -2..1 and rows 4..8. Only its top edge on row 4, and its right edge and
    // fill on columns 1 and 0, fall inside the image.
    DrawFrame(image, {-2, 4, 1, 8}, pen, fill);
    // The strip line's bottom is excluded. Column 6 gets rows 1..3 and row 4 stays untouched.
    DrawStripLine(image, 6, 1, 4, pen);
    // Rows -5..99 are clipped to the image's 7 rows.
    DrawStripLine(image, 7, -5, 100, fill);
    // Column 9 lies past the right edge, and a line whose top equals its bottom draws nothing.
    DrawStripLine(image, 9, 0, 3, pen);
    DrawStripLine(image, 5, 2, 2, pen);
    const char* const expected[] = {
        ".......F",
        ".PPPP.PF",
        ".PFFP.PF",
        ".PPPP.PF",
        "PP.....F",
        "FP.....F",
        "FP.....F",
    };
    ExpectImage(image, [&](int x, int y) {
        switch (expected[y][x]) {
            case 'P': return pen;
            case 'F': return fill;
            default: return kFace;
        }
    });
}

TEST(ImagePrimitives, WritesOutsideTheImageAreDropped) {
    CImage image;
    image.Create(4, 4, kFace);
    const auto before = Snapshot(image);
    DrawFrame(image, {4, 0, 9, 9}, kRed, kRed);
    DrawFrame(image, {-9, -9, -1, -1}, kRed, kRed);
    DrawStripLine(image, -1, 0, 4, kRed);
    image.FillRect({0, 4, 4, 9}, kRed);
    EXPECT_EQ(Snapshot(image), before);
    // Reading outside the image gives 0.
    EXPECT_EQ(image.Pixel(-1, 0), 0u);
    EXPECT_EQ(image.Pixel(0, 4), 0u);

    CImage none;
    // Drawing on an image never created does nothing and does not create it.
    DrawAll(none, CPalette{}, CellGeometry{}, kFace);
    EXPECT_FALSE(none.IsCreated());
}

class PaletteView : public testing::TestWithParam<Geometry> {
protected:
    const Geometry& g = GetParam();
    CPalette palette;
    // Built from the parameter's dpi, so the fixture's cell size comes from ForDpi.
    CellGeometry geometry = CellGeometry::ForDpi(g.dpi);
    CImage image;
};

TEST_P(PaletteView, ImageSizeAndSelectionArea) {
    ASSERT_EQ(geometry.cellWidth, g.cell);
    ASSERT_EQ(geometry.cellHeight, g.cell);
    EXPECT_EQ(geometry.gap, 0);
    EXPECT_EQ(ImageWidth(geometry), g.width);
    EXPECT_EQ(ImageHeight(geometry), g.height);
    // The image is 16 cells wide and ends 20 rows below the strip's top.
    EXPECT_EQ(SelectionArea(geometry), g.selection);

    CreateImage(image, geometry, kFace);
    ASSERT_EQ(image.Width(), g.width);
    ASSERT_EQ(image.Height(), g.height);
    ExpectImage(image, [](int, int) { return kFace; });
    ReleaseImage(image);
    EXPECT_FALSE(image.IsCreated());
}

// Entry 17 alone on a fresh image, every pixel checked, including those that must stay face.
TEST_P(PaletteView, CellOfEntry17RingsAndColourSquare) {
    const ColorRef colour = MakeColorRef(10, 20, 30);
    const struct {
        const char* name;
        int node;
        bool selected;
        ColorRef outer;
        ColorRef inner;
    } cases[] = {
        {"plain", 0, false, kFace, kFace},
        {"node", 1, false, kRed, kFace},
        {"selected", 0, true, kFace, kWhite},
        {"node and selected", 1, true, kRed, kWhite},
        {"flag 2 is no node", 2, true, kFace, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette p;
        // Only a flag of exactly 1 draws the red outer ring. The case with 2 shows that other
        // values do not.
        p.m_node[17] = c.node;
        // Selecting entry 0 leaves entry 17 unselected.
        p.SelectEntry(c.selected ? 17 : 0);
        p.m_red[17] = 10, p.m_green[17] = 20, p.m_blue[17] = 30;
        CreateImage(image, geometry, kFace);
        // Column 1, row 1 is entry 17.
        DrawCell(image, p, geometry, 1, 1, kFace);
        const Span o = g.outer17, i = g.inner17, s = g.colour17;
        ExpectImage(image, [&](int x, int y) {
            if (In(x, s.first, s.last) && In(y, s.first, s.last)) return colour;
            if (In(x, i.first, i.last) && In(y, i.first, i.last)) return c.inner;
            if (In(x, o.first, o.last) && In(y, o.first, o.last)) return c.outer;
            return kFace;
        });
        // The colour square is the cell less its two rings and the one shared edge. For 25: 25 - 3
        // = 22.
        EXPECT_EQ(s.last - s.first + 1, g.cell - 3);
    }
}

// Nodes 18 and 33 only, around entry 17: each shared edge shows the ring of the cell drawn last.
TEST_P(PaletteView, LaterCellsOwnTheSharedEdges) {
    palette.m_node[18] = 1;
    palette.m_node[33] = 1;
    CreateImage(image, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);
    // a is entry 17's left and top edge, b is its right and bottom edge. Cells are drawn in index
    // order, so each shared edge shows the cell drawn later. (a, b) is node 33's top-left corner
    // and is red. (b, b) is the top-left corner of entry 34, which is no node, so it shows face.
    const int a = g.cell, b = 2 * g.cell;
    for (int k = a; k <= b; ++k) {
        SCOPED_TRACE("k=" + std::to_string(k));
        EXPECT_EQ(image.Pixel(a, k), k == b ? kRed : kFace);  // 17's left column; 33 owns its foot
        EXPECT_EQ(image.Pixel(k, a), k == b ? kRed : kFace);  // 17's top row; 18 owns its end
        EXPECT_EQ(image.Pixel(b, k), k == b ? kFace : kRed);  // 17's right column: 18, then 34
        EXPECT_EQ(image.Pixel(k, b), k == b ? kFace : kRed);  // 17's bottom row: 33, then 34
    }
}

TEST_P(PaletteView, ClickMovesTheSelectionRingAndLeavesTheRestAlone) {
    const int w = g.cell;
    palette.SelectEntry(1);
    CellPos previous{1, 0};
    // The checks below show entry 1, the selected entry, drawn with a red outer ring once AddNode
    // has run.
    palette.AddNode();
    CreateImage(image, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);

    // Entry 1's red shows only on its left column and top row; 2, 17 and 18 own the rest.
    for (int k = 0; k <= w; ++k) {
        SCOPED_TRACE("k=" + std::to_string(k));
        // On entry 1's left column, k = w is the corner owned by entry 17.
        EXPECT_EQ(image.Pixel(w, k), k < w ? kRed : kFace);
        // On its top row, k = w is the corner owned by entry 2.
        EXPECT_EQ(image.Pixel(w + k, 0), k < w ? kRed : kFace);
        // Entries 2, 17 and 18 draw after entry 1, so entry 1's right column and bottom row keep
        // their face.
        EXPECT_EQ(image.Pixel(2 * w, k), kFace);
        EXPECT_EQ(image.Pixel(w + k, w), kFace);
    }
    const auto before = Snapshot(image);

    Click(image, palette, geometry, previous, 0);
    const auto onInnerRing = [&](int x, int y, int left) {
        const bool inside = In(x, left + 1, left + w - 1) && In(y, 1, w - 1);
        return inside && (x == left + 1 || x == left + w - 1 || y == 1 || y == w - 1);
    };
    ExpectImage(image, [&](int x, int y) {
        // Cell 1 is redrawn first, then cell 0, whose right column is cell 1's left column. So
        // that column turns face again.
        if (x == w && y <= w) return kFace;
        // Redrawing cell 1 writes its full red frame, taking its bottom row and right column back
        // from entries 2, 17 and 18 until the next full redraw.
        if ((y == 0 || y == w) && In(x, w + 1, 2 * w)) return kRed;
        if (x == 2 * w && y <= w) return kRed;
        if (onInnerRing(x, y, 0)) return kWhite;
        if (onInnerRing(x, y, w)) return kFace;
        return At(before, image, x, y);
    });

    // A full redraw gives entry 1's ring back to its neighbours; only the selection has moved.
    DrawAll(image, palette, geometry, kFace);
    ExpectImage(image, [&](int x, int y) {
        if (onInnerRing(x, y, 0)) return kWhite;
        if (onInnerRing(x, y, w)) return kFace;
        return At(before, image, x, y);
    });
}

// Only the two cells' boxes are drawn again, shared edges included; the strip is not.
TEST_P(PaletteView, ClickRedrawsOnlyTheOldAndTheNewCell) {
    const int w = g.cell;
    const struct {
        const char* name;
        int from;
        int to;
    } cases[] = {{"another cell", 17, 34}, {"the selected cell", 17, 17}, {"last cell", 0, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette p;
        p.SelectEntry(static_cast<std::uint8_t>(c.from));
        CellPos previous{c.from % 16, c.from / 16};
        CreateImage(image, geometry, kSentinel);
        Click(image, p, geometry, previous, c.to);
        const auto inBox = [&](int x, int y, int i) {
            // A cell's box is w + 1 pixels on each side, since its right and bottom edges are
            // shared with the next cell.
            return In(x, i % 16 * w, i % 16 * w + w) && In(y, i / 16 * w, i / 16 * w + w);
        };
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) {
                const bool drawn = inBox(x, y, c.from) || inBox(x, y, c.to);
                ASSERT_EQ(image.Pixel(x, y) != kSentinel, drawn) << " at (" << x << ", " << y << ")";
            }
        }
        // (left + 1, top + 1) is the corner of the new cell's inner ring, which must be white.
        EXPECT_EQ(image.Pixel(w * (c.to % 16) + 1, w * (c.to / 16) + 1), kWhite);
    }
}

TEST_P(PaletteView, StripAndBackgroundAroundIt) {
    // Entry 0 becomes (200, 0, 0). With blue 7, entry 255 becomes (255, 255, 7).
    palette.m_red[0] = 200;
    palette.m_blue[255] = 7;
    CreateImage(image, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);
    const int grid = 16 * g.cell;
    EXPECT_EQ(g.stripTop, grid + 10);
    // The search starts below row 16 * cell, the bottom edge of the last row of cells.
    for (int y = grid + 1; y < image.Height(); ++y) {
        SCOPED_TRACE("y=" + std::to_string(y));
        // Column x of the strip shows entry x for 20 rows from stripTop. Everything else below the
        // grid, and right of column 255, stays face.
        const bool strip = y >= g.stripTop && y < g.stripTop + 20;
        EXPECT_EQ(image.Pixel(0, y), strip ? MakeColorRef(200, 0, 0) : kFace);
        EXPECT_EQ(image.Pixel(255, y), strip ? MakeColorRef(255, 255, 7) : kFace);
        for (int x = 256; x < image.Width(); ++x) ASSERT_EQ(image.Pixel(x, y), kFace) << " x=" << x;
    }
    EXPECT_EQ(image.Height(), g.stripTop + 20);
}

// Node 240 marks the visible bottom row; node and selection 15 show the clipped right column.
TEST_P(PaletteView, LastGridRowAndColumn) {
    const int w = g.cell;
    const int grid = 16 * w;
    palette.m_node[240] = 1;
    palette.m_node[15] = 1;
    palette.SelectEntry(15);
    palette.m_red[15] = 99;
    CreateImage(image, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);
    // The image is exactly 16 cells wide, so the last column's right edge, at x = grid, is cut
    // off.
    ASSERT_EQ(image.Width(), grid);
    // Node 240's bottom edge lies on row grid and is red on x < w. Its corner at x = w belongs to
    // entry 241.
    for (int x = 0; x <= w; ++x) EXPECT_EQ(image.Pixel(x, grid), x < w ? kRed : kFace) << " x=" << x;
    for (int x = w; x < grid; ++x) EXPECT_EQ(image.Pixel(x, grid), kFace) << " x=" << x;
    for (int y = 0; y <= w; ++y) {
        SCOPED_TRACE("y=" + std::to_string(y));
        // Column grid - 1 is entry 15's inner ring: red on the top edge, white down to row w - 1,
        // then face from entry 31's top edge.
        EXPECT_EQ(image.Pixel(grid - 1, y), y == 0 ? kRed : y < w ? kWhite : kFace);
        // Column grid - 2 lies in the colour square, (99, 15, 15), apart from the inner ring's top
        // and bottom rows.
        EXPECT_EQ(image.Pixel(grid - 2, y), y == 0 ? kRed : y == 1 || y == w - 1 ? kWhite : y < w ? MakeColorRef(99, 15, 15) : kFace);
    }
}

// A palette with nodes, a flag that is no node and a selection in the middle, drawn in full;
// each pixel is derived here from the layout alone.
TEST_P(PaletteView, WholeImageFollowsTheLayout) {
    const int w = g.cell;
    for (int i = 0; i < kEntryCount; ++i) {
        palette.m_red[i] = static_cast<std::uint8_t>(i * 7);
        palette.m_green[i] = static_cast<std::uint8_t>(255 - i);
        palette.m_blue[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    for (int i : {0, 5, 17, 18, 100, 240, 255}) palette.m_node[i] = 1;
    palette.m_node[33] = 2;
    // 2 and 255 are no nodes, since only a flag of 1 draws red.
    palette.m_node[34] = 255;
    palette.SelectEntry(77);
    CreateImage(image, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);

    const auto expected = [&](int x, int y) -> ColorRef {
        if (x < 256 && y >= g.stripTop && y < g.stripTop + 20) {
            return MakeColorRef(palette.m_red[x], palette.m_green[x], palette.m_blue[x]);
        }
        // Searching from the last entry down finds the box drawn latest, which owns any shared
        // edge.
        for (int i = kEntryCount - 1; i >= 0; --i) {
            const int left = i % 16 * w, top = i / 16 * w;
            const int dx = x - left, dy = y - top;
            // dx and dy range over 0..w, with both edges included, so neighbouring boxes overlap
            // by one pixel.
            if (dx < 0 || dy < 0 || dx > w || dy > w) continue;
            if (dx == 0 || dy == 0 || dx == w || dy == w) return palette.m_node[i] == 1 ? kRed : kFace;
            if (dx == 1 || dy == 1 || dx == w - 1 || dy == w - 1) return i == 77 ? kWhite : kFace;
            return MakeColorRef(palette.m_red[i], palette.m_green[i], palette.m_blue[i]);
        }
        return kFace;
    };
    ExpectImage(image, expected);
}

// The cells are written row by row; the result must be that of the frames and lines they stand for.
TEST_P(PaletteView, DrawingEqualsTheFramesAndLinesItStandsFor) {
    const int w = g.cell;
    for (int i = 0; i < kEntryCount; ++i) palette.m_red[i] = static_cast<std::uint8_t>(i * 3);
    for (int i : {0, 16, 17, 255}) palette.m_node[i] = 1;
    palette.SelectEntry(255);
    const auto frames = [&](CImage& target, int i) {
        const Box box{i % 16 * w, i / 16 * w, i % 16 * w + w, i / 16 * w + w};
        // The outer frame's fill never shows, because the inner frame that follows covers the
        // whole inside of the box.
        DrawFrame(target, box, palette.m_node[i] == 1 ? kRed : kFace, 0);
        DrawFrame(target, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
                  i == palette.m_selected ? kWhite : kFace, palette.ColorOf(i));
    };
    CImage reference;
    for (int i : {0, 17, 255}) {
        SCOPED_TRACE("entry " + std::to_string(i));
        CreateImage(image, geometry, kSentinel);
        CreateImage(reference, geometry, kSentinel);
        DrawCell(image, palette, geometry, i % 16, i / 16, kFace);
        frames(reference, i);
        EXPECT_EQ(Snapshot(image), Snapshot(reference));
    }
    CreateImage(image, geometry, kFace);
    CreateImage(reference, geometry, kFace);
    DrawAll(image, palette, geometry, kFace);
    for (int i = 0; i < kEntryCount; ++i) frames(reference, i);
    // Each strip line runs from stripTop down, with stripTop + 20 excluded.
    for (int i = 0; i < kEntryCount; ++i) DrawStripLine(reference, i, g.stripTop, g.stripTop + 20, palette.ColorOf(i));
    EXPECT_EQ(Snapshot(image), Snapshot(reference));
}

// Also right of the last column and below the last row, which must not spill into the next cell.
TEST_P(PaletteView, HitTestTable) {
    struct Case {
        int x;
        int y;
        std::optional<CellPos> cell;
    };
    // Boxes start at 10 and are 25 wide: x 10..34 is column 0, and 409 = 10 + 16 * 25 - 1 is the
    // last pixel. (410, 35) must not wrap into the next row, and the extreme coordinates must give
    // nullopt without overflow.
    const std::vector<Case> cases25 = {
        {10, 10, CellPos{0, 0}},   {34, 10, CellPos{0, 0}},    {35, 10, CellPos{1, 0}},
        {9, 10, std::nullopt},     {10, 9, std::nullopt},      {409, 10, CellPos{15, 0}},
        {410, 10, std::nullopt},   {410, 35, std::nullopt},    {10, 409, CellPos{0, 15}},
        {10, 410, std::nullopt},   {409, 409, CellPos{15, 15}}, {10, 425, std::nullopt},
        {-100000, 10, std::nullopt}, {10, 2147483647, std::nullopt}, {-2147483647 - 1, 10, std::nullopt},
    };
    // With 27-pixel cells, 37 = 10 + 27 starts column 1 and 442 = 10 + 432 is the first pixel past
    // the grid.
    const std::vector<Case> cases27 = {
        {36, 10, CellPos{0, 0}},   {37, 10, CellPos{1, 0}},    {441, 10, CellPos{15, 0}},
        {442, 10, std::nullopt},   {442, 37, std::nullopt},    {10, 441, CellPos{0, 15}},
        {10, 442, std::nullopt},   {37, 37, CellPos{1, 1}},
    };
    for (const auto& c : g.cell == 25 ? cases25 : cases27) {
        SCOPED_TRACE("(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        EXPECT_EQ(HitTest(geometry, c.x, c.y), c.cell);
    }
}

// Against a plain search of every box, over the whole picture and its surroundings, also with
// a gap so that the boxes do not touch.
TEST_P(PaletteView, HitTestMatchesASearchOfEveryBox) {
    for (int gap : {0, 3}) {
        SCOPED_TRACE("gap=" + std::to_string(gap));
        geometry.gap = gap;
        // p is the pitch between box starts. The gap columns and rows between boxes hit no cell.
        const int p = g.cell + gap;
        for (int y = -2; y < 16 * p + 40; ++y) {
            for (int x = -2; x < 16 * p + 40; ++x) {
                std::optional<CellPos> want;
                for (int row = 0; row < 16 && !want; ++row) {
                    for (int col = 0; col < 16 && !want; ++col) {
                        const int left = p * col + 10, top = p * row + 10;
                        if (left <= x && x < left + g.cell && top <= y && y < top + g.cell) want = CellPos{col, row};
                    }
                }
                ASSERT_EQ(HitTest(geometry, x, y), want) << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_P(PaletteView, CellBoxHoldsExactlyThePointsThatHitItsCell) {
    for (int gap : {0, 3}) {
        SCOPED_TRACE("gap=" + std::to_string(gap));
        geometry.gap = gap;
        for (int i = 0; i < kEntryCount; ++i) {
            const CellPos cell{i % 16, i / 16};
            const Box box = CellBox(geometry, cell);
            ASSERT_EQ(box.right - box.left, g.cell);
            ASSERT_EQ(box.bottom - box.top, g.cell);
            // The box excludes its right and bottom edges, so its two inner corners hit the cell
            // and the four pixels just outside do not.
            for (const auto& [x, y] : {std::pair{box.left, box.top}, {box.right - 1, box.bottom - 1}}) {
                ASSERT_EQ(HitTest(geometry, x, y), cell) << "entry " << i;
            }
            for (const auto& [x, y] : {std::pair{box.left - 1, box.top}, {box.left, box.top - 1},
                                       {box.right, box.bottom - 1}, {box.right - 1, box.bottom}}) {
                ASSERT_NE(HitTest(geometry, x, y), cell) << "entry " << i;
            }
        }
    }
}

// Distinct colours, nodes at 17 and 40, a few entries selected around them with 40 current.
struct SelectionScene {
    CPalette palette;
    // The tests treat this as the set {17, 18, 40, 255}, with 40 current.
    Selection selection = Selection(17).ExtendedTo(18).Toggled(255).Toggled(40);

    SelectionScene() {
        for (int i = 0; i < kEntryCount; ++i) {
            palette.m_red[i] = static_cast<std::uint8_t>(i);
            palette.m_green[i] = static_cast<std::uint8_t>(255 - i);
            palette.m_blue[i] = static_cast<std::uint8_t>(i * 3);
        }
        palette.m_node[17] = palette.m_node[40] = 1;
        // The palette's selected entry follows the selection's current entry.
        palette.SelectEntry(selection.Current());
    }
};

// The colour square of entry e: a black ring, a white ring inside it, the colour inside that;
// nullopt for a pixel outside every colour square.
std::optional<ColorRef> FramedSquare(const Geometry& g, const CPalette& palette, int e, int x, int y) {
    const int left = g.cell * (e % 16), top = g.cell * (e / 16);
    // The square runs from left + 2 to left + cell - 2, with both ends included. For entry 17 at
    // 25 pixels that is 27..48.
    if (!In(x, left + 2, left + g.cell - 2) || !In(y, top + 2, top + g.cell - 2)) return std::nullopt;
    // The distance to the square's nearest edge: 0 is the black ring, 1 the white ring, deeper is
    // the entry's colour.
    const int depth = std::min({x - left - 2, left + g.cell - 2 - x, y - top - 2, top + g.cell - 2 - y});
    return depth == 0 ? MakeColorRef(0, 0, 0) : depth == 1 ? kWhite : palette.ColorOf(e);
}

// On an image of sentinels, so that a write to any pixel outside the colour squares shows.
TEST_P(PaletteView, SelectionFramesTouchOnlyTheColourSquares) {
    const SelectionScene scene;
    image.Create(g.width, g.height, kSentinel);
    for (int e = 0; e < kEntryCount; ++e) DrawSelectionFrame(image, scene.palette, scene.selection, geometry, e);
    ExpectImage(image, [&](int x, int y) {
        // Pixels on a shared edge fall to the right or lower cell. They lie outside its colour
        // square, so they expect the sentinel.
        const int e = (y / g.cell) * 16 + x / g.cell;
        if (y >= 16 * g.cell) return kSentinel;
        const std::optional<ColorRef> framed = FramedSquare(g, scene.palette, e, x, y);
        if (!framed) return kSentinel;
        // Unselected entries get their colour square redrawn plain, which clears any frame.
        // Selected entries get a framed square.
        return scene.selection.Contains(e) ? *framed : scene.palette.ColorOf(e);
    });
}

TEST_P(PaletteView, SelectionFramesShowOnlyWhileMoreThanOneEntryIsSelected) {
    const SelectionScene scene;
    CreateImage(image, geometry, kFace);
    DrawAll(image, scene.palette, geometry, kFace);
    const auto plain = Snapshot(image);

    // With one entry selected, neither the whole-set call nor the per-entry call changes the
    // picture.
    DrawSelectionFrames(image, scene.palette, Selection(40), geometry);
    for (int e : {17, 18, 40, 255}) DrawSelectionFrame(image, scene.palette, Selection(40), geometry, e);
    EXPECT_EQ(Snapshot(image), plain) << "one entry selected: the picture as it always was";

    DrawSelectionFrames(image, scene.palette, scene.selection, geometry);
    ExpectImage(image, [&](int x, int y) {
        const int e = (y / g.cell) * 16 + x / g.cell;
        if (y < 16 * g.cell && scene.selection.Contains(e)) {
            if (const std::optional<ColorRef> framed = FramedSquare(g, scene.palette, e, x, y)) return *framed;
        }
        return At(plain, image, x, y);
    });
    // Redrawing the formerly framed entries with a single selection restores their plain colour
    // squares.
    for (int e : {17, 18, 40, 255}) DrawSelectionFrame(image, scene.palette, Selection(40), geometry, e);
    EXPECT_EQ(Snapshot(image), plain) << "frames taken away again";
}

TEST_P(PaletteView, StripMarksSitBelowThePictureUnderEachSelectedLine) {
    const Box box = StripMarkBox(geometry);
    // Six rows, starting two rows below the picture, one column per entry.
    EXPECT_EQ(box, (Box{0, g.height + 2, 256, g.height + 8}));
    const ColorRef background = MakeColorRef(9, 9, 9);
    const Selection selection = Selection(0).ExtendedTo(1).Toggled(5).Toggled(255);
    CImage marks;
    // The marks image starts uncreated, so DrawStripMarks itself gives it the box's size.
    DrawStripMarks(marks, selection, background);
    ASSERT_EQ(marks.Width(), box.right - box.left);
    ASSERT_EQ(marks.Height(), box.bottom - box.top);
    ExpectImage(marks, [&](int x, int y) {
        if (!selection.Contains(x)) return background;
        // A selected entry's column is black on its top three rows and white on the three below.
        return y < 3 ? MakeColorRef(0, 0, 0) : kWhite;
    });

    DrawStripMarks(marks, Selection(5), background);
    ExpectImage(marks, [&](int, int) { return background; });
}

// Each instance is named by its Geometry's name, cell25 or cell27.
INSTANTIATE_TEST_SUITE_P(CellSizes, PaletteView, testing::ValuesIn(kGeometries),
                         [](const testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zendrix
