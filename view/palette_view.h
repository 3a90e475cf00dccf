// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/palette.h"
#include "model/selection.h"

namespace zendrix {

// The picture sits at this client position in the window.
inline constexpr int kImageOrigin = 10;
// Button face where the platform has none to offer.
inline constexpr ColorRef kDefaultButtonFace = MakeColorRef(0xF0, 0xF0, 0xF0);

// A rectangle by its edges; what right/bottom mean is said by each routine.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Box&) const = default;
};

// Pixel size and spacing of the grid's cells.
struct CellGeometry {
    std::int32_t gap = 0;
    std::int32_t cellHeight = 25;
    std::int32_t cellWidth = 25;

    // 25-pixel cells below 100 dots per inch (0 when no screen is known), 27 from 100 on.
    static CellGeometry ForDpi(int horizontalDpi);
    bool operator==(const CellGeometry&) const = default;
};

int CellSizeForDpi(int horizontalDpi);

struct CellPos {
    int col = 0;
    int row = 0;
    bool operator==(const CellPos&) const = default;
};

// Our own 24-bit off-screen picture. Pixels are stored row by row as 0xFFRRGGBB words, so a
// window can show them without conversion. Every write is clipped to the image.
class CImage {
public:
    void Create(int width, int height, ColorRef fill);
    void Release();
    bool IsCreated() const { return !m_pixels.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Black outside the image.
    ColorRef Pixel(int x, int y) const;
    void SetPixel(int x, int y, ColorRef color);
    // Fills columns left..right-1 and rows top..bottom-1.
    void FillRect(Box halfOpen, ColorRef color);
    // Copies words already in the Bits() layout to row y from column x on.
    void CopyRow(int x, int y, std::span<const std::uint32_t> words);
    const std::uint32_t* Bits() const { return m_pixels.data(); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

int ImageWidth(const CellGeometry& geometry);
int ImageHeight(const CellGeometry& geometry);

void CreateImage(CImage& image, const CellGeometry& geometry, ColorRef buttonFace);
// 1-pixel outline in `pen` over columns box.left and box.right and rows box.top and
// box.bottom (inclusive); the inside filled with `fill`.
void DrawFrame(CImage& image, Box box, ColorRef pen, ColorRef fill);
// Column x, rows y1..y2-1.
void DrawStripLine(CImage& image, int x, int y1, int y2, ColorRef color);
void DrawCell(CImage& image, const CPalette& palette, const CellGeometry& geometry, int col, int row,
              ColorRef buttonFace);
void DrawAll(CImage& image, const CPalette& palette, const CellGeometry& geometry, ColorRef buttonFace);
void ReleaseImage(CImage& image);

// While more than one entry is selected, each selected cell shows a frame inside its colour
// square: a black ring and a white ring inside it, seen on any colour. The node and selection
// rings around the square stay as DrawCell drew them.
bool ShowsSelectionFrame(const Selection& selection, int entry);
// Draws `entry`'s colour square, framed when `selection` frames it, plain otherwise; touches no
// other pixel.
void DrawSelectionFrame(CImage& image, const CPalette& palette, const Selection& selection,
                        const CellGeometry& geometry, int entry);
// The frame of every cell `selection` frames, as DrawAll leaves the picture without them.
void DrawSelectionFrames(CImage& image, const CPalette& palette, const Selection& selection,
                         const CellGeometry& geometry);

// The marks under the strip's selected lines show in the window's margin below the picture,
// `kStripMarkGap` rows below its last row.
inline constexpr int kStripMarkGap = 2;
inline constexpr int kStripMarkHeight = 6;
// Where the marks show, in the picture's own pixels (right and bottom exclusive): below the strip.
Box StripMarkBox(const CellGeometry& geometry);
// The marks as an image of StripMarkBox's size: while more than one entry is selected, under
// each selected entry's line its column is black in the upper half and white in the lower half;
// every other pixel is `background`.
void DrawStripMarks(CImage& marks, const Selection& selection, ColorRef background);

// Client point to cell; boxes are half-open and offset by kImageOrigin.
std::optional<CellPos> HitTest(const CellGeometry& geometry, int x, int y);
// Client box (right and bottom exclusive) of the points HitTest maps to `cell`.
Box CellBox(const CellGeometry& geometry, CellPos cell);
// Client rectangle (right and bottom exclusive) that a selection click repaints.
Box SelectionArea(const CellGeometry& geometry);

}  // namespace zendrix
