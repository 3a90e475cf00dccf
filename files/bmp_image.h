// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "files/image_file.h"

namespace zendrix {

// Decodes a BMP from the stream's start. Images of 1, 2, 4 and 8 bits a pixel (RLE4 and RLE8
// too) keep their stored indices, one byte each, with the file's table; 16, 24 and 32 bits
// become colours. Pixels that compressed data skips (a jump, an early end of a line or of the
// image) are index 0; data that ends before the image does makes the file broken. A broken
// file, a compression other than those, or one whose pixels would take more than `maxBytes`
// raises FileError with the reason.
DecodedImage ReadBmpImage(IByteStream& stream, std::uint64_t maxBytes);

}  // namespace zendrix
