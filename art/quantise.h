// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

#include "art/image.h"
#include "model/palette.h"

namespace zendrix {

// Up to `count` colours (2..256; else std::invalid_argument, as for pixels that do not fill
// width × height) that represent the image's visible
// pixels (any alpha but 0) well: fewer when the image has fewer colours, none when no pixel
// shows. libimagequant chooses them from the pixels' colours; then a few rounds move each
// colour to the middle (in OKLab) of the pixels nearest to it, as long as that lowers
// MeanError. libimagequant failing raises std::runtime_error. The colours come darkest first
// (SortDarkestFirst).
std::vector<ColorRef> QuantiseColours(const RgbaImage& image, int count);

// The order of every palette made from an image, zendrix-pal quantize's and the editor's "Make
// palette from image" alike: darkest first by OKLab L, as sorting by lightness gives; colours of
// equal lightness keep their order.
void SortDarkestFirst(std::vector<ColorRef>& colours);

// How well `colours` (the first 256) represent the image: the mean over the visible pixels of the
// OKLab distance to the nearest of them; 0 when no pixel shows or there are no colours.
double MeanError(const RgbaImage& image, std::span<const ColorRef> colours);

}  // namespace zendrix
