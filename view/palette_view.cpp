// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/palette_view.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace zendrix {

namespace {

constexpr ColorRef kNodeRed = MakeColorRef(255, 0, 0);
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr int kStripGap = 10;
constexpr int kStripHeight = 20;

// ToWord always sets alpha 0xFF; FromWord ignores the alpha byte.
constexpr std::uint32_t ToWord(ColorRef c) {
    return 0xFF000000u | (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) |
           std::uint32_t{BlueOf(c)};
}

constexpr ColorRef FromWord(std::uint32_t w) {
    return MakeColorRef(static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                        static_cast<std::uint8_t>(w));
}

// One cell as the outer frame and then the inner frame would leave it, written row by row. A
// cell has three kinds of row: the outer edge, the inner ring's edge, and the body.
void PaintCell(CImage& image, const CPalette& palette, const CellGeometry& geometry, int col, int row,
               ColorRef buttonFace, std::vector<std::uint32_t>& scratch) {
    // The row bound is kGridColumns too, so the grid is as tall as it is wide.
    assert(col >= 0 && col < kGridColumns && row >= 0 && row < kGridColumns);
    const int w = geometry.cellWidth;
    const int h = geometry.cellHeight;
    assert(w >= 2 && h >= 2);
    // Entries run row-major: row 2, column 3 is entry 2 * kGridColumns + 3.
    const int i = row * kGridColumns + col;
    const int left = (w + geometry.gap) * col;
    const int top = (h + geometry.gap) * row;
    // The outer ring is red for a node. Otherwise it takes the background colour and does not
    // show.
    const std::uint32_t outer = ToWord(palette.IsNode(i) ? kNodeRed : buttonFace);
    const std::uint32_t inner = ToWord(i == palette.m_selected ? kWhite : buttonFace);
    const std::uint32_t colour = ToWord(palette.ColorOf(i));

    // The outer frame's black inside is always covered by the inner frame, so it never shows.
    const auto n = static_cast<std::size_t>(w) + 1;
    // DrawAll passes one scratch buffer for every cell, so it is sized once and then reused.
    scratch.resize(3 * n);
    std::uint32_t* edge = scratch.data();
    std::uint32_t* ring = edge + n;
    std::uint32_t* body = ring + n;
    std::fill_n(edge, n, outer);
    std::fill_n(ring, n, inner);
    ring[0] = ring[n - 1] = outer;
    std::fill_n(body, n, colour);
    body[0] = body[n - 1] = outer;
    // A body row reads outer, inner, colour ..., inner, outer. With w = 25, n is 26 and the colour
    // fills words 2..23.
    body[1] = body[n - 2] = inner;

    for (int dy = 0; dy <= h; ++dy) {
        // Rows 0 and h are outer, rows 1 and h - 1 are the inner ring, and rows 2..h - 2 are the
        // colour; for h = 25 that is rows 2..23.
        const std::uint32_t* words = dy == 0 || dy == h ? edge : dy == 1 || dy == h - 1 ? ring : body;
        image.CopyRow(left, top + dy, std::span(words, n));
    }
}

}  // namespace

void CImage::Create(int width, int height, ColorRef fill) {
    // Negative sizes are treated as 0.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), ToWord(fill));
    // If either side is 0 the vector is empty. Both sides are then zeroed, so Width, Height and
    // IsCreated agree.
    if (m_pixels.empty()) m_width = m_height = 0;
}

void CImage::Release() {
    m_pixels = {};
    m_width = m_height = 0;
}

ColorRef CImage::Pixel(int x, int y) const {
    // Reads outside the image return 0 without touching the vector.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return FromWord(m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                             static_cast<std::size_t>(x)]);
}

// A one-pixel half-open box, so FillRect does the clipping.
void CImage::SetPixel(int x, int y, ColorRef color) { FillRect({x, y, x + 1, y + 1}, color); }

void CImage::FillRect(Box r, ColorRef color) {
    const int left = std::max(r.left, 0);
    const int top = std::max(r.top, 0);
    const int right = std::min(r.right, m_width);
    const int bottom = std::min(r.bottom, m_height);
    // A box clipped to nothing writes nothing.
    if (left >= right || top >= bottom) return;
    const std::uint32_t word = ToWord(color);
    const auto width = static_cast<std::size_t>(right - left);
    std::uint32_t* row = m_pixels.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(m_width) +
                         static_cast<std::size_t>(left);
    for (int y = top; y < bottom; ++y, row += m_width) std::fill_n(row, width, word);
}

