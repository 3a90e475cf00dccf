// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "files/image_file.h"

namespace zendrix {

// Decodes a PNG from the stream's start through libpng, reading only as far as its last row.
// An indexed image keeps its indices, one byte each, with its PLTE and the alpha its tRNS gives;
// every other image becomes 8-bit colours with alpha. A broken file, or one whose pixels would
// take more than `maxBytes`, raises FileError with libpng's or our reason.
DecodedImage ReadPngImage(IByteStream& stream, std::uint64_t maxBytes);

}  // namespace zendrix
