// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/entry_marks.h"

#include <cassert>

namespace zendrix {

namespace {

constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);

}  // namespace

void DrawEntryMark(CImage& image, const CellGeometry& geometry, int entry) {
    assert(entry >= 0 && entry < kEntryCount);
    // The colour square's top-right pixel.
    const int right = (geometry.cellWidth + geometry.gap) * (entry % kGridColumns) + geometry.cellWidth - 2;
    const int top = (geometry.cellHeight + geometry.gap) * (entry / kGridColumns) + 2;
    // Row dy draws kEntryMarkSize - dy pixels leftward from the corner, so with size 7 row 0 has 7
    // pixels and row 6 has 1. The last pixel of each row (dx + dy == 6) is black, which forms the
    // hypotenuse.
    for (int dy = 0; dy < kEntryMarkSize; ++dy) {
        for (int dx = 0; dx + dy < kEntryMarkSize; ++dx) {
            image.SetPixel(right - dx, top + dy, dx + dy == kEntryMarkSize - 1 ? kBlack : kWhite);
        }
    }
}

void DrawEntryMarks(CImage& image, const CellGeometry& geometry, const std::bitset<kEntryCount>& entries) {
    for (int i = 0; i < kEntryCount; ++i) {
        if (entries[static_cast<std::size_t>(i)]) DrawEntryMark(image, geometry, i);
    }
}

void DrawClearMarks(CImage& image, const CellGeometry& geometry, const std::bitset<kEntryCount>& entries) {
    for (int entry = 0; entry < kEntryCount; ++entry) {
        if (!entries[static_cast<std::size_t>(entry)]) continue;
        // The colour square's bottom-left pixel.
        const int left = (geometry.cellWidth + geometry.gap) * (entry % kGridColumns) + 2;
        const int bottom = (geometry.cellHeight + geometry.gap) * (entry / kGridColumns) + geometry.cellHeight - 2;
        for (int dy = 0; dy < kEntryMarkSize; ++dy) {
            for (int dx = 0; dx + dy < kEntryMarkSize; ++dx) {
                // The checker is counted from the corner, so dx 0-1 with dy 0-1 is light and dx
                // 2-3 with dy 0-1 is dark.
                const ColorRef check = (dx / 2 + dy / 2) % 2 == 0 ? kClearMarkLight : kClearMarkDark;
                image.SetPixel(left + dx, bottom - dy, dx + dy == kEntryMarkSize - 1 ? kBlack : check);
            }
        }
    }
}

}  // namespace zendrix
