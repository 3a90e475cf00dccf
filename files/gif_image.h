// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "files/byte_stream.h"
#include "files/image_colour_table.h"
#include "model/palette.h"

namespace zendrix {

// The first image of a GIF as the colour indices its file stores, with the colour table
// those indices refer to.
struct GifImage {
    // The logical screen, grown to hold the image where the image reaches past it.
    int width = 0;
    int height = 0;
    // width × height indices, row by row from the top; outside the image, the background index.
    std::vector<std::uint8_t> indices;
    // The image's own table when it has one, else the global table: 2 to 256 colours.
    std::vector<ColorRef> table;
    // The index the image marks transparent, or -1.
    int transparent = -1;
};

// Decodes the first image of a GIF from the stream's start through giflib, reading no further
// than its data. Missing: neither the image nor the file has a colour table, and `image` holds
// nothing. A broken file (a block past the end, a code the decoder does not know yet, fewer
// pixels than the image holds) or one of more than `maxPixels` pixels raises FileError with
// the reason. Only a graphic control extension with its transparency flag set marks an index
// transparent.
ImageTable ReadGifImage(IByteStream& stream, std::uint64_t maxPixels, GifImage& image);

}  // namespace zendrix