void CImage::CopyRow(int x, int y, std::span<const std::uint32_t> words) {
    if (y < 0 || y >= m_height) return;
    // The ends are computed in long long so that x + words.size() cannot overflow int.
    const long long first = std::max<long long>(x, 0);
    const long long last = std::min<long long>(static_cast<long long>(x) + static_cast<long long>(words.size()), m_width);
    if (first >= last) return;
    // The source offset skips words that would land left of column 0. For example, with x = -3, 10
    // words and width 5, first is 0 and last is 5, so words 3..7 are copied.
    std::copy(words.begin() + (first - x), words.begin() + (last - x),
              m_pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<long long>(y) * m_width + first));
}

// 96 dpi gives 25 and 120 gives 27; 0, with no screen known, gives 25.
int CellSizeForDpi(int horizontalDpi) { return horizontalDpi < 100 ? 25 : 27; }

CellGeometry CellGeometry::ForDpi(int horizontalDpi) {
    const int size = CellSizeForDpi(horizontalDpi);
    // Members in declaration order: gap 0, cellHeight, cellWidth.
    return {0, size, size};
}

// With gap 0, the last cell's extra column (left + w) falls at ImageWidth, and CopyRow clips it.
int ImageWidth(const CellGeometry& geometry) { return kGridColumns * (geometry.gap + geometry.cellWidth); }

int ImageHeight(const CellGeometry& geometry) {
    // The grid rows come first, then kStripGap blank rows, then the strip. With 25-pixel cells and
    // gap 0 that is kGridColumns * 25 + 30.
    return kGridColumns * (geometry.gap + geometry.cellHeight) + kStripGap + kStripHeight;
}

void CreateImage(CImage& image, const CellGeometry& geometry, ColorRef buttonFace) {
    image.Create(ImageWidth(geometry), ImageHeight(geometry), buttonFace);
}

void DrawFrame(CImage& image, Box box, ColorRef pen, ColorRef fill) {
    // An inverted box draws nothing. A box with left == right draws a one-column line.
    if (box.right < box.left || box.bottom < box.top) return;
    image.FillRect({box.left, box.top, box.right + 1, box.top + 1}, pen);
    image.FillRect({box.left, box.bottom, box.right + 1, box.bottom + 1}, pen);
    image.FillRect({box.left, box.top + 1, box.left + 1, box.bottom}, pen);
    image.FillRect({box.right, box.top + 1, box.right + 1, box.bottom}, pen);
    // The inside excludes the outline and is empty when the box is at most two pixels across.
    image.FillRect({box.left + 1, box.top + 1, box.right, box.bottom}, fill);
}

void DrawStripLine(CImage& image, int x, int y1, int y2, ColorRef color) {
    image.FillRect({x, y1, x + 1, y2}, color);
}

void DrawCell(CImage& image, const CPalette& palette, const CellGeometry& geometry, int col, int row,
              ColorRef buttonFace) {
    // Each call gets its own scratch; DrawAll shares one across all cells instead.
    std::vector<std::uint32_t> scratch;
    PaintCell(image, palette, geometry, col, row, buttonFace, scratch);
}

void DrawAll(CImage& image, const CPalette& palette, const CellGeometry& geometry, ColorRef buttonFace) {
    std::vector<std::uint32_t> scratch;
    for (int row = 0; row < kGridColumns; ++row) {
        for (int col = 0; col < kGridColumns; ++col) {
            PaintCell(image, palette, geometry, col, row, buttonFace, scratch);
        }
    }
    // Each entry's strip line, laid down a whole row at a time.
    const int y0 = kGridColumns * (geometry.cellHeight + geometry.gap) + kStripGap;
    // One column per entry, the same words copied into every strip row; CopyRow clips whatever
    // passes ImageWidth.
    std::array<std::uint32_t, kEntryCount> stripRow{};
    for (int i = 0; i < kEntryCount; ++i) stripRow[static_cast<std::size_t>(i)] = ToWord(palette.ColorOf(i));
    for (int y = y0; y < y0 + kStripHeight; ++y) image.CopyRow(0, y, stripRow);
}

void ReleaseImage(CImage& image) { image.Release(); }

bool ShowsSelectionFrame(const Selection& selection, int entry) {
    // A single selection shows only as PaintCell's white inner ring; the frame appears only when
    // several entries are selected.
    return selection.Many() && selection.Contains(entry);
}

