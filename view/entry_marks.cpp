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

}  // namespace zendrix
