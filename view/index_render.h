// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include "art/image.h"
#include "model/palette.h"
#include "view/palette_view.h"

namespace zendrix {

// Each entry's colour as a 0xAARRGGBB word.
using EntryColours = std::array<std::uint32_t, kEntryCount>;

// Draws `area` (columns left..right - 1, rows top..bottom - 1, in device pixels) of `image`
// magnified `scale` times into `target`: device pixel (x, y) shows image pixel (x / scale,
// y / scale), rounded down and kept inside the image, in the colour of its entry. Below 1, each
// device pixel shows the first image pixel it covers. `target` holds the area's rows, `stride`
// words apart.
void RenderIndices(const IndexedImage& image, const EntryColours& colours, double scale, Box area,
                   std::uint32_t* target, std::size_t stride);

// The squares behind what shows nothing: kCheckSide device pixels a side, counted from the
// image's corner, light where (column / side + row / side) is even.
inline constexpr int kCheckSide = 8;
inline constexpr std::uint32_t kCheckLight = 0xFFCCCCCC;
inline constexpr std::uint32_t kCheckDark = 0xFF999999;
std::uint32_t CheckColour(int deviceX, int deviceY);

// As RenderIndices, except that a device pixel whose image pixel has `alpha` 0 (one value per
// pixel, as the indices lie) shows the checkerboard instead of its entry.
void RenderIndicesOverChecks(const IndexedImage& image, const std::uint8_t* alpha, const EntryColours& colours,
                             double scale, Box area, std::uint32_t* target, std::size_t stride);
// The same for an indexed image whose own table makes the entries of `clear` fully transparent;
// `colours` are opaque (alpha 0xFF).
void RenderIndicesOverChecks(const IndexedImage& image, const std::bitset<kEntryCount>& clear,
                             const EntryColours& colours, double scale, Box area, std::uint32_t* target,
                             std::size_t stride);

}  // namespace zendrix