void DrawSelectionFrame(CImage& image, const CPalette& palette, const Selection& selection,
                        const CellGeometry& geometry, int entry) {
    assert(entry >= 0 && entry < kEntryCount);
    const int left = (geometry.cellWidth + geometry.gap) * (entry % kGridColumns);
    const int top = (geometry.cellHeight + geometry.gap) * (entry / kGridColumns);
    const int right = left + geometry.cellWidth;
    const int bottom = top + geometry.cellHeight;
    const ColorRef colour = palette.ColorOf(entry);
    if (!ShowsSelectionFrame(selection, entry)) {
        // The unframed case repaints exactly the colour square PaintCell's body filled (columns
        // and rows +2 through -2 inclusive), which erases an earlier frame.
        image.FillRect({left + 2, top + 2, right - 1, bottom - 1}, colour);
        return;
    }
    // The black outline lies on the colour square's own edge, so no ring pixel outside it is
    // touched.
    DrawFrame(image, {left + 2, top + 2, right - 2, bottom - 2}, kBlack, kWhite);
    // A white outline one pixel further in makes the two rings read black then white; its inside
    // restores the entry colour.
    DrawFrame(image, {left + 3, top + 3, right - 3, bottom - 3}, kWhite, colour);
}

void DrawSelectionFrames(CImage& image, const CPalette& palette, const Selection& selection,
                         const CellGeometry& geometry) {
    if (!selection.Many()) return;
    // Only selected entries are visited; the squares of the others stay as DrawAll left them.
    for (const std::uint8_t entry : selection.Entries()) DrawSelectionFrame(image, palette, selection, geometry, entry);
}

Box StripMarkBox(const CellGeometry& geometry) {
    // The box sits kStripMarkGap rows below the picture's last row and has one column per entry,
    // matching the strip above.
    const int top = ImageHeight(geometry) + kStripMarkGap;
    return {0, top, kEntryCount, top + kStripMarkHeight};
}

void DrawStripMarks(CImage& marks, const Selection& selection, ColorRef background) {
    // The image is recreated on each call, so marks from an earlier selection disappear.
    marks.Create(kEntryCount, kStripMarkHeight, background);
    if (!selection.Many()) return;
    for (const std::uint8_t entry : selection.Entries()) {
        // With kStripMarkHeight 6, rows 0..2 are black and rows 3..5 are white.
        marks.FillRect({entry, 0, entry + 1, kStripMarkHeight / 2}, kBlack);
        marks.FillRect({entry, kStripMarkHeight / 2, entry + 1, kStripMarkHeight}, kWhite);
    }
}

namespace {

// Index of the half-open box [origin + pitch*k, origin + pitch*k + size) holding v, if any.
std::optional<int> HitAxis(int v, int pitch, int size) {
    // The subtraction is done in long long so that v near INT_MIN cannot overflow.
    const long long d = static_cast<long long>(v) - kImageOrigin;
    if (d < 0) return std::nullopt;
    const long long k = d / pitch;
    // A point misses past the last cell or inside the gap. With pitch 27 and size 25, d = 27 gives
    // k = 1 and remainder 0, a hit; d = 26 gives k = 0 and remainder 26, which falls in the gap.
    if (k >= kGridColumns || d - k * pitch >= size) return std::nullopt;
    return static_cast<int>(k);
}

}  // namespace

std::optional<CellPos> HitTest(const CellGeometry& geometry, int x, int y) {
    // Boxes never overlap while the gap is not negative, so the arithmetic finds the one
    // box a row-by-row search would.
    assert(geometry.gap >= 0 && geometry.cellWidth > 0 && geometry.cellHeight > 0);
    // Columns and rows are tested independently, and both must hit.
    const auto col = HitAxis(x, geometry.cellWidth + geometry.gap, geometry.cellWidth);
    if (!col) return std::nullopt;
    const auto row = HitAxis(y, geometry.cellHeight + geometry.gap, geometry.cellHeight);
    if (!row) return std::nullopt;
    return CellPos{*col, *row};
}

Box CellBox(const CellGeometry& geometry, CellPos cell) {
    // The inverse of HitTest: every point in the returned box maps back to `cell`.
    const int left = kImageOrigin + cell.col * (geometry.cellWidth + geometry.gap);
    const int top = kImageOrigin + cell.row * (geometry.cellHeight + geometry.gap);
    return {left, top, left + geometry.cellWidth, top + geometry.cellHeight};
}

Box SelectionArea(const CellGeometry& geometry) {
    // The picture's client rectangle grown by one cell width to the right and at the bottom.
    const int w = geometry.cellWidth;
    // The height also grows by cellWidth, not cellHeight.
    return {kImageOrigin, kImageOrigin, kImageOrigin + ImageWidth(geometry) + w,
            kImageOrigin + ImageHeight(geometry) + w};
}

}  // namespace zendrix
