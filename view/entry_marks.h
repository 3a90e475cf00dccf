// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>

#include "model/palette.h"
#include "view/palette_view.h"

namespace zendrix {

// A mark in the top-right corner of an entry's colour square, seen on any colour: a white
// right triangle whose legs run kEntryMarkSize pixels along the square's top and right edges,
// closed by a black hypotenuse. It touches no pixel outside the colour square, so the node and
// selection rings stay as DrawCell drew them; redrawing the cell removes it.
inline constexpr int kEntryMarkSize = 7;

void DrawEntryMark(CImage& image, const CellGeometry& geometry, int entry);
void DrawEntryMarks(CImage& image, const CellGeometry& geometry, const std::bitset<kEntryCount>& entries);

// The mark of an entry an open image makes fully transparent: the same triangle in the colour
// square's bottom-left corner, filled with a checkerboard of 2-pixel squares (light where
// (dx / 2 + dy / 2) is even, counted from the corner) in the preview's two greys.
inline constexpr ColorRef kClearMarkLight = MakeColorRef(0xCC, 0xCC, 0xCC);
inline constexpr ColorRef kClearMarkDark = MakeColorRef(0x99, 0x99, 0x99);
void DrawClearMarks(CImage& image, const CellGeometry& geometry, const std::bitset<kEntryCount>& entries);

}  // namespace zendrix
